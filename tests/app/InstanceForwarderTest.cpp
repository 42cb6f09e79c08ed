#include "app/InstanceForwarder.h"

#include "app/AppTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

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

} // namespace
