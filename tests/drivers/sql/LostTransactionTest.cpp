#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/Caught.h"
#include "support/CellText.h"
#include "support/CuttingProxy.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ScratchServer.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// A transaction block the user opened in the editor, lost with its session: the first action after
// the loss says so, with the server's reason where it gave one, and that none of the block's changes
// were kept; a COMMIT after that is told there was no transaction to end.

namespace {

enum class BlockEngine { postgres, mariadb };

std::string blockEngineName(const ::testing::TestParamInfo<BlockEngine> &info)
{
    return info.param == BlockEngine::postgres ? "PostgreSQL" : "MariaDB";
}

// What an action threw as a lost connection; none when it threw nothing or something else (a
// test failure then).
std::optional<ConnectionLostError> lossOf(const std::function<void()> &action)
{
    const std::exception_ptr thrown = exceptionOf(action);
    std::optional<ConnectionLostError> loss = caught<ConnectionLostError>(thrown);
    if (!loss)
        ADD_FAILURE() << (thrown ? "another failure: " + failureOf(thrown).toStdString() : std::string("the action did not fail"));
    return loss;
}

const QString openTransactionLost =
    QStringLiteral("The open transaction was lost with the connection to the server: none of its changes were kept, and "
                   "the statement was not sent, so the server did not run it");

class LostTransaction : public ::testing::TestWithParam<BlockEngine> {
protected:
    bool postgres() const { return GetParam() == BlockEngine::postgres; }
    // What the next COMMIT outside any block is told.
    QStringList noTransactionNotices() const
    {
        return {postgres() ? QStringLiteral("WARNING: there is no transaction in progress")
                           : QStringLiteral("There is no transaction in progress, so there was none to end")};
    }
};

// The server restarts while the editor's block holds an INSERT: the COMMIT after it is told the
// block was lost and did not run, the row is not there, and each COMMIT or ROLLBACK after it hears
// that there was no transaction to end.
TEST_P(LostTransaction, ARestartInsideTheUsersBlockIsToldAtTheNextAction)
{
    ScratchServer server(postgres() ? ScratchServer::Kind::postgres : ScratchServer::Kind::mariadb);
    ASSERT_EQ(server.start(), QString());
    std::unique_ptr<DatabaseDriver> driver;
    if (postgres())
        driver = std::make_unique<PostgreSQLDriver>();
    else
        driver = std::make_unique<MySQLDriver>();
    driver->connect(server.url(postgres() ? QStringLiteral("postgres") : QStringLiteral("tavo_test")));
    const auto run = [&](const QString &sql) { return driver->executeRawQuery(sql, std::nullopt); };
    run(QStringLiteral("CREATE TABLE kept (id INT PRIMARY KEY)"));
    run(postgres() ? QStringLiteral("BEGIN") : QStringLiteral("START TRANSACTION"));
    run(QStringLiteral("INSERT INTO kept VALUES (1)"));

    server.stop();
    ASSERT_EQ(server.start(), QString());
    const std::optional<ConnectionLostError> loss = lossOf([&] { run(QStringLiteral("COMMIT")); });
    ASSERT_TRUE(loss);
    EXPECT_TRUE(loss->circumstances.openTransactionLost);
    EXPECT_EQ(loss->outcome, ConnectionLostError::Outcome::notSent);
    if (postgres()) {
        EXPECT_EQ(loss->circumstances.serverReason.value_or(QString()), QStringLiteral("terminating connection due to administrator command"));
        EXPECT_EQ(loss->message, openTransactionLost + QStringLiteral(". The server ended the session: terminating connection due to "
                                                                      "administrator command"));
    } else {
        // MariaDB closes its sessions without a word.
        EXPECT_EQ(loss->message, openTransactionLost);
    }

    EXPECT_EQ(firstCellText(run(QStringLiteral("SELECT COUNT(*) AS v FROM kept")), 0, QStringLiteral("v")), QStringLiteral("0"));
    for (const QString &end : {QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK")}) {
        const QList<QueryResult> ended = run(end);
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.first().notices, noTransactionNotices()) << end.toStdString();
    }
    // A block that commits tells nothing of the kind.
    run(postgres() ? QStringLiteral("BEGIN") : QStringLiteral("START TRANSACTION"));
    run(QStringLiteral("INSERT INTO kept VALUES (2)"));
    EXPECT_EQ(run(QStringLiteral("COMMIT")).first().notices, QStringList());
    EXPECT_EQ(firstCellText(run(QStringLiteral("SELECT COUNT(*) AS v FROM kept")), 0, QStringLiteral("v")), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Engines, LostTransaction, ::testing::Values(BlockEngine::postgres, BlockEngine::mariadb),
                         blockEngineName);

const QString blockWentWithTheSession =
    QStringLiteral("The open transaction was lost with the connection to the server: none of its changes were kept");

// The driver reaches the test server through a relay that cuts or freezes its connections, with the
// block the user opened in the editor holding an INSERT; an admin session beside it reads what the
// server holds.
class LostUnderAnAction : public LostTransaction {
protected:
    void SetUp() override
    {
        if (postgres()) {
            TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
            m_server = server;
        } else {
            TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
            m_server = server;
        }
        m_scheme = postgres() ? QStringLiteral("postgres") : QStringLiteral("mysql");
        m_table = QStringLiteral("lost_block_") + TestServers::uniqueSuffix();
        m_admin = newBlockDriver();
        m_admin->connect(TestServers::url(m_server, m_scheme, TestServers::Password::included));
        admin(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(m_table));
    }

    void TearDown() override
    {
        if (m_admin)
            admin(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
    }

    std::unique_ptr<DatabaseDriver> newBlockDriver() const
    {
        if (postgres())
            return std::make_unique<PostgreSQLDriver>();
        return std::make_unique<MySQLDriver>();
    }
    QList<QueryResult> admin(const QString &sql) { return m_admin->executeRawQuery(sql, std::nullopt); }
    QString held(const QString &query) { return firstCellText(admin(query), 0, QStringLiteral("v")); }
    std::optional<QString> schema() const { return postgres() ? std::optional(QStringLiteral("public")) : std::nullopt; }

    // A driver through the relay, warmed by a page (the table's description read), the table
    // holding one row.
    std::unique_ptr<DatabaseDriver> driverThrough(const CuttingProxy &relay)
    {
        admin(QStringLiteral("DELETE FROM %1").arg(m_table));
        admin(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(m_table));
        TestServers::Address relayed = m_server;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay.port();
        std::unique_ptr<DatabaseDriver> driver = newBlockDriver();
        driver->connect(TestServers::url(relayed, m_scheme, TestServers::Password::included));
        driver->findDocuments(m_table, schema(), {}, 0, 50, std::nullopt, true);
        return driver;
    }

    // The same, with the user's block open on a second row.
    std::unique_ptr<DatabaseDriver> driverInsideABlock(const CuttingProxy &relay)
    {
        std::unique_ptr<DatabaseDriver> driver = driverThrough(relay);
        driver->executeRawQuery(postgres() ? QStringLiteral("BEGIN") : QStringLiteral("START TRANSACTION"), std::nullopt);
        driver->executeRawQuery(QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(m_table), std::nullopt);
        return driver;
    }

    // After the loss the server holds none of the block's work, and the editor's COMMIT hears there
    // was no transaction to end, on a session of its own.
    void expectTheBlockGone(DatabaseDriver &driver)
    {
        EXPECT_EQ(held(QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table)), QStringLiteral("1"));
        EXPECT_EQ(held(QStringLiteral("SELECT name AS v FROM %1 WHERE id = 1").arg(m_table)), QStringLiteral("a"));
        const QList<QueryResult> committed = driver.executeRawQuery(QStringLiteral("COMMIT"), std::nullopt);
        ASSERT_EQ(committed.size(), 1);
        EXPECT_EQ(committed.first().notices, noTransactionNotices());
    }

    // The actions of the grid, the catalog and the agent that run on the block's session.
    struct BlockAction {
        const char *name;
        std::function<void(DatabaseDriver &)> run;
    };
    std::vector<BlockAction> blockActions() const
    {
        std::vector<BlockAction> actions = {
            {"a grid page",
             [this](DatabaseDriver &driver) { driver.findDocuments(m_table, schema(), {}, 0, 50, std::nullopt, true); }},
            {"the grid's row count", [this](DatabaseDriver &driver) { driver.countDocuments(m_table, schema(), {}); }},
            {"a row's Commit",
             [this](DatabaseDriver &driver) {
                 driver.updateDocument(m_table, schema(), DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)},
                                       {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("c"))}});
             }},
            {"a notebook's read",
             [this](DatabaseDriver &driver) {
                 driver.executeReadOnlyQuery(QStringLiteral("SELECT name FROM %1").arg(m_table), schema(), {});
             }},
            {"the sidebar's tables", [this](DatabaseDriver &driver) { driver.listCollections(schema()); }},
            {"a filter page",
             [this](DatabaseDriver &driver) {
                 const DatabaseValueMap filter{
                     {QStringLiteral("rawQuery"), DatabaseValue::makeString(QStringLiteral("SELECT * FROM %1").arg(m_table))}};
                 driver.findDocuments(m_table, schema(), filter, 0, 50, std::nullopt, true);
             }},
            {"a grid page whose table is described anew",
             [this](DatabaseDriver &driver) {
                 driver.invalidateSchemaCache(m_table, schema());
                 driver.findDocuments(m_table, schema(), {}, 0, 50, std::nullopt, true);
             }},
            {"the connection test", [](DatabaseDriver &driver) { driver.testConnection(); }},
        };
        // MariaDB refuses the agent's read inside the user's block before it sends anything.
        if (postgres())
            actions.push_back({"the agent's read", [this](DatabaseDriver &driver) {
                                   driver.executeReadOnlyQuery(QStringLiteral("SELECT name FROM %1").arg(m_table), schema(),
                                                               {.author = ReadOnlyQueryAuthor::agent});
                               }});
        return actions;
    }

    // The network stops carrying the block's session under the page, which is stopped.
    void stopPastItsLimit(const BlockAction &page);

    TestServers::Address m_server;
    QString m_scheme;
    QString m_table;
    std::unique_ptr<DatabaseDriver> m_admin;
};

