/*
 * Turns result rows into chart points in two ways: a walk that plots numeric cells, and a count of
 * equal x texts. The plain and aggregated builders differ only in how they pick value columns,
 * then hand them to the same walk, so the skip counters mean the same for both. A histogram
 * configuration leaves the plain builder early and takes the counting path. Thinning is a separate
 * later step over finished points and does not touch the counters.
 */
#include "services/notebook/ChartPoints.h"

#include "services/notebook/ChartSeries.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace chart_points {

namespace {

// Column index resolved once before the walk, with the series name its points carry; an empty name
// marks a chart with one value column.
struct ValueColumn {
    qsizetype column;
    QString series;
};

// The shared walk: one x text per row, then one point per value column with a finite number.
ChartPoints walk(const QueryResult &rows, const QString &xColumn, const QList<ValueColumn> &values)
{
    ChartPoints built;
    const qsizetype x = rows.storedColumnIndex(xColumn);
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        const std::optional<DatabaseValue> xValue = rows.value(row, x);
        // Must also catch an empty optional, because xValue is dereferenced below. Such a row
        // counts once in rowsWithoutX, and its value cells are not added to cellsWithoutNumber.
        if (isNullValue(xValue)) {
            ++built.rowsWithoutX;
            continue;
        }
        const QString xText = xValue->description();
        for (const ValueColumn &value : values) {
            const std::optional<DatabaseValue> cell = rows.value(row, value.column);
            const std::optional<double> number = cell ? cell->doubleValue() : std::nullopt;
            // Tested per cell, so a row with one bad value out of three still yields two points.
            if (!number || !std::isfinite(*number)) {
                ++built.cellsWithoutNumber;
                continue;
            }
            built.points.append(ChartDataPoint{QUuid::createUuid(), xText, *number, value.series});
        }
    }
    return built;
}

} // namespace

ChartPoints buildDataPoints(const QueryResult &rows, const ChartBlockConfig &config, const QString &xColumn)
{
    if (config.chartType == ChartType::histogram)
        return buildHistogramPoints(rows, xColumn);
    const QStringList columns = config.fields.value(QStringLiteral("yAxis"));
    QList<ValueColumn> values;
    // A series name is given only when there are several columns to tell apart.
    for (const QString &column : columns)
        values.append({rows.storedColumnIndex(column), columns.size() > 1 ? column : QString()});
    return walk(rows, xColumn, values);
}

ChartPoints buildHistogramPoints(const QueryResult &rows, const QString &xColumn)
{
    ChartPoints built;
    QStringList order;
    QHash<QString, double> counts;
    const qsizetype x = rows.storedColumnIndex(xColumn);
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        const std::optional<DatabaseValue> xValue = rows.value(row, x);
        if (isNullValue(xValue)) {
            ++built.rowsWithoutX;
            continue;
        }
        const QString text = xValue->description();
        // Rows are grouped by the text of x, so different values with the same description share
        // one point.
        auto it = counts.find(text);
        if (it == counts.end()) {
            order.append(text);
            it = counts.insert(text, 0);
        }
        *it += 1;
    }
    // QHash iterates in no fixed order, so the separate list supplies first-seen order: b, a, b
    // gives b with 2, then a with 1.
    for (const QString &text : std::as_const(order))
        built.points.append(ChartDataPoint{QUuid::createUuid(), text, counts.value(text), QString()});
    return built;
}

ChartPoints buildAggregatedDataPoints(const QueryResult &rows, const QString &xColumn,
                                      const QList<AggregatedField> &fields)
{
    QList<ValueColumn> values;
    for (const AggregatedField &field : fields) {
        // A negative index means the alias column is absent, and the plain name is looked up
        // instead.
        const qsizetype aliased = rows.storedColumnIndex(aggregateColumnAlias(field.column, field.function));
        values.append({aliased >= 0 ? aliased : rows.storedColumnIndex(field.column),
                       fields.size() > 1 ? field.column : QString()});
    }
    return walk(rows, xColumn, values);
}

QList<ChartDataPoint> thinDataPoints(const QList<ChartDataPoint> &points, qsizetype budget)
{
    if (points.isEmpty() || budget < 2)
        return points;
    const QStringList categories = orderedCategories(points);
    const qsizetype m = categories.size();
    const qsizetype s = orderedSeriesNames(points).size();
    // The budget is shared among the series: 10 points over 2 series leave 5 categories. The inner
    // max avoids division by zero and the outer one keeps at least one category, even when there
    // are more series than budget.
    const qsizetype k = std::max<qsizetype>(1, budget / std::max<qsizetype>(s, 1));
    if (k >= m)
        return points;
    QSet<QString> kept;
    // Handled apart because the step below divides by k - 1.
    if (k == 1) {
        kept.insert(categories.first());
    } else {
        // Since k is below m here, the step exceeds 1 and the truncated indices do not repeat.
        // With 10 categories and k = 5 the step is 2.25, which picks 0, 2, 4, 6 and 9. The min
        // guards the last index against rounding past the end.
        const double step = double(m - 1) / double(k - 1);
        for (qsizetype i = 0; i < k; ++i)
            kept.insert(categories.at(std::min(m - 1, qsizetype(double(i) * step))));
    }
    QList<ChartDataPoint> thinned;
    for (const ChartDataPoint &point : points)
        if (kept.contains(point.x))
            thinned.append(point);
    return thinned;
}

} // namespace chart_points
