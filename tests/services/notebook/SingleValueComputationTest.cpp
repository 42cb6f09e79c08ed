/*
 * Checks the plain functions behind a single-value block, with no model, host or session involved.
 * They cover the path of a figure: numericColumnValues() picks the numbers out of a result column
 * and reduce() turns them into one value or none. Beside it, sentFilters() decides which filters
 * go into a table read, and outputSchema() describes a query output in the form of a table schema.
 */
#include "services/notebook/SingleValueComputation.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a one-column result. An empty optional adds a row that has no "v" cell at all, which is a
// different case from a cell holding a null.
QueryResult column(const QList<std::optional<DatabaseValue>> &cells)
{
    QueryResult result({QueryColumnInfo{"v", "text", std::nullopt, 0}});
    for (const std::optional<DatabaseValue> &cell : cells) {
        if (cell)
            result.appendRow({{"v", QueryRowInfo(*cell, "text")}});
        else
            result.appendRow({});
    }
    return result;
}

TEST(SingleValueComputation, OnlyCellsThatAreWholeNumbersCount)
{
    // The text " 42" and the text "4.2e1" could both be read as 42, yet the expected list holds 42
    // once, so just one of them is accepted. "0x10" is read as hexadecimal 16. "12abc" is dropped
    // whole, not cut to 12.
    const QueryResult result = column({DatabaseValue::makeInt(1), DatabaseValue::makeString("2.5"),
                                       DatabaseValue::makeBool(true), DatabaseValue::makeNull(), std::nullopt,
                                       DatabaseValue::makeString(" 42"), DatabaseValue::makeString("4.2e1"),
                                       DatabaseValue::makeString("0x10"), DatabaseValue::makeString("12abc"),
                                       DatabaseValue::makeString(""), DatabaseValue::makeDouble(-0.5)});
    EXPECT_EQ(single_value::numericColumnValues(result, "v"), (QList<double>{1, 2.5, 42, 16, -0.5}));
    // An unknown column gives an empty list, the same as a column without numbers.
    EXPECT_TRUE(single_value::numericColumnValues(result, "missing").isEmpty());
}

// Over no values, sum and the two counts give 0, while average, min, max and none have no answer
// and give std::nullopt.
TEST(SingleValueComputation, ReductionsOverNumbersAndOverNothing)
{
    const QList<double> mixed{1, 2.5};
    // Holds the distinct values 3, -1 and 7, so countDistinct gives 3 where count would give 5.
    // The first value is neither the smallest nor the largest, which sets none, the first value as
    // it stands, apart from min and max.
    const QList<double> repeated{3, -1, 3, 7, -1};
    const QList<double> none;
    // Cases hold pointers to the lists above, so those lists must outlive the loop. For mixed, the
    // average is (1 + 2.5) / 2 = 1.75.
    struct Case {
        AggregationFunction function;
        const QList<double> *values;
        std::optional<double> expected;
    } cases[] = {
        {AggregationFunction::sum, &mixed, 3.5},
        {AggregationFunction::count, &mixed, 2},
        {AggregationFunction::average, &mixed, 1.75},
        {AggregationFunction::none, &mixed, 1},
        {AggregationFunction::countDistinct, &repeated, 3},
        {AggregationFunction::min, &repeated, -1},
        {AggregationFunction::max, &repeated, 7},
        {AggregationFunction::none, &repeated, 3},
        {AggregationFunction::sum, &none, 0},
        {AggregationFunction::count, &none, 0},
        {AggregationFunction::countDistinct, &none, 0},
        {AggregationFunction::average, &none, std::nullopt},
        {AggregationFunction::min, &none, std::nullopt},
        {AggregationFunction::max, &none, std::nullopt},
        {AggregationFunction::none, &none, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.function).toStdString() + " over " + std::to_string(c.values->size()));
        EXPECT_EQ(single_value::reduce(*c.values, c.function), c.expected);
    }
}

TEST(SingleValueComputation, OnlyFiltersOnKnownColumnsWithValuesAreSent)
{
    DatabaseSchemaResult schema;
    schema.columns = {DatabaseSchemaInfo{}, DatabaseSchemaInfo{}};
    schema.columns[0].columnName = "status";
    schema.columns[1].columnName = "deleted_at";
    const auto filter = [](const QString &field, ChartFilterOperator op, const QString &value) {
        ChartFilterCondition condition;
        condition.field = field;
        condition.filterOperator = op;
        condition.value = value;
        return condition;
    };
    // Each rejected filter fails for one reason only. The last uses an operator that needs no
    // value, so only its empty field can keep it out.
    const QList<ChartFilterCondition> filters{
        filter("status", ChartFilterOperator::equals, "paid"),       // sent
        filter("status", ChartFilterOperator::equals, ""),           // no value
        filter("deleted_at", ChartFilterOperator::isNull, ""),       // null test needs none
        filter("region", ChartFilterOperator::equals, "EU"),         // no such column
        filter("", ChartFilterOperator::isNotNull, ""),              // no field
    };
    const QList<ChartFilterCondition> sent = single_value::sentFilters(filters, schema);
    ASSERT_EQ(sent.size(), 2);
    // The kept filters are unchanged and stay in their original order.
    EXPECT_EQ(sent[0], filters[0]);
    EXPECT_EQ(sent[1], filters[2]);
    EXPECT_TRUE(single_value::sentFilters(filters, std::nullopt).isEmpty()) << "without a table schema none is sent";
}

TEST(SingleValueComputation, AnOutputSchemaListsTheOutputColumns)
{
    // One column has a format type and the other has none; the second falls back to its data type,
    // "text".
    QueryResult output({QueryColumnInfo{"total", "numeric", QStringLiteral("money"), 0},
                        QueryColumnInfo{"name", "text", std::nullopt, 1}});
    const DatabaseSchemaResult schema = single_value::outputSchema(output, "revenue");
    EXPECT_EQ(schema.tableName, "revenue");
    EXPECT_EQ(schema.schemaName, "");
    EXPECT_EQ(schema.totalCount, 2);
    ASSERT_EQ(schema.columns.size(), 2);
    EXPECT_EQ(schema.columns[0].formatType, "money");
    EXPECT_EQ(schema.columns[1].formatType, "text");
    EXPECT_EQ(schema.columns[1].dataType, "text");
    EXPECT_EQ(schema.columns[1].isNullable, "YES");
}

} // namespace
