/*
 * Exercises the sidebar's models and value types without showing a widget. Outline rows are built
 * as plain values, given to the outline model or the cell, and compared with the children, symbols
 * and geometry that come out. Column states reach the outline model by table key, so that key has
 * to match the one of the row it was built from. The load test steps coroutines by hand with
 * gates, and needs the event loop to run between steps because a load does not start inside load()
 * itself. The history test passes in its own "now" and locale, so its day titles do not depend on
 * the date of the run.
 */
#include "ui/sidebar/QueryHistoryBuckets.h"
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"
#include "ui/sidebar/SidebarRowCell.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/sidebar/TablesOutlineModel.h"

#include "support/WaitUntil.h"


#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(TablesOutlineRow, KeysAndEqualityKeepAbsentAndEmptySchemasApart)
{
    const Row publicUsers = Row::table("users", QString("public"), "table");
    const Row otherUsers = Row::table("users", QString("audit"), "table");
    const Row noSchema = Row::table("users", std::nullopt, "table");
    const Row emptySchema = Row::table("users", QString(""), "table");
    EXPECT_NE(publicUsers, otherUsers);
    EXPECT_NE(publicUsers.tableKey(), otherUsers.tableKey());
    // The key drops the difference between no schema and an empty one, while operator== keeps it.
    // Two unequal rows can therefore share one key, and whatever is stored by key is shared
    // between them.
    EXPECT_EQ(noSchema.tableKey(), ":users");
    EXPECT_EQ(emptySchema.tableKey(), ":users");
    EXPECT_NE(noSchema, emptySchema);
    // The group is its own row, never a table or function that happens to share its title.
    EXPECT_NE(Row::functionsGroup(), Row::table("Functions", std::nullopt, "table"));
    EXPECT_NE(Row::functionsGroup(), Row::function("Functions", std::nullopt, "function"));
    // A row built a second time from the same values must hash alike, or a hash lookup with a
    // fresh row would miss the stored one.
    EXPECT_EQ(qHash(Row::table("users", QString("public"), "table")), qHash(publicUsers));
}