// The relay cuts the session at the action's first flight, before the server saw it and after it
// answered: the action says the block went with the session.
TEST_P(LostUnderAnAction, ACutUnderAGridCatalogOrAgentActionTellsTheBlockLost)
{
    for (const BlockAction &action : blockActions()) {
        for (const CuttingProxy::Cut cut : {CuttingProxy::Cut::beforeForwarding, CuttingProxy::Cut::afterTheServerAnswered}) {
            SCOPED_TRACE(std::string(action.name)
                         + (cut == CuttingProxy::Cut::beforeForwarding ? ", cut before the server saw it" : ", cut after it answered"));
            CuttingProxy relay(m_server.port);
            std::unique_ptr<DatabaseDriver> driver = driverInsideABlock(relay);
            relay.cutAt(1, cut);
            const std::optional<ConnectionLostError> loss = lossOf([&] { action.run(*driver); });
            ASSERT_TRUE(relay.cut());
            relay.relayAll();
            ASSERT_TRUE(loss);
            EXPECT_TRUE(loss->circumstances.openTransactionLost);
            EXPECT_TRUE(loss->message.startsWith(blockWentWithTheSession)) << loss->message.toStdString();
            expectTheBlockGone(*driver);
        }
    }
}

// The server ends the session while a long read of the block runs (pg_terminate_backend, KILL
// CONNECTION): the read tells the block lost, in the server's words where it gave them.
TEST_P(LostUnderAnAction, ASessionTheServerEndsUnderAReadTellsTheBlockLost)
{
    const QString mark = QStringLiteral("ended_read_") + TestServers::uniqueSuffix();
    const QString sleeping = (postgres() ? QStringLiteral("SELECT pg_sleep(30) AS v /* %1 */") : QStringLiteral("SELECT SLEEP(30) AS v /* %1 */"))
                                 .arg(mark);
    CuttingProxy relay(m_server.port);
    std::unique_ptr<DatabaseDriver> driver = driverInsideABlock(relay);
    std::optional<ConnectionLostError> loss;
    std::thread read([&] { loss = lossOf([&] { driver->executeReadOnlyQuery(sleeping, schema(), {}); }); });
    const QString session = postgres() ? QStringLiteral("SELECT COALESCE(MAX(pid), 0) AS v FROM pg_stat_activity WHERE query LIKE "
                                                        "'%%1%' AND pid <> pg_backend_pid()")
                                       : QStringLiteral("SELECT COALESCE(MAX(ID), 0) AS v FROM information_schema.PROCESSLIST WHERE "
                                                        "INFO LIKE '%%1%' AND ID <> CONNECTION_ID()");
    QString running;
    const bool found = waitUntil(
        [&] {
            running = held(session.arg(mark));
            return running != QStringLiteral("0");
        },
        20000);
    if (found)
        admin((postgres() ? QStringLiteral("SELECT pg_terminate_backend(%1)") : QStringLiteral("KILL CONNECTION %1")).arg(running));
    read.join();
    ASSERT_TRUE(found) << "the read never ran";
    ASSERT_TRUE(loss);
    EXPECT_TRUE(loss->circumstances.openTransactionLost);
    EXPECT_TRUE(loss->message.startsWith(blockWentWithTheSession)) << loss->message.toStdString();
    if (postgres()) {
        EXPECT_TRUE(loss->message.endsWith(QStringLiteral(". The server ended the session: terminating connection due to "
                                                          "administrator command")))
            << loss->message.toStdString();
    }
    expectTheBlockGone(*driver);
}

