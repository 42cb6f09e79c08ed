#include "support/FakeDriver.h"
#include "support/Failure.h"
#include "support/ServicesTestSupport.h"

#include "drivers/sqlite/SQLiteDriver.h"
#include "platform/ExitWait.h"
#include "services/DatabaseDriverBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

QCoro::Task<QStringList> callInOrder(std::shared_ptr<DatabaseDriverBox> box)
{
    auto first = box->run([](DatabaseDriver &driver) { return driver.listDatabases().size(); });
    auto second = box->run([](DatabaseDriver &driver) {
        driver.selectDatabase(QStringLiteral("b"));
        return QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    const qsizetype count = co_await std::move(first);
    const bool onMainThread = co_await std::move(second);
    co_return QStringList{QString::number(count), onMainThread ? "main" : "worker"};
}

TEST(DatabaseDriverBoxTest, RunsCallsInOrderOffTheMainThreadAndKeepsErrorTypes)
{
    auto control = std::make_shared<FakeDriverControl>();
    auto box = std::make_shared<DatabaseDriverBox>(std::make_unique<FakeDriver>(control));
    EXPECT_EQ(awaitTask(callInOrder(box)), (QStringList{"2", "worker"}));
    EXPECT_EQ(control->log(), (QStringList{"listDatabases", "selectDatabase b"}));
    EXPECT_TRUE(ExitWait::waitForAll(std::chrono::seconds(5))) << "a box in use does not hold the exit";

    control->selectError = DatabaseError(DatabaseError::Code::databaseNotFound, QStringLiteral("missing"));
    QFuture<void> failing = box->run([](DatabaseDriver &driver) { driver.selectDatabase(QStringLiteral("x")); });
    {
        const DatabaseError error = databaseErrorOf([&] { failing.waitForFinished(); });
        EXPECT_EQ(error.code, DatabaseError::Code::databaseNotFound);
        EXPECT_EQ(error.message, "missing");
    }

    // Dropping the box lets queued calls finish, then destroys the driver; the exit waits for both.
    control->holdConnect = true;
    QFuture<DatabaseWrapper> pending = box->run([](DatabaseDriver &driver) { return driver.connect(QStringLiteral("u")); });
    box.reset();
    ASSERT_TRUE(waitUntil([&control] { return control->connectStarted.load(); }));
    EXPECT_EQ(control->count("destroyed"), 0);
    EXPECT_FALSE(ExitWait::waitForAll(std::chrono::milliseconds(30)));
    control->release();
    pending.waitForFinished();
    EXPECT_EQ(pending.result().name, "main");
    EXPECT_TRUE(ExitWait::waitForAll(std::chrono::seconds(5)));
    EXPECT_EQ(control->count("destroyed"), 1);
}

// SQLite forgets a Stop that comes while no statement runs. One that reaches a call between two of
// its statements still ends the call's next long statement; one that reaches a call after its last
// statement stops nothing of the next call.
TEST(DatabaseDriverBoxTest, AStopHoldsForTheRestOfTheCallItReachedAndNoFurther)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stop.db"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << "an empty file is an empty database";
    auto box = std::make_shared<DatabaseDriverBox>(std::make_unique<SQLiteDriver>());
    box->run([path](DatabaseDriver &driver) { driver.connect(path); }).waitForFinished();
    const auto counting = [](int to) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "SELECT count(*) AS c FROM n").arg(to);
    };
    // Each call waits at its gate until the Stop has been given.
    const auto stopAtGate = [&](const std::function<void(DatabaseDriver &)> &before,
                                const std::function<void(DatabaseDriver &)> &after) {
        auto atGate = std::make_shared<std::atomic<bool>>(false);
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        QFuture<void> call = box->run([=](DatabaseDriver &driver) {
            before(driver);
            *atGate = true;
            while (!*stopped)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            after(driver);
        });
        while (!*atGate)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        box->cancelRunningStatement();
        *stopped = true;
        return call;
    };
    const auto nothing = [](DatabaseDriver &) {};

    // Unstopped, this count runs for far longer than any wait of the test.
    QFuture<void> stoppedBetween = stopAtGate(nothing, [&](DatabaseDriver &driver) { driver.executeRawQuery(counting(2000000000), std::nullopt); });
    const auto started = std::chrono::steady_clock::now();
    while (!stoppedBetween.isFinished() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool endedByTheStop = stoppedBetween.isFinished();
    // A count the Stop missed is ended now that it runs, so that the test goes on.
    while (!stoppedBetween.isFinished()) {
        box->cancelRunningStatement();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(endedByTheStop) << "the Stop given between two statements ended the count";
    EXPECT_FALSE(databaseErrorOf([&] { stoppedBetween.waitForFinished(); }).description().isEmpty());

    QFuture<void> stoppedAfter = stopAtGate([&](DatabaseDriver &driver) { driver.executeRawQuery(QStringLiteral("SELECT 1"), std::nullopt); }, nothing);
    stoppedAfter.waitForFinished();
    QFuture<QString> next = box->run([&](DatabaseDriver &driver) {
        const std::optional<DatabaseValue> count = driver.executeRawQuery(counting(200000), std::nullopt).first().value(0, 0);
        return count ? count->description() : QStringLiteral("<none>");
    });
    EXPECT_EQ(next.result(), "200000");
}

} // namespace
