/*
 * Checks the name and description that chartReading builds from a title, a chart type, a
 * configuration and a list of points. One table holds the cases for column, line and pie charts,
 * and one loop runs them under the same title. Texts are compared whole, so a changed word,
 * separator or number format fails a case. The default locale is shared by the process: the test
 * sets it first and puts it back last.
 */
#include "services/notebook/ChartReading.h"

#include "support/QStringPrinting.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// With the default empty series the expected reading has no "(series)" after the label and no
// count of series.
ChartDataPoint point(const char *x, double y, const char *series = "")
{
    ChartDataPoint p;
    p.x = QString::fromUtf8(x);
    p.y = y;
    p.series = QString::fromUtf8(series);
    return p;
}

ChartBlockConfig configWith(ChartType type, const QString &x, const QStringList &y)
{
    ChartBlockConfig config;
    config.chartType = type;
    config.fields.insert(QStringLiteral("xAxis"), {x});
    config.fields.insert(QStringLiteral("yAxis"), y);
    return config;
}

// The type is handed to chartReading beside the configuration, so a case can pair a pie with a
// default configuration; its reading then names no label or size.
struct ReadingCase {
    const char *name;
    ChartType type;
    ChartBlockConfig config;
    QList<ChartDataPoint> points;
    QString expectedName;
    QString expectedDescription;
};

// A screen reader hears the chart's title and type, its axes and series, how many points, and the
// points themselves while there are few; a pie its slices with their shares.
TEST(ChartReading, TellsTheAxesSeriesAndPointsOrThePiesSlices)
{
    // Taken before the default changes, since a QLocale made without arguments copies the default
    // of that moment. The expected "1,200" and "950.5" need US English separators.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Thirteen points are too many to be read out singly, while the four of the two-series case
    // still are.
    QList<ChartDataPoint> many;
    for (int day = 1; day <= 13; ++day)
        many.append(point(QString::number(day).toUtf8().constData(), day * 10));
    // Pie shares are taken from the positive values alone: 30 + 10 = 40, so North has 75.0% and
    // South 25.0%. The 0 and the NaN only raise the count of slices left out.
    const ReadingCase cases[] = {
        {"a column chart of one series", ChartType::groupedColumn,
         configWith(ChartType::groupedColumn, QStringLiteral("month"), {QStringLiteral("revenue")}),
         {point("Jan", 1200), point("Feb", 950.5)}, QStringLiteral("Revenue, grouped column chart"),
         QStringLiteral("X-axis: month. Y-axis: revenue. 2 points: Jan: 1,200; Feb: 950.5.")},
        {"a line chart of two series", ChartType::line,
         configWith(ChartType::line, QStringLiteral("month"), {QStringLiteral("revenue"), QStringLiteral("cost")}),
         {point("Jan", 3, "revenue"), point("Jan", 1, "cost"), point("Feb", 4, "revenue"), point("Feb", 2, "cost")},
         QStringLiteral("Revenue, line chart"),
         QStringLiteral("X-axis: month. Y-axis: revenue, cost. 2 series: revenue, cost. 4 points: Jan (revenue): 3; "
                        "Jan (cost): 1; Feb (revenue): 4; Feb (cost): 2.")},
        {"a line chart of many points gives their number only", ChartType::line,
         configWith(ChartType::line, QStringLiteral("day"), {QStringLiteral("orders")}), many,
         QStringLiteral("Revenue, line chart"), QStringLiteral("X-axis: day. Y-axis: orders. 13 points.")},
        {"a pie gives slices and shares and counts what it leaves out", ChartType::pie,
         configWith(ChartType::pie, QStringLiteral("region"), {QStringLiteral("sales")}),
         {point("North", 30), point("South", 10), point("East", 0), point("West", std::numeric_limits<double>::quiet_NaN())},
         QStringLiteral("Revenue, pie chart"),
         QStringLiteral("Label: region. Size: sales. 2 slices: North: 30, 75.0%; South: 10, 25.0%. "
                        "2 slices without a positive value left out.")},
        {"a pie without a positive value", ChartType::pie, ChartBlockConfig{}, {point("North", -3)},
         QStringLiteral("Revenue, pie chart"), QStringLiteral("No slices. 1 slice without a positive value left out.")},
    };
    for (const ReadingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ChartReading reading = chartReading(QStringLiteral("Revenue"), c.type, &c.config, c.points);
        EXPECT_EQ(reading.name, c.expectedName);
        EXPECT_EQ(reading.description, c.expectedDescription);
    }
    // A failed EXPECT does not leave the test, so a wrong case still gets here and later tests
    // find their locale unchanged.
    QLocale::setDefault(before);
}

} // namespace