// The network stops carrying the block's session under a grid or filter page: the Stop closes the
// session at its limit, and the page tells the block lost with it.
TEST_P(LostUnderAnAction, AStopPastItsLimitTellsTheBlockLost)
{
    for (const BlockAction &page : blockActions()) {
        if (page.name != std::string("a grid page") && page.name != std::string("a filter page"))
            continue;
        SCOPED_TRACE(page.name);
        stopPastItsLimit(page);
    }
}

// A session the server ended while it stood idle inside the user's block (pg_terminate_backend,
// KILL CONNECTION): whichever action comes next tells the block lost, as a lost connection.
TEST_P(LostUnderAnAction, ASessionEndedWhileIdleIsToldByTheNextAction)
{
    for (const BlockAction &action : blockActions()) {
        SCOPED_TRACE(action.name);
        CuttingProxy relay(m_server.port);
        std::unique_ptr<DatabaseDriver> driver = driverInsideABlock(relay);
        const QString session = firstCellText(
            driver->executeRawQuery(postgres() ? QStringLiteral("SELECT pg_backend_pid() AS v") : QStringLiteral("SELECT CONNECTION_ID() AS v"),
                                    std::nullopt),
            0, QStringLiteral("v"));
        admin((postgres() ? QStringLiteral("SELECT pg_terminate_backend(%1)") : QStringLiteral("KILL CONNECTION %1")).arg(session));
        const QString remaining = postgres() ? QStringLiteral("SELECT COUNT(*) AS v FROM pg_stat_activity WHERE pid = %1")
                                             : QStringLiteral("SELECT COUNT(*) AS v FROM information_schema.PROCESSLIST WHERE ID = %1");
        ASSERT_TRUE(waitUntil([&] { return held(remaining.arg(session)) == QStringLiteral("0"); }, 20000));
        // The relay passes the server's last words on.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::optional<ConnectionLostError> loss = lossOf([&] { action.run(*driver); });
        ASSERT_TRUE(loss);
        EXPECT_TRUE(loss->circumstances.openTransactionLost);
        EXPECT_TRUE(loss->message.startsWith(blockWentWithTheSession)) << loss->message.toStdString();
        expectTheBlockGone(*driver);
    }
}

