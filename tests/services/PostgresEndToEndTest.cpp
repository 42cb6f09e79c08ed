/*
 * Drives a connection against a real PostgreSQL server from opening it to closing it, and
 * separately checks a login that is refused. The first test is one chain in which later checks
 * depend on earlier steps: the history it reads back is the exact list of statements it ran, so
 * adding, removing or reordering a statement before that point changes the expected entries.
 */
#include "support/FakeDriver.h"
#include "support/ServerInstance.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionService.h"

#include <gtest/gtest.h>

namespace {

TEST(PostgresEndToEnd, OpenListQueryAndHistory)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ConnectionService &service = app.connectionService;
    // No database named anywhere: the server's default database is opened, and one must be chosen.
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg, false));
    ConnectionInstance *instance = server.instance();
    ASSERT_TRUE(instance);
    // An empty string means success; otherwise the comparison prints the error text.
    ASSERT_EQ(server.connect(), QString());
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(instance->readiness(), ConnectionReadiness::needsDatabaseSelection());
    EXPECT_TRUE(instance->connectionVersion().has_value());
    QStringList names;
    for (const DatabaseWrapper &database : instance->databases())
        names.append(database.name);
    EXPECT_TRUE(names.contains(pg.database));

    // Leaves the state in which a database must be chosen; the statements below all run in the one
    // selected here.
    awaitTask(instance->databaseService()->switchDatabase(DatabaseWrapper{pg.database}));
    EXPECT_EQ(instance->readiness(), ConnectionReadiness::ready(pg.database));
    DatabaseService *database = instance->databaseService();
    const QString table = QStringLiteral("services_e2e_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Registered before the table exists so that an assertion that ends the test early still has
    // its cleanup. IF EXISTS is needed because the test drops the table itself on the normal path.
    server.dropAtEnd(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(table));
    awaitTask(database->executeRawQuery(QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text, secret text)").arg(table)));
    // The id is left out for the serial column to fill. An invalid QVariant stands for NULL, which
    // the query's WHERE secret IS NULL then confirms.
    RecordValues values;
    values.insert(QStringLiteral("name"), QStringLiteral("Ada"));
    values.insert(QStringLiteral("secret"), QVariant());
    awaitTask(database->insertRecord(table, QString("public"), values));
    const QList<QueryResult> rows =
        awaitTask(database->executeRawQuery(QStringLiteral("SELECT name FROM public.%1 WHERE secret IS NULL").arg(table)));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows.first().rowCount(), 1);
    EXPECT_EQ(rows.first().cell(0, "name")->value()->text(), "Ada");
    // The misspelling is deliberate: the server must reject the statement, and the failure must
    // still appear as the newest history entry.
    EXPECT_EQ(failureOf(database->executeRawQuery(QStringLiteral("SELEC nothing"))).isEmpty(), false);

    awaitTask(instance->loadCollections(QString("public")));
    const auto listed = instance->collections().value(pg.database);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&table](const CollectionWrapper &c) { return c.name == table; }));
    instance->openTableTab(table, std::nullopt, std::nullopt, QString("public"));

    // History entries may arrive after their statements finish, so this polls. Waiting for at
    // least four, then asserting exactly four, lets a surplus entry fail with its real count
    // instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return awaitTask(instance->queryHistoryService()->fetchEntries(500, 0)).size() >= 4; }));
    const auto history = awaitTask(instance->queryHistoryService()->fetchEntries(500, 0));
    ASSERT_EQ(history.size(), 4);
    // Entries come newest first: the rejected statement, the SELECT, the insert and the CREATE
    // TABLE. Switching the database, listing the tables and opening the tab add none.
    EXPECT_EQ(history.at(0).queryType, QueryType::raw);
    EXPECT_FALSE(history.at(0).wasSuccessful);
    EXPECT_EQ(history.at(1).queryType, QueryType::select);
    EXPECT_EQ(history.at(1).rowsAffected, 1);
    EXPECT_EQ(history.at(1).databaseName, pg.database);
    EXPECT_EQ(history.at(2).queryType, QueryType::insert);
    // An insert is recorded with its table and column names only; the value Ada does not appear in
    // the history.
    EXPECT_EQ(history.at(2).query, "INSERT INTO " + table + " - name, secret");
    EXPECT_EQ(history.at(3).queryType, QueryType::ddl);
    // The entry comes from openTableTab above and is polled for in the same way.
    ASSERT_TRUE(waitUntil([&] { return !instance->recentTablesService()->fetchRecentTables(50).isEmpty(); }));
    EXPECT_EQ(instance->recentTablesService()->fetchRecentTables(50).first().tableName, table);

    awaitTask(database->executeRawQuery(QStringLiteral("DROP TABLE public.%1").arg(table)));
    server.close();
    EXPECT_TRUE(service.connectionInstances().isEmpty());
}

TEST(PostgresEndToEnd, WrongPasswordEndsInErrorState)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    // A copy, so that only the password differs and a failure cannot come from another host or
    // database.
    TestServers::Address wrong = pg;
    wrong.password = QStringLiteral("not-the-password");
    ConnectionInstance instance(app.environment, serverConnection(app.keychain, DatabaseType::postgres, wrong));
    EXPECT_FALSE(failureOf(instance.connect()).isEmpty());
    EXPECT_EQ(instance.connectionStatus(), ConnectionStatus::error);
    // After a refused login the service must hold no driver.
    EXPECT_FALSE(instance.databaseService()->activeDriverBox());
}

} // namespace
