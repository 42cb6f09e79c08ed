/*
 * Pins the cached results of chart and single-value blocks as JSON text. Points or a figure are
 * turned into a cache object, written with toJsonText and read back through config_json::read,
 * first alone and then through a NotebookBlock. Numbers JSON cannot express make writing return
 * nothing, and a block given such a cache keeps the one it had.
 */
#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CachedChartData, PointsRoundTripWithFreshIds)
{
    const QList<ChartDataPoint> points{{QUuid::createUuid(), "Jan", 12.5, ""}, {QUuid::createUuid(), "Feb", -3, "EU"}};
    const CachedChartData cached = CachedChartData::fromDataPoints(points);
    const auto text = cached.toJsonText();
    ASSERT_TRUE(text);
    // The ids are left out, and y is written as a double, so -3 appears as -3.0. An empty series
    // is still written, because reading requires the key.
    EXPECT_EQ(*text, QStringLiteral(R"({"points":[{"x":"Jan","y":12.5,"series":""},{"x":"Feb","y":-3.0,"series":"EU"}]})"));
    EXPECT_EQ(config_json::read<CachedChartData>(*text), cached);

    const auto first = cached.dataPoints();
    const auto second = cached.dataPoints();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].series, "EU");
    EXPECT_EQ(first[1].y, -3);
    // Each call to dataPoints makes new ids. They identify a point within one list and must not be
    // used to match points across calls or with the source.
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first[0].id, points[0].id);

    EXPECT_FALSE(config_json::read<CachedChartData>(R"({"points":[{"x":"Jan","y":1}]})")) << "series is required";
    EXPECT_FALSE(config_json::read<CachedChartData>(R"({"points":[{"x":"Jan","y":"1","series":""}]})"));
    EXPECT_FALSE(config_json::read<CachedChartData>(R"({"point":[]})"));
}

TEST(CachedChartData, TheNoteTravelsWithThePointsOnlyWhenThereIsOne)
{
    CachedChartData cached = CachedChartData::fromDataPoints({{QUuid::createUuid(), "Jan", 1, ""}});
    cached.note = QStringLiteral("Only the first 200 groups");
    const auto text = cached.toJsonText();
    ASSERT_TRUE(text);
    // The key appears after the points, and only when a note is set; the test above shows the text
    // without it.
    EXPECT_EQ(*text, QStringLiteral(R"({"points":[{"x":"Jan","y":1.0,"series":""}],"note":"Only the first 200 groups"})"));
    EXPECT_EQ(config_json::read<CachedChartData>(*text), cached);
    const auto withoutNote = config_json::read<CachedChartData>(QStringLiteral(R"({"points":[]})"));
    ASSERT_TRUE(withoutNote);
    EXPECT_FALSE(withoutNote->note);
    // An absent note is fine, but one of the wrong type fails the whole cache, points included.
    EXPECT_FALSE(config_json::read<CachedChartData>(QStringLiteral(R"({"points":[],"note":3})")));
}

TEST(CachedSingleValue, NonFiniteFiguresAreNotCached)
{
    EXPECT_EQ(CachedSingleValue{42}.toJsonText(), QStringLiteral(R"({"value":42.0})"));
    // A whole number in the text is accepted for the double, while a null is not read as zero.
    EXPECT_EQ(config_json::read<CachedSingleValue>(QStringLiteral(R"({"value":7})")), CachedSingleValue{7});
    EXPECT_FALSE(CachedSingleValue{std::nan("")}.toJsonText());
    EXPECT_FALSE(CachedSingleValue{std::numeric_limits<double>::infinity()}.toJsonText());
    EXPECT_FALSE(CachedChartData::fromDataPoints({{QUuid(), "x", -HUGE_VAL, ""}}).toJsonText());
    EXPECT_FALSE(config_json::read<CachedSingleValue>(QStringLiteral(R"({"value":null})")));
}

// Each block kind keeps its own kind of cache; a figure JSON cannot hold leaves the old one, and a
// cache write is no edit of the block.
TEST(NotebookBlockCaches, EachKindReadsAndWritesItsOwnCache)
{
    const QUuid notebookId = QUuid::createUuid();
    NotebookBlock metric(notebookId, NotebookBlockKind::singleValue, 0);
    // Two days old, so that a write that stamped the block would be noticed.
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-2);
    metric.setUpdatedAt(stamp);
    metric.setCachedSingleValue(CachedSingleValue{12.5});
    EXPECT_EQ(metric.cachedResultJSON(), QStringLiteral(R"({"value":12.5})"));
    EXPECT_EQ(metric.cachedSingleValue(), CachedSingleValue{12.5});
    // Nothing can be written for NaN, so the setter leaves the stored text alone and does not
    // clear it.
    metric.setCachedSingleValue(CachedSingleValue{std::nan("")});
    EXPECT_EQ(metric.cachedSingleValue(), CachedSingleValue{12.5}) << "a NaN keeps the previous figure";
    EXPECT_EQ(metric.updatedAt(), stamp);
    EXPECT_FALSE(metric.cachedChartData());

    NotebookBlock chart(notebookId, NotebookBlockKind::chart, 1);
    const CachedChartData points = CachedChartData::fromDataPoints({{QUuid::createUuid(), "Jan", 3, "EU"}});
    chart.setCachedChartData(points);
    EXPECT_EQ(chart.cachedChartData(), points);
    EXPECT_FALSE(chart.cachedSingleValue());
    // One infinite point rejects the whole new set; the earlier points stay.
    chart.setCachedChartData(CachedChartData::fromDataPoints({{QUuid(), "x", HUGE_VAL, ""}}));
    EXPECT_EQ(chart.cachedChartData(), points);

    NotebookBlock query(notebookId, NotebookBlockKind::query, 2);
    // The text is a valid figure, copied from the metric block, so the empty answer comes from the
    // block's kind.
    query.setCachedResultJSON(metric.cachedResultJSON());
    EXPECT_FALSE(query.cachedSingleValue()) << "only single-value blocks read a figure";
}

} // namespace
