/*
 * Checks how rows become chart points, from plain columns, histogram counts or aggregated aliases,
 * and how too many points are thinned. Small helpers build results in which a cell may hold a
 * value, hold none or be absent. Points are compared as triples of x, value and series, since
 * their ids are random. The tests also cover the counts of left-out rows and cells.
 */
#include "services/notebook/ChartPoints.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using chart_fixture::Triple;
using chart_fixture::triples;

// Rows of named cells; a cell of std::nullopt has no value, a missing name no cell.
QueryResult result(const QList<QList<std::pair<QString, std::optional<DatabaseValue>>>> &rows)
{
    QueryResult built;
    for (const auto &row : rows) {
        QueryRowCells cells;
        for (const auto &[name, value] : row)
            cells.insert(name, QueryRowInfo(value, QString()));
        built.appendRow(cells);
    }
    return built;
}

DatabaseValue text(const char *value)
{
    return DatabaseValue::makeString(value);
}

// An empty yAxis leaves the slot out of the fields altogether, instead of storing an empty list
// under it.
ChartBlockConfig configWith(ChartType type, const QStringList &yAxis)
{
    ChartBlockConfig config;
    config.chartType = type;
    if (!yAxis.isEmpty())
        config.fields.insert("yAxis", yAxis);
    return config;
}

// Rows a and b give 12.5 and 1000. The leading space, trailing letters, empty text, bool and
// infinity are the five cells without a number. The last three rows have valid numbers but no x,
// so they count as rows without x and not as bad cells.
TEST(ChartPoints, PlainValuesReadOnlyWholeFiniteNumbers)
{
    const QueryResult rows = result({
        {{"x", text("a")}, {"v", text("12.5")}},
        {{"x", text("b")}, {"v", text("1e3")}},
        {{"x", text("c")}, {"v", text(" 12")}},
        {{"x", text("d")}, {"v", text("12abc")}},
        {{"x", text("e")}, {"v", text("")}},
        {{"x", text("f")}, {"v", DatabaseValue::makeBool(true)}},
        {{"x", text("g")}, {"v", DatabaseValue::makeDouble(std::numeric_limits<double>::infinity())}},
        {{"x", DatabaseValue()}, {"v", DatabaseValue::makeInt64(7)}},
        {{"v", DatabaseValue::makeInt64(8)}},
        {{"x", std::nullopt}, {"v", DatabaseValue::makeInt64(9)}},
    });
    const ChartPoints built = chart_points::buildDataPoints(rows, configWith(ChartType::line, {"v"}), "x");
    // A NULL x, in SQLite's form as in the servers', is a row without an x.
    EXPECT_EQ(triples(built.points), (QList<Triple>{{"a", 12.5, ""}, {"b", 1000, ""}}));
    EXPECT_EQ(built.rowsWithoutX, 3);
    EXPECT_EQ(built.cellsWithoutNumber, 5);
    // Without a value column there is nothing to plot, even though the rows have an x.
    EXPECT_TRUE(chart_points::buildDataPoints(rows, configWith(ChartType::line, {}), "x").points.isEmpty());
}

// With two value columns each point carries its column's name as the series, where a single column
// leaves it empty. Feb has no revenue cell, so it gets no point there instead of a 0.
TEST(ChartPoints, SeveralValueColumnsNameTheirSeries)
{
    const QueryResult rows = result({{{"m", text("Jan")}, {"revenue", DatabaseValue::makeInt64(5)}, {"cost", DatabaseValue::makeDouble(2)}},
                                     {{"m", text("Feb")}, {"cost", DatabaseValue::makeDouble(3)}}});
    EXPECT_EQ(triples(chart_points::buildDataPoints(rows, configWith(ChartType::groupedColumn, {"revenue", "cost"}), "m").points),
              (QList<Triple>{{"Jan", 5, "revenue"}, {"Jan", 2, "cost"}, {"Feb", 3, "cost"}}));
}

