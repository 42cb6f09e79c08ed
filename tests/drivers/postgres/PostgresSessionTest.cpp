#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/Failure.h"
#include "support/CellText.h"
#include "support/QStringPrinting.h"
#include "support/StallingFirstProxy.h"
#include "support/TestServers.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The column "v" of the first row of the last result.
QString lastCell(const QList<QueryResult> &results)
{
    return lastCellText(results, 0, QStringLiteral("v"));
}

// What failureOf gives for a call that threw nothing.
const QString succeeded;

enum class Link { pool, direct };

// Transaction blocks that SQL text opens on the driver's session, over the pool and over the
// direct connection the driver falls back to. Each test has a schema of its own with a table
// "items" of three rows; "admin" looks from outside.
class PostgresSession : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        url = TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included);
        schema = QStringLiteral("session_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin.connect(url);
        admin.executeRawQuery(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.items (id int primary key, name text);"
                                             "INSERT INTO %1.items VALUES (1, 'a'), (2, 'b'), (3, 'c')")
                                  .arg(schema),
                              std::nullopt);
        if (GetParam() == Link::direct) {
            // The pool's check stalls, so the driver falls back to one direct connection.
            proxy.emplace(pg.port);
            driver.setTimeLimit(std::chrono::seconds(2));
            driver.connect(QStringLiteral("postgres://%1:%2@127.0.0.1:%3/%4").arg(pg.user, pg.password).arg(proxy->port).arg(pg.database));
            ASSERT_TRUE(driver.usesDirectConnection());
        } else {
            driver.connect(url);
            ASSERT_FALSE(driver.usesDirectConnection());
        }
        plainPath = lastCell(run(QStringLiteral("SELECT current_setting('search_path') AS v")));
    }

    void TearDown() override
    {
        driver.disconnect();
        if (!schema.isEmpty())
            admin.executeRawQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), std::nullopt);
    }

    QList<QueryResult> run(const QString &sql, const std::optional<QString> &picked = std::nullopt)
    {
        return driver.executeRawQuery(sql, picked);
    }

    // The committed rows of the table, as another client sees them.
    QString committedCount()
    {
        return lastCell(admin.executeRawQuery(QStringLiteral("SELECT count(*)::text AS v FROM %1.items").arg(schema), std::nullopt));
    }

    // A plain run resolves names as a new session does.
    void expectPlainSession()
    {
        EXPECT_EQ(lastCell(run(QStringLiteral("SELECT current_schema() AS v"))), QStringLiteral("public"));
        EXPECT_EQ(lastCell(run(QStringLiteral("SELECT current_setting('search_path') AS v"))), plainPath);
    }

    std::optional<StallingFirstProxy> proxy;
    QString url;
    QString schema;
    QString plainPath;
    PostgreSQLDriver admin;
    PostgreSQLDriver driver;
};

TEST_P(PostgresSession, AnAbortedBlockEndsWithTheUsersRollback)
{
    for (const std::optional<QString> &picked : {std::optional<QString>(), std::optional<QString>(schema)}) {
        SCOPED_TRACE(picked.value_or(QStringLiteral("no schema")).toStdString());
        EXPECT_TRUE(failureOf([&] { run(QStringLiteral("BEGIN; SELECT 1/0"), picked); }).contains("division by zero"));
        // Every statement but the block's end is refused; the user's own text still reaches the server.
        EXPECT_TRUE(failureOf([&] { run(QStringLiteral("SELECT 1"), picked); }).contains("current transaction is aborted"));
        EXPECT_EQ(failureOf([&] { run(QStringLiteral("ROLLBACK"), picked); }), succeeded);
        EXPECT_EQ(lastCell(run(QStringLiteral("SELECT 42 AS v"), picked)), QStringLiteral("42"));
        EXPECT_EQ(driver.countDocuments(QStringLiteral("items"), schema, {}), 3);
        expectPlainSession();
    }
}

