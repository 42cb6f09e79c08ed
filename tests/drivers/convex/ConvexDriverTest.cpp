#include "drivers/convex/ConvexDriver.h"

#include "support/ScriptedHttpServer.h"
#include "support/Failure.h"
#include "support/WaitUntil.h"
#include "support/ConvexTestDeployment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Answer = ConvexDeploymentFake::Answer;
const QString pageFunction = QStringLiteral("_system/frontend/paginatedTableDocuments");

QJsonObject document(const QString &id, const QJsonObject &fields = {})
{
    QJsonObject object = fields;
    object.insert("_id", id);
    object.insert("_creationTime", 1700000000000.0);
    return object;
}

// Pages of `perPage` documents named by their position; the cursor is the position the page starts at.
Answer numberedPage(const QJsonObject &args, int total)
{
    const QJsonObject pagination = args.value("paginationOpts").toObject();
    const int start = pagination.value("cursor").isString() ? pagination.value("cursor").toString().toInt() : 0;
    const int count = int(pagination.value("numItems").toDouble());
    QJsonArray page;
    for (int i = start; i < std::min(total, start + count); ++i)
        page.append(document(QStringLiteral("doc%1").arg(i), {{"position", i}}));
    const bool done = start + count >= total;
    return Answer::ok(QJsonObject{{"page", page},
                                  {"isDone", done},
                                  {"continueCursor", QString::number(std::min(total, start + count))},
                                  {"totalCount", total}});
}

} // namespace

// MARK: - Connecting and deployments

TEST(ConvexDriverConnect, ChoosesTheDevelopmentDeploymentAndAuthenticatesWithTheKey)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    ASSERT_TRUE(driver->selectedDeployment());
    EXPECT_EQ(driver->selectedDeployment()->name, "Development (Cloud)");
    EXPECT_EQ(driver->currentEnvironment(), QStringLiteral("http://127.0.0.1:%1").arg(deployment.fake.port()));
    EXPECT_EQ(driver->serverVersion(), std::make_pair(QStringLiteral("1.29.0"), DatabaseType::convex));
    ASSERT_TRUE(waitUntil([&] { return !deployment.fake.adminKeys().isEmpty(); }));
    EXPECT_EQ(deployment.fake.adminKeys().first(), "prod:secret");
    const QList<DatabaseWrapper> listed = driver->listDatabases();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, "Development (Cloud)");
    EXPECT_EQ(listed[1].deploymentType, QStringLiteral("prod"));
    EXPECT_EQ(driver->listDatabasesWithMetadata().size(), 2);

    // The written-back text connects to the same deployments, here with a target.
    const std::optional<QString> text = driver->accessTokenWithMetadata();
    ASSERT_TRUE(text);
    auto again = std::make_unique<ConvexDriver>(deployment.endpoints());
    EXPECT_EQ(again->connect(*text + "#target=Production&x=1").name, "Production");
    EXPECT_EQ(again->listDatabases()[0].deploymentUrl, listed[0].deploymentUrl);
    // A target in other letter case matches nothing: the first deployment.
    EXPECT_EQ(again->connect(*text + "#target=production").name, "Development (Cloud)");
}

TEST(ConvexDriverConnect, RefusesTextsItCannotUseAndHostsThatAreNoDeployment)
{
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints());
    EXPECT_EQ(failureOf([&] { driver.connect(QString()); }), "Access token is required for Convex connection");
    EXPECT_EQ(failureOf([&] { driver.connect(QStringLiteral("prod:key")); }),
              "Embedded Convex token metadata missing. Please re-authorize and try again.");
    EXPECT_EQ(driver.accessTokenWithMetadata(), std::nullopt) << "no project id yet";
    EXPECT_EQ(failureOf([&] { driver.listDatabases(); }), "Not connected to Convex");
    // A host label that would send the key elsewhere is refused before any connection.
    for (const QString &label : {QStringLiteral("evil.example.com/x"), QStringLiteral("UPPER"), QStringLiteral("a@b")}) {
        const QString text = ConvexTestDeployment::connectionText({ConvexTestDeployment::deployment("Bad", "dev", label)});
        EXPECT_TRUE(failureOf([&] { driver.connect(text); }).contains("no valid Convex address")) << label.toStdString();
    }
    EXPECT_EQ(deployment.fake.connectionCount(), 0);
    EXPECT_TRUE(deployment.fake.adminKeys().isEmpty());
}

