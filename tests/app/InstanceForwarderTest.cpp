#include "app/InstanceForwarder.h"

#include "support/AppTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(InstanceForwarder, MessagesRoundTripAndRejectGarbage)
{
    const QStringList arguments{QStringLiteral("/tmp/a b.db"), QStringLiteral("tavo://auth?code=x")};
    EXPECT_EQ(InstanceForwarder::decode(InstanceForwarder::encode(arguments)), arguments);
    EXPECT_EQ(InstanceForwarder::decode("{\"a\":1}"), std::nullopt);
    EXPECT_EQ(InstanceForwarder::decode("[1,2]"), std::nullopt);
    EXPECT_EQ(InstanceForwarder::decode("not json"), std::nullopt);
}

TEST(InstanceForwarder, SecondStartHandsItsArgumentsToTheRunningOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder running(path);
    InstanceForwarder second(path);
    EXPECT_FALSE(second.forwardToRunningInstance({QStringLiteral("x")}, 200)) << "nobody listens yet";
    ASSERT_TRUE(running.listen());
    QList<QStringList> received;
    QObject::connect(&running, &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    const QStringList arguments{QStringLiteral("/data/app.sqlite"), QStringLiteral("tavo://auth?code=c&state=s")};
    std::atomic<bool> forwarded = false;
    std::thread client([&] { forwarded = second.forwardToRunningInstance(arguments, 2000); });
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    client.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received.first(), arguments);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(InstanceForwarder, StaleSocketIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    // What a crashed instance leaves: a socket file nobody answers.
    QFile leftOver(path);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    InstanceForwarder next(path);
    EXPECT_TRUE(next.listen());
}

TEST(InstanceForwarder, OnlyTheCopyHoldingTheLockListens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder first(path);
    InstanceForwarder second(path);
    // Both started at the same moment and found nobody answering; the first took the lock.
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(second.listen()) << "the other copy's socket is not replaced";

    QList<QStringList> received;
    QObject::connect(&first, &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    std::atomic<int> outcome = -1;
    std::thread client([&] { outcome = int(second.start({QStringLiteral("/data/b.db")}, 5000)); });
    const bool arrived = waitUntil([&] { return !received.isEmpty(); });
    client.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(outcome, int(InstanceForwarder::Start::forwarded));
    EXPECT_EQ(received, QList<QStringList>{QStringList{QStringLiteral("/data/b.db")}});
    EXPECT_FALSE(second.isListening());

    // A copy that stops listening leaves no socket, and the next start takes over.
    first.stopListening();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(InstanceForwarder(path).forwardToRunningInstance({QStringLiteral("x")}, 200));
    InstanceForwarder third(path);
    EXPECT_EQ(third.start({}, 1000), InstanceForwarder::Start::listening);
}

TEST(InstanceForwarder, AStartWaitsForALockHolderThatIsNotListeningYet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder starting(path);
    ASSERT_TRUE(starting.listen());
    starting.stopListening();
    // Holds the lock as a copy does between taking it and listening.
    const int lock = ::open(QFile::encodeName(starting.lockPath()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    InstanceForwarder waiting(path);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(waiting.start({QStringLiteral("/a.db")}, 300), InstanceForwarder::Start::alone)
        << "it never answers: start without the socket rather than take it";
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_FALSE(QFile::exists(path));
    ::close(lock);
    EXPECT_EQ(waiting.start({}, 300), InstanceForwarder::Start::listening) << "the lock went with its holder";
}

} // namespace
