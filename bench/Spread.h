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
