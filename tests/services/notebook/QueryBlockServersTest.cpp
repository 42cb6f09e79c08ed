/*
 * Runs query blocks on PostgreSQL, MariaDB and SQLite and checks that the blocks' read path
 * changes neither the data nor the session. The fixture starts an engine, creates a table with two
 * rows and opens a keeper block whose session the later blocks join. Statements under test go
 * through fresh blocks, while the engine's own run() prepares data and checks some results from
 * outside that path. Because the session is shared, anything a text leaves behind on it would be
 * seen by the next read.
 */
#include "services/notebook/QueryBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"

#include "drivers/DatabaseDriverFactory.h"
#include "support/AwaitTask.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// Query blocks on the real engines: texts that write by a road the block's keyword test does not
// see are refused by the server's read-only path and change nothing; reads share one session.
namespace {

using namespace SQLEngines;

class QueryBlockServersTest : public ::testing::TestWithParam<Engine> {
protected:
    // Prepares the table through the engine itself, then the connection, and opens the keeper's
    // session last, since that needs both the connection and the driver factory.
    void SetUp() override
    {
        startEngine(GetParam(), engine);
        // The rest of the set-up dereferences engine, so it stops here when none was started.
        if (!engine)
            return;
        engine->run(QStringLiteral("CREATE TABLE %1 (id INT)").arg(engine->qualified("items")));
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(engine->qualified("items")));
        // MariaDB is reached through the mysql database type; there is no separate type for it
        // here.
        const DatabaseType type = GetParam() == Engine::postgres ? DatabaseType::postgres
            : GetParam() == Engine::mariadb                      ? DatabaseType::mysql
                                                                 : DatabaseType::sqlite;
        connection = host.addConnection(type, "fixture", std::nullopt, engine->connectionUrl());
        // Counts the drivers as they are made, which is how the last test can tell one shared
        // session from several.
        host.makeDriver = [this](const Connection &on) {
            ++driversMade;
            return DatabaseDriverFactory::makeDriver(on.databaseType());
        };
        // One block keeps the notebook's session open, so every read below shares it.
        keeperBlock.setQueryConfig(configFor(QString()));
        // The keeper's statement is empty, so it reads no table and serves just to hold the
        // session. The assertion ends the set-up if there is none, as the sharing tests would then
        // mean nothing.
        keeper = std::make_unique<QueryBlockViewModel>(&keeperBlock, &host);
        awaitTask(keeper->refresh());
        ASSERT_TRUE(keeper->holdsSession());
    }

    // Takes the schema from the engine, which may have none, and leaves the database name unset.
    // The limit of 500 is far above the row counts in these tests, so it does not affect them.
    QueryBlockConfig configFor(const QString &statement) const
    {
        QueryBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.connectionName = connection->name();
        config.databaseType = rawValue(connection->databaseType());
        config.schemaName = engine->schema();
        config.queryText = statement;
        config.outputName = QStringLiteral("out");
        config.rowLimit = 500;
        return config;
    }
    // Runs the text in a fresh block of the notebook and returns the block's error.
    std::optional<QString> runInBlock(const QString &statement, std::optional<QueryResult> *result = nullptr)
    {
        // The block and its model last for this one call. The keeper still holds the session when
        // they go, so the next call meets the same session and whatever state it is in.
        NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
        block.setQueryConfig(configFor(statement));
        QueryBlockViewModel model(&block, &host);
        awaitTask(model.refresh());
        // Copied before the model is destroyed.
        if (result)
            *result = model.queryResult();
        return model.queryError();
    }
    // Reads the first cell of a query through a block, so it sees the state of the shared session
    // and not that of the engine's own connection. An error is recorded as a failure without
    // ending the test, and the returned text is then empty.
    QString cell(const QString &statement)
    {
        std::optional<QueryResult> result;
        const std::optional<QString> error = runInBlock(statement, &result);
        EXPECT_FALSE(error) << statement.toStdString() << ": " << error.value_or("").toStdString();
        const std::optional<DatabaseValue> value = result ? result->value(0, 0) : std::nullopt;
        return value ? value->description() : QString();
    }

