/*
 * Pins how notebook blocks read and write their chart, query and single-value configurations, and
 * how chart filters and aggregations turn into SQL. The configuration tests put JSON text into a
 * NotebookBlock and ask for the typed configuration, which is empty when the text is unreadable or
 * the block is of another kind. The SQL tests call the clause and expression builders directly and
 * compare the exact text for each engine. A last group fixes display texts, offered aggregations
 * and the refusal of non-finite numbers.
 */
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartSQL.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"

#include <gtest/gtest.h>

namespace {

using Json = json_coding::Json;

// Members only, without braces or a trailing comma. Text appended to it must therefore start with
// a comma and the caller must add both braces.
const char *connectionKeys = R"("connectionKeychainId":"K","connectionName":"Prod","databaseType":"postgres","databaseName":"shop")";

// Takes the route a stored block takes: the text is set on a chart block and read back through
// chartConfig. A decoding failure thus shows as an empty optional, not as an exception.
std::optional<ChartBlockConfig> chart(const std::string &members)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    block.setConfigJSON(QString::fromStdString("{" + std::string(connectionKeys) + members + "}"));
    return block.chartConfig();
}

TEST(ChartBlockConfig, LegacyAxisKeysMigrateOnRead)
{
    const auto config = chart(R"(,"tableName":"orders","xAxisColumn":"month","yAxisColumn":"revenue")");
    ASSERT_TRUE(config);
    // Each old axis key becomes a list with one column under the new axis name, so
    // "xAxisColumn":"month" turns into xAxis with month as its single entry.
    EXPECT_EQ(config->fields, (QMap<QString, QStringList>{{"xAxis", {"month"}}, {"yAxis", {"revenue"}}}));
    // The text names neither a chart type nor a row limit, so these are the defaults used on
    // reading.
    EXPECT_EQ(config->chartType, ChartType::groupedColumn);
    EXPECT_EQ(config->rowLimit, 500);
    EXPECT_TRUE(config->filters.isEmpty() && config->fieldAggregations.isEmpty());
    EXPECT_FALSE(config->schemaName || config->sourceQueryBlockId);

    const Json written = config->toJson();
    EXPECT_TRUE(written.contains("fields"));
    EXPECT_FALSE(written.contains("xAxisColumn") || written.contains("yAxisColumn"));
    EXPECT_FALSE(written.contains("schemaName") || written.contains("sourceQueryBlockId"));
    // The exact count catches an optional key written as null and any old key that slips back in.
    EXPECT_EQ(written.size(), 10u);
    // The raw value on disk differs from the case name: groupedColumn is stored as "bar". Renaming
    // the case is harmless, changing the raw value is not.
    EXPECT_EQ(written["chartType"], "bar");
    EXPECT_EQ(ChartBlockConfig::fromJson(written), *config);

    // A present fields key wins even when it is empty; the old keys count only when fields is
    // absent. Otherwise a chart whose fields were cleared would get its old axes back.
    EXPECT_TRUE(chart(R"(,"tableName":"t","fields":{},"xAxisColumn":"m")")->fields.isEmpty());
    // An empty old column name is carried over as it stands, giving a list with one empty string
    // and not an empty list.
    EXPECT_EQ(chart(R"(,"tableName":"t","xAxisColumn":"")")->fields, (QMap<QString, QStringList>{{"xAxis", {""}}}));
}

