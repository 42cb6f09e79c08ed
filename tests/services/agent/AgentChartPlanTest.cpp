/*
 * Pins down the checks a chart plan goes through before use: loose QVariant arguments are reduced
 * to string maps, the plan's shape is checked without a schema, and its columns are then checked
 * against a table's schema. Both validators return an empty optional on success and an error text
 * otherwise. The tests compare most messages whole, so rewording one in the implementation means
 * updating it here too.
 */
#include "services/agent/AgentChartPlan.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace agent_chart;

namespace {

// Leaving out precision gives a column that reports none, so only its type text can mark it as
// numeric.
DatabaseSchemaInfo column(const QString &name, const QString &type, std::optional<qint64> precision = std::nullopt)
{
    DatabaseSchemaInfo info;
    info.columnName = name;
    info.dataType = type;
    info.numericPrecision = precision;
    return info;
}

TEST(AgentChartPlan, ShapeChecksRunInOrder)
{
    struct Case {
        QString x;
        QStringList y;
        StringMap aggregations;
        QList<StringMap> filters;
        std::optional<QString> error;
    };
    // Several rows break more than one rule to fix the order of checks: the first also has no y
    // columns and a stray "zz" key, yet only the x axis error is expected. Bad keys come out
    // sorted, amount before total. The last row passes with the unknown field "ghost", because
    // this stage has no column list to compare with.
    const Case cases[] = {
        {"", {}, {{"zz", "sum"}}, {}, QStringLiteral("Error: x_axis_column is required.")},
        {"status", {}, {}, {}, QStringLiteral("Error: y_axis_columns must contain at least one column.")},
        {"status", {"id"}, {{"total", "sum"}, {"amount", "sum"}, {"id", "count"}}, {},
         QStringLiteral("Error: aggregations may only reference columns from y_axis_columns. Invalid keys: amount, total.")},
        {"status", {"id"}, {}, {{{"operator", "equals"}}}, QStringLiteral("Error: Every chart filter must include a non-empty field name.")},
        {"status", {"id"}, {}, {{{"field", ""}}}, QStringLiteral("Error: Every chart filter must include a non-empty field name.")},
        {"status", {"id"}, {{"id", "count"}}, {{{"field", "ghost"}}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateChartPlanShape(c.x, c.y, c.aggregations, c.filters), c.error) << c.x.toStdString();
}

TEST(AgentChartPlan, SchemaChecksNameMissingColumnsThenBadMeasures)
{
    const QList<DatabaseSchemaInfo> columns{column("id", "integer"), column("name", "text"), column("price", "numeric(10,2)"),
                                            column("odd", "mystery", 10)};
    // The missing names total, amount, total are reported once each and sorted, while the valid
    // columns keep schema order.
    EXPECT_EQ(validateAgainstSchema("public.orders", columns, "name", {"total", "amount", "total"}, {}, {{{"field", "name"}}}),
              "Error: Invalid chart field plan for public.orders. These columns do not exist: amount, total.\nValid columns: "
              "id, name, price, odd.\nIf the requested metric lives in another table, inspect that table or create a query "
              "block and chart its output instead of inventing a column.");
    EXPECT_EQ(validateAgainstSchema("orders", columns, "name", {"id"}, {}, {{{"field", "ghost"}}}).value_or("").left(60),
              QStringLiteral("Error: Invalid chart field plan for orders. These columns do not exist: ghost.").left(60));
    EXPECT_EQ(validateAgainstSchema("orders", columns, "id", {"name"}, {{"name", "sum"}}, {}),
              "Error: sum and average require numeric columns. Invalid measure columns: name (text).");
    // "odd" has an unknown type but may be summed because its precision is 10.
    EXPECT_EQ(validateAgainstSchema("orders", columns, "name", {"id", "price", "odd"}, {{"id", "average"}, {"price", "sum"}, {"odd", "sum"}}, {}),
              std::nullopt);
    // Counting works on a text column; only sum and average need numbers.
    EXPECT_EQ(validateAgainstSchema("orders", columns, "id", {"name"}, {{"name", "count"}}, {}), std::nullopt);
}

TEST(AgentChartPlan, NumericColumnsByTypeWordOrPrecision)
{
    // An unknown type with precision 5 is numeric, but a precision of 0 does not make varchar so.
    // Type matching ignores case.
    const std::pair<DatabaseSchemaInfo, bool> cases[] = {
        {column("a", "numeric(10,2)"), true}, {column("a", "BIGINT"), true}, {column("a", "interval"), true},
        {column("a", "double precision"), true}, {column("a", "text"), false}, {column("a", "weird", 5), true},
        {column("a", "timestamp"), false}, {column("a", "varchar", 0), false},
    };
    for (const auto &[info, numeric] : cases)
        EXPECT_EQ(isNumericSchemaColumn(info), numeric) << info.dataType.toStdString();
    DatabaseSchemaInfo formatted = column("a", "USER-DEFINED");
    formatted.formatType = QStringLiteral("money");
    EXPECT_TRUE(isNumericSchemaColumn(formatted));
}

TEST(AgentChartPlan, LooseArgumentsKeepOnlyTheirText)
{
    // The number 3 is dropped, not turned into "3".
    EXPECT_EQ(parseStringMap(QVariantMap{{"id", "count"}, {"n", 3}}), (StringMap{{"id", "count"}}));
    EXPECT_EQ(parseStringMap(QVariantList{"id"}), StringMap());
    // Of three entries one survives: the first loses its number, the bare 3 is no map, and the
    // last is discarded once nothing is left in it.
    EXPECT_EQ(parseFilterList(QVariantList{QVariantMap{{"field", "s"}, {"n", 1}}, 3, QVariantMap{{"n", 2}}}),
              (QList<StringMap>{{{"field", "s"}}}));
    EXPECT_EQ(parseFilterList(QVariant(QStringLiteral("x"))), QList<StringMap>());
    EXPECT_EQ(qualifiedTableName(QStringLiteral("public"), "orders"), "public.orders");
    // A null schema and an absent one both give the bare table name, with no leading dot.
    EXPECT_EQ(qualifiedTableName(QString(), "orders"), "orders");
    EXPECT_EQ(qualifiedTableName(std::nullopt, "orders"), "orders");
}

} // namespace
