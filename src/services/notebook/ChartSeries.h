#pragma once

#include "model/notebook/ChartDataPoint.h"

#include <QList>
#include <QString>
#include <QStringList>

// Pure helpers over plotted points. They never sort: series and categories keep their order of
// first appearance. Lengths count user-perceived characters.

// The distinct series names in order of first appearance (the empty name counts).
QStringList orderedSeriesNames(const QList<ChartDataPoint> &points);
// The distinct categories in order of first appearance.
QStringList orderedCategories(const QList<ChartDataPoint> &points);
// The points, then one zero point per missing (category, series) pair, by category then series.
QList<ChartDataPoint> zeroFilledPoints(const QList<ChartDataPoint> &points);
// The zero-filled points as fractions of their category's total (0 where the total is not positive).
QList<ChartDataPoint> percentStackedPoints(const QList<ChartDataPoint> &points);

// A category label as drawn: 17 characters or more become the first 14 and "…".
QString shortenedCategoryLabel(const QString &text);
// The step between drawn category labels that lets them fit the width; 1 or more.
qsizetype xAxisLabelStride(const QList<ChartDataPoint> &points, double width);