TEST(ChartBlockConfig, DefaultsAndFailures)
{
    // An explicit null for rowLimit reads like a missing key and gives 500. The chart type uses
    // the raw value "area", which stands for stackedArea and is written back as "area".
    const auto area = chart(R"(,"tableName":"t","chartType":"area","rowLimit":null,"schemaName":"public",
        "fieldAggregations":{"yAxis":{"price":"average"}},
        "filters":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"a","filterOperator":"is null","value":""}])");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->chartType, ChartType::stackedArea);
    EXPECT_EQ(area->rowLimit, 500);
    EXPECT_EQ(area->fieldAggregations["yAxis"]["price"], AggregationFunction::average);
    EXPECT_EQ(area->filters.size(), 1);
    EXPECT_EQ(area->toJson()["schemaName"], "public");
    EXPECT_EQ(area->toJson()["chartType"], "area");

    // One fault per entry makes the whole configuration unreadable; nothing falls back to a
    // default. Compare rowLimit: null gives 500, but the text "500" is refused.
    const char *unreadable[] = {
        R"(,"sourceQueryBlockId":"x")",                                    // no tableName
        R"(,"tableName":"t","chartType":"groupedColumn")",                 // a case name, no raw value
        R"(,"tableName":"t","chartType":"stackedArea")",
        R"(,"tableName":"t","fieldAggregations":{"yAxis":{"p":"avg"}})",
        R"(,"tableName":"t","filters":[{"id":"nope","field":"a","filterOperator":"equals","value":""}])",
        R"(,"tableName":"t","filters":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"a","filterOperator":"=","value":""}])",
        R"(,"tableName":"t","filters":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","field":"a","filterOperator":"equals"}])",
        R"(,"tableName":"t","rowLimit":"500")",
    };
    for (const char *members : unreadable)
        EXPECT_FALSE(chart(members)) << members;

    NotebookBlock query(QUuid::createUuid(), NotebookBlockKind::query, 0);
    // The text holds what a chart needs, so the block's kind is the one reason for the empty
    // result.
    query.setConfigJSON(QString::fromUtf8(R"({"connectionKeychainId":"K","connectionName":"P","databaseType":"postgres","databaseName":"d","tableName":"t"})"));
    EXPECT_FALSE(query.chartConfig()) << "only chart blocks have a chart configuration";
    EXPECT_FALSE(NotebookBlock(QUuid(), NotebookBlockKind::chart, 0).chartConfig()) << "empty text";
}

TEST(ChartBlockConfig, WritingStampsTheBlockAndSetAggregationReplaces)
{
    ChartBlockConfig config;
    config.tableName = QStringLiteral("t");
    config.setAggregation(AggregationFunction::average, QStringLiteral("yAxis"), QStringLiteral("price"));
    EXPECT_EQ(config.fieldAggregations.size(), 1);
    // Setting an aggregation for the same field and column overwrites the earlier one: after
    // average and then max, price has max alone.
    config.setAggregation(AggregationFunction::max, QStringLiteral("yAxis"), QStringLiteral("price"));
    EXPECT_EQ(config.fieldAggregations["yAxis"], (QMap<QString, AggregationFunction>{{"price", AggregationFunction::max}}));

    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
    // A day in the past, so that the new time is later whatever the resolution of the clock.
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-1);
    block.setUpdatedAt(stamp);
    block.setChartConfig(config);
    EXPECT_GT(block.updatedAt(), stamp) << "the kind is not looked at when writing";
    // The configuration was written while the block was a query block. Reading does look at the
    // kind, so it becomes visible only after this change.
    block.setBlockType(NotebookBlockKind::chart);
    EXPECT_EQ(block.chartConfig(), config);
}

