/*
 * Tests the start-up check in both outcomes: no other copy is running, or one already listens on
 * the socket. A second thread plays the other process, and a socket in a temporary directory keeps
 * the test apart from an installed application. The test's own thread runs the event loop that
 * delivers the arguments.
 */
#include "app/InstanceCheck.h"

#include "support/AppTestSupport.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(InstanceCheck, AFirstStartListensOnTheThreadThatBeganTheCheck)
{
    QTemporaryDir dir;
    InstanceCheck check(dir.filePath(QStringLiteral("tavo.sock")));
    ASSERT_EQ(check.finish({QStringLiteral("/data/a.db")}), InstanceForwarder::Start::listening);
    EXPECT_EQ(check.forwarder().thread(), QThread::currentThread());

    // The socket was made on the checking thread; this thread's event loop must now take the starts.
    QList<QStringList> received;
    QObject::connect(&check.forwarder(), &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    std::atomic<bool> forwarded = false;
    // Forwarding gets a thread of its own, with a limit of 2000 ms, because this thread has to
    // process events meanwhile to take the connection.
    std::thread client([&] {
        forwarded = InstanceForwarder(check.forwarder().socketPath()).forwardToRunningInstance({QStringLiteral("/b.db")}, 2000);
    });
    // The result is kept and asserted after the join: leaving the test with the thread still
    // joinable would end the program through std::terminate.
    const bool arrived = waitUntil([&] { return !received.isEmpty(); });
    client.join();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received, QList<QStringList>{QStringList{QStringLiteral("/b.db")}});
}

TEST(InstanceCheck, ASecondStartHandsOverArgumentsGivenAfterTheCheckBegan)
{
    QTemporaryDir dir;
    InstanceForwarder running(dir.filePath(QStringLiteral("tavo.sock")));
    ASSERT_TRUE(running.listen());
    QList<QStringList> received;
    QObject::connect(&running, &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    const QStringList arguments{QStringLiteral("/data/app.sqlite"), QStringLiteral("tavo://auth?code=c&state=s")};
    std::atomic<int> outcome = -1;
    std::thread second([&] {
        // The check begins without the arguments, which are handed over only in finish().
        InstanceCheck check(running.socketPath());
        // The check has long found the running copy when the arguments come.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        outcome = int(check.finish(arguments));
    });
    const bool arrived = waitUntil([&] { return !received.isEmpty(); });
    second.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(outcome, int(InstanceForwarder::Start::forwarded));
    // Expects a single delivery with both arguments in order, the URL's query included.
    EXPECT_EQ(received, QList<QStringList>{arguments});
}

} // namespace