TEST(ConvexDriverConnect, SwitchesDeploymentsByNameAndForgetsTheOldDeploymentsState)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 10); };
    auto driver = deployment.connectedDriver();
    driver->findDocuments("messages", std::nullopt, {}, 0, 2, std::nullopt, true);
    driver->findDocuments("messages", std::nullopt, {}, 2, 2, std::nullopt, true);

    EXPECT_EQ(failureOf([&] { driver->selectDatabase("Staging"); }), "Deployment 'Staging' not found");
    EXPECT_EQ(driver->selectedDeployment()->name, "Development (Cloud)");
    driver->selectDatabase("Production");
    EXPECT_EQ(driver->selectedDeployment()->name, "Production");
    ASSERT_TRUE(waitUntil([&] { return deployment.fake.adminKeys().size() == 2; }));
    // The deployment's own name selects it too; titles are only shown.
    driver->selectDatabase("127");
    EXPECT_EQ(driver->selectedDeployment()->deploymentType, QStringLiteral("dev"));

    // Cursors of the old deployment are gone: page 2 is reached by reading page 1 again.
    deployment.fake.clearCalls();
    driver->findDocuments("messages", std::nullopt, {}, 2, 2, std::nullopt, true);
    const auto pages = deployment.fake.calls(pageFunction);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].args.value("paginationOpts")["cursor"].isNull());
    EXPECT_EQ(pages[1].args.value("paginationOpts")["cursor"].toString(), "2");
}

TEST(ConvexDriverConnect, ReconnectRebuildsTheTextWithItsMetadata)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    driver->selectDatabase("Production");
    driver->testConnection();
    EXPECT_EQ(driver->selectedDeployment()->name, "Production");
    EXPECT_EQ(driver->listDatabases().size(), 2);
    driver->disconnect();
    EXPECT_EQ(failureOf([&] { driver->testConnection(); }), "No access token available for reconnection");
    EXPECT_EQ(failureOf([&] { driver->ping(QString()); }), "Driver does not support this");
    EXPECT_EQ(failureOf([&] { driver->createTable("t"); }), "Collection management not yet implemented for Convex");
}

TEST(ConvexDriverConnect, ListsDeploymentsFromTheManagementApiWithoutFollowingRedirects)
{
    ScriptedHttpServer management;
    ScriptedHttpServer elsewhere;
    const QByteArray listing = R"([{"name":"127","createTime":1,"deploymentType":"prod","projectId":7},
                                   {"name":"127","createTime":2,"deploymentType":"preview","projectId":7,"previewIdentifier":null},
                                   {"name":"127","createTime":3,"deploymentType":"dev","projectId":7}])";
    management.enqueue(ScriptedHttpResponse::json(200, listing));
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints(management.url().toString()));
    const DatabaseWrapper chosen = driver.connect(ConvexTestDeployment::connectionText({}));
    EXPECT_EQ(chosen.name, "Development (Cloud)");
    ASSERT_EQ(management.requests().size(), 1);
    EXPECT_EQ(management.requests()[0].path(), "/v1/projects/7/list_deployments");
    EXPECT_EQ(management.requests()[0].header("Authorization"), "Bearer prod:secret");
    QStringList names;
    for (const DatabaseWrapper &listed : driver.listDatabases())
        names.append(listed.name);
    EXPECT_EQ(names, (QStringList{"Development (Cloud)", "Preview: Unknown", "Production"}));

    management.enqueue(ScriptedHttpResponse::json(401, R"({"message":"nope"})"));
    EXPECT_EQ(failureOf([&] { driver.refreshDeployments(); }), "Authentication failed: Invalid or expired access token");
}

TEST(ConvexDriverConnect, ManagementErrorsBecomeTheirTexts)
{
    ScriptedHttpServer management;
    ScriptedHttpServer elsewhere;
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints(management.url().toString()));
    const struct {
        ScriptedHttpResponse response;
        QString message;
    } cases[] = {
        {ScriptedHttpResponse::json(401, "{}"), "Authentication failed: Invalid or expired access token"},
        {ScriptedHttpResponse::json(403, "{}"), "Authentication failed: Insufficient permissions"},
        {ScriptedHttpResponse::json(404, "{}"), "API error: Resource not found"},
        {ScriptedHttpResponse::json(500, R"({"detail":"boom"})"), R"(API error: boom. Response: {"detail":"boom"})"},
        {ScriptedHttpResponse::json(500, R"({"message":5,"error":"bad"})"), R"(API error: bad. Response: {"message":5,"error":"bad"})"},
        {ScriptedHttpResponse::json(502, ""), "API error: HTTP 502. Response: "},
        {ScriptedHttpResponse::json(200, ""), "Invalid response: Empty response received"},
        {ScriptedHttpResponse::json(200, R"({"status":"error"})"), "API error: Unknown error occurred"},
    };
    for (const auto &c : cases) {
        management.enqueue(c.response);
        EXPECT_EQ(failureOf([&] { driver.connect(ConvexTestDeployment::connectionText({})); }), c.message);
    }
    // A redirect carries the key nowhere.
    ScriptedHttpResponse redirect = ScriptedHttpResponse::text(302, "");
    redirect.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/v1/projects/7/list_deployments"});
    management.enqueue(redirect);
    EXPECT_FALSE(failureOf([&] { driver.connect(ConvexTestDeployment::connectionText({})); }).isEmpty());
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// MARK: - Tables, components, schemas

