/*
 * Sends statements through the driver's executeReadOnlyQuery, checks the result or error that
 * comes back and, where something could be left behind, asks the database about it with plain
 * engine->run statements. textsOf supplies the large and the slow statements in the engine's own
 * SQL, so that one test body serves three engines. ReadOnlyPathRefusals builds on the fixture of
 * the limit tests and adds a table with one row, whose unchanged count later shows that no refused
 * write got through. The tests end with ordinary statements, because a limit or a refusal must not
 * stick to the connection.
 */
#include "support/QStringPrinting.h"
#include "support/Failure.h"
#include "support/SQLEnginesUnderTest.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// The bounds of a read-only query (rows and time) and what the read-only path refuses although
// the statement starts as a read, on the real PostgreSQL, MariaDB and SQLite.

namespace {

using namespace SQLEngines;
using namespace std::chrono_literals;

// The marker serves as a column alias, which makes it part of the statement text that a server
// lists for its sessions, where it can be searched for.
struct EngineTexts {
    QString millionRows;                         // a series of 1 to 1,000,000 in one column
    QString slowStatement;                       // runs for seconds; holds the marker text
    // Empty for SQLite, which runs inside the test process and has no list of sessions to ask.
    std::optional<QString> runningWithMarker;    // counts other sessions still running the marker
};

EngineTexts textsOf(Engine engine, const QString &marker)
{
    switch (engine) {
    // The session list also shows the query that asks, and its text holds the marker too, so the
    // asking session is left out by its pid; otherwise the count could not reach 0. For a marker
    // slow_ab, arg replaces just the %1 in '%%1%' and gives '%slow_ab%'.
    case Engine::postgres:
        return {QStringLiteral("SELECT g FROM generate_series(1, 1000000) AS g"),
                QStringLiteral("SELECT pg_sleep(20) AS %1").arg(marker),
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid()"
                               " AND query LIKE '%%1%'")
                    .arg(marker)};
    // MariaDB's sequence engine makes up the rows from the table's name. Joining two series of
    // 100,000 leaves 10,000,000,000 pairs to count, far more than the time limit allows.
    case Engine::mariadb:
        return {QStringLiteral("SELECT seq FROM seq_1_to_1000000"),
                QStringLiteral("SELECT COUNT(*) AS %1 FROM seq_1_to_100000 a, seq_1_to_100000 b").arg(marker),
                QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID()"
                               " AND INFO LIKE '%%1%'")
                    .arg(marker)};
    case Engine::sqlite:
        return {QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000000) SELECT n FROM s"),
                QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 10000000000)"
                               " SELECT count(*) AS %1 FROM s")
                    .arg(marker),
                std::nullopt};
    }
    return {};
}

class ReadOnlyQueryLimitsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { startEngine(GetParam(), engine); }

    // A cell without a value gives -1, which cannot be taken for a count or a member of a series.
    // Text that is no number reads as 0, so the statements read through here must select integers.
    qint64 integerAt(const QueryResult &result, qint64 row)
    {
        const std::optional<DatabaseValue> value = result.value(row, 0);
        return value ? value->description().toLongLong() : -1;
    }

    std::unique_ptr<EngineUnderTest> engine;
};

TEST_P(ReadOnlyQueryLimitsTest, AMillionRowSeriesStopsAtTheRowLimit)
{
    const EngineTexts texts = textsOf(GetParam(), QStringLiteral("unused"));
    const QueryResult cut = engine->driver().executeReadOnlyQuery(texts.millionRows, engine->schema(), {.maxRows = 10000});
    EXPECT_EQ(cut.rowCount(), 10000);
    EXPECT_TRUE(cut.rowLimitReached);
    // Row indexes start at 0 and the series at 1, so index 9999 must hold 10000. Together with the
    // row count this shows that the limit kept the beginning of the series.
    EXPECT_EQ(integerAt(cut, 0), 1);
    EXPECT_EQ(integerAt(cut, 9999), 10000);

    // A result of exactly the limit, or under it, is whole.
    struct Case {
        qint64 rows;
        qint64 limit;
        bool cut;
    };
    // Under a limit of 5, five rows are whole and six are cut, yet both reads return 5 rows. The
    // flag therefore cannot be derived from the row count having reached the limit.
    for (const Case c : {Case{5, 5, false}, Case{5, 6, false}, Case{6, 5, true}, Case{0, 3, false}}) {
        // Both sources hold the numbers 1 to 10 and the filter keeps the first c.rows of them, so
        // a case can ask for at most 10 rows.
        const QString text = GetParam() == Engine::mariadb
            ? QStringLiteral("SELECT seq FROM seq_1_to_10 WHERE seq <= %1").arg(c.rows)
            : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 10)"
                             " SELECT n FROM s WHERE n <= %1")
                  .arg(c.rows);
        const QueryResult read = engine->driver().executeReadOnlyQuery(text, engine->schema(), {.maxRows = c.limit});
        EXPECT_EQ(read.rowCount(), std::min(c.rows, c.limit)) << c.rows << " rows, limit " << c.limit;
        EXPECT_EQ(read.rowLimitReached, c.cut) << c.rows << " rows, limit " << c.limit;
    }
    // Without a limit every row comes.
    EXPECT_EQ(engine->driver().executeReadOnlyQuery(texts.millionRows, engine->schema()).rowCount(), 1000000);
}

