#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"

#include <QObject>

#include <gtest/gtest.h>

TEST(AppNotificationTest, NamesAreTheirTexts)
{
    NotificationCenter center;
    QObject receiver;
    QString code;
    center.observe(&receiver, QStringLiteral("ConvexOAuthCallback"),
                   [&code](const QVariantMap &info) { code = info.value(AppNotification::Key::code).toString(); });
    center.post(AppNotification::convexOAuthCallback, {{AppNotification::Key::code, QStringLiteral("abc")}});
    center.post(AppNotification::workOSAuthCallback, {{AppNotification::Key::code, QStringLiteral("other")}});
    EXPECT_EQ(code, QStringLiteral("abc"));
    EXPECT_EQ(AppNotification::foreignKeyNavigationRequested, QStringLiteral("ForeignKeyNavigationRequested"));
}