TEST(QueryAndSingleValueConfigs, RequiredKeysAndOptionalOnes)
{
    NotebookBlock query(QUuid::createUuid(), NotebookBlockKind::query, 0);
    // Left open on purpose: each text below adds its members and the closing brace.
    const std::string base = std::string("{") + connectionKeys;
    query.setConfigJSON(QString::fromStdString(base + R"(,"queryText":"select 1","outputName":"o"})"));
    EXPECT_FALSE(query.queryConfig()) << "no rowLimit";
    query.setConfigJSON(QString::fromStdString(base + R"(,"queryText":"select 1","rowLimit":5})"));
    EXPECT_FALSE(query.queryConfig()) << "no outputName";
    // Complete at last: the two texts above each lack one required key. The null schemaName reads
    // as none and is left out again on writing.
    query.setConfigJSON(QString::fromStdString(base + R"(,"schemaName":null,"queryText":"select 1","outputName":"o","rowLimit":5})"));
    const auto read = query.queryConfig();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->schemaName);
    EXPECT_FALSE(read->toJson().contains("schemaName"));
    // The four connection keys plus queryText, outputName and rowLimit make 7.
    EXPECT_EQ(read->toJson().size(), 7u);
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-1);
    query.setUpdatedAt(stamp);
    // Writes back what was just read, so the content does not change; the time must move all the
    // same.
    query.setQueryConfig(*read);
    EXPECT_GT(query.updatedAt(), stamp) << "an equal text still stamps";
    // The text stays in the block, but queryConfig answers for query blocks only.
    query.setBlockType(NotebookBlockKind::chart);
    EXPECT_FALSE(query.queryConfig());

    NotebookBlock metric(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    // Chart configurations may omit filters, as the first chart test shows. Here the key must be
    // present, if only as an empty list.
    metric.setConfigJSON(QString::fromStdString(base + R"(,"tableName":"t","aggregation":"count"})"));
    EXPECT_FALSE(metric.singleValueConfig()) << "filters are required here";
    // The aggregation is matched by its raw value "average"; the SQL function name avg is no
    // substitute.
    metric.setConfigJSON(QString::fromStdString(base + R"(,"tableName":"t","aggregation":"avg","filters":[]})"));
    EXPECT_FALSE(metric.singleValueConfig());
    metric.setConfigJSON(QString::fromStdString(base + R"(,"tableName":"t","aggregation":"average","filters":[]})"));
    const auto value = metric.singleValueConfig();
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->column || value->label);
    const Json written = value->toJson();
    EXPECT_FALSE(written.contains("column") || written.contains("label") || written.contains("sourceQueryBlockId"));
    // An empty filter list has to be written as an array. Were it left out, the block could not
    // read its own output, since the key is required.
    EXPECT_EQ(written["filters"], Json::array());
    EXPECT_EQ(written["aggregation"], "average");
    EXPECT_EQ(SingleValueBlockConfig::fromJson(written), *value);
}

TEST(ChartSQL, AggregationsQuoteTheirColumnPerEngine)
{
    // The star is special for COUNT alone. With no aggregation it is quoted like a column name,
    // giving "*" in quotes.
    EXPECT_EQ(sqlExpression(AggregationFunction::count, "*"), "COUNT(*)");
    EXPECT_EQ(sqlExpression(AggregationFunction::none, "*"), "\"*\"");
    EXPECT_EQ(sqlExpression(AggregationFunction::countDistinct, "user_id"), "COUNT(DISTINCT \"user_id\")");
    // The quote character inside a name is doubled: a"b becomes "a""b". MySQL does the same with
    // backticks, so a`b becomes `a``b`.
    EXPECT_EQ(sqlExpression(AggregationFunction::sum, "a\"b"), "SUM(\"a\"\"b\")");
    EXPECT_EQ(sqlExpression(AggregationFunction::average, "a`b", DatabaseType::mysql), "AVG(`a``b`)");
    EXPECT_EQ(sqlExpression(AggregationFunction::max, "x", DatabaseType::sqlite), "MAX(\"x\")");
}

