/*
 * Groups four raw rows by `status` and checks sum, average, count and distinct count for each
 * group, including rows whose status or amount is missing.
 */
#include "drivers/convex/ConvexValue.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvexAggregation, GroupsInFirstSeenOrder)
{
    // A missing status leaves the key out of the row, while a missing amount is stored as a key
    // without a value.
    auto row = [](std::optional<DatabaseValue> status, std::optional<DatabaseValue> amount) {
        ConvexRawRow raw;
        if (status)
            raw.insert("status", *status);
        raw.insert("amount", amount);
        return raw;
    };
    // Gives two groups: "b" from the first and third rows, then one shared by the row without a
    // status and the row with a null status.
    const QList<ConvexRawRow> rows{row(DatabaseValue::makeString("b"), DatabaseValue::makeString("12.5")),
                                   row(std::nullopt, DatabaseValue::makeString(" 1")),
                                   row(DatabaseValue::makeString("b"), DatabaseValue::makeInt64(2)),
                                   row(DatabaseValue(), std::nullopt)};
    const QList<ConvexMeasure> measures{{"amount", AggregationFunction::sum}, {"amount", AggregationFunction::average},
                                        {"", AggregationFunction::count}, {"amount", AggregationFunction::countDistinct}};
    const QueryResult result = ConvexValues::aggregateResult(rows, {"status"}, measures);
    EXPECT_EQ(result.columnNames(), (QStringList{"status", "amount_sum", "amount_avg", "_count", "amount_count_distinct"}));
    ASSERT_EQ(result.rowCount(), 2);
    // The text "12.5" is read as a number and added to the integer 2.
    EXPECT_EQ(result.cell(0, "amount_sum")->value(), DatabaseValue::makeDouble(14.5));
    EXPECT_EQ(result.cell(1, "amount_sum")->value(), DatabaseValue::makeDouble(0)); // " 1" does not read
    // With no readable amount the sum is 0 but the average has no value.
    EXPECT_EQ(result.cell(1, "amount_avg")->value(), std::nullopt);
    EXPECT_EQ(result.cell(1, "_count")->value(), DatabaseValue::makeDouble(2));
    // The unreadable text and the absent amount count as two distinct values.
    EXPECT_EQ(result.cell(1, "amount_count_distinct")->value(), DatabaseValue::makeDouble(2));
    EXPECT_EQ(result.cell(0, "amount_avg")->dataType(), "float8");
    // No rows give no result row, even without grouping columns, unlike an ungrouped SQL
    // aggregate.
    EXPECT_EQ(ConvexValues::aggregateResult({}, {}, measures).rowCount(), 0);
}

} // namespace
