#pragma once

#include "model/QueryResult.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ConvexAggregation.h"

#include <QList>
#include <QString>

#include <optional>

// How the rows of a result become plotted points. Rows are read through the result's cells; a
// cell is present when the row has the column and a value (the null value counts as present).

// Numbers are DatabaseValue::doubleValue's: numbers, and texts that are exactly one C-locale
// number; infinities and NaN are not plotted.
// Points and what the walk could not plot: rows without an x, value cells without a finite number.
struct ChartPoints {
    QList<ChartDataPoint> points;
    qint64 rowsWithoutX = 0;
    qint64 cellsWithoutNumber = 0;
};

namespace chart_points {

// The most points a chart run draws, counted in categories across series.
inline constexpr qsizetype pointBudget = 160;

// Plain form: the "yAxis" columns read by their own names; a histogram chart counts its rows instead.
ChartPoints buildDataPoints(const QueryResult &rows, const ChartBlockConfig &config, const QString &xColumn);
// One point per distinct x text, its row count as the value, in first-seen order.
ChartPoints buildHistogramPoints(const QueryResult &rows, const QString &xColumn);
// Aggregated form: each field read under its alias, else under its plain name when the row
// lacks the alias column; series are the plain names when there are several fields.
ChartPoints buildAggregatedDataPoints(const QueryResult &rows, const QString &xColumn,
                                      const QList<AggregatedField> &fields);

// Keeps at most about budget categories across series, spread evenly, every point of a kept
// category included; fewer categories than that, or a budget below 2, keep everything.
QList<ChartDataPoint> thinDataPoints(const QList<ChartDataPoint> &points, qsizetype budget = pointBudget);

} // namespace chart_points
