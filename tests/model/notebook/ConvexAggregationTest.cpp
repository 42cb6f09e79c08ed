/*
 * Checks grouping and aggregating of rows held in memory against small tables worked out by hand.
 * documents() turns short literals into a QueryResult, and the constant sample built from it feeds
 * both the first grouped test and the single-value test, so changing one of its rows shifts the
 * expected numbers in both. Numbers written as text take part in sums, while text that is no
 * number adds nothing but still counts as a row.
 */
#include "model/notebook/ConvexAggregation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rows as documents read raw: a missing field has no cell, a null field a cell without a value.
struct Document {
    // The outer optional says whether the cell exists and the inner one whether it has a value, so
    // std::nullopt leaves the field out and an empty std::optional<DatabaseValue> makes it null.
    std::optional<std::optional<DatabaseValue>> status;
    std::optional<std::optional<DatabaseValue>> amount;
};

QueryResult documents(const QList<Document> &list)
{
    QueryResult result;
    for (const Document &document : list) {
        QueryRowCells cells;
        if (document.status)
            cells.insert("status", QueryRowInfo(*document.status, QString()));
        if (document.amount)
            cells.insert("amount", QueryRowInfo(*document.amount, QString()));
        result.appendRow(cells);
    }
    return result;
}

// By status this makes three groups: b has 12.5 and 2, a has -4 and one text that is no number,
// and the second and fourth rows, without a usable status, fall together. Row order matters, since
// groups come out in the order they are first met.
const QueryResult sample = documents({
    {DatabaseValue::makeString("b"), DatabaseValue::makeString("12.5")},
    {std::nullopt, DatabaseValue::makeString(" 1")}, // a leading blank is no number
    {DatabaseValue::makeString("b"), DatabaseValue::makeInt64(2)},
    {DatabaseValue(), std::optional<DatabaseValue>()},
    {DatabaseValue::makeString("a"), DatabaseValue::makeString("12abc")},
    {DatabaseValue::makeString("a"), DatabaseValue::makeDouble(-4)},
});

TEST(ConvexAggregation, GroupsInFirstSeenOrderWithAliasedColumns)
{
    const QList<AggregatedField> fields{{"amount", AggregationFunction::sum}, {"amount", AggregationFunction::average},
                                        {"*", AggregationFunction::count}, {"amount", AggregationFunction::countDistinct},
                                        {"amount", AggregationFunction::max}};
    const QueryResult result = convexAggregateRows(sample, {"status"}, fields);
    EXPECT_EQ(result.columnNames(),
              (QStringList{"status", "amount_sum", "amount_avg", "*_count", "amount_count_distinct", "amount_max"}));
    ASSERT_EQ(result.rowCount(), 3); // b, NULL (missing and null alike), a
    EXPECT_EQ(result.totalCount, 3);
    EXPECT_EQ(result.cell(0, "status")->value(), DatabaseValue::makeString("b"));
    EXPECT_EQ(result.cell(0, "amount_sum")->value(), DatabaseValue::makeDouble(14.5));
    EXPECT_EQ(result.cell(0, "amount_avg")->value(), DatabaseValue::makeDouble(7.25));
    // No amount in this group is a number: the sum is then 0, while average and maximum have a
    // cell without a value.
    EXPECT_EQ(result.cell(1, "amount_sum")->value(), DatabaseValue::makeDouble(0));
    EXPECT_EQ(result.cell(1, "amount_avg")->value(), std::nullopt);
    EXPECT_EQ(result.cell(1, "amount_max")->value(), std::nullopt);
    EXPECT_EQ(result.cell(1, "*_count")->value(), DatabaseValue::makeDouble(2));
    // " 1" and the null field: two distinct texts present.
    EXPECT_EQ(result.cell(1, "amount_count_distinct")->value(), DatabaseValue::makeDouble(2));
    // 12abc is not read as 12, or the maximum here would be 12.
    EXPECT_EQ(result.cell(2, "amount_max")->value(), DatabaseValue::makeDouble(-4));
    EXPECT_EQ(result.cell(0, "amount_avg")->dataType(), "float8");
    EXPECT_EQ(result.cell(0, "status")->dataType(), "text");
    // With no rows there are no groups, even without group columns, so no total row of zeros
    // appears.
    EXPECT_EQ(convexAggregateRows(QueryResult(), {}, fields).rowCount(), 0);
}

