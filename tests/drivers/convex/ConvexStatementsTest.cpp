/*
 * Raw statements run through a connected driver against a fake deployment, whose answers are
 * lambdas stored by function name. Each test installs its handlers, connects, runs statements,
 * then checks both the returned rows and the calls the fake recorded. JSON queries end up as page
 * reads, while query modules travel as source text to the test-function endpoint. Handlers and
 * answers are swapped midway through a test, so the statements in a test depend on their order.
 */
#include "ConvexDriverTestSupport.h"
#include "support/Failure.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverStatements, JsonQueriesReadAJoinAndAggregateRawValuesOverEveryPage)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) {
        // 700 orders in two pages, amounts are millisecond-like numbers (shown as dates, summed as numbers).
        const QJsonObject pagination = args.value("paginationOpts").toObject();
        // A null or missing cursor means the first page and starts at 0; otherwise the cursor is
        // the offset this handler gave out as continueCursor, turned back from text into a number.
        const int start = pagination.value("cursor").isString() ? pagination.value("cursor").toString().toInt() : 0;
        const int count = int(pagination.value("numItems").toDouble());
        QJsonArray page;
        // The cap at 700 keeps a page that reaches past the end short instead of inventing orders.
        for (int i = start; i < std::min(700, start + count); ++i)
            page.append(document(QStringLiteral("o%1").arg(i), {{"amount", 1700000000000.0}, {"paid", i % 2 == 0}, {"user", "u1"}}));
        // The page that reaches 700 reports isDone, although it still carries a cursor; a reader
        // has to stop on isDone, not on a missing cursor.
        return Answer::ok(QJsonObject{{"page", page}, {"isDone", start + count >= 700}, {"continueCursor", QString::number(start + count)}});
    };
    // The handler ignores which ids were asked for. That is enough here because every order points
    // to the same user, u1.
    deployment.functions["_system/frontend/listById"] = [](const QJsonObject &) {
        return Answer::ok(QJsonArray{QJsonObject{{"_id", "u1"}, {"name", "Ada"}}});
    };
    auto driver = deployment.connectedDriver();

    // The leading spaces and trailing newline must not keep the text from being recognised as
    // JSON. The query names no limit, and 100 of the 700 orders come back.
    const QList<QueryResult> plain = driver->executeRawQuery("  {\"table\": \"orders\", \"order\": \"desc\"}\n", std::nullopt);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].rowCount(), 100);
    EXPECT_EQ(ConvexTestDeployment::filtersText(deployment.fake.calls(pageFunction).last().args), R"({"order":"desc","table":"orders"})");

    // Forgets the plain query's page read, so the call counts below belong to the grouped query
    // alone.
    deployment.fake.clearCalls();
    const QList<QueryResult> grouped = driver->executeRawQuery(
        R"({"table":"orders","join":{"field":"user","referencedTable":"users","includeFields":["name"]},
            "aggregate":{"groupBy":["users.name","paid"],"measures":[{"column":"amount","function":"sum"},{"column":"_id","function":"count"}]}})",
        QStringLiteral("app"));
    // An aggregate has to see all 700 orders, so it follows the cursor to a second page instead of
    // stopping at the 100 rows a plain query returns.
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 2);
    // All 700 orders share one user, and one lookup serves both pages.
    EXPECT_EQ(deployment.fake.calls("_system/frontend/listById").size(), 1);
    ASSERT_EQ(grouped.size(), 1);
    const QueryResult &result = grouped[0];
    // Group columns come first in the order asked for, then one column per measure, named from its
    // column and function, such as amount_sum.
    EXPECT_EQ(result.columnNames(), (QStringList{"users.name", "paid", "amount_sum", "_id_count"}));
    ASSERT_EQ(result.rowCount(), 2);
    // The joined name is the same for every order, so paid alone splits them into two groups of
    // 350. Row 0 is the paid group, to which the very first order (i = 0) belongs.
    EXPECT_EQ(result.cell(0, "users.name")->value(), DatabaseValue::makeString("Ada"));
    EXPECT_EQ(result.cell(0, "paid")->value(), DatabaseValue::makeBool(true));
    // 350 times 1700000000000 is 595000000000000, well within the whole numbers a double holds
    // exactly, so comparing for equality is sound. A sum over the displayed date texts could not
    // give this.
    EXPECT_EQ(result.cell(0, "amount_sum")->value(), DatabaseValue::makeDouble(350 * 1700000000000.0));
    EXPECT_EQ(result.cell(1, "_id_count")->value(), DatabaseValue::makeDouble(350));

    // A table of the wrong type gets the same message as a missing one.
    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(R"({"table": 5})", std::nullopt); }), "Convex JSON query requires a 'table' field.");
    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(R"({"table":"orders","join":{"field":"user"}})", std::nullopt); }),
              "Convex join requires 'field' and 'referencedTable' in the join spec.");
}