TEST_P(PostgresSession, AnOpenBlockContinuesInTheNextRunsUntilItEnds)
{
    // Unqualified names of each of the block's statements resolve in the schema picked for it.
    run(QStringLiteral("BEGIN; INSERT INTO items VALUES (10, 'z')"), schema);
    EXPECT_EQ(lastCell(run(QStringLiteral("SELECT count(*)::text AS v FROM items"), schema)), QStringLiteral("4"));
    EXPECT_EQ(lastCell(run(QStringLiteral("INSERT INTO items VALUES (11, 'y'); SELECT count(*)::text AS v FROM items"), schema)),
              QStringLiteral("5"));
    EXPECT_FALSE(lastCell(run(QStringLiteral("SELECT current_setting('search_path') AS v"))).contains(schema))
        << "nothing of a statement's frame stays in the block";
    // The driver's other calls are the same user's: they see the block's rows.
    EXPECT_EQ(driver.countDocuments(QStringLiteral("items"), schema, {}), 5);
    EXPECT_EQ(committedCount(), QStringLiteral("3"));
    run(QStringLiteral("ROLLBACK"), schema);
    EXPECT_EQ(committedCount(), QStringLiteral("3"));
    expectPlainSession();

    // A committed block keeps its rows and gives the session back its own path.
    run(QStringLiteral("BEGIN; INSERT INTO items VALUES (13, 'v')"), schema);
    run(QStringLiteral("COMMIT"));
    EXPECT_EQ(committedCount(), QStringLiteral("4"));
    expectPlainSession();
}

TEST_P(PostgresSession, APinnedCallerLeavesNoBlockOrPathBehind)
{
    // Begun and rolled back by statements with a schema: the rollback must not bring the schema back.
    driver.withPinnedConnection([&] {
        run(QStringLiteral("BEGIN"), schema);
        run(QStringLiteral("INSERT INTO items VALUES (20, 'p')"), schema);
        run(QStringLiteral("ROLLBACK"), schema);
    });
    expectPlainSession();

    // Left open, normally or by a failure: the next caller starts outside it.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "body failed" : "body returned");
        const QString thrown = failureOf([&] {
            driver.withPinnedConnection([&] {
                run(QStringLiteral("BEGIN"), schema);
                run(QStringLiteral("INSERT INTO items VALUES (21, 'q')"), schema);
                if (fails)
                    run(QStringLiteral("SELECT 1/0"), schema);
            });
        });
        EXPECT_EQ(thrown.contains("division by zero"), fails) << thrown.toStdString();
        expectPlainSession();
    }
    run(QStringLiteral("INSERT INTO %1.items VALUES (22, 'r')").arg(schema));
    EXPECT_EQ(committedCount(), QStringLiteral("4"));
}

INSTANTIATE_TEST_SUITE_P(Links, PostgresSession, ::testing::Values(Link::pool, Link::direct),
                         [](const ::testing::TestParamInfo<Link> &info) {
                             return std::string(info.param == Link::pool ? "Pool" : "Direct");
                         });

// Only the pool can replace a connection it lost.
class PostgresPooledSession : public PostgresSession { };

TEST_P(PostgresPooledSession, AKeptBlockThatIsLostOrDisconnectedIsNotReused)
{
    const QString backend = lastCell(run(QStringLiteral("BEGIN; INSERT INTO items VALUES (30, 'x'); SELECT pg_backend_pid()::text AS v"), schema));
    admin.executeRawQuery(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend), std::nullopt);
    EXPECT_NE(failureOf([&] { run(QStringLiteral("SELECT 1")); }), succeeded);
    EXPECT_EQ(lastCell(run(QStringLiteral("SELECT 7 AS v"))), QStringLiteral("7"));
    expectPlainSession();

    // Connecting again, with or without a disconnect, ends the kept block with its connection.
    for (const bool disconnectFirst : {true, false}) {
        run(QStringLiteral("BEGIN; INSERT INTO items VALUES (31, 'y')"), schema);
        if (disconnectFirst)
            driver.disconnect();
        driver.connect(url);
        EXPECT_EQ(lastCell(run(QStringLiteral("SELECT count(*)::text AS v FROM %1.items").arg(schema))), QStringLiteral("3"));
        expectPlainSession();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PostgresPooledSession, ::testing::Values(Link::pool),
                         [](const ::testing::TestParamInfo<Link> &) { return std::string("Pool"); });

} // namespace
