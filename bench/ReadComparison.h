#pragma once

// Shared harness of the read benchmarks: the driver's page read against a plain client loop over
// the same statement, alternated for a number of rounds. Each read is timed and its memory
// measured: peak (the process's high-water mark above the resident size before the read) and
// held (resident size above it while what was read is still alive). Free heap is given back to
// the system before each read, so one side's freed memory does not hide the other's growth.

#include "BenchEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct ReadMeasure {
    double seconds = 0;
    double peakBytes = 0;
    double heldBytes = 0;
};

// Measures one read: start() before it, stop() once it has its result, while that is still alive.
class ReadMeter {
public:
    void start()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
        m_baseline = statusBytes("VmRSS:");
        m_start = std::chrono::steady_clock::now();
    }
    ReadMeasure stop() const
    {
        ReadMeasure measure;
        measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        measure.peakBytes = statusBytes("VmHWM:") - m_baseline;
        // What the read freed on its way (the client's buffers inside a driver) is given back first.
        malloc_trim(0);
        measure.heldBytes = statusBytes("VmRSS:") - m_baseline;
        return measure;
    }

private:
    static double statusBytes(const char *field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(std::string(field).size())) * 1024;
        }
        return 0;
    }
    double m_baseline = 0;
    std::chrono::steady_clock::time_point m_start;
};

struct ReadRounds {
    std::vector<ReadMeasure> driver;
    std::vector<ReadMeasure> plain;
};

// Alternates the two reads; each gets a meter to start and stop.
inline ReadRounds alternateRounds(int rounds, const std::function<ReadMeasure(ReadMeter &)> &driverRead,
                                  const std::function<ReadMeasure(ReadMeter &)> &plainRead)
{
    ReadRounds result;
    for (int round = 0; round < rounds; ++round) {
        ReadMeter meter;
        result.driver.push_back(driverRead(meter));
        result.plain.push_back(plainRead(meter));
    }
    return result;
}

// The rounds of a read benchmark: TAVO_BENCH_ROUNDS, 9 unless set.
inline int readRounds()
{
    return envNumber("TAVO_BENCH_ROUNDS", 9);
}

// Prints both sides and the figure that is judged: the median of the per-round ratios, so that one
// noisy round can neither make nor break it; the ratio of the best rounds stands beside it. True
// when the figure (and the driver's peak, when it has a target) is within its target.
inline bool printReadComparison(const char *benchmark, const char *plainLabel, int rowCount, int columnCount,
                                const ReadRounds &rounds, double ratioTarget, double peakTarget,
                                const char *driverLabel = "driver page read")
{
    const double cells = double(rowCount) * columnCount;
    std::printf("%s: %d x %d cells, %zu alternating rounds\n", benchmark, rowCount, columnCount, rounds.driver.size());
    std::printf("  %-24s %9s %9s %17s %11s %11s\n", "", "best s", "median s", "spread s", "peak B/cell", "held B/cell");
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    const auto line = [&](const char *label, const std::vector<ReadMeasure> &measures) {
        // Memory: the largest of the rounds.
        double best = 1e9, worst = 0, peak = 0, held = 0;
        std::vector<double> seconds;
        for (const ReadMeasure &m : measures) {
            best = std::min(best, m.seconds);
            worst = std::max(worst, m.seconds);
            peak = std::max(peak, m.peakBytes);
            held = std::max(held, m.heldBytes);
            seconds.push_back(m.seconds);
        }
        std::printf("  %-24s %9.3f %9.3f %8.3f - %6.3f %11.1f %11.1f\n", label, best, median(seconds), best, worst,
                    peak / cells, held / cells);
        return std::pair{best, peak / cells};
    };
    const auto [driverBest, driverPeak] = line(driverLabel, rounds.driver);
    const double plainBest = line(plainLabel, rounds.plain).first;
    std::vector<double> ratios;
    for (size_t i = 0; i < rounds.driver.size(); ++i)
        ratios.push_back(rounds.driver[i].seconds / rounds.plain[i].seconds);
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    const double figure = median(ratios);
    const bool ratioPass = figure <= ratioTarget;
    std::printf("  median of the per-round ratios: %.2f (each round: %.2f - %.2f); ratio of the best rounds: %.2f;"
                " target: at most %.2f  %s\n",
                figure, *lowest, *highest, driverBest / plainBest, ratioTarget, ratioPass ? "PASS" : "FAIL");
    bool peakPass = true;
    if (peakTarget > 0) {
        peakPass = driverPeak <= peakTarget;
        std::printf("  driver peak: %.1f bytes/cell (target: at most %.0f)  %s\n", driverPeak, peakTarget,
                    peakPass ? "PASS" : "FAIL");
    }
    return ratioPass && peakPass;
}

// The most a client program holds for a statement: its peak resident size running it above its
// peak for a trivial one, each the least of a few runs under /usr/bin/time -v with the output to
// /dev/null. -1 when the program or /usr/bin/time cannot be run.
inline double peerPeakBytes(const QString &program, const QStringList &arguments, const QString &statement,
                            const QString &trivialStatement, const QProcessEnvironment &environment)
{
    const auto peakKilobytes = [&](const QString &sql) {
        double least = -1;
        for (int run = 0; run < 3; ++run) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), program} + arguments + QStringList{sql});
            if (!process.waitForFinished(120000) || process.exitCode() != 0)
                return -1.0;
            static const QRegularExpression field(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
            const QRegularExpressionMatch match = field.match(QString::fromUtf8(process.readAllStandardError()));
            if (!match.hasMatch())
                return -1.0;
            const double kilobytes = match.captured(1).toDouble();
            least = least < 0 ? kilobytes : std::min(least, kilobytes);
        }
        return least;
    };
    const double full = peakKilobytes(statement);
    const double trivial = peakKilobytes(trivialStatement);
    if (full < 0 || trivial < 0)
        return -1;
    return (full - trivial) * 1024;
}

inline void printPeerPeak(const char *peer, double peakBytes, int rowCount, int columnCount)
{
    if (peakBytes < 0)
        std::printf("  %s peak: not measured (the program or /usr/bin/time did not run)\n", peer);
    else
        std::printf("  %s peak, same statement: %.1f bytes/cell\n", peer, peakBytes / (double(rowCount) * columnCount));
}