// A schema change whose connection breaks is told as a lost connection, whose outcome says whether
// it may have run, not as the change's refusal.
TEST_P(LostUnderAnAction, ACutUnderASchemaChangeIsToldLost)
{
    DatabaseSchemaInfo added;
    added.columnName = QStringLiteral("added");
    added.dataType = QStringLiteral("INT");
    added.formatType = added.dataType;
    DatabaseSchemaInfo renamed;
    renamed.columnName = QStringLiteral("label");
    renamed.dataType = QStringLiteral("VARCHAR(20)");
    renamed.formatType = renamed.dataType;
    DatabaseIndexInfo index;
    index.name = m_table + QStringLiteral("_name");
    index.columns = {QStringLiteral("name")};
    const std::vector<BlockAction> changes = {
        {"a column added", [&](DatabaseDriver &driver) { driver.addColumn(m_table, schema(), added); }},
        {"a column changed", [&](DatabaseDriver &driver) { driver.modifyColumn(m_table, schema(), QStringLiteral("name"), renamed); }},
        {"a column dropped", [&](DatabaseDriver &driver) { driver.dropColumn(m_table, schema(), QStringLiteral("name")); }},
        {"an index created", [&](DatabaseDriver &driver) { driver.createIndex(m_table, schema(), index); }},
        {"an index dropped", [&](DatabaseDriver &driver) { driver.dropIndex(index.name, m_table, schema()); }},
    };
    for (const BlockAction &change : changes) {
        SCOPED_TRACE(change.name);
        CuttingProxy relay(m_server.port);
        std::unique_ptr<DatabaseDriver> driver = driverThrough(relay);
        relay.cutAt(1, CuttingProxy::Cut::beforeForwarding);
        const std::optional<ConnectionLostError> loss = lossOf([&] { change.run(*driver); });
        ASSERT_TRUE(relay.cut());
        relay.relayAll();
        ASSERT_TRUE(loss);
        EXPECT_FALSE(loss->circumstances.openTransactionLost);
        EXPECT_TRUE(loss->message.startsWith(QStringLiteral("The connection to the server was lost"))) << loss->message.toStdString();
        // The server never saw it.
        EXPECT_EQ(held(QStringLiteral("SELECT name AS v FROM %1 WHERE id = 1").arg(m_table)), QStringLiteral("a"));
    }
}

