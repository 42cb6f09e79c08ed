/*
 * Drives a FloatingActionBar directly, with a NotificationCenter of its own and no table
 * controller around it. Requests go in as posts, button clicks or a direct call. The results are
 * read from the bar's callbacks, from notifications caught by an observer, or from the
 * TableModificationTracker it was given. The answer to a record or refresh post is queued, so
 * events must settle before its callbacks are counted.
 */
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/kit/IconButton.h"
#include "ui/tableactions/FloatingActionBar.h"
#include "support/WaitUntil.h"

#include <QPushButton>

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(FloatingActionBar, AnswersRecordAndRefreshRequestsForItsOwnTableOnly)
{
    NotificationCenter notifications;
    FloatingActionBar bar(notifications);
    bar.tableName = "orders";
    int newRecords = 0;
    QList<std::tuple<int, int, bool>> refreshes;
    bar.onNewRecord = [&] { ++newRecords; };
    bar.onRefresh = [&](int page, int pageSize, bool flag) { refreshes.append({page, pageSize, flag}); };
    // Each row gives a post and how many calls of onNewRecord and onRefresh must follow it. The
    // rows that expect none name another table, no table, a number, or "Orders", which differs
    // from the bar's "orders" only in case.
    const struct {
        QString name;
        QVariantMap info;
        int records;
        int refreshed;
    } posts[] = {
        {AppNotification::addNewRecord, {{AppNotification::Key::tableName, "orders"}}, 1, 0},
        {AppNotification::addNewRecord, {{AppNotification::Key::tableName, "customers"}}, 0, 0},
        {AppNotification::addNewRecord, {}, 0, 0},
        {AppNotification::addNewRecord, {{AppNotification::Key::tableName, 7}}, 0, 0},
        {AppNotification::tableRefresh, {{AppNotification::Key::tableName, "orders"}}, 0, 1},
        {AppNotification::tableRefresh, {{AppNotification::Key::tableName, "Orders"}}, 0, 0},
    };
    for (const auto &post : posts) {
        // Both records start empty for each post, so the expected numbers are per row and not
        // running totals.
        newRecords = 0;
        refreshes.clear();
        notifications.post(post.name, post.info);
        EXPECT_EQ(newRecords, 0) << "the work runs after the post, not inside it";
        settle();
        EXPECT_EQ(newRecords, post.records) << post.name.toStdString() << post.info.value("tableName").toString().toStdString();
        EXPECT_EQ(refreshes.size(), post.refreshed) << post.name.toStdString();
    }
    // The loop counts refreshes; this post checks what one carries: page 1, the default page size
    // and false. The last row of the loop expected no refresh, so the single entry found here
    // comes from this post.
    notifications.post(AppNotification::tableRefresh, {{AppNotification::Key::tableName, "orders"}});
    settle();
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes.front(), std::make_tuple(1, FloatingActionBar::defaultPageSize, false));
}

// A click on the bar leaves the keyboard where the person was (the grid; a commit ends its editing
// itself): taking the focus would repaint the grid as it loses it before the click is even answered.
// The buttons are still reached with Tab.
TEST(FloatingActionBar, ItsButtonsTakeNoFocusFromAClick)
{
    NotificationCenter notifications;
    FloatingActionBar bar(notifications);
    QStringList checked;
    for (QPushButton *button : bar.findChildren<QPushButton *>()) {
        EXPECT_FALSE(button->focusPolicy() & Qt::ClickFocus) << button->text().toStdString();
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->text().toStdString();
        checked.append(button->text());
    }
    // Without this check the loop above would also pass on a bar that has no buttons at all.
    for (const char *name : {"New Row", "Discard", "Restore Deleted", "Commit", "Structure"})
        EXPECT_TRUE(checked.contains(QString::fromLatin1(name))) << name << " in " << checked.join(", ").toStdString();
}

TEST(FloatingActionBar, TheFilterTogglePostsWithItsWindowOnly)
{
    NotificationCenter notifications;
    QList<QVariantMap> toggles;
    QObject observer;
    notifications.observe(&observer, AppNotification::toggleFilterBuilder,
                          [&](const QVariantMap &info) { toggles.append(info); });
    const QUuid tab = QUuid::createUuid();
    {
        // This bar has no parent and ends with the block, so it is gone before a second bar takes
        // the same tab id.
        FloatingActionBar alone(notifications);
        alone.tabID = tab;
        alone.toggleFilterBuilder();
        EXPECT_TRUE(toggles.isEmpty()) << "a bar in no window posts nothing";
    }
    QWidget window;
    // The window owns the bar as its Qt parent and deletes it. The notification center is declared
    // earlier and so outlives both.
    auto *bar = new FloatingActionBar(notifications, &window);
    bar->tabID = tab;
    bar->filterButton()->click();
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles.front().value(AppNotification::Key::tabID).value<QUuid>(), tab);
    EXPECT_EQ(toggles.front().value(AppNotification::Key::object).value<QObject *>(), &window);
}

TEST(FloatingActionBar, DroppingPendingDeletionsUnmarksRowsAndReloadsTheirTable)
{
    TableModificationTracker tracker;
    QList<std::optional<DatabaseRecordID>> page;
    for (int id = 1; id <= 3; ++id)
        page.append(DatabaseRecordID{"id", DatabaseValue::makeInt(id)});
    tracker.setPage(page);
    tracker.trackCellModification(0, "name", QStringLiteral("edited"), QStringLiteral("a"), "text");
    tracker.trackRowDeletion(1);
    tracker.trackRowDeletion(2);
    NotificationCenter notifications;
    FloatingActionBar bar(notifications);
    bar.tableName = "orders";
    bar.setModificationTracker(&tracker);
    bar.show();
    // isVisibleTo tells whether the button would show along with the bar, so the result does not
    // depend on the bar really being on a screen.
    EXPECT_TRUE(bar.restoreDeletedButton()->isVisibleTo(&bar));
    QList<QVariantMap> reloads;
    QObject observer;
    notifications.observe(&observer, AppNotification::tableReloadData,
                          [&](const QVariantMap &info) { reloads.append(info); });
    bar.restoreDeletedButton()->click();
    EXPECT_FALSE(tracker.hasDeletedRows());
    EXPECT_FALSE(tracker.isRowDeleted(1));
    ASSERT_NE(tracker.cellModification(0, "name"), nullptr) << "other pending edits stay";
    EXPECT_EQ(tracker.cellModification(0, "name")->newValue, QStringLiteral("edited"));
    // Two dropped deletions give one reload, since the post is made per click and not per row. It
    // is read straight after the click, so it has to go out inside it.
    ASSERT_EQ(reloads.size(), 1);
    EXPECT_EQ(reloads.front().value(AppNotification::Key::tableName), "orders");
    EXPECT_FALSE(bar.restoreDeletedButton()->isVisibleTo(&bar));
}