    std::unique_ptr<EngineUnderTest> engine;
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
    int driversMade = 0;
    NotebookBlock keeperBlock{QUuid::createUuid(), NotebookBlockKind::query, 0};
    // Declared last and so destroyed first: the model was given pointers to keeperBlock and host,
    // which must outlast it.
    std::unique_ptr<QueryBlockViewModel> keeper;
};

TEST_P(QueryBlockServersTest, WritesByRoadsTheKeywordTestMissesAreRefusedAndChangeNothing)
{
    const QString items = engine->qualified("items");
    QTemporaryDir scratch;
    const QString copyPath = scratch.filePath(QStringLiteral("copy.db"));
    // Both texts put the write in a second statement. In the first, COMMIT would end a transaction
    // opened around the read, leaving the DELETE outside its protection; the second opens with a
    // harmless SELECT.
    QStringList writing{QStringLiteral("COMMIT; DELETE FROM %1").arg(items),
                        QStringLiteral("SELECT 1; INSERT INTO %1 VALUES (3)").arg(items)};
    QStringList tablesThatMustNotExist;
    switch (GetParam()) {
    case Engine::postgres:
        // The first text hides its DELETE inside a WITH query that ends in a SELECT, and the
        // second is a SELECT that creates a table. MERGE and COMMENT write openly but under less
        // usual keywords.
        writing += {QStringLiteral("WITH gone AS (DELETE FROM %1 RETURNING id) SELECT * FROM gone").arg(items),
                    QStringLiteral("SELECT * INTO copied FROM items"),
                    QStringLiteral("MERGE INTO items USING (SELECT 9 AS id) s ON false WHEN NOT MATCHED THEN INSERT VALUES (s.id)"),
                    QStringLiteral("COMMENT ON TABLE items IS 'changed'")};
        tablesThatMustNotExist = {QStringLiteral("copied")};
        break;
    case Engine::mariadb:
        writing += {QStringLiteral("/*!DROP TABLE items */ SELECT 1"), QStringLiteral("RENAME TABLE items TO renamed"),
                    QStringLiteral("REPLACE INTO items VALUES (5)"), QStringLiteral("SET SESSION sql_select_limit = 1"),
                    QStringLiteral("(SELECT 1) UNION (SELECT 2) INTO OUTFILE '/tmp/block-outfile'")};
        tablesThatMustNotExist = {QStringLiteral("renamed")};
        break;
    case Engine::sqlite:
        // ATTACH would add a database to the session, VACUUM INTO would write a copy to a new
        // file, and setting user_version would change the database file's header. END is SQLite's
        // other word for COMMIT.
        writing += {QStringLiteral("ATTACH DATABASE '%1' AS other").arg(scratch.filePath(QStringLiteral("other.db"))),
                    QStringLiteral("VACUUM INTO '%1'").arg(copyPath), QStringLiteral("REPLACE INTO items VALUES (5)"),
                    QStringLiteral("PRAGMA user_version = 7"), QStringLiteral("END; DELETE FROM items")};
        break;
    }
    for (const QString &text : writing) {
        const std::optional<QString> error = runInBlock(text);
        EXPECT_TRUE(error && !error->isEmpty()) << text.toStdString() << " was not refused";
    }
    // Counted through the engine and not through a block, so the check does not depend on the path
    // being tested. The answer is still 2, the rows with ids 1 and 2 from the set-up.
    EXPECT_EQ(engine->run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(items)).front().value(0, 0)->description(), "2");
    // A SELECT on the table has to fail; an empty failure text would mean that the table exists.
    for (const QString &table : tablesThatMustNotExist)
        EXPECT_FALSE(failureOf([&] { engine->run(QStringLiteral("SELECT 1 FROM %1").arg(engine->qualified(table))); }).isEmpty())
            << table.toStdString() << " was created";
    if (GetParam() == Engine::sqlite) {
        EXPECT_FALSE(QFileInfo::exists(copyPath)) << "VACUUM INTO wrote a copy";
        EXPECT_EQ(cell(QStringLiteral("SELECT * FROM pragma_user_version")), "1");
        // The list has a row for each database open on the session, so a single row is the main
        // database alone.
        EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM pragma_database_list")), "1") << "nothing was attached";
    }
    if (GetParam() == Engine::postgres) {
        // obj_description gives null for a table without a comment, and COALESCE turns that into a
        // text that can be compared.
        EXPECT_EQ(cell(QStringLiteral("SELECT COALESCE(obj_description('items'::regclass), 'none')")), "none");
    }
}