void LostUnderAnAction::stopPastItsLimit(const BlockAction &page)
{
    auto relay = std::make_unique<CuttingProxy>(m_server.port);
    std::unique_ptr<DatabaseDriver> driver = driverInsideABlock(*relay);
    relay->freezeOpenConnections();
    std::atomic<bool> done = false;
    std::optional<ConnectionLostError> loss;
    std::thread call([&] {
        driver->callStarts();
        loss = lossOf([&] { page.run(*driver); });
        driver->callEnds();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver->cancelRunningStatement();
    const bool ended = waitUntil([&] { return done.load(); }, 20000);
    // A wait the Stop did not end ends with the relay's sockets, so that the test goes on.
    if (!ended)
        relay.reset();
    call.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(loss);
    EXPECT_TRUE(loss->circumstances.openTransactionLost);
    EXPECT_TRUE(loss->message.startsWith(blockWentWithTheSession)) << loss->message.toStdString();
    expectTheBlockGone(*driver);
}

INSTANTIATE_TEST_SUITE_P(Engines, LostUnderAnAction, ::testing::Values(BlockEngine::postgres, BlockEngine::mariadb),
                         blockEngineName);

// The database ends sessions idle inside a transaction: the COMMIT after the wait tells the block
// lost, in the server's words.
TEST(PostgresLostTransaction, TheIdleInTransactionTimeoutIsToldWithTheServersReason)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("idle_block_"));
    PostgreSQLDriver admin;
    admin.connect(TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included, database.name()));
    admin.executeRawQuery(QStringLiteral("CREATE TABLE kept (id INT PRIMARY KEY); ALTER DATABASE \"%1\" SET "
                                         "idle_in_transaction_session_timeout = '300ms'")
                              .arg(database.name()),
                          std::nullopt);
    PostgreSQLDriver driver;
    driver.connect(TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included, database.name()));
    driver.executeRawQuery(QStringLiteral("BEGIN; INSERT INTO kept VALUES (1)"), std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    const std::optional<ConnectionLostError> loss =
        lossOf([&] { driver.executeRawQuery(QStringLiteral("COMMIT"), std::nullopt); });
    ASSERT_TRUE(loss);
    EXPECT_EQ(loss->message, openTransactionLost + QStringLiteral(". The server ended the session: terminating connection due to "
                                                                  "idle-in-transaction timeout"));
    EXPECT_EQ(firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*)::text AS v FROM kept"), std::nullopt)), QStringLiteral("0"));
    EXPECT_EQ(driver.executeRawQuery(QStringLiteral("COMMIT"), std::nullopt).first().notices,
              QStringList{QStringLiteral("WARNING: there is no transaction in progress")});
}

