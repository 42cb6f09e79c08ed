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
}

// Observers pick by name, so two notifications sharing a text would reach each other's observers.
TEST(AppNotificationTest, EveryNotificationHasANameOfItsOwn)
{
    const QStringList names{
        AppNotification::didRequestDelete, AppNotification::didRequestCopy, AppNotification::didRequestPaste,
        AppNotification::foreignKeyNavigationRequested, AppNotification::cellQuickLookRequested,
        AppNotification::tableRefresh, AppNotification::addNewRecord, AppNotification::tableReloadData,
        AppNotification::toggleFilterBuilder, AppNotification::schemaTableRefresh, AppNotification::schemaAddColumn,
        AppNotification::indexTableRefresh, AppNotification::indexAddIndex, AppNotification::toggleLeftSidebar,
        AppNotification::toggleRightSidebar, AppNotification::tabDidChange, AppNotification::sidebarAnimationWillStart,
        AppNotification::sidebarAnimationDidEnd, AppNotification::sidebarVisibilityChanged,
        AppNotification::sidebarItemsDidChange, AppNotification::databasesUpdated,
        AppNotification::connectedDatabaseChanged, AppNotification::switchDatabaseShortcut,
        AppNotification::appAppearanceDidChange, AppNotification::notebookChartFreeze,
        AppNotification::notebookChartUnfreeze, AppNotification::workOSAuthCallback,
        AppNotification::convexOAuthCallback,
    };
    NotificationCenter center;
    QObject receiver;
    QStringList heard;
    for (const QString &name : names)
        center.observe(&receiver, name, [&heard, name](const QVariantMap &) { heard.append(name); });
    for (const QString &name : names) {
        heard.clear();
        center.post(name, {});
        EXPECT_EQ(heard, QStringList{name}) << name.toStdString();
    }
}
