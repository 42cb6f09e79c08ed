#pragma once

// Frame figures that hold on a busy machine: each round times the view's steps and, right after,
// a plain painting loop of fixed size on a picture of the same size, so the figure can be read
// beside the machine's speed at that moment. The figure is the best round's; the ratio to the
// plain loop is the median of the rounds' ratios, printed beside the best round's ratio.

#include "Spread.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

// One pass of plain painting: a fill and 200 short texts and rectangles, antialiased.
inline double plainLoopMilliseconds(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(picture.rect(), Qt::white);
    for (int i = 0; i < 200; ++i) {
        const QRectF box(i * 37 % size.width(), i * 53 % size.height(), 120, 24);
        painter.fillRect(box, QColor(i % 256, 80, 160, 200));
        painter.drawText(box, QStringLiteral("plain row %1").arg(i));
    }
    painter.end();
    return double(clock.nsecsElapsed()) / 1e6;
}

inline double loadAverage()
{
    double load = 0;
    if (FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

// The rounds of one figure: a value per round (a median or a p99 of its steps) and the plain
// loop's median of that round.
struct FrameRounds {
    std::vector<double> values;
    std::vector<double> plain;

    void add(double value, double plainMilliseconds)
    {
        values.push_back(value);
        plain.push_back(plainMilliseconds);
    }

    // Prints the figure beside its target; true when the best round is under it.
    bool report(const char *what, double targetMilliseconds, const char *peer = "the plain loop") const
    {
        std::vector<double> ratios;
        size_t best = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            ratios.push_back(values[i] / plain[i]);
            if (values[i] < values[best])
                best = i;
        }
        const Spread spread = spreadOf(values);
        const bool pass = spread.min < targetMilliseconds;
        std::printf("%-48s %8.2f ms (rounds %.2f .. %.2f, median %.2f); %.2f x %s (median of rounds; best round "
                    "%.2f); target < %.0f ms: %s\n",
                    what, spread.min, spread.min, spread.max, spread.median, spreadOf(ratios).median, peer, ratios[best],
                    targetMilliseconds, pass ? "PASS" : "FAIL");
        return pass;
    }
};

// Times the plain loop a few times and keeps its median.
inline double plainLoopMedian(QSize size, int passes = 5)
{
    std::vector<double> times;
    for (int i = 0; i < passes; ++i)
        times.push_back(plainLoopMilliseconds(size));
    return spreadOf(times).median;
}