// The network stops carrying the block's session while the agent's read with a time limit runs (its
// check answered, the read alone in flight): the server's end of the statement never arrives, the
// program closes the session at its own wait's end, and the read tells the block lost with it, then
// why.
TEST(PostgresLostTransaction, AReadTheServerDoesNotEndAtItsLimitTellsTheBlockLost)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("unended_read_"));
    PostgreSQLDriver admin;
    admin.connect(TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included, database.name()));
    admin.executeRawQuery(QStringLiteral("CREATE TABLE kept (id INT PRIMARY KEY)"), std::nullopt);
    CuttingProxy relay(pg.port);
    TestServers::Address relayed = pg;
    relayed.host = QStringLiteral("127.0.0.1");
    relayed.port = relay.port();
    PostgreSQLDriver driver;
    driver.connect(TestServers::url(relayed, QStringLiteral("postgres"), TestServers::Password::included, database.name()));
    driver.executeRawQuery(QStringLiteral("BEGIN; INSERT INTO kept VALUES (1)"), std::nullopt);

    const QString mark = QStringLiteral("unended_") + TestServers::uniqueSuffix();
    std::optional<ConnectionLostError> loss;
    std::thread read([&] {
        loss = lossOf([&] {
            driver.executeReadOnlyQuery(QStringLiteral("SELECT pg_sleep(3) AS v /* %1 */").arg(mark), std::nullopt,
                                        {.timeLimit = std::chrono::milliseconds(1000), .author = ReadOnlyQueryAuthor::agent});
        });
    });
    const bool running = waitUntil(
        [&] {
            return firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*)::text AS v FROM pg_stat_activity WHERE query "
                                                                  "LIKE '%%1%' AND pid <> pg_backend_pid()")
                                                       .arg(mark),
                                                   std::nullopt))
                   != QStringLiteral("0");
        },
        20000);
    // Before the server ends the statement at its limit: its answer then waits in the relay.
    relay.freezeOpenConnections();
    read.join();
    ASSERT_TRUE(running) << "the read never ran";
    ASSERT_TRUE(loss);
    EXPECT_TRUE(loss->circumstances.openTransactionLost);
    EXPECT_EQ(loss->message, blockWentWithTheSession
                                 + QStringLiteral(". The database server did not end the query at its time limit of 1000 ms"));
    EXPECT_EQ(firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*)::text AS v FROM kept"), std::nullopt)), QStringLiteral("0"));
    EXPECT_EQ(driver.executeRawQuery(QStringLiteral("COMMIT"), std::nullopt).first().notices,
              QStringList{QStringLiteral("WARNING: there is no transaction in progress")});
}

