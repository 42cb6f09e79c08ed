/*
 * Builds the spoken name and description of a chart as a list of sentences joined at the end.
 * Sentences for the configured slots come first, then either the slices of a pie or the series and
 * points of another type. The helpers return sentences without a final full stop, since the join
 * supplies it. Numbers go through the default QLocale, so their separators follow the user's
 * settings.
 */
#include "services/notebook/ChartReading.h"

#include "services/notebook/ChartNote.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// Only a count of exactly 1 takes the singular, so zero reads as "0 points".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QLocale().toString(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// Six significant digits are kept, so 0.12345678 is read as 0.123457 with the locale's decimal
// sign.
QString number(double value)
{
    return std::isfinite(value) ? QLocale().toString(value, 'g', 6) : QStringLiteral("not a number");
}

// "X-axis: month. Y-axis: revenue, cost." for the slots the configuration fills.
QStringList slotSentences(ChartType type, const ChartBlockConfig *config)
{
    QStringList sentences;
    // Without a configuration the description simply starts with the points.
    if (!config)
        return sentences;
    for (const ChartFieldDefinition &definition : fieldDefinitions(type)) {
        const QStringList columns = config->fields.value(definition.key);
        if (!columns.isEmpty())
            sentences.append(definition.label + QStringLiteral(": ") + columns.join(QStringLiteral(", ")));
    }
    return sentences;
}

// "N more" after the first items read out.
QString listed(const QStringList &items)
{
    // With 15 items the first 12 are read, followed by "and 3 more"; with 12 or fewer nothing is
    // added.
    QStringList shown = items.mid(0, ChartReading::pointsReadOut);
    if (items.size() > ChartReading::pointsReadOut)
        shown.append(QStringLiteral("and %1 more").arg(QLocale().toString(items.size() - ChartReading::pointsReadOut)));
    return shown.join(QStringLiteral("; "));
}

// Only positive finite values become slices and enter the total, so shares are percentages of what
// is counted as a slice, not of all points.
QStringList pieSentences(const QList<ChartDataPoint> &points)
{
    QList<ChartDataPoint> slices;
    double total = 0;
    for (const ChartDataPoint &point : points)
        if (point.y > 0 && std::isfinite(point.y)) {
            slices.append(point);
            total += point.y;
        }
    QStringList sentences;
    if (slices.isEmpty()) {
        sentences.append(QStringLiteral("No slices"));
    } else {
        QStringList shares;
        // The total is above zero here because each slice is positive. Slices of 30 and 10 give
        // 75.0% and 25.0%; each share is rounded by itself, so the spoken figures may not add up
        // to exactly 100.
        for (const ChartDataPoint &slice : slices)
            shares.append(QStringLiteral("%1: %2, %3%").arg(slice.x, number(slice.y),
                                                           QLocale().toString(100 * slice.y / total, 'f', 1)));
        sentences.append(counted(slices.size(), QStringLiteral("slice"), QStringLiteral("slices")) + QStringLiteral(": ")
                         + listed(shares));
    }
    // Zero, negative and non-finite points are reported as a number left out instead of vanishing
    // silently.
    if (const qsizetype leftOut = points.size() - slices.size())
        sentences.append(chartNoteWithLeftOutSlices(QString(), leftOut));
    return sentences;
}

// Unlike a pie, which reads its first slices and a remainder, a longer list of points is given as
// a count alone.
QStringList pointSentences(const QList<ChartDataPoint> &points)
{
    QStringList series;
    for (const ChartDataPoint &point : points)
        if (!series.contains(point.series))
            series.append(point.series);
    // A single series with an empty name is the ordinary one-column chart, so neither a series
    // sentence nor a name in brackets is added.
    const bool named = series.size() > 1 || (series.size() == 1 && !series.first().isEmpty());
    QStringList sentences;
    if (named)
        sentences.append(counted(series.size(), QStringLiteral("series"), QStringLiteral("series")) + QStringLiteral(": ")
                         + series.join(QStringLiteral(", ")));
    sentences.append(counted(points.size(), QStringLiteral("point"), QStringLiteral("points")));
    if (!points.isEmpty() && points.size() <= ChartReading::pointsReadOut) {
        QStringList values;
        for (const ChartDataPoint &point : points)
            values.append((named ? point.x + QStringLiteral(" (") + point.series + QLatin1Char(')') : point.x)
                          + QStringLiteral(": ") + number(point.y));
        // Extends the count sentence, which is the last one appended, giving for example "2
        // points: Jan: 5; Feb: 7".
        sentences.last() += QStringLiteral(": ") + values.join(QStringLiteral("; "));
    }
    return sentences;
}

} // namespace

ChartReading chartReading(const QString &title, ChartType type, const ChartBlockConfig *config,
                          const QList<ChartDataPoint> &points)
{
    ChartReading reading;
    // Both arguments are substituted in one call, so a title that itself contains "%2" is left as
    // written.
    reading.name = QStringLiteral("%1, %2 chart").arg(title, displayName(type).toLower());
    QStringList sentences = slotSentences(type, config);
    sentences += type == ChartType::pie ? pieSentences(points) : pointSentences(points);
    // The list has at least one sentence, as both branches add one even when there are no points.
    reading.description = sentences.join(QStringLiteral(". ")) + QLatin1Char('.');
    return reading;
}
