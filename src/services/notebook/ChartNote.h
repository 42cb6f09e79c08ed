#pragma once

#include <QString>

// What a chart run could not draw, so the chart never shows less than its data unsaid.
struct ChartCuts {
    bool grouped = false;          // the cap counts groups rather than rows
    bool rowCapReached = false;
    qint64 rowLimit = 0;
    bool documentCapReached = false;
    qint64 documentCap = 0;
    qsizetype keptCategories = 0;  // after thinning, of totalCategories
    qsizetype totalCategories = 0;
    qint64 rowsWithoutX = 0;
    qint64 cellsWithoutNumber = 0;
    qsizetype filtersLeftOut = 0;
    bool sourceCut = false;        // a query output cut at its cache limit

    bool operator==(const ChartCuts &) const = default;
};

// One line for under the chart, the cuts joined by " · "; empty when nothing was cut.
QString chartCutNote(const ChartCuts &cuts);
// The line with the pie's points that had no positive value, and so no slice, counted at its end.
QString chartNoteWithLeftOutSlices(const QString &note, qsizetype leftOutSlices);
