#include "support/AwaitTask.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "services/DatabaseService.h"

#include <gtest/gtest.h>

#include <chrono>

// A script of 6,000 one-row writes run through a window's database service, and the Stop given
// once about 30 rows are in, on each real SQL engine, a few times over: no statement starts after
// the Stop, and the call fails saying how many ran, which are the rows written.

namespace {

using namespace SQLEngines;
using Clock = std::chrono::steady_clock;

constexpr int statementCount = 6000;

class ScriptStopOnServers : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        startEngine(GetParam(), engine);
        if (!engine)
            return;
        // The count read beside the writes never waits for them, nor they for it.
        if (GetParam() == Engine::sqlite)
            engine->run(QStringLiteral("PRAGMA journal_mode = WAL"));
        engine->run(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(table()));
        const DatabaseType type = GetParam() == Engine::postgres ? DatabaseType::postgres
            : GetParam() == Engine::mariadb                      ? DatabaseType::mysql
                                                                 : DatabaseType::sqlite;
        const QString url = GetParam() == Engine::sqlite ? QStringLiteral("sqlite://") + engine->connectionUrl()
                                                         : engine->connectionUrl();
        awaitTask(service.connect(makeConnection(type, url)));
    }

    QString table() const { return engine->qualified(QStringLiteral("stop_rows")); }
    // The rows the engine's own session sees, beside the service's.
    qint64 committedRows()
    {
        return engine->run(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(table())).first().value(0, 0)->description().toLongLong();
    }

    TestApplicationEnvironment app;
    std::unique_ptr<EngineUnderTest> engine;
    DatabaseService service{app.keychain, app.analytics, app.notifications};
};

TEST_P(ScriptStopOnServers, AStopAmongQuickWritesStartsNoneAfterItAndSaysHowManyRan)
{
    QStringList writes;
    for (int n = 1; n <= statementCount; ++n)
        writes.append(QStringLiteral("INSERT INTO %1 (n) VALUES (%2)").arg(table()).arg(n));
    const QString script = writes.join(QStringLiteral(";\n"));
    for (int trial = 1; trial <= 3; ++trial) {
        SCOPED_TRACE(trial);
        engine->run(QStringLiteral("DELETE FROM %1").arg(table()));
        std::optional<QList<QueryResult>> results;
        std::exception_ptr error;
        bool done = false;
        detail::runInto(service.executeRawQuery(script), &results, &error, &done);
        ASSERT_TRUE(waitUntil([&] { return done || committedRows() >= 30; }, 60000));
        ASSERT_FALSE(done) << "the script ended before the Stop";
        const auto stoppedAt = Clock::now();
        service.activeDriverBox()->cancelRunningStatement();
        const qint64 rowsAtStop = committedRows();
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stoppedAt);
        const qint64 written = committedRows();
        // The one statement in flight as the Stop came may still have ended well.
        EXPECT_LE(written, rowsAtStop + 1);
        EXPECT_EQ(failureOf(error), QStringLiteral("The query was stopped after %1 of %2 statements").arg(written).arg(statementCount));
        RecordProperty("trial" + std::to_string(trial) + "_rows_after_stop", std::to_string(written - rowsAtStop));
        RecordProperty("trial" + std::to_string(trial) + "_stop_to_end_ms", std::to_string(took.count()));
    }
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, ScriptStopOnServers, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
