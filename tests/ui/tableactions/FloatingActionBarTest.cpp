#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(FloatingActionBar, AnswersRecordAndRefreshRequestsForItsOwnTableOnly)
{
    FloatingActionBar bar;
    bar.tableName = "orders";
    int newRecords = 0;
    QList<std::tuple<int, int, bool>> refreshes;
    bar.onNewRecord = [&] { ++newRecords; };
    bar.onRefresh = [&](int page, int pageSize, bool flag) { refreshes.append({page, pageSize, flag}); };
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
        newRecords = 0;
        refreshes.clear();
        NotificationCenter::instance().post(post.name, post.info);
        EXPECT_EQ(newRecords, 0) << "the work runs after the post, not inside it";
        settle();
        EXPECT_EQ(newRecords, post.records) << post.name.toStdString() << post.info.value("tableName").toString().toStdString();
        EXPECT_EQ(refreshes.size(), post.refreshed) << post.name.toStdString();
    }
    NotificationCenter::instance().post(AppNotification::tableRefresh, {{AppNotification::Key::tableName, "orders"}});
    settle();
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes.front(), std::make_tuple(1, FloatingActionBar::defaultPageSize, false));
}

TEST(FloatingActionBar, TheFilterTogglePostsWithItsWindowOnly)
{
    QList<QVariantMap> toggles;
    QObject observer;
    NotificationCenter::instance().observe(&observer, AppNotification::toggleFilterBuilder,
                                           [&](const QVariantMap &info) { toggles.append(info); });
    const QUuid tab = QUuid::createUuid();
    {
        FloatingActionBar alone;
        alone.tabID = tab;
        alone.toggleFilterBuilder();
        EXPECT_TRUE(toggles.isEmpty()) << "a bar in no window posts nothing";
    }
    QWidget window;
    auto *bar = new FloatingActionBar(&window);
    bar->tabID = tab;
    bar->filterButton()->click();
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles.front().value(AppNotification::Key::tabID).value<QUuid>(), tab);
    EXPECT_EQ(toggles.front().value(AppNotification::Key::object).value<QObject *>(), &window);
}