TEST(ConvexDriverTables, ListsUserTablesInCodePointOrder)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) {
        return Answer::ok(QJsonObject{{"10001", "messages"}, {"10002", "_storage"}, {"10003", "Users"}, {"10004", 5}});
    };
    auto driver = deployment.connectedDriver();
    const QList<CollectionWrapper> tables = driver->listCollections(std::nullopt);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].name, "Users");
    EXPECT_EQ(tables[1].name, "messages");
    EXPECT_EQ(tables[1].type, "table");
    EXPECT_NE(tables[0].id, tables[1].id);
    EXPECT_EQ(tables[0].schema, std::nullopt);

    // A new driver: its client has no answer of the same query kept.
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    auto other = deployment.connectedDriver();
    EXPECT_EQ(failureOf([&] { other->listCollections(std::nullopt); }), "Empty response from _system/frontend/getTableMapping");
}

TEST(ConvexDriverTables, ComponentsResolveToTheirIdsAndAnUnknownOneIsNeverTheRoot)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/components:list"] = [](const QJsonObject &) {
        return Answer::ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"path", ""}, {"id", QJsonValue()}},
                                                           QJsonObject{{"path", "aggregate"}, {"id", "cmp1"}}}}});
    };
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"1", "t"}}); };
    auto driver = deployment.connectedDriver();
    QStringList names;
    for (const InformationSchema &schema : driver->listSchemas())
        names.append(schema.name);
    EXPECT_EQ(names, (QStringList{"app", "aggregate"}));
    deployment.fake.clearCalls();
    driver->listCollections(QStringLiteral("aggregate"));
    const auto mapped = deployment.fake.calls("_system/frontend/getTableMapping");
    ASSERT_EQ(mapped.size(), 1);
    EXPECT_EQ(mapped[0].args.value("componentId").toString(), "cmp1");

    deployment.fake.clearCalls();
    EXPECT_EQ(failureOf([&] { driver->findDocuments("t", QStringLiteral("missing"), {}, 0, 10, std::nullopt, true); }),
              "Component 'missing' is not a component of this deployment");
    EXPECT_EQ(failureOf([&] { driver->insertDocument("t", QStringLiteral("missing"), {}); }),
              "Component 'missing' is not a component of this deployment");
    EXPECT_TRUE(deployment.fake.calls(pageFunction).isEmpty());
    EXPECT_TRUE(deployment.fake.calls("_system/frontend/addDocument").isEmpty());
}

