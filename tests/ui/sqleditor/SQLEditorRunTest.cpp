/*
 * Runs statements through SQLEditorRun over a fake driver and checks the signals, state and
 * timings that come out. The sleep and the clock are replaced before the first run, so the linger
 * costs no real time and timings are exact numbers. Signals are written into one list of events,
 * which lets a test compare their order and notice one that shouldn't be there. A start enters the
 * loading state at once and the outcome follows later, so tests wait before they read results.
 */
#include "ui/sqleditor/EditorFakeDriver.h"

#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/sqleditor/SQLEditorRun.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QCoro::Task<bool> recordSleep(QList<std::chrono::milliseconds> *sleeps, std::chrono::milliseconds duration)
{
    // The list belongs to the caller and is written through the pointer, so it must outlive the
    // coroutine.
    sleeps->append(duration);
    // Gives control back to the event loop without a real delay, so the code after the linger runs
    // in a later turn, as it would with a true sleep.
    co_await QCoro::sleepFor(0ms);
    co_return true;
}

// What one run reported, in order.
struct Reports {
    QStringList events;
    QList<quint64> failedRuns;
};

// The runs of a tab over the fake driver, with a clock that moves 1.5 s per reading.
class SQLEditorRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto record = makeConnection(DatabaseType::postgres, QStringLiteral("postgresql://u@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // Set before connect(), so that the driver made for the connection is the fake.
        instance->databaseService()->setDriverFactory(
            [this](DatabaseType) { return std::make_unique<EditorFakeDriver>(control, editor); });
        awaitTask(instance->connect());
        run.sleep = [this](std::chrono::milliseconds duration) { return recordSleep(&sleeps, duration); };
        // The readings are 0 s, 1.5 s, 3 s and so on, so a run that takes two in a row lasts
        // exactly 1.5 s. Another reading taken between the two would change the expected times.
        run.clock = [this] { return std::chrono::steady_clock::time_point{} + readings++ * 1500ms; };
        // State and flag are read while the signal is being sent, so an event records what a
        // listener would see: "loaded executing=1" means the result is in while the progress still
        // shows.
        QObject::connect(&run, &SQLEditorRun::outcomeChanged, [this] {
            reports.events.append(QStringLiteral("%1 executing=%2")
                                      .arg(kindName(run.state().kind))
                                      .arg(run.isExecuting()));
        });
        QObject::connect(&run, &SQLEditorRun::failed, [this](quint64 runId, const QString &text, const QString &why) {
            reports.failedRuns.append(runId);
            reports.events.append(QStringLiteral("failed %1: %2").arg(text, why));
        });
        QObject::connect(&run, &SQLEditorRun::executionEnded, [this] { reports.events.append("ended"); });
    }
    void TearDown() override { awaitTask(app.connectionService.closeInstance(instance->id(), false)); }
    static QString kindName(SQLEditorViewState::Kind kind)
    {
        switch (kind) {
        case SQLEditorViewState::Kind::loaded: return QStringLiteral("loaded");
        case SQLEditorViewState::Kind::error: return QStringLiteral("error");
        case SQLEditorViewState::Kind::idle: return QStringLiteral("idle");
        case SQLEditorViewState::Kind::loading: return QStringLiteral("loading");
        }
        // Reached only by a value outside the four kinds. With no default above, a compiler can
        // warn when a kind is added.
        return {};
    }
    // Tells that the progress has ended, not whether the run loaded or failed; tests read the
    // state for that.
    bool settled() { return waitUntil([this] { return !run.isExecuting(); }); }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    std::shared_ptr<EditorFakeControl> editor = std::make_shared<EditorFakeControl>();
    ConnectionInstance *instance = nullptr;
    SQLEditorRun run;
    QList<std::chrono::milliseconds> sleeps;
    int readings = 0;
    Reports reports;
};

TEST_F(SQLEditorRunTest, ARunTimesTheCallCountsItsRowsAndLingersBeforeItEnds)
{
    // Two rows, none and one make 2 + 0 + 1 = 3 in the row count, and the result without rows
    // still counts as one of the three results.
    editor->answers.insert(QStringLiteral("select 2"), {rows("a", {"x", "y"}), QueryResult{}, rows("b", {"z"})});
    editor->held.insert(QStringLiteral("select 2")); // so the run is seen under way
    const quint64 id = run.start(instance->databaseService(), QStringLiteral("select 2"), QStringLiteral("sales"));
    EXPECT_TRUE(run.isCurrent(id));
    EXPECT_EQ(run.state().kind, SQLEditorViewState::Kind::loading) << "loading before the call returns";
    EXPECT_TRUE(run.isExecuting());
    editor->release(QStringLiteral("select 2"));
    ASSERT_TRUE(settled());
    // The schema given to start() reaches the driver together with the statement, and the
    // statement is sent once.
    EXPECT_EQ(control->log().filter("raw "), QStringList{"raw select 2 schema=sales"});
    EXPECT_EQ(reports.events, (QStringList{"loading executing=1", "loaded executing=1", "ended"}));
    ASSERT_EQ(run.state().results.size(), 3);
    EXPECT_EQ(run.lastRowCount(), 3) << "the rows of every result";
    EXPECT_DOUBLE_EQ(run.lastExecutionTime(), 1.5) << "from before the call to its answer";
    EXPECT_EQ(sleeps, (QList<std::chrono::milliseconds>{SQLEditorRun::progressLinger}));
    EXPECT_FALSE(run.lastError());
}