// Each row adds 1 to its x category, and the configured y column plays no part. Categories keep
// the order of first appearance: A 3, B 1, C 1. The three rows appended at the end lack an x in
// three ways: no cell, NULL and a cell without a value.
TEST(ChartPoints, HistogramsCountRowsPerCategory)
{
    QList<QList<std::pair<QString, std::optional<DatabaseValue>>>> list;
    for (const char *x : {"A", "B", "A", "C", "A"})
        list.append({{"x", text(x)}});
    list.append({{"y", text("A")}});
    list.append({{"x", DatabaseValue::makeNull()}});
    list.append({{"x", std::nullopt}});
    const ChartPoints built = chart_points::buildDataPoints(result(list), configWith(ChartType::histogram, {"ignored"}), "x");
    EXPECT_EQ(triples(built.points), (QList<Triple>{{"A", 3, ""}, {"B", 1, ""}, {"C", 1, ""}}));
    EXPECT_EQ(built.rowsWithoutX, 3);
}

TEST(ChartPoints, AggregatedValuesReadTheirAlias)
{
    // "amount" and "price" stand beside the aliases with other values, so reading the wrong column
    // would show: 9 instead of 4 for the distinct count, or a point of 1 where the max has none.
    const QueryResult rows = result({{{"x", text("a")},
                                      {"amount_count_distinct", DatabaseValue::makeInt64(4)},
                                      {"amount", DatabaseValue::makeInt64(9)},
                                      {"price_max", std::nullopt},
                                      {"price", DatabaseValue::makeInt64(1)}}});
    const struct {
        QList<AggregatedField> fields;
        QList<Triple> expected;
    } cases[] = {
        {{{"amount", AggregationFunction::countDistinct}}, {{"a", 4, ""}}},
        {{{"amount", AggregationFunction::none}}, {{"a", 9, ""}}},
        {{{"amount", AggregationFunction::sum}}, {{"a", 9, ""}}}, // no amount_sum: the plain column
        {{{"price", AggregationFunction::max}}, {}},              // the alias is there without a value
        {{{"amount", AggregationFunction::countDistinct}, {"price", AggregationFunction::none}},
         {{"a", 4, "amount"}, {"a", 1, "price"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(triples(chart_points::buildAggregatedDataPoints(rows, "x", c.fields).points), c.expected);
}

TEST(ChartPoints, ThinningSpreadsTheKeptCategories)
{
    // Emits the points of one category next to each other, which kept() relies on: it compares x
    // with the last entry alone and would list a category twice if its points were scattered.
    const auto categories = [](int count, int series) {
        QList<ChartDataPoint> points;
        for (int i = 0; i < count; ++i)
            for (int s = 0; s < series; ++s)
                points.append(ChartDataPoint{QUuid::createUuid(), QString::number(i), 1, QString::number(s)});
        return points;
    };
    const auto kept = [](const QList<ChartDataPoint> &points) {
        QStringList list;
        for (const ChartDataPoint &p : points)
            if (list.isEmpty() || list.last() != p.x)
                list.append(p.x);
        return list;
    };
    // 100 points are under the limit of 160 and pass through untouched.
    EXPECT_EQ(chart_points::thinDataPoints(categories(100, 1)).size(), 100);
    const QStringList single = kept(chart_points::thinDataPoints(categories(500, 1)));
    ASSERT_EQ(single.size(), 160);
    // The kept positions run evenly from the first category to the last: entry i is i * 499 / 159
    // rounded down. Entry 7 is 21.97, so 21, entry 8 is 25.1, so 25, and entry 159 is exactly 499.
    EXPECT_EQ(single.mid(0, 10), (QStringList{"0", "3", "6", "9", "12", "15", "18", "21", "25", "28"}));
    EXPECT_EQ(single.mid(157), (QStringList{"492", "495", "499"}));
    // The limit is on points, so three series leave room for 160 / 3 = 53 whole categories.
    const QList<ChartDataPoint> three = chart_points::thinDataPoints(categories(500, 3));
    EXPECT_EQ(kept(three).size(), 53);
    EXPECT_EQ(three.size(), 159); // every point of a kept category stays
    // 200 series exceed the limit within one category. At least one category is kept all the same,
    // so the chart does not end up empty.
    EXPECT_EQ(kept(chart_points::thinDataPoints(categories(3, 200))), QStringList{"0"});
    EXPECT_EQ(chart_points::thinDataPoints(categories(500, 1), 1).size(), 500);
}

} // namespace