TEST(ConvexDriverTables, DescribesDeclaredColumnsForeignKeysAndIndexes)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/indexes"] = [](const QJsonObject &) {
        return Answer::ok(QJsonArray{
            QJsonObject{{"name", "by_id"}, {"fields", QJsonArray{"_id"}}},
            QJsonObject{{"name", "search_body"}, {"fields", QJsonObject{{"searchField", "body"}, {"filterFields", QJsonArray{"author"}}}}},
            QJsonObject{{"name", "by_author"}, {"fields", QJsonArray{"author"}},
                        {"backfill", QJsonObject{{"state", "in_progress"}, {"stats", QJsonObject{{"numDocsIndexed", 120}, {"totalDocs", 500}}}}}},
            QJsonObject{{"name", "staged"}, {"fields", QJsonArray{"body"}}, {"staged", true}},
            QJsonObject{{"fields", QJsonArray{"x"}}},
        });
    };
    auto driver = deployment.connectedDriver();
    const DatabaseSchemaResult schema = driver->fetchTableSchema("messages", std::nullopt);
    QStringList columns;
    for (const DatabaseSchemaInfo &column : schema.columns)
        columns.append(column.columnName + ":" + column.dataType + ":" + column.isNullable);
    EXPECT_EQ(columns, (QStringList{"_id:id:NO", "author:id:NO", "body:string:NO", "count:int64:NO", "likes:float64:YES",
                                    "_creationTime:int64:NO"}));
    EXPECT_EQ(schema.schemaName, "default");
    EXPECT_EQ(schema.columns[1].foreignKey, "convex_fk_author_to_users");
    ASSERT_EQ(schema.columns[1].constraints.size(), 1);
    EXPECT_EQ(schema.columns[1].constraints[0].description, QStringLiteral("References table users"));
    EXPECT_TRUE(driver->fetchTableSchema("unknown", std::nullopt).columns.isEmpty());

    const QList<DatabaseIndexInfo> indexes = driver->listIndexes("messages", std::nullopt);
    ASSERT_EQ(indexes.size(), 4);
    EXPECT_TRUE(indexes[0].isPrimaryKey);
    EXPECT_EQ(indexes[1].indexType, IndexType::fulltext);
    EXPECT_EQ(indexes[1].includeColumns, QStringList{"author"});
    EXPECT_EQ(indexes[2].comment, QStringLiteral("Backfill: in_progress, 120/500 docs"));
    EXPECT_EQ(indexes[3].comment, QStringLiteral("Staged"));
    const auto asked = deployment.fake.calls("_system/frontend/indexes");
    EXPECT_TRUE(asked.last().args.value("tableNamespace").isNull());

    // A cache invalidation reads the schemas again.
    const qsizetype reads = deployment.fake.calls("_system/frontend/getSchemas").size();
    driver->invalidateSchemaCache("messages", std::nullopt);
    driver->fetchTableSchema("messages", std::nullopt);
    EXPECT_EQ(deployment.fake.calls("_system/frontend/getSchemas").size(), reads + 1);
}

// MARK: - Pages

TEST(ConvexDriverPages, SendsTheFilterAndOrderAndReachesUnreadPagesByWalkingForward)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 9); };
    auto driver = deployment.connectedDriver();
    const QueryResult first = driver->findDocuments("messages", std::nullopt, {}, 0, 2, std::nullopt, true);
    auto pages = deployment.fake.calls(pageFunction);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(ConvexTestDeployment::filtersText(pages[0].args), R"({"clauses":[],"order":"asc"})");
    EXPECT_TRUE(pages[0].args.value("paginationOpts")["cursor"].isNull());
    EXPECT_EQ(pages[0].args.value("paginationOpts")["numItems"].toDouble(), 2);
    EXPECT_FALSE(pages[0].args.contains("componentId"));
    EXPECT_EQ(first.totalCount, 9);

    // Page 4 was never read: pages 2 and 3 are read for their cursors, never shown as page 4.
    deployment.fake.clearCalls();
    const QueryResult fourth = driver->findDocuments("messages", std::nullopt, {}, 6, 2, std::nullopt, true);
    pages = deployment.fake.calls(pageFunction);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[2].args.value("paginationOpts")["cursor"].toString(), "6");
    ASSERT_EQ(fourth.rowCount(), 2);
    EXPECT_EQ(fourth.cell(0, "_id")->value()->text(), "doc6");

    // Known cursors are used directly; another order has cursors of its own.
    deployment.fake.clearCalls();
    driver->findDocuments("messages", std::nullopt, {}, 4, 2, std::nullopt, true);
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 1);
    deployment.fake.clearCalls();
    driver->findDocuments("messages", std::nullopt, {}, 4, 2, std::nullopt, false);
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 3);

    // A page past the end is empty, not another page.
    EXPECT_EQ(driver->findDocuments("messages", std::nullopt, {}, 40, 2, std::nullopt, true).rowCount(), 0);
}