TEST_F(SQLEditorRunTest, OnlyTheNewestRunReports)
{
    editor->held.insert(QStringLiteral("select slow"));
    // Two old rows against one new row, so the row count alone tells whose answer was kept.
    editor->answers.insert(QStringLiteral("select slow"), {rows("a", {"old", "older"})});
    editor->answers.insert(QStringLiteral("select fast"), {rows("a", {"new"})});
    const quint64 slow = run.start(instance->databaseService(), QStringLiteral("select slow"), std::nullopt);
    const quint64 fast = run.start(instance->databaseService(), QStringLiteral("select fast"), std::nullopt);
    EXPECT_NE(slow, fast);
    EXPECT_FALSE(run.isCurrent(slow));
    // The driver serves one call at a time: the older run ends first and must report nothing.
    editor->release(QStringLiteral("select slow"));
    ASSERT_TRUE(settled());
    // Both starts report loading, but a single loaded and a single ended follow. A report from the
    // older run would add a further event and break the comparison.
    EXPECT_EQ(reports.events, (QStringList{"loading executing=1", "loading executing=1", "loaded executing=1", "ended"}));
    EXPECT_EQ(run.lastRowCount(), 1);
    EXPECT_EQ(run.state().results.first().cell(0, QStringLiteral("a"))->value()->text(), QStringLiteral("new"));
    EXPECT_EQ(sleeps.size(), 1) << "the stale run never lingers";
}

TEST_F(SQLEditorRunTest, FailuresKeepTheErrorAndEndTheProgressAtOnce)
{
    struct Case {
        const char *name;
        bool withService;
        std::optional<DatabaseError> error;
        QString description;
        std::optional<DatabaseError::Code> code;
    };
    const Case cases[] = {
        {"driver error", true,
         DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("relation \"t\" does not exist")),
         QStringLiteral("relation \"t\" does not exist"), DatabaseError::Code::operationFailed},
        {"no connection", false, std::nullopt, QStringLiteral("No active database connection"),
         DatabaseError::Code::operationFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before reported, since the lists are compared whole.
        reports = {};
        // The case without a service has no driver error either, so this also removes the one set
        // by the case before, and the failure comes from the null service alone.
        control->rawQueryError = c.error;
        const quint64 id = run.start(c.withService ? instance->databaseService() : nullptr, QStringLiteral("select t"),
                                     std::nullopt);
        // Waits for the failure signal itself, so the reports are filled when they are read below.
        ASSERT_TRUE(waitUntil([&] { return !reports.failedRuns.isEmpty(); }));
        EXPECT_EQ(reports.failedRuns, QList<quint64>{id});
        // After loading, a failure sends failed alone, with no second outcomeChanged and no
        // executionEnded. A listener that waits for the end of a run has to handle both ways out.
        EXPECT_EQ(reports.events, (QStringList{"loading executing=1", "failed select t: " + c.description}));
        EXPECT_FALSE(run.isExecuting());
        EXPECT_EQ(run.state().kind, SQLEditorViewState::Kind::error);
        EXPECT_EQ(run.state().message, c.description);
        ASSERT_TRUE(run.lastError());
        EXPECT_EQ(run.lastError()->description, c.description);
        ASSERT_TRUE(run.lastError()->databaseError);
        // A missing connection is reported with the same code as a driver error, so the
        // description is what tells the two apart.
        EXPECT_EQ(run.lastError()->databaseError->code, *c.code);
        EXPECT_DOUBLE_EQ(run.lastError()->seconds, 1.5) << "from before the call to its failure";
        EXPECT_TRUE(sleeps.isEmpty()) << "a failed run does not linger";
    }
    // The next run starts without the last error.
    control->rawQueryError.reset();
    // No answer is set for this statement, so the base driver's own result is what gets loaded.
    run.start(instance->databaseService(), QStringLiteral("select 1"), std::nullopt);
    // Read before waiting, because it is start() that clears the old error and not the arrival of
    // a good result.
    EXPECT_FALSE(run.lastError());
    ASSERT_TRUE(settled());
    EXPECT_EQ(run.state().kind, SQLEditorViewState::Kind::loaded);
}

} // namespace
