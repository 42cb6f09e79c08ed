#pragma once

// Shared harness of the read benchmarks: the driver's page read against a plain client loop over
// the same statement, alternated for a number of rounds; the best round of each side is compared.

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>

struct ReadComparison {
    double driverSeconds = 1e9;
    double plainSeconds = 1e9;
};

inline int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

inline ReadComparison bestOfRounds(int rounds, const std::function<double()> &driverRead,
                                   const std::function<double()> &plainRead)
{
    ReadComparison best;
    for (int round = 0; round < rounds; ++round) {
        best.driverSeconds = std::min(best.driverSeconds, driverRead());
        best.plainSeconds = std::min(best.plainSeconds, plainRead());
    }
    return best;
}

inline void printReadComparison(const char *benchmark, const char *plainLabel, int rowCount, int columnCount,
                                int rounds, const ReadComparison &result)
{
    const double cells = double(rowCount) * columnCount;
    std::printf("%s: %d x %d cells, best of %d rounds\n", benchmark, rowCount, columnCount, rounds);
    std::printf("  driver page read: %.3f s (%.1f ns/cell)\n", result.driverSeconds,
                result.driverSeconds * 1e9 / cells);
    std::printf("  %s: %.3f s (%.1f ns/cell)\n", plainLabel, result.plainSeconds, result.plainSeconds * 1e9 / cells);
    std::printf("  ratio: %.2f (target: at most 1.5)\n", result.driverSeconds / result.plainSeconds);
}