TEST(ConvexDriverPages, ConvertsPagesWithTheDeclaredColumns)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &) {
        return Answer::ok(QJsonObject{{"value", QJsonObject{{"page", QJsonArray{document("j1", {{"body", "hi"}, {"likes", 1}, {"author", "u1"}}), 5}},
                                                             {"continueCursor", QJsonValue()}}}});
    };
    auto driver = deployment.connectedDriver();
    driver->fetchTableSchema("messages", std::nullopt); // loads the schemas
    const QueryResult page = driver->findDocuments("messages", std::nullopt, {}, 0, 50, std::nullopt, false);
    QStringList columns;
    for (const QueryColumnInfo &column : page.columns())
        columns.append(column.name + ":" + column.dataType + ":" + column.format.value_or("-"));
    EXPECT_EQ(columns, (QStringList{"_id:string:id", "author:id:id", "body:string:string", "count:int64:int64", "likes:float64:float64",
                                    "_creationTime:float64:timestamp"}));
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.totalCount, 1);
    // A JSON 1 stays a number; a missing field is a null cell.
    EXPECT_EQ(page.cell(0, "likes")->value(), DatabaseValue::makeDouble(1));
    EXPECT_EQ(page.cell(0, "count")->value(), DatabaseValue());
    EXPECT_EQ(page.cell(0, "_creationTime")->value(), DatabaseValue::makeDouble(1700000000000.0));

    deployment.functions[pageFunction] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"rows", 1}}); };
    EXPECT_EQ(failureOf([&] { driver->findDocuments("messages", std::nullopt, {}, 0, 50, std::nullopt, true); }),
              "Missing 'page' array in response");
    // Another page size: the client would answer an identical query from the one just read.
    deployment.functions[pageFunction] = [](const QJsonObject &) { return Answer::failure("Uncaught Error: no table\n    at x.js:1"); };
    EXPECT_EQ(failureOf([&] { driver->findDocuments("messages", std::nullopt, {}, 0, 51, std::nullopt, true); }), "no table");
}

TEST(ConvexDriverPages, ARefusedFilterFailsThePageWithItsReason)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    const std::optional<QString> text = ConvexDriver::convexFilterText(
        {FilterCondition::make(FilterConjunction::whereClause, "body", FilterOperator::like, "%hi%")}, {});
    ASSERT_TRUE(text);
    DatabaseValueMap filter;
    filter.insert("rawQuery", DatabaseValue::makeString(*text));
    EXPECT_TRUE(failureOf([&] { driver->findDocuments("messages", std::nullopt, filter, 0, 10, std::nullopt, true); })
                    .startsWith("Convex filters cannot test 'like'"));
    EXPECT_TRUE(deployment.fake.calls(pageFunction).isEmpty());
}

TEST(ConvexDriverPages, ASilentDeploymentFailsAfterTheTimeLimit)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/getVersion"] = [](const QJsonObject &) { return Answer::none(); };
    deployment.functions["_system/frontend/addDocument"] = [](const QJsonObject &) { return Answer::none(); };
    ConvexDriver::Endpoints endpoints = deployment.endpoints();
    endpoints.callTimeLimit = std::chrono::milliseconds(300);
    ConvexDriver driver(endpoints);
    driver.connect(ConvexTestDeployment::standardText());
    EXPECT_EQ(failureOf([&] { driver.serverVersion(); }),
              "The Convex deployment did not answer _system/frontend/getVersion within 0.3 seconds");
    EXPECT_EQ(failureOf([&] { driver.insertDocument("messages", std::nullopt, {}); }),
              "The Convex deployment did not answer _system/frontend/addDocument within 0.3 seconds; the change may still be applied");
}

// MARK: - Edits

TEST(ConvexDriverEdits, SendsOneDocumentTypedByTheDeclaredFields)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    DatabaseValueMap values;
    values.insert("likes", DatabaseValue::makeString("42"));
    values.insert("count", DatabaseValue::makeInt(5));
    values.insert("body", DatabaseValue::makeInt(7));
    values.insert("extra", DatabaseValue::makeInt(1));
    driver->insertDocument("messages", std::nullopt, values);
    const auto inserts = deployment.fake.calls("_system/frontend/addDocument");
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts[0].args.keys(), (QStringList{"documents", "table"}));
    const QJsonObject sent = inserts[0].args.value("documents").toArray().first().toObject();
    EXPECT_EQ(sent.value("likes").toDouble(-1), 42.0);
    EXPECT_EQ(sent.value("count").toObject().keys(), QStringList{"$integer"});
    EXPECT_EQ(sent.value("body"), QJsonValue("7"));
    EXPECT_TRUE(sent.value("extra").isDouble()) << "an undeclared small integer is a Convex number";

    values.clear();
    values.insert("likes", DatabaseValue::makeString("many"));
    EXPECT_EQ(failureOf([&] { driver->updateDocument("messages", std::nullopt, {"_id", DatabaseValue::makeString("j1")}, values); }),
              "The value 'many' is not a number, the type of field 'likes'");
}

