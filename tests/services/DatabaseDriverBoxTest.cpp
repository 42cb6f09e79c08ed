#include "support/FakeDriver.h"
#include "support/Failure.h"
#include "support/ServicesTestSupport.h"

#include "platform/ExitWait.h"
#include "services/DatabaseDriverBox.h"

#include <QThread>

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

} // namespace
