/*
 * Prepares plotted points for drawing: it lists the distinct series and categories, fills in
 * missing pairs, turns values into shares of their category and works out how axis labels fit.
 * percentStackedPoints builds on zeroFilledPoints, which builds on the two ordered lists, so
 * first-appearance order carries through. Nothing is kept between calls.
 */
#include "services/notebook/ChartSeries.h"

#include "platform/Graphemes.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype shortenFrom = 17;
constexpr qsizetype shortenedKeep = 14;
constexpr qsizetype widestCountedLabel = 16;

// The null character keeps pairs such as ("ab", "c") and ("a", "bc") apart, which plain joining
// would merge.
QString pairKey(const QString &x, const QString &series)
{
    return x + QChar(0) + series;
}

} // namespace

namespace {

// The distinct texts of one field of the points, in order of first appearance.
QStringList distinctInOrder(const QList<ChartDataPoint> &points, QString ChartDataPoint::*field)
{
    QStringList texts;
    QSet<QString> seen;
    for (const ChartDataPoint &point : points)
        if (!seen.contains(point.*field)) {
            seen.insert(point.*field);
            texts.append(point.*field);
        }
    return texts;
}

} // namespace

QStringList orderedSeriesNames(const QList<ChartDataPoint> &points)
{
    return distinctInOrder(points, &ChartDataPoint::series);
}

QStringList orderedCategories(const QList<ChartDataPoint> &points)
{
    return distinctInOrder(points, &ChartDataPoint::x);
}

QList<ChartDataPoint> zeroFilledPoints(const QList<ChartDataPoint> &points)
{
    const QStringList categories = orderedCategories(points);
    const QStringList series = orderedSeriesNames(points);
    QSet<QString> present;
    for (const ChartDataPoint &point : points)
        present.insert(pairKey(point.x, point.series));
    // Given points keep their ids and duplicates stay. With (a, s), (a, t) and (b, s) given, only
    // (b, t) is added.
    QList<ChartDataPoint> filled = points;
    for (const QString &x : categories)
        for (const QString &name : series)
            if (!present.contains(pairKey(x, name)))
                filled.append(ChartDataPoint{QUuid::createUuid(), x, 0, name});
    return filled;
}

QList<ChartDataPoint> percentStackedPoints(const QList<ChartDataPoint> &points)
{
    const QList<ChartDataPoint> filled = zeroFilledPoints(points);
    QHash<QString, double> totals;
    // Several points of one pair all count towards the total.
    for (const ChartDataPoint &point : filled)
        totals[point.x] += point.y;
    QList<ChartDataPoint> fractions;
    fractions.reserve(filled.size());
    for (const ChartDataPoint &point : filled) {
        const double total = totals.value(point.x);
        // Values 30 and 10 in one category become 0.75 and 0.25. Every point gets a new id, even
        // one that was given.
        fractions.append(ChartDataPoint{QUuid::createUuid(), point.x, total > 0 ? point.y / total : 0, point.series});
    }
    return fractions;
}

QString shortenedCategoryLabel(const QString &text)
{
    if (graphemeCount(text) < shortenFrom)
        return text;
    return graphemePrefix(text, shortenedKeep) + QChar(0x2026);
}

qsizetype xAxisLabelStride(const QList<ChartDataPoint> &points, double width)
{
    // Written as a negation so that a NaN width also ends here.
    if (points.isEmpty() || !(width > 0))
        return 1;
    qsizetype widest = 0;
    QHash<QString, qsizetype> lengths;
    for (const ChartDataPoint &point : points) {
        auto it = lengths.find(point.x);
        if (it == lengths.end()) {
            const qsizetype count = graphemeCount(point.x);
            it = lengths.insert(point.x, count >= shortenFrom ? shortenedKeep + 1 : count);
        }
        widest = std::max(widest, *it);
    }
    const double room = double(std::min(widest, widestCountedLabel)) * 6.5 + 16;
    const qsizetype fit = std::max<qsizetype>(1, qsizetype(width / room));
    if (points.size() <= fit)
        return 1;
    // Rounds up. With a widest label of 10, room is 81; a width of 400 fits 4, so 10 points give
    // (10 + 3) / 4 = 3.
    return (points.size() + fit - 1) / fit;
}