TEST(ConvexAggregation, WholeRowsGiveOneValue)
{
    struct Case {
        AggregationFunction function;
        std::optional<double> expected;
    };
    // Three of the six amounts are numbers, 12.5, 2 and -4, so the sum is 10.5 and the average
    // divides by 3, not 6. Both counts reach 6 because the null and the non-numeric texts count
    // too and no two rows share a text. With none the result is the first row's 12.5.
    const Case cases[] = {
        {AggregationFunction::sum, 10.5},   {AggregationFunction::average, 3.5}, {AggregationFunction::count, 6},
        {AggregationFunction::countDistinct, 6}, {AggregationFunction::min, -4}, {AggregationFunction::max, 12.5},
        {AggregationFunction::none, 12.5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convexAggregateValue(sample, "amount", c.function), c.expected) << rawValue(c.function).toStdString();
    EXPECT_EQ(convexAggregateValue(QueryResult(), "amount", AggregationFunction::sum), 0.0);
    EXPECT_EQ(convexAggregateValue(QueryResult(), "amount", AggregationFunction::average), std::nullopt);
    EXPECT_EQ(convexAggregateValue(QueryResult(), "amount", AggregationFunction::none), std::nullopt);
    EXPECT_EQ(convexAggregateValue(sample, "missing", AggregationFunction::min), std::nullopt);
}

TEST(ConvexAggregation, AliasesCarryTheFunctionSuffix)
{
    // The suffix is not always the enumerator's name: average shortens to avg, countDistinct
    // becomes count_distinct, and none adds no suffix at all.
    const std::pair<AggregationFunction, const char *> cases[] = {
        {AggregationFunction::sum, "amount_sum"},     {AggregationFunction::average, "amount_avg"},
        {AggregationFunction::count, "amount_count"}, {AggregationFunction::countDistinct, "amount_count_distinct"},
        {AggregationFunction::min, "amount_min"},     {AggregationFunction::max, "amount_max"},
        {AggregationFunction::none, "amount"},
    };
    for (const auto &[function, alias] : cases)
        EXPECT_EQ(aggregateColumnAlias("amount", function), alias);
}

} // namespace

// A group is the shown text of its cells, whichever kind holds it, and one per combination of
// several group columns.
TEST(ConvexAggregation, GroupsByTheShownTextOfEveryKind)
{
    // The region 5 arrives as string, int64 and int, and the year 2024 as int64 and string, so
    // grouping by kind would split rows that belong together.
    QueryResult rows;
    const auto add = [&rows](DatabaseValue region, DatabaseValue year, DatabaseValue amount) {
        QueryRowCells cells;
        cells.insert("region", QueryRowInfo(region, QString()));
        cells.insert("year", QueryRowInfo(year, QString()));
        cells.insert("amount", QueryRowInfo(amount, QString()));
        rows.appendRow(cells);
    };
    add(DatabaseValue::makeString("5"), DatabaseValue::makeInt64(2024), DatabaseValue::makeInt(3));
    add(DatabaseValue::makeInt64(5), DatabaseValue::makeString("2024"), DatabaseValue::makeDouble(0.5));
    add(DatabaseValue::makeString("north"), DatabaseValue::makeInt64(2024), DatabaseValue::makeString("1.25"));
    add(DatabaseValue::makeInt(5), DatabaseValue::makeInt64(2025), DatabaseValue::makeInt64(7));
    add(DatabaseValue::makeString("north"), DatabaseValue::makeInt64(2024), DatabaseValue::makeString("x"));

    const QList<AggregatedField> fields{{"amount", AggregationFunction::sum}, {"amount", AggregationFunction::count},
                                        {"amount", AggregationFunction::min}};
    const QueryResult byRegion = convexAggregateRows(rows, {"region"}, fields);
    // Rows one, two and four form region 5: 3 + 0.5 + 7 gives 10.5. In north the text 1.25 is
    // summed and x is not, yet both rows are counted.
    ASSERT_EQ(byRegion.rowCount(), 2);
    EXPECT_EQ(byRegion.cell(0, "region")->value(), DatabaseValue::makeString("5"));
    EXPECT_EQ(byRegion.cell(0, "amount_sum")->value(), DatabaseValue::makeDouble(10.5));
    EXPECT_EQ(byRegion.cell(0, "amount_count")->value(), DatabaseValue::makeDouble(3));
    EXPECT_EQ(byRegion.cell(0, "amount_min")->value(), DatabaseValue::makeDouble(0.5));
    EXPECT_EQ(byRegion.cell(1, "amount_sum")->value(), DatabaseValue::makeDouble(1.25));
    EXPECT_EQ(byRegion.cell(1, "amount_count")->value(), DatabaseValue::makeDouble(2));

    const QueryResult byRegionAndYear = convexAggregateRows(rows, {"region", "year"}, fields);
    ASSERT_EQ(byRegionAndYear.rowCount(), 3); // 5 in 2024, north in 2024, 5 in 2025
    EXPECT_EQ(byRegionAndYear.cell(0, "amount_count")->value(), DatabaseValue::makeDouble(2));
    EXPECT_EQ(byRegionAndYear.cell(1, "region")->value(), DatabaseValue::makeString("north"));
    // The year comes back as the int64 its row held, not as the text used for grouping.
    EXPECT_EQ(byRegionAndYear.cell(2, "year")->value(), DatabaseValue::makeInt64(2025));
    EXPECT_EQ(byRegionAndYear.cell(2, "amount_sum")->value(), DatabaseValue::makeDouble(7));
}
