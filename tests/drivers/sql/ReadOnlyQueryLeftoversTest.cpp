#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ReadPaths.h"
#include "support/SQLEnginesUnderTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// What a read-only query may not leave behind on the real PostgreSQL, MariaDB and SQLite: a file
// on the database host (the servers run on this machine, so their files are checked here), a
// replication slot, a session or named lock, reset statistics or an open transaction.

namespace {

using namespace SQLEngines;

QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class ReadOnlyQueryLeftoversTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        startEngine(GetParam(), engine);
        if (!engine)
            return;
        // Another session of the same place sees only what the reads left committed or held.
        observer = newDriver(GetParam());
        observer->connect(engine->connectionUrl());
        engine->run(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(engine->qualified("kept")));
    }
    void TearDown() override
    {
        for (const QString &path : std::as_const(hostFiles))
            QFile::remove(path);
        if (observer && !slot.isEmpty())
            observer->executeRawQuery(QStringLiteral("SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots "
                                                     "WHERE slot_name LIKE '%1%'")
                                          .arg(slot),
                                      std::nullopt);
    }

    QString observed(const QString &statement)
    {
        const QList<QueryResult> results = observer->executeRawQuery(statement, engine->schema());
        const std::optional<DatabaseValue> value = results.isEmpty() ? std::nullopt : results.front().value(0, 0);
        return value ? value->description() : QStringLiteral("<none>");
    }
    // A file the database server would write, in the folder every user may write to.
    QString hostFile()
    {
        hostFiles.append(QStringLiteral("/tmp/tavo-read-leftover-") + uniqueSuffix());
        return hostFiles.last();
    }
    // After the reads, the session's next write commits: no read left a transaction open.
    void expectTheNextWriteCommits()
    {
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (7)").arg(engine->qualified("kept")));
        EXPECT_EQ(observed(QStringLiteral("SELECT COUNT(*) FROM %1").arg(engine->qualified("kept"))), "1");
    }

    std::unique_ptr<EngineUnderTest> engine;
    std::unique_ptr<DatabaseDriver> observer;
    QStringList hostFiles;
    QString slot;
};