// Another session ends the one that runs the editor's script of twenty INSERTs while the eighth
// waits for a lock: the failure says seven ran and the eighth did not commit, in the server's words,
// and the server holds seven rows. Inside the user's block, the block's work is told lost with it.
TEST(PostgresLostTransaction, AScriptWhoseSessionTheServerEndsCountsWhatRan)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("ended_script_"));
    const QString url = TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included, database.name());
    PostgreSQLDriver admin;
    admin.connect(url);
    admin.executeRawQuery(QStringLiteral("CREATE TABLE kept (id INT PRIMARY KEY)"), std::nullopt);
    // Inside a block the server shows one snapshot of its sessions: they are watched from outside.
    PostgreSQLDriver watcher;
    watcher.connect(url);
    const QString held = QStringLiteral("INSERT INTO kept SELECT 8 FROM (SELECT pg_advisory_xact_lock(8108)) AS waited");
    for (const bool insideBlock : {false, true}) {
        SCOPED_TRACE(insideBlock ? "inside the user's block" : "outside any block");
        admin.executeRawQuery(QStringLiteral("DELETE FROM kept"), std::nullopt);
        QStringList statements;
        if (insideBlock)
            statements.append(QStringLiteral("BEGIN"));
        for (int id = 1; id <= 20; ++id)
            statements.append(id == 8 ? held : QStringLiteral("INSERT INTO kept VALUES (%1)").arg(id));
        // The lock is held in a block of the admin's, open until its ROLLBACK.
        admin.executeRawQuery(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(8108)"), std::nullopt);
        PostgreSQLDriver driver;
        driver.connect(url);
        std::optional<DatabaseError> failure;
        std::thread script([&] {
            failure = databaseErrorOf([&] { driver.executeRawQuery(statements.join(QStringLiteral(";\n")), std::nullopt); });
        });
        QString waiting;
        const bool found = waitUntil(
            [&] {
                waiting = firstCell(watcher.executeRawQuery(
                    QStringLiteral("SELECT COALESCE(MAX(pid), 0)::text AS v FROM pg_stat_activity WHERE wait_event_type = "
                                   "'Lock' AND query LIKE '%pg_advisory_xact_lock(8108)) AS waited%' AND pid <> pg_backend_pid()"),
                    std::nullopt));
                return waiting != QStringLiteral("0");
            },
            20000);
        if (found)
            watcher.executeRawQuery(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(waiting), std::nullopt);
        admin.executeRawQuery(QStringLiteral("ROLLBACK"), std::nullopt);
        script.join();
        ASSERT_TRUE(found) << "the eighth statement never waited for the lock";

        ASSERT_TRUE(failure);
        const QString ran = insideBlock ? QStringLiteral("8 of 21") : QStringLiteral("7 of 20");
        const QString which = QStringLiteral("statement %1, %2").arg(insideBlock ? 9 : 8).arg(held);
        EXPECT_EQ(failure->message,
                  QStringLiteral("The connection to the server was lost after %1 statements").arg(ran)
                      + (insideBlock ? QStringLiteral(", and the open transaction with it: none of its changes were kept; the "
                                                      "session ended at ")
                                           + which
                                     : QStringLiteral(": the transaction of ") + which
                                           + QStringLiteral(", did not commit, so the server kept none of that statement's changes"))
                      + QStringLiteral(". The server ended the session: terminating connection due to administrator command"));
        EXPECT_EQ(firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*)::text AS v FROM kept"), std::nullopt)),
                  insideBlock ? QStringLiteral("0") : QStringLiteral("7"));
        EXPECT_EQ(firstCell(driver.executeRawQuery(QStringLiteral("SELECT 5 AS v"), std::nullopt)), QStringLiteral("5"));
    }
}

} // namespace