TEST_P(ReadOnlyQueryLimitsTest, TheTimeLimitEndsTheStatementAndNothingKeepsRunning)
{
    // The random tail keeps the search from finding a statement of another run on the same server.
    const QString marker = QStringLiteral("slow_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const EngineTexts texts = textsOf(GetParam(), marker);
    QElapsedTimer clock;
    clock.start();
    const DatabaseError stopped = databaseErrorOf(
        [&] { engine->driver().executeReadOnlyQuery(texts.slowStatement, engine->schema(), {.timeLimit = 700ms}); });
    EXPECT_EQ(stopped.code, DatabaseError::Code::operationFailed);
    // The lower bound shows that the statement ran until its limit and did not fail at once, with
    // 100 ms of slack. The upper bound forgives a slow machine but stays well below the 20 seconds
    // of pg_sleep, so a limit that was ignored there cannot pass.
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_LT(clock.elapsed(), 6000) << stopped.message.toStdString();
    if (texts.runningWithMarker) {
        // The server ended it itself: no session of the server still runs it.
        qint64 running = -1;
        // A stopped statement may stay listed for a moment, so the count is asked up to 20 times
        // with 100 ms between, about two seconds in all. Starting from -1 makes sure it is asked
        // at least once.
        for (int attempt = 0; attempt < 20 && running != 0; ++attempt) {
            running = integerAt(engine->run(*texts.runningWithMarker).front(), 0);
            if (running != 0)
                QThread::msleep(100);
        }
        EXPECT_EQ(running, 0);
    }
    // The connection reads again, and without the limit of the earlier call.
    EXPECT_EQ(integerAt(engine->driver().executeReadOnlyQuery(QStringLiteral("SELECT 2"), engine->schema()), 0), 2);
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, ReadOnlyQueryLimitsTest, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

// Statements that start as reads but write, which only the server (or SQLite itself) can tell.
class ReadOnlyPathRefusals : public ReadOnlyQueryLimitsTest {
protected:
    void SetUp() override
    {
        ReadOnlyQueryLimitsTest::SetUp();
        // Returning from the base SetUp does not end this one, so a missing engine has to be
        // checked again before it is used.
        if (!engine)
            return;
        engine->run(QStringLiteral("CREATE TABLE %1 (id INT)").arg(engine->qualified("items")));
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(engine->qualified("items")));
    }
};

TEST_P(ReadOnlyPathRefusals, RefusesWritesThatStartAsReads)
{
    const QString items = engine->qualified("items");
    QStringList refused;
    QStringList tablesThatMustNotExist;
    switch (GetParam()) {
    case Engine::postgres: {
        const QString schema = *engine->schema();
        engine->run(QStringLiteral("CREATE SEQUENCE \"%1\".counter").arg(schema));
        // The INSERT is out of sight in the SELECT that calls the function. Had it run, items
        // would hold two rows and the count after the loop would be 2.
        engine->run(QStringLiteral("CREATE FUNCTION \"%1\".add_item() RETURNS int LANGUAGE plpgsql AS "
                                   "$$ BEGIN INSERT INTO \"%1\".items VALUES (2); RETURN 1; END $$")
                        .arg(schema));
        refused = {QStringLiteral("SELECT nextval('\"%1\".counter')").arg(schema),
                   QStringLiteral("SELECT \"%1\".add_item()").arg(schema),
                   QStringLiteral("SELECT * INTO \"%1\".copied FROM %2").arg(schema, items)};
        tablesThatMustNotExist = {QStringLiteral("copied")};
        break;
    }
    case Engine::mariadb:
        // The sequence has to exist, or NEXTVAL would fail for want of it and the refusal would
        // prove nothing.
        engine->run(QStringLiteral("CREATE SEQUENCE counter"));
        // The executable comment makes this CREATE TABLE ... SELECT, which commits by itself.
        refused = {QStringLiteral("/*!CREATE TABLE made_by_comment (a INT) */ SELECT 1"),
                   QStringLiteral("SELECT NEXTVAL(counter)")};
        tablesThatMustNotExist = {QStringLiteral("made_by_comment")};
        break;
    case Engine::sqlite:
        refused = {QStringLiteral("ATTACH DATABASE ':memory:' AS other"), QStringLiteral("DETACH DATABASE main")};
        break;
    }
    for (const QString &text : refused)
        EXPECT_EQ(databaseErrorOf([&] { engine->driver().executeReadOnlyQuery(text, engine->schema()); }).code,
                  DatabaseError::Code::operationFailed)
            << text.toStdString();
    EXPECT_EQ(engine->run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(items)).front().value(0, 0)->description(), "1");
    // Selecting from the table must fail. An empty failure text means the SELECT worked, so the
    // refused statement had created the table after all.
    for (const QString &table : tablesThatMustNotExist)
        EXPECT_FALSE(failureOf([&] { engine->run(QStringLiteral("SELECT 1 FROM %1").arg(engine->qualified(table))); }).isEmpty())
            << table.toStdString() << " was created";
    // SQLite lists its main database here, so 1 means that ATTACH added nothing and DETACH took
    // nothing away.
    if (GetParam() == Engine::sqlite) {
        EXPECT_EQ(engine->run(QStringLiteral("SELECT COUNT(*) FROM pragma_database_list")).front().value(0, 0)->description(), "1")
            << "no database was attached";
    }
    // Plain reads still pass, and writes work again outside the read-only path.
    EXPECT_EQ(engine->driver().executeReadOnlyQuery(QStringLiteral("SELECT id FROM %1").arg(items), engine->schema()).rowCount(), 1);
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(items));
}

// A derived fixture does not inherit the tests of its base, so this suite needs an instantiation
// of its own and does not repeat the limit tests.
INSTANTIATE_TEST_SUITE_P(SQLEngines, ReadOnlyPathRefusals, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
