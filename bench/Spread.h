#pragma once

#include <algorithm>
#include <vector>

// The spread of a benchmark's timings: smallest, median, 99th percentile and largest.
struct Spread {
    double min, median, p99, max;
};

inline Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1)))]; };
    return {values.front(), at(0.5), at(0.99), values.back()};
}

// The steps of one kind over alternating rounds: each round's median (the best round is the
// figure, the others its spread) and every step's time.
struct RoundTimings {
    std::vector<double> roundMedians;
    std::vector<double> steps;

    void addRound(const std::vector<double> &times)
    {
        roundMedians.push_back(spreadOf(times).median);
        steps.insert(steps.end(), times.begin(), times.end());
    }
    Spread rounds() const { return spreadOf(roundMedians); }
    Spread all() const { return spreadOf(steps); }
};