TEST(ConvexDriverEdits, AnExplicitFailureFailsEveryEdit)
{
    ConvexTestDeployment deployment;
    for (const char *path : {"_system/frontend/addDocument", "_system/frontend/patchDocumentsFields", "_system/frontend/deleteDocuments"})
        deployment.functions[path] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"success", false}}); };
    auto driver = deployment.connectedDriver();
    const DatabaseRecordID id{"_id", DatabaseValue::makeInt64(12)};
    EXPECT_EQ(failureOf([&] { driver->insertDocument("messages", std::nullopt, {}); }), "Insert reported failure for table 'messages'");
    EXPECT_EQ(failureOf([&] { driver->updateDocument("messages", std::nullopt, id, {}); }),
              "Patch operation reported failure for document '12' in table 'messages'");
    EXPECT_EQ(failureOf([&] { driver->deleteDocument("messages", std::nullopt, id); }),
              "Delete reported failure for document '12' in table 'messages'");
    EXPECT_EQ(deployment.fake.calls("_system/frontend/deleteDocuments")[0].args.value("toDelete").toArray().first().toObject(),
              (QJsonObject{{"id", "12"}, {"tableName", "messages"}}));

    for (const char *path : {"_system/frontend/addDocument", "_system/frontend/deleteDocuments"})
        deployment.functions[path] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    EXPECT_NO_THROW(driver->insertDocument("messages", std::nullopt, {}));
    EXPECT_NO_THROW(driver->deleteDocument("messages", std::nullopt, id));
    deployment.functions["_system/frontend/patchDocumentsFields"] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    EXPECT_FALSE(failureOf([&] { driver->updateDocument("messages", std::nullopt, id, {}); }).isEmpty());
}

// MARK: - Statements

TEST(ConvexDriverStatements, JsonQueriesReadAJoinAndAggregateRawValuesOverEveryPage)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) {
        // 700 orders in two pages, amounts are millisecond-like numbers (shown as dates, summed as numbers).
        const QJsonObject pagination = args.value("paginationOpts").toObject();
        const int start = pagination.value("cursor").isString() ? pagination.value("cursor").toString().toInt() : 0;
        const int count = int(pagination.value("numItems").toDouble());
        QJsonArray page;
        for (int i = start; i < std::min(700, start + count); ++i)
            page.append(document(QStringLiteral("o%1").arg(i), {{"amount", 1700000000000.0}, {"paid", i % 2 == 0}, {"user", "u1"}}));
        return Answer::ok(QJsonObject{{"page", page}, {"isDone", start + count >= 700}, {"continueCursor", QString::number(start + count)}});
    };
    deployment.functions["_system/frontend/listById"] = [](const QJsonObject &) {
        return Answer::ok(QJsonArray{QJsonObject{{"_id", "u1"}, {"name", "Ada"}}});
    };
    auto driver = deployment.connectedDriver();

    const QList<QueryResult> plain = driver->executeRawQuery("  {\"table\": \"orders\", \"order\": \"desc\"}\n", std::nullopt);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].rowCount(), 100);
    EXPECT_EQ(ConvexTestDeployment::filtersText(deployment.fake.calls(pageFunction).last().args), R"({"order":"desc","table":"orders"})");

    deployment.fake.clearCalls();
    const QList<QueryResult> grouped = driver->executeRawQuery(
        R"({"table":"orders","join":{"field":"user","referencedTable":"users","includeFields":["name"]},
            "aggregate":{"groupBy":["users.name","paid"],"measures":[{"column":"amount","function":"sum"},{"column":"_id","function":"count"}]}})",
        QStringLiteral("app"));
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 2);
    EXPECT_EQ(deployment.fake.calls("_system/frontend/listById").size(), 1);
    ASSERT_EQ(grouped.size(), 1);
    const QueryResult &result = grouped[0];
    EXPECT_EQ(result.columnNames(), (QStringList{"users.name", "paid", "amount_sum", "_id_count"}));
    ASSERT_EQ(result.rowCount(), 2);
    EXPECT_EQ(result.cell(0, "users.name")->value(), DatabaseValue::makeString("Ada"));
    EXPECT_EQ(result.cell(0, "paid")->value(), DatabaseValue::makeBool(true));
    EXPECT_EQ(result.cell(0, "amount_sum")->value(), DatabaseValue::makeDouble(350 * 1700000000000.0));
    EXPECT_EQ(result.cell(1, "_id_count")->value(), DatabaseValue::makeDouble(350));

    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(R"({"table": 5})", std::nullopt); }), "Convex JSON query requires a 'table' field.");
    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(R"({"table":"orders","join":{"field":"user"}})", std::nullopt); }),
              "Convex join requires 'field' and 'referencedTable' in the join spec.");
}