TEST_P(ReadOnlyQueryLeftoversTest, ReadsThatWouldActOutsideTheirTransactionAreRefusedAndLeaveNothing)
{
    QStringList refused;
    std::function<void()> checkNothingLeft;
    switch (GetParam()) {
    case Engine::postgres: {
        slot = QStringLiteral("tavo_read_") + uniqueSuffix().toLower();
        const QString copied = hostFile();
        const int key = 600000 + int(QRandomGenerator::global()->bounded(100000));
        const QString statsReset = QStringLiteral(
            "SELECT COALESCE(stats_reset::text, 'never') FROM pg_stat_database WHERE datname = current_database()");
        const QString resetBefore = observed(statsReset);
        // A block range index whose ranges wait to be summarized (no vacuum does it meanwhile):
        // summarizing writes the index whatever becomes of the transaction.
        const QString ranged = engine->qualified("ranged_brin");
        engine->run(QStringLiteral("CREATE TABLE %1 (n integer) WITH (autovacuum_enabled = off); CREATE INDEX ranged_brin ON %1 USING brin (n) WITH "
                                   "(autosummarize = off); INSERT INTO %1 SELECT generate_series(1, 100000)")
                        .arg(engine->qualified("ranged")));
        refused = {QStringLiteral("SELECT pg_create_physical_replication_slot('%1')").arg(slot),
                   QStringLiteral("SELECT pg_switch_wal()"), QStringLiteral("SELECT pg_stat_reset()"),
                   QStringLiteral("COPY (SELECT 1) TO '%1'").arg(copied),
                   QStringLiteral("SELECT pg_advisory_lock(%1)").arg(key),
                   // SQL given as text runs inside the function, out of sight of the statement's names.
                   QStringLiteral("SELECT * FROM ts_stat('SELECT pg_create_physical_replication_slot(''%1_stat'')::text::tsvector')")
                       .arg(slot),
                   QStringLiteral("SELECT ts_rewrite('a'::tsquery, 'SELECT pg_create_physical_replication_slot(''%1_rewrite'')"
                                  "::text::tsquery, ''b''::tsquery')")
                       .arg(slot),
                   QStringLiteral("SELECT brin_summarize_new_values('%1')").arg(ranged),
                   QStringLiteral("SELECT brin_summarize_range('%1', 0)").arg(ranged)};
        checkNothingLeft = [=, this] {
            EXPECT_NE(observed(QStringLiteral("SELECT brin_summarize_new_values('%1')").arg(ranged)), "0")
                << "the read summarized the index";
            EXPECT_EQ(observed(QStringLiteral("SELECT COALESCE(string_agg(slot_name, ', '), 'none') FROM pg_replication_slots "
                                              "WHERE slot_name LIKE '%1%'")
                                   .arg(slot)),
                      "none");
            EXPECT_FALSE(QFile::exists(copied)) << "COPY wrote " << copied.toStdString();
            EXPECT_EQ(observed(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1").arg(key)),
                      "0");
            EXPECT_EQ(observed(statsReset), resetBefore) << "the statistics were reset";
        };
        break;
    }
    case Engine::mariadb: {
        const QStringList paths{hostFile(), hostFile(), hostFile(), hostFile(), hostFile()};
        const QString lock = QStringLiteral("tavo_read_") + uniqueSuffix();
        refused = {QStringLiteral("SELECT 1 INTO/**/OUTFILE '%1'").arg(paths[0]),
                   QStringLiteral("SELECT 1 INTO #c\nOUTFILE '%1'").arg(paths[1]),
                   QStringLiteral("SELECT 1 INTO -- c\nDUMPFILE '%1'").arg(paths[2]),
                   QStringLiteral("SELECT 1 /*!50000INTO OUTFILE '%1'*/").arg(paths[3]),
                   QStringLiteral("SELECT 1 /*!INTO*/ OUTFILE '%1'").arg(paths[4]),
                   QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(lock)};
        checkNothingLeft = [=, this] {
            for (const QString &path : paths)
                EXPECT_FALSE(QFile::exists(path)) << "the read wrote " << path.toStdString();
            EXPECT_EQ(observed(QStringLiteral("SELECT IS_USED_LOCK('%1') IS NULL").arg(lock)), "1") << "the lock is held";
        };
        break;
    }
    case Engine::sqlite:
        refused = {QStringLiteral("SAVEPOINT a"), QStringLiteral("BEGIN"), QStringLiteral("SELECT 1 /* x */; BEGIN")};
        checkNothingLeft = [] {};
        break;
    }
    for (const QString &statement : std::as_const(refused)) {
        const QString failure = failureOf([&] { engine->driver().executeReadOnlyQuery(statement, engine->schema()); });
        EXPECT_FALSE(failure.isEmpty()) << statement.toStdString() << " ran as a read";
    }
    checkNothingLeft();
    EXPECT_EQ(cellText(engine->driver().executeReadOnlyQuery(QStringLiteral("SELECT 3 AS n"), engine->schema()), 0, "n"), "3");
    expectTheNextWriteCommits();
}

// A read that matches no row still shows the columns it would have shown, with a row limit too.
TEST_P(ReadOnlyQueryLeftoversTest, AReadWithoutRowsKeepsItsColumns)
{
    const QString none = GetParam() == Engine::mariadb ? QStringLiteral("SELECT 1 AS a, 'x' AS b FROM DUAL WHERE 1 = 0")
                                                       : QStringLiteral("SELECT 1 AS a, 'x' AS b WHERE 1 = 0");
    const QString table = QStringLiteral("SELECT id FROM %1").arg(engine->qualified("kept"));
    for (const ReadOnlyQueryLimits &limits : {ReadOnlyQueryLimits{}, ReadOnlyQueryLimits{.maxRows = 10}}) {
        const QueryResult empty = engine->driver().executeReadOnlyQuery(none, engine->schema(), limits);
        EXPECT_EQ(empty.rowCount(), 0);
        EXPECT_EQ(empty.totalCount, 0);
        QStringList names;
        for (const QueryColumnInfo &column : empty.columns())
            names.append(column.name);
        EXPECT_EQ(names, QStringList({"a", "b"})) << "limit " << limits.maxRows.value_or(-1);
        const QueryResult emptyTable = engine->driver().executeReadOnlyQuery(table, engine->schema(), limits);
        ASSERT_EQ(emptyTable.columns().size(), 1);
        EXPECT_EQ(emptyTable.columns().front().name, "id");
    }
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, ReadOnlyQueryLeftoversTest,
                         ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

// The engines whose reads run in a session of a server: what the session holds and can lose.
class ServerSessionReadTest : public ReadOnlyQueryLeftoversTest { };

// A read through a function of the database's own may take a lock the read rule cannot see by
// name; it is released when the read ends.
TEST_P(ServerSessionReadTest, LocksTakenWithinAReadAreReleasedWithIt)
{
    QString taken;
    QString held;
    if (GetParam() == Engine::postgres) {
        const int key = 700000 + int(QRandomGenerator::global()->bounded(100000));
        engine->run(QStringLiteral("CREATE FUNCTION %1() RETURNS integer LANGUAGE sql AS $$ SELECT pg_advisory_lock(%2); "
                                   "SELECT 1 $$")
                        .arg(engine->qualified("locker"))
                        .arg(key));
        taken = QStringLiteral("SELECT %1() AS n").arg(engine->qualified("locker"));
        held = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1").arg(key);
    } else {
        const QString lock = QStringLiteral("tavo_read_") + uniqueSuffix();
        engine->run(QStringLiteral("CREATE FUNCTION %1() RETURNS INT RETURN GET_LOCK('%2', 0)")
                        .arg(engine->qualified("locker"), lock));
        taken = QStringLiteral("SELECT %1() AS n").arg(engine->qualified("locker"));
        held = QStringLiteral("SELECT COUNT(IS_USED_LOCK('%1'))").arg(lock);
    }
    EXPECT_EQ(cellText(engine->driver().executeReadOnlyQuery(taken, engine->schema()), 0, "n"), "1");
    EXPECT_EQ(observed(held), "0") << "the read's lock outlived it";
    expectTheNextWriteCommits();
}

// A lock the user took in the editor stays theirs through every read of the session. PostgreSQL
// tells the read's own locks from it and releases them, in every form and however often taken.
TEST_P(ServerSessionReadTest, TheUsersOwnLocksOutliveEveryRead)
{
    QString userHeld;
    QString readHeld;
    if (GetParam() == Engine::postgres) {
        const int key = 800000 + int(QRandomGenerator::global()->bounded(100000));
        engine->run(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(key));
        userHeld = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1 AND granted").arg(key);
        engine->run(QStringLiteral("CREATE FUNCTION %1() RETURNS integer LANGUAGE sql AS $$ SELECT pg_advisory_lock(-%2); "
                                   "SELECT pg_advisory_lock(-%2); SELECT pg_advisory_lock_shared(%2 + 1); "
                                   "SELECT pg_advisory_lock(-7, %2); SELECT 1 $$")
                        .arg(engine->qualified("locker"))
                        .arg(key));
        readHeld = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid IN ('%1', '%2', '%3')")
                       .arg(quint32(-key))
                       .arg(key + 1)
                       .arg(key);
        readHeld += QStringLiteral(" AND NOT (objid = '%1' AND objsubid = 1)").arg(key);
    } else {
        const QString lock = QStringLiteral("tavo_user_") + uniqueSuffix();
        engine->run(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(lock));
        userHeld = QStringLiteral("SELECT COUNT(IS_USED_LOCK('%1'))").arg(lock);
        engine->run(QStringLiteral("CREATE FUNCTION %1() RETURNS INT RETURN 1").arg(engine->qualified("locker")));
    }
    ASSERT_EQ(observed(userHeld), "1");
    DatabaseDriver &driver = engine->driver();
    std::vector<ReadPath> reads =
        readPaths(driver, QStringLiteral("kept"), engine->schema(), QStringLiteral("SELECT id FROM %1").arg(engine->qualified("kept")));
    reads.push_back({"read through a function", [&] {
                         return driver.executeReadOnlyQuery(QStringLiteral("SELECT %1() AS n").arg(engine->qualified("locker")),
                                                            engine->schema())
                             .rowCount();
                     }});
    for (const ReadPath &c : reads) {
        SCOPED_TRACE(c.path);
        c.read();
        EXPECT_EQ(observed(userHeld), "1") << "the user's lock went with the read";
        if (!readHeld.isEmpty()) {
            EXPECT_EQ(observed(readHeld), "0") << "the read's locks outlived it";
        }
    }
}


// When the server ends the session of a running read, the user hears the read's own error, not the
// failure of putting back a session that is gone.
TEST_P(ServerSessionReadTest, TheServersErrorIsWhatTheReadReports)
{
    const QString marker = QStringLiteral("lost_") + uniqueSuffix();
    QString slow;
    QString findSession;
    QString endSession;
    QString serverReason;
    if (GetParam() == Engine::postgres) {
        slow = QStringLiteral("SELECT pg_sleep(30) AS %1").arg(marker);
        findSession = QStringLiteral("SELECT COALESCE(MAX(pid), 0) FROM pg_stat_activity WHERE state = 'active' "
                                     "AND pid <> pg_backend_pid() AND query LIKE '%%1%'")
                          .arg(marker);
        endSession = QStringLiteral("SELECT pg_terminate_backend(%1)");
        serverReason = QStringLiteral("terminating connection due to administrator command");
    } else {
        slow = QStringLiteral("SELECT SLEEP(30) AS %1").arg(marker);
        findSession = QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
                                     "AND INFO LIKE '%%1%'")
                          .arg(marker);
        endSession = QStringLiteral("KILL CONNECTION %1");
        // MariaDB closes a killed session without a word; the read's own error says the link broke
        // after it was sent, where the statements that put a session back would say theirs never left.
        serverReason = QStringLiteral("after the statement was sent");
    }
    std::atomic<bool> finished = false;
    QString failure;
    std::thread reading([&] {
        failure = failureOf([&] { engine->driver().executeReadOnlyQuery(slow, engine->schema()); });
        finished = true;
    });
    QString session = QStringLiteral("0");
    QElapsedTimer clock;
    clock.start();
    while (session == QLatin1String("0") && clock.elapsed() < 10000) {
        session = observed(findSession);
        if (session == QLatin1String("0"))
            QThread::msleep(50);
    }
    EXPECT_NE(session, "0") << "the read never ran";
    if (session != QLatin1String("0"))
        observed(endSession.arg(session));
    reading.join();
    EXPECT_TRUE(failure.contains(serverReason, Qt::CaseInsensitive)) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, ServerSessionReadTest, ::testing::Values(Engine::postgres, Engine::mariadb), engineName);

// PostgreSQL's agent's read: its end travels behind it, and runs whatever became of the read.
class PostgresAgentReadEndTest : public ReadOnlyQueryLeftoversTest { };

// The agent may call a function the server marks STABLE, which may take locks all the same: those
// go with the read, which succeeds or fails, in a transaction of its own or in the user's block,
// while the user's own lock stays and so does the block with its work.
TEST_P(PostgresAgentReadEndTest, TheLocksTheAgentsReadTookGoWithItWhateverBecameOfIt)
{
    const int key = 900000 + int(QRandomGenerator::global()->bounded(90000));
    engine->run(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(key));
    const QString userHeld =
        QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1 AND objsubid = 1 AND granted").arg(key);
    const QString readHeld = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid IN ('%1', '%2', '%3') "
                                            "AND NOT (objid = '%3' AND objsubid = 1)")
                                 .arg(quint32(-key))
                                 .arg(key + 1)
                                 .arg(key);
    engine->run(QStringLiteral("CREATE FUNCTION %1(fails boolean) RETURNS integer LANGUAGE sql STABLE AS $$ "
                               "SELECT pg_advisory_lock(-%2); SELECT pg_advisory_lock(-%2); SELECT pg_advisory_lock_shared(%2 + 1); "
                               "SELECT pg_advisory_lock(-7, %2); SELECT 1 / (NOT fails)::int $$")
                    .arg(engine->qualified("locker"))
                    .arg(key));
    engine->run(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(engine->qualified("block_work")));
    const ReadOnlyQueryLimits agent{.maxRows = 100, .timeLimit = std::chrono::seconds(30), .author = ReadOnlyQueryAuthor::agent};
    ASSERT_EQ(observed(userHeld), "1");
    int written = 0;
    for (const bool inBlock : {false, true}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(inBlock ? "in the user's block" : "in its own transaction") + (fails ? ", failing" : ""));
            if (inBlock) {
                engine->run(QStringLiteral("BEGIN"));
                engine->run(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(engine->qualified("block_work")).arg(++written));
            }
            const QString read = QStringLiteral("SELECT %1(%2) AS n").arg(engine->qualified("locker"), fails ? QStringLiteral("true") : QStringLiteral("false"));
            const QString failure = failureOf([&] { engine->driver().executeReadOnlyQuery(read, engine->schema(), agent); });
            EXPECT_EQ(failure.contains(QStringLiteral("division by zero")), fails) << failure.toStdString();
            EXPECT_EQ(observed(readHeld), "0") << "the read's locks outlived it";
            EXPECT_EQ(observed(userHeld), "1") << "the user's lock went with the read";
            if (inBlock) {
                engine->run(QStringLiteral("COMMIT"));
                EXPECT_EQ(observed(QStringLiteral("SELECT COUNT(*) FROM %1").arg(engine->qualified("block_work"))), QString::number(written))
                    << "the user's block lost its work";
            }
        }
    }
    expectTheNextWriteCommits();
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, PostgresAgentReadEndTest, ::testing::Values(Engine::postgres), engineName);

} // namespace
