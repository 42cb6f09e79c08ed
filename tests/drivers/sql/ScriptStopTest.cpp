#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A Stop that reaches a call running a script, on each real SQL engine: wherever it lands, no
// statement of the script starts after it, and the call fails saying how many of them ran.

namespace {

using namespace SQLEngines;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ScriptStop : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        startEngine(GetParam(), engine);
        if (!engine)
            return;
        engine->run(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(table()));
        observer = newDriver(GetParam());
        observer->connect(engine->connectionUrl());
    }

    QString table() const { return engine->qualified(QStringLiteral("stop_rows")); }
    QString insert(int n) const { return QStringLiteral("INSERT INTO %1 (n) VALUES (%2)").arg(table()).arg(n); }
    // The rows another session sees.
    qint64 committedRows() const
    {
        const QList<QueryResult> results =
            observer->executeRawQuery(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(table()), std::nullopt);
        return results.first().value(0, 0)->description().toLongLong();
    }
    // One call of the driver, as its box runs one.
    void inOneCall(const std::function<void(DatabaseDriver &)> &body)
    {
        engine->driver().callStarts();
        body(engine->driver());
        engine->driver().callEnds();
    }

    std::unique_ptr<EngineUnderTest> engine;
    std::unique_ptr<DatabaseDriver> observer;
};

// Stops given from before the long statement is sent until after it runs: each one ends it, and
// the write after it never starts. A Stop that reaches the server before the statement does is
// forgotten there, and one that reaches the call before the statement is sent is not the server's.
TEST_P(ScriptStop, AStopAnywhereAroundALongStatementEndsItAndStartsNothingAfterIt)
{
    const QString script = longStatement(GetParam()) + QStringLiteral(";\n") + insert(1);
    for (const auto delay : {0us, 20us, 50us, 100us, 200us, 400us, 800us, 1600us, 3200us, 6400us, 50000us}) {
        SCOPED_TRACE(delay.count());
        std::atomic<bool> started = false, done = false;
        std::optional<DatabaseError> failure;
        std::thread call([&] {
            inOneCall([&](DatabaseDriver &driver) {
                started = true;
                failure = databaseErrorOf([&] { driver.executeRawQuery(script, engine->schema()); });
            });
            done = true;
        });
        while (!started)
            std::this_thread::yield();
        const auto stopAt = Clock::now() + delay;
        while (Clock::now() < stopAt)
            std::this_thread::yield();
        engine->driver().cancelRunningStatement();
        const auto stopped = Clock::now();
        while (!done && Clock::now() - stopped < 20s)
            std::this_thread::sleep_for(1ms);
        const bool endedByTheStop = done;
        // A statement the Stop missed is ended now, so that the test goes on.
        while (!done) {
            engine->driver().cancelRunningStatement();
            std::this_thread::sleep_for(100ms);
        }
        call.join();
        EXPECT_TRUE(endedByTheStop) << "the Stop ended the long statement";
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, "The query was stopped after 0 of 2 statements");
    }
    EXPECT_EQ(committedRows(), 0) << "the write after the long statement never started";
    EXPECT_EQ(engine->run(QStringLiteral("SELECT 41 + 1 AS answer")).first().value(0, 0)->description(), "42");
}

// What ran before the Stop stays as it ran: the block the user opened stays open with its work,
// and none of the statements the Stop reached before they started runs.
TEST_P(ScriptStop, AStoppedScriptLeavesTheUsersBlockOpenWithItsWork)
{
    inOneCall([&](DatabaseDriver &) {
        engine->run(engine->beginStatement());
        engine->run(insert(1));
    });
    const struct {
        QString script;
        QString message;
    } stopped[] = {
        {insert(2) + QStringLiteral("; ") + insert(3), QStringLiteral("The query was stopped after 0 of 2 statements")},
        {insert(4), QStringLiteral("The query was stopped")},
    };
    for (const auto &entry : stopped) {
        SCOPED_TRACE(entry.script.toStdString());
        inOneCall([&](DatabaseDriver &driver) {
            driver.cancelRunningStatement();
            EXPECT_EQ(failureOf([&] { driver.executeRawQuery(entry.script, engine->schema()); }), entry.message);
        });
    }
    EXPECT_EQ(committedRows(), 0) << "the block is still open";
    inOneCall([&](DatabaseDriver &) { engine->run(QStringLiteral("COMMIT")); });
    const QList<QueryResult> committed =
        observer->executeRawQuery(QStringLiteral("SELECT n FROM %1").arg(table()), std::nullopt);
    ASSERT_EQ(committed.first().rowCount(), 1);
    EXPECT_EQ(committed.first().value(0, 0)->description(), "1");
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, ScriptStop, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
