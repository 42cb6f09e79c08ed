#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A statement that reached the server waits for its answer past the drivers' 15 seconds on
// connecting and checks, until the answer comes or Stop ends it, on each real server engine.

namespace {

using namespace SQLEngines;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LongStatement : public ::testing::TestWithParam<Engine> {
protected:
    // Answers one row (n = 7) after sleeping the given seconds on the server.
    QString sleepingStatement(int seconds) const
    {
        if (GetParam() == Engine::postgres)
            return QStringLiteral("SELECT 7 AS n FROM pg_sleep(%1)").arg(seconds);
        // SLEEP alone returns 1 when killed; as part of a larger query the query fails.
        return QStringLiteral("SELECT SLEEP(%1) + 7 AS n FROM (SELECT 1 AS x UNION ALL SELECT 2) t LIMIT 1").arg(seconds);
    }
};

struct Outcome {
    std::optional<QueryResult> rows;
    std::optional<DatabaseError> failure;
    Clock::duration took{};
};

TEST_P(LongStatement, ItsRowsArriveAfterTwentySecondsAndStopEndsItLater)
{
    // Each case on its own driver, all at once, so the test waits about twenty seconds in all.
    enum class Call { raw, personsRead, stoppedAfterSeventeenSeconds };
    const Call calls[] = {Call::raw, Call::personsRead, Call::stoppedAfterSeventeenSeconds};
    std::vector<std::unique_ptr<EngineUnderTest>> engines;
    for (size_t i = 0; i < std::size(calls); ++i) {
        engines.emplace_back();
        startEngine(GetParam(), engines.back());
        if (!engines.back())
            return;
    }
    std::vector<Outcome> outcomes(std::size(calls));
    std::vector<std::thread> threads;
    // One start for all: the stop comes 17 s after it, whenever each thread begins.
    const auto started = Clock::now();
    for (size_t i = 0; i < std::size(calls); ++i) {
        threads.emplace_back([&, i] {
            EngineUnderTest &engine = *engines[i];
            try {
                if (calls[i] == Call::personsRead)
                    outcomes[i].rows = engine.driver().executeReadOnlyQuery(sleepingStatement(20), engine.schema());
                else
                    outcomes[i].rows = engine.run(sleepingStatement(calls[i] == Call::raw ? 20 : 60)).first();
            } catch (const DatabaseError &error) {
                outcomes[i].failure = error;
            }
            outcomes[i].took = Clock::now() - started;
        });
    }
    std::this_thread::sleep_for(17s);
    engines[2]->driver().cancelRunningStatement();
    for (std::thread &thread : threads)
        thread.join();

    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(outcomes[i].failure.has_value()) << outcomes[i].failure->what();
        ASSERT_TRUE(outcomes[i].rows.has_value());
        ASSERT_EQ(outcomes[i].rows->rowCount(), 1);
        EXPECT_EQ(outcomes[i].rows->cell(0, QStringLiteral("n"))->value()->description(), "7");
        EXPECT_GE(outcomes[i].took, 20s);
    }
    const Outcome &stopped = outcomes[2];
    ASSERT_TRUE(stopped.failure.has_value());
    EXPECT_GE(stopped.took, 17s);
    EXPECT_LT(stopped.took, 30s);
    EXPECT_FALSE(stopped.failure->description().contains(QStringLiteral("Unable to reach"))) << stopped.failure->what();
    // The stopped driver goes on.
    EXPECT_EQ(engines[2]->run(QStringLiteral("SELECT 41 + 1 AS answer")).first().cell(0, QStringLiteral("answer"))->value()->description(),
              "42");
}

INSTANTIATE_TEST_SUITE_P(ServerEngines, LongStatement, ::testing::Values(Engine::postgres, Engine::mariadb), engineName);

} // namespace