// A setting a block's text makes lasts no longer than its own read on the shared session.
TEST_P(QueryBlockServersTest, ASessionSettingDoesNotOutliveItsRead)
{
    switch (GetParam()) {
    case Engine::postgres: {
        const QString before = cell(QStringLiteral("SHOW statement_timeout"));
        // With false as its last argument, set_config acts on the session and not just the current
        // transaction, so the value could outlast a committed read. The errors of these two runs
        // are not checked; what counts is that the setting reads the same afterwards.
        runInBlock(QStringLiteral("SELECT set_config('statement_timeout', '1', false)"));
        runInBlock(QStringLiteral("SET statement_timeout = 2"));
        EXPECT_EQ(cell(QStringLiteral("SHOW statement_timeout")), before);
        break;
    }
    case Engine::mariadb: {
        const QString before = cell(QStringLiteral("SELECT @@session.sql_select_limit"));
        // This text must also be refused. A limit of 1 left on the session would cut later SELECTs
        // by other blocks to one row.
        EXPECT_TRUE(runInBlock(QStringLiteral("SET @@session.sql_select_limit = 1")));
        EXPECT_EQ(cell(QStringLiteral("SELECT @@session.sql_select_limit")), before);
        break;
    }
    case Engine::sqlite: {
        const QString before = cell(QStringLiteral("SELECT * FROM pragma_foreign_keys"));
        const QString flipped = before == "0" ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_TRUE(runInBlock(QStringLiteral("PRAGMA foreign_keys = ") + flipped));
        EXPECT_TRUE(runInBlock(QStringLiteral("PRAGMA journal_mode = WAL")));
        EXPECT_EQ(cell(QStringLiteral("SELECT * FROM pragma_foreign_keys")), before);
        // WAL mode is stored in the database file and would outlast the session, so it is checked
        // through the engine. The expected delete is SQLite's default journal mode.
        EXPECT_EQ(engine->run(QStringLiteral("PRAGMA journal_mode")).front().value(0, 0)->description(), "delete");
        break;
    }
    }
}

TEST_P(QueryBlockServersTest, ReadsShareOneSessionAndResolveInTheBlocksSchema)
{
    EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM %1").arg(engine->qualified("items"))), "2");
    // Engines without a schema skip this read, as there is no schema for the bare name to resolve
    // in.
    if (engine->schema()) {
        EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM items")), "2") << "unqualified names resolve in the block's schema";
    }
    NotebookBlock first(QUuid::createUuid(), NotebookBlockKind::query, 0);
    NotebookBlock second(QUuid::createUuid(), NotebookBlockKind::query, 1);
    first.setQueryConfig(configFor(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(engine->qualified("items"))));
    second.setQueryConfig(configFor(QStringLiteral("SELECT id FROM %1 WHERE id = 2").arg(engine->qualified("items"))));
    QueryBlockViewModel one(&first, &host);
    QueryBlockViewModel two(&second, &host);
    awaitTask(one.refresh());
    // Dropped between the two reads, so that one is the remaining holder. If the session had
    // closed with the keeper, the refresh of two would need a new driver and driversMade would be
    // 2.
    keeper.reset();
    awaitTask(two.refresh());
    EXPECT_EQ(driversMade, 1) << "every block read one session";
    ASSERT_TRUE(one.queryResult());
    ASSERT_TRUE(two.queryResult());
    EXPECT_EQ(one.queryResult()->rowCount(), 2);
    EXPECT_EQ(two.queryResult()->value(0, 0)->description(), "2");
}

// Runs the tests above once per engine, with engineName supplying the readable part of the test
// names.
INSTANTIATE_TEST_SUITE_P(SQLEngines, QueryBlockServersTest, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