TEST(ConvexDriverStatements, QueryModulesAlwaysRunInsideTheQueryPrelude)
{
    ConvexTestDeployment deployment;
    QJsonValue answer = QJsonArray{QJsonObject{{"_id", "j1"}, {"n", 2.5}}};
    // Captures answer by reference, so assigning a new value further down changes the reply
    // without installing another handler.
    deployment.functions["/api/run_test_function"] = [&answer](const QJsonObject &) { return Answer::ok(answer); };
    auto driver = deployment.connectedDriver();
    const QString module = "export default query({ handler: async (ctx) => ctx.db.query(\"t\").collect() })";
    QList<QueryResult> results = driver->executeRawQuery(module, std::nullopt);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].columnNames(), (QStringList{"_id", "n"}));
    auto runs = deployment.fake.calls("/api/run_test_function");
    ASSERT_EQ(runs.size(), 1);
    const QString source = runs[0].args.value("bundle")["source"].toString();
    // The prelude is put directly before the module, with nothing between or after them, so the
    // comparison is exact.
    EXPECT_EQ(source, ConvexDriver::queryPrelude + module);
    EXPECT_EQ(runs[0].args.value("adminKey").toString(), "prod:secret");

    // An import of its own is replaced, never doubled; other imports from the wrappers are refused.
    driver->executeRawQuery("import { query } from \"convex:/_system/repl/wrappers.js\";\n" + module, QStringLiteral("app"));
    // The module's own import line is gone together with its line break; what was sent equals the
    // run without the import.
    EXPECT_EQ(deployment.fake.calls("/api/run_test_function").last().args.value("bundle")["source"].toString(),
              ConvexDriver::queryPrelude + module);
    EXPECT_TRUE(failureOf([&] {
                    driver->executeRawQuery("import { mutation } from \"convex:/_system/repl/wrappers.js\";\nexport default mutation({})",
                                            std::nullopt);
                }).startsWith("A query module may import only query"));
    // The read-only path is stricter than the raw one: here any import is refused, whichever
    // module it names.
    EXPECT_TRUE(failureOf([&] { driver->executeReadOnlyQuery("import x from \"convex:/other\";\n" + module, std::nullopt); })
                    .startsWith("A read-only Convex query may import nothing"));
    // Without an import the module is still refused, because what it exports is a mutation and not
    // a query.
    EXPECT_TRUE(failureOf([&] { driver->executeReadOnlyQuery("export default mutation({})", std::nullopt); })
                    .startsWith("A read-only Convex query is a JSON query"));
    // The plain query module passes the read-only check; its single row is the one object in
    // answer.
    EXPECT_EQ(driver->executeReadOnlyQuery(module, std::nullopt).rowCount(), 1);

    // From here the function answers with a bare text instead of a list of documents.
    answer = QJsonValue("text");
    results = driver->executeRawQuery(module, std::nullopt);
    EXPECT_EQ(results[0].columnNames(), QStringList{"value"});
    // A bare value becomes one column named value, holding the value as JSON text, which is why
    // the quotes are part of the cell.
    EXPECT_EQ(results[0].cell(0, "value")->value(), DatabaseValue::makeString("\"text\""));

    // The failure text has a prefix and a second line; the driver's error keeps just the message
    // between them.
    deployment.functions["/api/run_test_function"] = [](const QJsonObject &) { return Answer::failure("Uncaught Error: bad query\nstack"); };
    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(module, std::nullopt); }), "bad query");
}

TEST(ConvexDriverStatements, ATableTabRunsCustomQueriesAndPagesThemInMemory)
{
    ConvexTestDeployment deployment;
    deployment.functions["/api/run_test_function"] = [](const QJsonObject &) {
        QJsonArray rows;
        // Ranks run from 119 down to 0, so an ascending sort has to reverse the rows; leaving them
        // as they came would show up in the first cell.
        for (int i = 0; i < 120; ++i)
            rows.append(QJsonObject{{"_id", QStringLiteral("r%1").arg(i)}, {"rank", QString::number(119 - i)}});
        return Answer::ok(rows);
    };
    auto driver = deployment.connectedDriver();
    DatabaseValueMap filter;
    // A custom query takes the place of a filter under the rawQuery key, the same key that carries
    // filter texts.
    filter.insert("rawQuery", DatabaseValue::makeString("export default query({ handler: async (ctx) => [] })"));
    // Asks for 50 rows from offset 100. The function returns all 120 at once, so the driver sorts
    // first and then cuts, leaving rows 100 to 119. Sorted as texts, "100" would stand at index 3,
    // right after "0", "1" and "10".
    const QueryResult page = driver->findDocuments("t", std::nullopt, filter, 100, 50, QStringLiteral("rank"), true);
    EXPECT_EQ(page.rowCount(), 20);
    // The total counts the whole answer, not the 20 rows of this page.
    EXPECT_EQ(page.totalCount, 120);
    // Ranks are texts of numbers: sorted as numbers, so row 100 holds rank 100.
    EXPECT_EQ(page.cell(0, "rank")->value(), DatabaseValue::makeString("100"));
    // A bare ctx.db call is enough; the text needs no export or query wrapper.
    EXPECT_TRUE(ConvexQueryText::isCustomQueryText(QStringLiteral("x = ctx.db.get(id)")));
    // A filter whose value happens to contain code must stay a filter, so searching the text for
    // ctx.db.query( alone would not do.
    EXPECT_FALSE(ConvexQueryText::isCustomQueryText(QStringLiteral(R"({"clauses":[{"value":"ctx.db.query("}]})")));
    EXPECT_TRUE(ConvexQueryText::isCustomQueryText(QStringLiteral(" {\"table\": 1} ")));
}

} // namespace
