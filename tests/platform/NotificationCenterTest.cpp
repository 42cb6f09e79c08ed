/*
 * Checks that a posted notification reaches the observers of its name in the same centre and no
 * others. Delivery is expected by the time post() returns, so the tests read their lists directly
 * after it. An observer lasts as long as its receiver object, and the notified signal carries the
 * posts of every name.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>


#include <memory>

TEST(NotificationCenter, ObserversGetOnlyTheirNameAndAreDroppedWithTheReceiver)
{
    NotificationCenter center;
    QStringList all;
    // Connected without a receiver, so this list goes on growing after the observer is gone: three
    // posts in all, of which the observer hears one.
    QObject::connect(&center, &NotificationCenter::notified,
                     [&](const QString &name, const QVariantMap &) { all.append(name); });

    auto receiver = std::make_unique<QObject>();
    QList<QVariantMap> received;
    const auto connection = center.observe(receiver.get(), QStringLiteral("connectionDidChange"),
                                           [&](const QVariantMap &userInfo) { received.append(userInfo); });
    EXPECT_TRUE(bool(connection));

    center.post(QStringLiteral("connectionDidChange"), {{QStringLiteral("id"), QStringLiteral("a")}});
    center.post(QStringLiteral("somethingElse"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    EXPECT_EQ(all.count(), 2);
    EXPECT_EQ(all.at(1), QStringLiteral("somethingElse"));

    receiver.reset();
    center.post(QStringLiteral("connectionDidChange"));
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(all.count(), 3);
}

TEST(NotificationCenter, TwoCentresSideBySideHearOnlyTheirOwnPosts)
{
    NotificationCenter first;
    NotificationCenter second;
    // One receiver and one name for both centres, so nothing but the centre itself can keep the
    // posts apart.
    QObject receiver;
    QStringList heardByFirst;
    QStringList heardBySecond;
    first.observe(&receiver, QStringLiteral("tabDidChange"), [&](const QVariantMap &) { heardByFirst.append("first"); });
    second.observe(&receiver, QStringLiteral("tabDidChange"), [&](const QVariantMap &) { heardBySecond.append("second"); });

    first.post(QStringLiteral("tabDidChange"));
    EXPECT_EQ(heardByFirst, QStringList{"first"});
    EXPECT_TRUE(heardBySecond.isEmpty());
    second.post(QStringLiteral("tabDidChange"));
    EXPECT_EQ(heardByFirst.size(), 1);
    EXPECT_EQ(heardBySecond, QStringList{"second"});
}