TEST(TablesOutlineModel, ChildrenFollowTheColumnStateAndOnlySQLTablesExpand)
{
    TablesOutlineModel model;
    const Row table = Row::table("orders", QString("public"), "table");
    // Tables and views go in the first list, routines in the second. The function sits below the
    // group row, so the top level counts two tables and one group, which makes 3.
    model.setRows({table, Row::table("recent", QString("public"), "view")}, {Row::function("f(integer)", QString("public"), "function")});
    ASSERT_EQ(model.rowCount(), 3);
    // This one index serves as parent through all the state changes below, so replacing a table's
    // children must leave its own row where it is.
    const QModelIndex orders = model.index(0, 0);
    const auto childTitle = [&](int row) { return model.index(row, 0, orders).data().toString(); };
    // A table with no state yet already has one child, the loading placeholder. The failed state
    // and the loaded but empty state also show one status row instead of none.
    EXPECT_EQ(model.rowCount(orders), 1);
    EXPECT_EQ(childTitle(0), "Loading columns");
    model.setSchemaLoadState(table.tableKey(), SchemaLoadState::failed("gone"));
    EXPECT_EQ(childTitle(0), "Unable to load columns");
    model.setSchemaLoadState(table.tableKey(), SchemaLoadState::loaded({}));
    EXPECT_EQ(childTitle(0), "No columns");
    DatabaseSchemaInfo id;
    id.columnName = "id";
    id.dataType = "integer";
    id.constraints = {ConstraintInfo{0, "pk", ConstraintType::primaryKey}};
    DatabaseSchemaInfo customer;
    customer.columnName = "customer";
    customer.dataType = "integer";
    // formatType is preferred to dataType when it is set: this column shows "int4", while "id" has
    // only a dataType and shows "integer". The constraint chooses the icon, "key.fill" for the
    // primary key and "link" for the foreign key.
    customer.formatType = "int4";
    customer.constraints = {ConstraintInfo{0, "fk", ConstraintType::foreignKey}};
    model.setSchemaLoadState(table.tableKey(), SchemaLoadState::loaded({id, customer}));
    ASSERT_EQ(model.rowCount(orders), 2);
    EXPECT_EQ(model.rowAt(model.index(0, 0, orders)), Row::column(table.tableKey(), "id", "integer", "key.fill"));
    EXPECT_EQ(model.rowAt(model.index(1, 0, orders)), Row::column(table.tableKey(), "customer", "int4", "link"));
    EXPECT_FALSE(model.flags(model.index(0, 0, orders)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.flags(model.index(2, 0)) & Qt::ItemIsSelectable) << "the group row";
    EXPECT_EQ(model.indexOf(Row::functionsGroup()), model.index(2, 0)) << "a group made anew finds the shown one";

    EXPECT_TRUE(model.hasChildren(model.index(1, 0))) << "a SQL view expands";
    // The switch acts on rows already in the model: the same SQL table that had column children a
    // moment ago can no longer expand.
    model.setDocumentStore(true);
    EXPECT_FALSE(model.canExpandTable(table));
    EXPECT_FALSE(model.canExpandTable(Row::table("x", std::nullopt, "procedure")));
}

TEST(SidebarRowCell, SymbolsAndLayoutsPerKind)
{
    struct Case {
        Row row;
        bool expandable;
        std::optional<QString> symbol;
        SidebarRowCell::Layout layout;
    };
    // The type text is compared with its case, so "view" gets the eye and "VIEW" falls back to the
    // table symbol. An expandable row gets the trailing chevron, columns and their status rows are
    // nested, and a status or group row has no symbol at all.
    const QList<Case> cases{
        {Row::table("t", std::nullopt, "view"), true, QString("eye.fill"), SidebarRowCell::Layout::trailingChevron},
        {Row::table("t", std::nullopt, "VIEW"), true, QString("table"), SidebarRowCell::Layout::trailingChevron},
        {Row::table("c", std::nullopt, "collection"), false, QString("table"), SidebarRowCell::Layout::plain},
        {Row::function("p()", std::nullopt, "procedure"), false, QString("gearshape"), SidebarRowCell::Layout::plain},
        {Row::function("f()", std::nullopt, "function"), false, QString("f.cursive"), SidebarRowCell::Layout::plain},
        {Row::column(":t", "id", "integer", "key.fill"), false, QString("key.fill"), SidebarRowCell::Layout::nested},
        {Row::columnStatus(":t", "No columns"), false, std::nullopt, SidebarRowCell::Layout::nested},
        {Row::functionsGroup(), false, std::nullopt, SidebarRowCell::Layout::groupHeader},
    };
    for (const Case &c : cases) {
        // After expandable come three flags: expanded, pointer over the row, pointer over the
        // sidebar. None of them changes the symbol or the layout, so they stay false here; the
        // checks below turn them on one at a time.
        const SidebarRowCell cell = SidebarRowCell::forRow(c.row, c.expandable, false, false, false);
        EXPECT_EQ(cell.symbolName, c.symbol) << c.row.name().toStdString();
        EXPECT_EQ(cell.layout(), c.layout) << c.row.name().toStdString();
    }
    // A collapsed table shows its chevron only under the pointer; the group follows the sidebar.
    const Row table = Row::table("t", std::nullopt, "table");
    EXPECT_FALSE(SidebarRowCell::forRow(table, true, false, false, true).showDisclosure);
    EXPECT_TRUE(SidebarRowCell::forRow(table, true, false, true, false).showDisclosure);
    EXPECT_TRUE(SidebarRowCell::forRow(table, true, true, false, false).showDisclosure);
    EXPECT_TRUE(SidebarRowCell::forRow(Row::functionsGroup(), false, false, false, true).showDisclosure);
    EXPECT_FALSE(SidebarRowCell::forRow(Row::functionsGroup(), false, false, true, false).showDisclosure);

    // The detail keeps its width; the title gives way first.
    SidebarRowCell column = SidebarRowCell::forRow(Row::column(":t", QString(80, 'n'), "timestamp with time zone", "clock"),
                                                   false, false, false, false);
    // The 80-character title cannot fit in 300 points, which forces the layout to choose.
    // QRect::right() is left + width - 1, so right() + 1 == 290 means the detail ends 10 points
    // before the row's edge. The title must stop at least 6 points before the detail begins.
    const SidebarRowCell::Geometry g = column.geometry(QRect(0, 0, 300, 24));
    EXPECT_EQ(g.detail.right() + 1, 290);
    EXPECT_GT(g.detail.width(), 60);
    EXPECT_LE(g.title.right(), g.detail.left() - 6);
    EXPECT_EQ(g.icon.left(), 28);
}

// A load's wait that ends when the test opens it.
struct Gate {
    // The promise has to be started before it can be finished. Once finished it stays so, and a
    // later co_await on the same gate does not suspend for long.
    Gate() { promise.start(); }
    void open() { promise.finish(); }
    QFuture<void> future() { return promise.future(); }
    QPromise<void> promise;
};

TEST(SidebarCollectionLoadCoordinator, ASupersededOrCancelledLoadLeavesTheStateAlone)
{
    SidebarCollectionLoadCoordinator coordinator;
    int loadingChanges = 0;
    QObject::connect(&coordinator, &SidebarCollectionLoadCoordinator::isLoadingChanged, [&loadingChanges] { ++loadingChanges; });
    int finished = 0;
    bool firstSawCancel = false;
    Gate slowGate;
    Gate quickGate;
    int slowStarts = 0;
    int quickStarts = 0;
    // The first load waits until a second load has started, then ends.
    const auto slow = [&](SidebarCollectionLoadCoordinator::Cancelled cancelled) -> QCoro::Task<void> {
        // A coroutine lambda reaches its captures through the closure object, not through its own
        // frame. Both closures are named locals of the test so that they are still there when a
        // suspended body resumes.
        ++slowStarts;
        co_await slowGate.future();
        // The flag is read after the wait, because the cancellation happens while this body is
        // suspended. Reading it earlier would give false.
        firstSawCancel = *cancelled;
        ++finished;
    };
    const auto quick = [&](SidebarCollectionLoadCoordinator::Cancelled) -> QCoro::Task<void> {
        ++quickStarts;
        co_await quickGate.future();
        ++finished;
    };
    coordinator.load(slow);
    EXPECT_TRUE(coordinator.isLoading());
    // The first body must have begun before the second load replaces it. Replaced while still
    // queued, it would never run, and the wait for finished == 1 would time out.
    ASSERT_TRUE(waitUntil([&] { return slowStarts == 1; }));
    coordinator.load(quick);
    EXPECT_TRUE(coordinator.isLoading());
    ASSERT_TRUE(waitUntil([&] { return quickStarts == 1; }));
    // The older load is let go first, while the newer one still waits. That order is what shows
    // whether a stale ending can clear isLoading.
    slowGate.open();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 2000));
    EXPECT_TRUE(firstSawCancel);
    EXPECT_TRUE(coordinator.isLoading()) << "the superseded load's end changes nothing";
    quickGate.open();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isLoading(); }, 2000));
    EXPECT_EQ(finished, 2);

    // Cancel while idle publishes nothing; cancel while loading clears at once.
    const int changes = loadingChanges;
    coordinator.cancel();
    EXPECT_EQ(loadingChanges, changes);
    coordinator.load(quick); // its wait is already open: run, it would end at once
    coordinator.cancel();
    EXPECT_FALSE(coordinator.isLoading());
    // Running the queue gives a wrongly surviving body its chance to start. Without it the counts
    // below would hold simply because nothing had been processed.
    runQueuedEvents();
    EXPECT_EQ(quickStarts, 1) << "a load cancelled before it began never runs";
    EXPECT_EQ(finished, 2);

    // A coordinator gone before the task body ran runs nothing.
    int ran = 0;
    {
        SidebarCollectionLoadCoordinator gone;
        gone.load([&ran](SidebarCollectionLoadCoordinator::Cancelled) -> QCoro::Task<void> {
            ++ran;
            co_return;
        });
    }
    // The coordinator went out of scope with its load still queued, so the queue is run only now,
    // after its destruction.
    runQueuedEvents();
    EXPECT_EQ(ran, 0);
}