TEST(ChartSQL, FilterClausesPerEngineWithHostileValues)
{
    struct Case {
        ChartFilterOperator op;
        const char *field;
        const char *value;
        DatabaseType engine;
        const char *expected;
    };
    using O = ChartFilterOperator;
    // Three routes for a value. A contains filter wraps it in % and puts ! before %, _ and !, so
    // 5%_! gives %5!%!_!!%. A recognised date expression is copied unquoted, leading spaces
    // included. Anything else, numbers too, becomes one literal with its quotes doubled.
    // Backslashes depend on the engine: PostgreSQL gets an E string, SQLite keeps them as plain
    // characters, and MySQL gets the bytes in hex, where 5C 27 are the backslash and the quote.
    // The null tests ignore the value.
    const Case cases[] = {
        {O::like, "title", "O'Brien", DatabaseType::postgres, R"("title" ILIKE '%O''Brien%' ESCAPE '!')"},
        {O::like, "title", "O'Brien", DatabaseType::mysql, R"(LOWER(`title`) LIKE LOWER('%O''Brien%') ESCAPE '!')"},
        {O::like, "title", "a", DatabaseType::sqlite, R"(LOWER("title") LIKE LOWER('%a%') ESCAPE '!')"},
        // A contains filter matches its text: the pattern characters are escaped.
        {O::like, "t", "5%_!", DatabaseType::sqlite, R"(LOWER("t") LIKE LOWER('%5!%!_!!%') ESCAPE '!')"},
        {O::like, "t", "a\\b", DatabaseType::postgres, R"("t" ILIKE E'%a\\b%' ESCAPE '!')"},
        {O::greaterThan, "created_at", "now() - interval '7 days'", DatabaseType::postgres,
         R"("created_at" > now() - interval '7 days')"},
        {O::greaterThan, "created_at", "  NOW()", DatabaseType::postgres, R"("created_at" >   NOW())"},
        {O::greaterThan, "d", "DATE_SUB(CURDATE(), INTERVAL 30 DAY)", DatabaseType::mysql,
         "`d` > DATE_SUB(CURDATE(), INTERVAL 30 DAY)"},
        {O::lessThan, "d", "date('now', '-7 days')", DatabaseType::sqlite, R"("d" < date('now', '-7 days'))"},
        {O::greaterThan, "created_at", "2024-01-01", DatabaseType::postgres, R"("created_at" > '2024-01-01')"},
        {O::equals, "n", "42", DatabaseType::postgres, R"("n" = '42')"},
        {O::isNull, "email", "ignored", DatabaseType::postgres, R"("email" IS NULL)"},
        {O::isNotNull, "e`x", "", DatabaseType::mysql, "`e``x` IS NOT NULL"},
        // Injection attempts: whatever is no date expression stays inside one literal.
        {O::equals, "n", "1' OR '1'='1", DatabaseType::postgres, R"("n" = '1'' OR ''1''=''1')"},
        {O::equals, "n", "now(); DROP TABLE users", DatabaseType::postgres, R"("n" = 'now(); DROP TABLE users')"},
        {O::equals, "n", "interval '1 day'); DELETE FROM t; --", DatabaseType::postgres,
         R"("n" = 'interval ''1 day''); DELETE FROM t; --')"},
        {O::equals, "n", "date(x)", DatabaseType::postgres, R"("n" = 'date(x)')"},
        {O::equals, "n", "age(now()) or 1=1", DatabaseType::postgres, R"("n" = 'age(now()) or 1=1')"},
        {O::equals, "n", "\\' OR 1=1 -- ", DatabaseType::mysql, "`n` = _utf8mb4 X'5C27204F5220313D31202D2D20'"},
        // A backslash reads alike under either standard_conforming_strings only in an E'' string.
        {O::equals, "region", "\\'; SELECT 1; --", DatabaseType::postgres, R"("region" = E'\\''; SELECT 1; --')"},
        {O::equals, "region", "\\'; SELECT 1; --", DatabaseType::sqlite, R"("region" = '\''; SELECT 1; --')"},
        {O::equals, "a\"; DROP TABLE t; --", "v", DatabaseType::postgres, R"("a""; DROP TABLE t; --" = 'v')"},
    };
    for (const Case &c : cases) {
        // Built without any preparation of the field or value, so the quoting seen below is the
        // work of sqlClause alone.
        ChartFilterCondition filter{QUuid::createUuid(), QString::fromUtf8(c.field), c.op, QString::fromUtf8(c.value)};
        EXPECT_EQ(filter.sqlClause(c.engine), QString::fromUtf8(c.expected)) << c.value;
    }
}

