#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A statement running inside a driver is ended from another thread, on each real SQL engine.

namespace {

using namespace SQLEngines;
using namespace std::chrono_literals;

class StatementCancel : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { startEngine(GetParam(), engine); }

    std::unique_ptr<EngineUnderTest> engine;
};

TEST_P(StatementCancel, ARunningStatementEndsWithAnErrorAndTheDriverGoesOn)
{
    std::atomic<bool> done = false;
    std::optional<DatabaseError> failure;
    bool succeeded = false;
    const auto started = std::chrono::steady_clock::now();
    std::thread runner([&] {
        try {
            engine->run(longStatement(GetParam()));
            succeeded = true;
        } catch (const DatabaseError &error) {
            failure = error;
        }
        done = true;
    });
    // Until the statement has begun a cancel has nothing to end, so keep asking.
    std::this_thread::sleep_for(200ms);
    while (!done && std::chrono::steady_clock::now() - started < 20s) {
        engine->driver().cancelRunningStatement();
        std::this_thread::sleep_for(100ms);
    }
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_FALSE(succeeded);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->description().isEmpty());

    const auto results = engine->run(QStringLiteral("SELECT 41 + 1 AS answer"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].cell(0, QStringLiteral("answer"))->value()->description(), "42");
}

TEST_P(StatementCancel, ACancelWithNothingRunningChangesNothing)
{
    engine->driver().cancelRunningStatement();
    std::this_thread::sleep_for(100ms);
    const auto results = engine->run(QStringLiteral("SELECT 2 AS n"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].cell(0, QStringLiteral("n"))->value()->description(), "2");
}

// The engines forget a cancel that comes while no statement runs. A Stop that reaches a call (as
// the driver's box marks one) between two of its statements still ends the read that follows; one
// that reaches a call after its last statement stops nothing of the next call.
TEST_P(StatementCancel, AStopBetweenTwoStatementsOfACallEndsItsReadAndNoLaterCall)
{
    DatabaseDriver &driver = engine->driver();
    std::atomic<bool> atGate = false, stopped = false, done = false;
    std::optional<DatabaseError> failure;
    std::thread call([&] {
        driver.callStarts();
        engine->run(QStringLiteral("SELECT 1"));
        atGate = true;
        while (!stopped)
            std::this_thread::sleep_for(1ms);
        try {
            driver.executeReadOnlyQuery(longStatement(GetParam()), engine->schema());
        } catch (const DatabaseError &error) {
            failure = error;
        }
        driver.callEnds();
        done = true;
    });
    while (!atGate)
        std::this_thread::sleep_for(1ms);
    driver.cancelRunningStatement();
    stopped = true;
    const auto started = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - started < 30s)
        std::this_thread::sleep_for(10ms);
    const bool endedByTheStop = done;
    // A read the Stop missed is ended now that it runs, so that the test goes on.
    while (!done) {
        driver.cancelRunningStatement();
        std::this_thread::sleep_for(100ms);
    }
    call.join();
    EXPECT_TRUE(endedByTheStop) << "the Stop given between two statements ended the read";
    EXPECT_TRUE(failure.has_value());

    driver.callStarts();
    engine->run(QStringLiteral("SELECT 1"));
    driver.cancelRunningStatement();
    driver.callEnds();
    driver.callStarts();
    const QueryResult next = driver.executeReadOnlyQuery(QStringLiteral("SELECT 3 AS n"), engine->schema());
    driver.callEnds();
    ASSERT_EQ(next.rowCount(), 1);
    EXPECT_EQ(next.value(0, 0)->description(), "3");
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, StatementCancel, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