TEST(QueryHistoryBuckets, CalendarDaysAndTheLocalesWeek)
{
    // Wednesday 2024-05-15, 10:00 local time.
    const QDateTime now(QDate(2024, 5, 15), QTime(10, 0));
    // The German week begins on Monday 13 May, the American one on Sunday 12 May. The two locales
    // must therefore disagree about the Sundays and about nothing else in the table.
    const QueryHistoryBuckets monday(now, QLocale(QLocale::German, QLocale::Germany));
    const QueryHistoryBuckets sunday(now, QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QDateTime at;
        QString monday;
        QString sunday;
    };
    // Days are compared by calendar date, not by elapsed hours: 23:59:59 on the 14th is only about
    // ten hours back and still "Yesterday". A later date counts as "Today". Sunday the 12th closes
    // last week for Monday starters and opens this week for Sunday starters; Sunday the 5th moves
    // from "Older" to "Last Week" in the same way.
    const QList<Case> cases{
        {QDateTime(QDate(2024, 5, 16), QTime(9, 0)), "Today", "Today"},
        {QDateTime(QDate(2024, 5, 15), QTime(0, 0)), "Today", "Today"},
        {QDateTime(QDate(2024, 5, 14), QTime(23, 59, 59)), "Yesterday", "Yesterday"},
        {QDateTime(QDate(2024, 5, 13), QTime(8, 0)), "This Week", "This Week"},
        {QDateTime(QDate(2024, 5, 12), QTime(8, 0)), "Last Week", "This Week"},
        {QDateTime(QDate(2024, 5, 6), QTime(0, 0)), "Last Week", "Last Week"},
        {QDateTime(QDate(2024, 5, 5), QTime(12, 0)), "Older", "Last Week"},
        {QDateTime(QDate(2024, 5, 4), QTime(12, 0)), "Older", "Older"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(monday.title(c.at), c.monday) << c.at.toString().toStdString();
        EXPECT_EQ(sunday.title(c.at), c.sunday) << c.at.toString().toStdString();
    }
    // On the first day of the week there is no "This Week": yesterday is last week's.
    const QueryHistoryBuckets onMonday(QDateTime(QDate(2024, 5, 13), QTime(9, 0)), QLocale(QLocale::German, QLocale::Germany));
    // Sunday the 12th fits both "Yesterday" and "Last Week", and the nearer title wins. Friday the
    // 10th falls in the week of the 6th to the 12th.
    EXPECT_EQ(onMonday.title(QDateTime(QDate(2024, 5, 12), QTime(9, 0))), "Yesterday");
    EXPECT_EQ(onMonday.title(QDateTime(QDate(2024, 5, 10), QTime(9, 0))), "Last Week");
    EXPECT_EQ(relativeTimeText(now.addSecs(-300), now), "5 min. ago");
    EXPECT_EQ(relativeTimeText(now.addDays(-1), now), "1 day ago");
}

TEST(SidebarViewModel, ChangesOnlyOnNewValuesAndNavigates)
{
    QList<TabType> shown;
    SidebarWindowActions actions;
    // The callback records each request to show a window, so the test can count requests apart
    // from change signals.
    actions.showOrOpenWindow = [&shown](const TabType &type) { shown.append(type); };
    SidebarViewModel model(nullptr, nullptr, actions);
    EXPECT_TRUE(model.activeSidebarItem().isHome());
    EXPECT_EQ(model.sidebarViewMode(), SidebarViewMode::tables);
    int search = 0;
    int visible = 0;
    int item = 0;
    QObject::connect(&model, &SidebarViewModel::searchTextChanged, [&search] { ++search; });
    QObject::connect(&model, &SidebarViewModel::isSearchVisibleChanged, [&visible] { ++visible; });
    QObject::connect(&model, &SidebarViewModel::activeSidebarItemChanged, [&item] { ++item; });
    model.setSearchText("users");
    model.setSearchText("users");
    EXPECT_EQ(search, 1);
    // Search starts hidden, so hiding it again is no change and emits nothing.
    model.setSearchVisible(false);
    EXPECT_EQ(visible, 0);

    const QUuid id = QUuid::createUuid();
    model.navigate(SidebarViewModel::SidebarNavItem::connection(id));
    // Going to the item that is already active emits no second change, but it still asks for the
    // window again. One signal and two requests are both expected.
    model.navigate(SidebarViewModel::SidebarNavItem::connection(id));
    EXPECT_EQ(item, 1);
    EXPECT_EQ(shown, (QList<TabType>{TabType::connection(id), TabType::connection(id)}));
    model.navigate(SidebarViewModel::SidebarNavItem::home());
    EXPECT_EQ(shown.last(), TabType::home());
}

} // namespace