TEST(ConvexDriverStatements, QueryModulesAlwaysRunInsideTheQueryPrelude)
{
    ConvexTestDeployment deployment;
    QJsonValue answer = QJsonArray{QJsonObject{{"_id", "j1"}, {"n", 2.5}}};
    deployment.functions["/api/run_test_function"] = [&answer](const QJsonObject &) { return Answer::ok(answer); };
    auto driver = deployment.connectedDriver();
    const QString module = "export default query({ handler: async (ctx) => ctx.db.query(\"t\").collect() })";
    QList<QueryResult> results = driver->executeRawQuery(module, std::nullopt);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].columnNames(), (QStringList{"_id", "n"}));
    auto runs = deployment.fake.calls("/api/run_test_function");
    ASSERT_EQ(runs.size(), 1);
    const QString source = runs[0].args.value("bundle")["source"].toString();
    EXPECT_EQ(source, ConvexDriver::queryPrelude + module);
    EXPECT_EQ(runs[0].args.value("adminKey").toString(), "prod:secret");

    // An import of its own is replaced, never doubled; other imports from the wrappers are refused.
    driver->executeRawQuery("import { query } from \"convex:/_system/repl/wrappers.js\";\n" + module, QStringLiteral("app"));
    EXPECT_EQ(deployment.fake.calls("/api/run_test_function").last().args.value("bundle")["source"].toString(),
              ConvexDriver::queryPrelude + module);
    EXPECT_TRUE(failureOf([&] {
                    driver->executeRawQuery("import { mutation } from \"convex:/_system/repl/wrappers.js\";\nexport default mutation({})",
                                            std::nullopt);
                }).startsWith("A query module may import only query"));
    EXPECT_TRUE(failureOf([&] { driver->executeReadOnlyQuery("import x from \"convex:/other\";\n" + module, std::nullopt); })
                    .startsWith("A read-only Convex query may import nothing"));
    EXPECT_TRUE(failureOf([&] { driver->executeReadOnlyQuery("export default mutation({})", std::nullopt); })
                    .startsWith("A read-only Convex query is a JSON query"));
    EXPECT_EQ(driver->executeReadOnlyQuery(module, std::nullopt).rowCount(), 1);

    answer = QJsonValue("text");
    results = driver->executeRawQuery(module, std::nullopt);
    EXPECT_EQ(results[0].columnNames(), QStringList{"value"});
    EXPECT_EQ(results[0].cell(0, "value")->value(), DatabaseValue::makeString("\"text\""));

    deployment.functions["/api/run_test_function"] = [](const QJsonObject &) { return Answer::failure("Uncaught Error: bad query\nstack"); };
    EXPECT_EQ(failureOf([&] { driver->executeRawQuery(module, std::nullopt); }), "bad query");
}

TEST(ConvexDriverStatements, ATableTabRunsCustomQueriesAndPagesThemInMemory)
{
    ConvexTestDeployment deployment;
    deployment.functions["/api/run_test_function"] = [](const QJsonObject &) {
        QJsonArray rows;
        for (int i = 0; i < 120; ++i)
            rows.append(QJsonObject{{"_id", QStringLiteral("r%1").arg(i)}, {"rank", QString::number(119 - i)}});
        return Answer::ok(rows);
    };
    auto driver = deployment.connectedDriver();
    DatabaseValueMap filter;
    filter.insert("rawQuery", DatabaseValue::makeString("export default query({ handler: async (ctx) => [] })"));
    const QueryResult page = driver->findDocuments("t", std::nullopt, filter, 100, 50, QStringLiteral("rank"), true);
    EXPECT_EQ(page.rowCount(), 20);
    EXPECT_EQ(page.totalCount, 120);
    // Ranks are texts of numbers: sorted as numbers, so row 100 holds rank 100.
    EXPECT_EQ(page.cell(0, "rank")->value(), DatabaseValue::makeString("100"));
    EXPECT_TRUE(ConvexDriver::isCustomQueryText(QStringLiteral("x = ctx.db.get(id)")));
    EXPECT_FALSE(ConvexDriver::isCustomQueryText(QStringLiteral(R"({"clauses":[{"value":"ctx.db.query("}]})")));
    EXPECT_TRUE(ConvexDriver::isCustomQueryText(QStringLiteral(" {\"table\": 1} ")));
}

TEST(ConvexDriverStatements, PromptsCarryTheTableContext)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/indexes"] = [](const QJsonObject &) {
        return Answer::ok(QJsonArray{QJsonObject{{"name", "by_creation"}, {"fields", QJsonArray{"_creationTime"}}}});
    };
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"1", "messages"}}); };
    auto driver = deployment.connectedDriver();
    const QString prompt = driver->naturalLanguageQueryPrompt("messages", std::nullopt);
    EXPECT_TRUE(prompt.contains("<current_component>\napp\n"));
    EXPECT_TRUE(prompt.contains("- author: id, required [FK]\n"));
    EXPECT_TRUE(prompt.contains("- likes: float64, optional\n"));
    EXPECT_TRUE(prompt.contains("- by_creation: _creationTime\n"));
    EXPECT_EQ(prompt.count("messages"), 10);
    EXPECT_TRUE(driver->quickActionPrompt().contains("<available_tables>\n- messages\n</available_tables>"));
}