TEST(ChartSQL, DateExpressionGrammar)
{
    // Accepted text is put into SQL unquoted, so widening this grammar widens what a filter value
    // can make the engine run. Letter case does not matter, and intervals may be quoted or, inside
    // date_add, bare.
    for (const char *accepted : {"current_date", "CURRENT_TIMESTAMP - INTERVAL '1 hour'", "now() + interval '2.5 days'",
                                 "extract(year from now())", "make_date(2024, 1, 31)", "age(current_date)",
                                 "datetime('now', '+1 month')", "date_add(now(), interval 1 week)"})
        EXPECT_TRUE(chart_sql::isDateExpressionValue(QString::fromUtf8(accepted))) << accepted;
    // The whole text has to fit the grammar, not just its start: a second subtraction, a semicolon
    // or a comment after a good beginning is refused. So are functions outside the known set, such
    // as pg_sleep, and column names as arguments. Refusal is no error for the user, because the
    // value is then written as a quoted literal.
    for (const char *refused : {"", "2024-01-01", "interval", "now", "now() - 1", "now() - interval '7 days' - x",
                                "current_date; select 1", "date(now()) /* */", "make_date(2024,--1,1)",
                                "now() - interval '7 days'')", "pg_sleep(10)", "date(users.created_at)"})
        EXPECT_FALSE(chart_sql::isDateExpressionValue(QString::fromUtf8(refused))) << refused;
}

TEST(ChartSQL, AggregationsOfferedPerColumnType)
{
    using A = AggregationFunction;
    // Dates have an order but no sum, so they get min and max without sum and average.
    EXPECT_EQ(availableAggregations("timestamp with time zone", ChartType::line),
              (QList<A>{A::count, A::countDistinct, A::min, A::max, A::none}));
    // The chart type matters as well as the column type: for text, a pie chart offers sum while a
    // line chart does not. The order of the list is part of the check.
    EXPECT_EQ(availableAggregations("text", ChartType::pie), (QList<A>{A::sum, A::count, A::countDistinct, A::none}));
    EXPECT_EQ(availableAggregations("varchar", ChartType::line), (QList<A>{A::count, A::countDistinct, A::none}));
    EXPECT_EQ(availableAggregations("interval", ChartType::line).size(), 7);
    // The match tolerates a length suffix and upper case, and it counts point as numeric.
    EXPECT_TRUE(isNumericColumnType("tinyint(1)") && isNumericColumnType("MONEY") && isNumericColumnType("point"));
}

TEST(ChartFilterCondition, DisplayTextAndLabels)
{
    // The inner parentheses are needed because the macro would split its arguments at the commas
    // inside the braces.
    EXPECT_EQ((ChartFilterCondition{QUuid::createUuid(), "status", ChartFilterOperator::equals, "active"}.displayText()),
              "status Is equal to active");
    // The value "x" is dropped from the text, as this operator takes none.
    EXPECT_EQ((ChartFilterCondition{QUuid::createUuid(), "email", ChartFilterOperator::isNull, "x"}.displayText()),
              "email Is empty");
    // The two spellings are not parallel, "greater or" against "less than or". They are raw
    // values, so making them uniform would change how filters are stored.
    EXPECT_EQ(rawValue(ChartFilterOperator::greaterThanOrEquals), "greater or equals");
    EXPECT_EQ(rawValue(ChartFilterOperator::lessThanOrEquals), "less than or equals");
    EXPECT_EQ(fieldDefinitions(ChartType::pie)[1].label, "Size");
    EXPECT_EQ(fieldDefinitions(ChartType::histogram).size(), 1);
}

TEST(ConfigJSON, NonFiniteNumbersAreRefused)
{
    // The JSON library writes NaN and infinity as null without complaint, so the refusal has to
    // come from config_json::write itself.
    EXPECT_FALSE(config_json::write(Json{{"value", std::nan("")}}));
    EXPECT_FALSE(config_json::write(Json{{"points", {{{"y", HUGE_VAL}}}}}));
    EXPECT_EQ(config_json::write(Json{{"value", 1.5}}), QStringLiteral("{\"value\":1.5}"));
}

} // namespace