// MARK: - Live pages

TEST(ConvexDriverLive, RegistersReturnsAndPushesFromTheClientsThread)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 3); };
    auto driver = deployment.connectedDriver();
    std::mutex mutex;
    QList<QueryResult> pages;
    QList<QString> errors;
    std::atomic_bool offThread = true;
    QThread *testThread = QThread::currentThread();
    const QUuid id = QUuid::createUuid();
    driver->subscribeToTableChanges(
        id, "messages", std::nullopt, std::nullopt, 2, std::nullopt, false, 1,
        [&](const QueryResult &page) {
            offThread = offThread && QThread::currentThread() != testThread;
            std::lock_guard lock(mutex);
            pages.append(page);
        },
        [&](const DatabaseError &error) {
            std::lock_guard lock(mutex);
            errors.append(error.message);
        });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return pages.size();
    };
    ASSERT_TRUE(waitUntil([&] { return count() == 1; }));
    EXPECT_TRUE(offThread);
    EXPECT_EQ(driver->activeSubscriptionIds(), QStringList{id.toString(QUuid::WithoutBraces)});
    const auto subscribed = deployment.fake.calls(pageFunction);
    // The same order as the page read of a descending tab.
    EXPECT_EQ(ConvexTestDeployment::filtersText(subscribed.last().args), R"({"clauses":[],"order":"desc"})");

    const QJsonObject changed{{"page", QJsonArray{document("doc9")}}, {"continueCursor", "1"}, {"totalCount", 1}};
    deployment.fake.push(pageFunction, changed);
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));
    deployment.fake.push(pageFunction, changed); // the same payload again: dropped
    deployment.fake.push(pageFunction, QJsonObject{{"value", QJsonObject{{"items", 1}}}});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return errors.size() == 1;
    }));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(errors[0], "Invalid subscription response format");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(pages[1].cell(0, "_id")->value(), DatabaseValue::makeString("doc9"));
    }

    // Cancelled: the deployment stops pushing, and nothing more is handed on.
    driver->cancelSubscription(id);
    EXPECT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 0; }));
    // With no live query left the push goes nowhere; what it would have sent has run by then.
    deployment.fake.push(pageFunction, QJsonObject{{"page", QJsonArray()}});
    runQueuedEvents();
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());
}

TEST(ConvexDriverLive, AFailedQueryIsReportedOnceAndASwitchEndsEverySubscription)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 3); };
    auto driver = deployment.connectedDriver();
    std::mutex mutex;
    QStringList errors;
    const QUuid failing = QUuid::createUuid(), kept = QUuid::createUuid();
    auto onError = [&](const DatabaseError &error) {
        std::lock_guard lock(mutex);
        errors.append(error.message);
    };
    driver->subscribeToTableChanges(failing, "messages", std::nullopt, std::nullopt, 2, std::nullopt, true, 1, {}, onError);
    ASSERT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 1; }));
    deployment.fake.pushFailure(pageFunction, "Table gone");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return errors.size() == 1;
    }));
    EXPECT_EQ(errors[0], "Table gone");
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());

    driver->subscribeToTableChanges(kept, "messages", std::nullopt, std::nullopt, 2, std::nullopt, true, 2, {}, onError);
    EXPECT_TRUE(waitUntil([&] {
        return deployment.fake.calls(pageFunction).last().args.value("paginationOpts")["cursor"].toString() == "2";
    }));
    driver->selectDatabase("Production");
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());
    EXPECT_EQ(failureOf([&] { ConvexDriver().subscribeToTableChanges(kept, "t", {}, {}, 1, {}, {}, {}, {}, {}); }),
              "Not connected to Convex or no mobile client available");
}
