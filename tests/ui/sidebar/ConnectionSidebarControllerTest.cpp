/*
 * Tests the connection sidebar and its outline against a fake driver, whose shared control object
 * supplies the collections and errors and counts the calls made. Connecting and loading run
 * asynchronously, so the tests wait for a visible state before they check it, and let events
 * settle where nothing is expected to happen. They follow view model, readiness and scroll changes
 * through to the search field, separator, database sheet, alerts and hovered row.
 */
#include "ui/sidebar/OutlineTestSupport.h"

#include "support/FakeDriver.h"
#include "ui/kit/IconButton.h"
#include "ui/sidebar/header/SearchInput.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"
#include "ui/sidebar/HoverRowTracker.h"
#include "ui/sidebar/QueryHistoryListViewController.h"
#include "ui/sidebar/SidebarViewModeToggle.h"
#include "ui/tabs/DatabaseSelectorModal.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"
#include "services/DatabaseService.h"
#include <QPushButton>
#include <QScrollBar>

namespace {

// Builds a collection in the public schema, with the one name serving for both of the first two
// fields.
CollectionWrapper entry(const QString &name, const QString &type = QStringLiteral("table"))
{
    return CollectionWrapper{name, name, type, QStringLiteral("public"), std::nullopt};
}

// An instance over a fake driver, not yet connected.
class FakeSidebar : public testing::Test {
protected:
    // Must run before a test uses the instance. The pointer is looked up in the connection service
    // and not owned here.
    ConnectionInstance *makeInstance(DatabaseType type = DatabaseType::postgres)
    {
        auto record = makeConnection(type, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // The factory is set before anything connects, so no real driver is created. It ignores
        // the type and gives each driver the same control, which lets a test change results or
        // read counts at any time.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        return instance;
    }
    // Waits for the close to finish while the service and the control still exist. A test that
    // never made an instance has nothing to close.
    void TearDown() override
    {
        if (instance)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    ConnectionInstance *instance = nullptr;
};

// The sidebar in a window of its own.
struct SidebarPage {
    // The environment is a local that ends with this constructor, but the view model and instance
    // it points to live on. The view model is declared before the window, so it outlives the
    // sidebar, which the window owns as a child. Showing the window is what makes the sidebar
    // start connecting.
    SidebarPage(ConnectionInstance *instance, ConnectionService *service) : viewModel(service, instance)
    {
        ViewEnvironment environment;
        environment.instance = instance;
        environment.sidebarViewModel = &viewModel;
        environment.application = &instance->environment();
        window.resize(340, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        sidebar = new ConnectionDetailsSidebarViewController(environment, &window);
        layout->addWidget(sidebar);
        window.show();
        OutlinePage::settle();
    }
    SidebarViewModel viewModel;
    QWidget window;
    ConnectionDetailsSidebarViewController *sidebar = nullptr;
};

TEST_F(FakeSidebar, ContentSearchAndSeparatorFollowTheViewModel)
{
    // Names are padded to two digits, table_00 to table_59. A search for "table_1" therefore finds
    // table_10 to table_19, exactly 10 rows; unpadded names would add table_1 itself.
    for (int i = 0; i < 60; ++i)
        control->collections.append(entry(QStringLiteral("table_%1").arg(i, 2, 10, QLatin1Char('0'))));
    makeInstance();
    SidebarPage page(instance, &app.connectionService);
    ConnectionDetailsSidebarViewController *sidebar = page.sidebar;
    EXPECT_TRUE(sidebar->connectTaskStarted());
    ASSERT_TRUE(waitUntil([&] { return sidebar->listViewController()->outlineModel()->rowCount() == 60; }, 10000));
    EXPECT_EQ(control->count("connect "), 1);
    page.window.hide();
    page.window.show();
    OutlinePage::settle(20);
    EXPECT_EQ(control->count("connect "), 1) << "a second show connects nothing";
    EXPECT_EQ(control->count("listCollections"), 1);

    // Search shows only while listing tables.
    EXPECT_EQ(sidebar->searchInputHeight(), 0);
    page.viewModel.setSearchVisible(true);
    EXPECT_EQ(sidebar->searchInputHeight(), 40);
    sidebar->searchInput()->field()->setText("table_1");
    OutlinePage::settle();
    EXPECT_EQ(sidebar->listViewController()->outlineModel()->rowCount(), 10);
    // The search stays switched on in the view model while history is showing. Its height drops to
    // 0 and returns to 40 without being asked for again.
    page.viewModel.setSidebarViewMode(SidebarViewMode::history);
    EXPECT_EQ(sidebar->searchInputHeight(), 0);
    // Each mode has its own child controller, and the other accessor returns null. Fetch the
    // controller again after a mode change and do not keep the old pointer.
    EXPECT_EQ(sidebar->listViewController(), nullptr);
    ASSERT_NE(sidebar->historyViewController(), nullptr);
    page.viewModel.setSidebarViewMode(SidebarViewMode::tables);
    EXPECT_EQ(sidebar->searchInputHeight(), 40);
    EXPECT_EQ(sidebar->historyViewController(), nullptr);
    // Clearing the search brings back all 60 rows, which the scrolling below needs.
    page.viewModel.setSearchText("");

    // The separator shows once the outline is scrolled past 20 points, and goes with history.
    OutlinePage::settle();
    QScrollBar *scroll = sidebar->listViewController()->outlineView()->verticalScrollBar();
    // A scroll bar clamps its value to the maximum, so with a shorter range the step to 21 would
    // never be reached.
    ASSERT_GT(scroll->maximum(), 21);
    scroll->setValue(20);
    EXPECT_EQ(sidebar->separatorOpacity(), 0);
    scroll->setValue(21);
    EXPECT_EQ(sidebar->separatorOpacity(), 1);
    page.viewModel.setSidebarViewMode(SidebarViewMode::history);
    EXPECT_EQ(sidebar->separatorOpacity(), 0);

    // The toggle writes the mode; "Advanced View..." sets its flag.
    sidebar->viewModeToggle()->tablesSegment()->click();
    EXPECT_EQ(page.viewModel.sidebarViewMode(), SidebarViewMode::tables);
    // The menu is made anew for the caller, who has to delete it.
    std::unique_ptr<QMenu> menu(sidebar->viewModeToggle()->makeHistoryMenu());
    menu->actions().first()->trigger();
    EXPECT_TRUE(page.viewModel.isShowingAdvancedHistory());
}

TEST_F(FakeSidebar, TheDatabaseSelectorFollowsReadiness)
{
    // An empty name means connected to the server with no database chosen, the state in which
    // readiness asks for a selection.
    control->connectedDatabase = DatabaseWrapper{QString()};
    makeInstance();
    awaitTask(instance->connect());
    ASSERT_EQ(instance->readiness(), ConnectionReadiness::needsDatabaseSelection());
    // Already waiting for a database when the sidebar starts: the sheet comes at once.
    SidebarPage page(instance, &app.connectionService);
    ConnectionDetailsSidebarViewController *sidebar = page.sidebar;
    ASSERT_TRUE(waitUntil([&] { return sidebar->isPresentingDatabaseSelector(); }, 5000));
    auto *modal = sidebar->databaseSelectorSheet()->findChild<DatabaseSelectorModal *>();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !modal->isLoading(); }, 5000));
    EXPECT_EQ(modal->list()->model()->rowCount(), 2);

    // Cancel: the sheet goes and does not come back while a database is still missing.
    modal->onCancel();
    OutlinePage::settle();
    EXPECT_FALSE(sidebar->isPresentingDatabaseSelector());
    EXPECT_TRUE(sidebar->userDismissedDatabaseSelector());
    // Repeats the change signal with the database still empty. That alone must not undo the user's
    // cancel.
    emit instance->databaseService()->connectedDatabaseChanged();
    OutlinePage::settle(10);
    EXPECT_FALSE(sidebar->isPresentingDatabaseSelector());

    // Ready clears the dismissal; a choice in a new sheet closes it through readiness.
    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QStringLiteral("main")});
    OutlinePage::settle(10);
    EXPECT_FALSE(sidebar->userDismissedDatabaseSelector());
    // Going back to no database presents the sheet again only because becoming ready has cleared
    // the dismissal.
    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QString()});
    ASSERT_TRUE(waitUntil([&] { return sidebar->isPresentingDatabaseSelector(); }, 5000));
    // The earlier modal belonged to the cancelled sheet, so the new one has to be looked up.
    modal = sidebar->databaseSelectorSheet()->findChild<DatabaseSelectorModal *>();
    ASSERT_TRUE(waitUntil([&] { return !modal->isLoading(); }, 5000));
    // Emits the list's own signal in place of a mouse click. Row 1 is the second of the two
    // databases, "other", as the readiness check confirms.
    emit modal->list()->clicked(modal->list()->model()->index(1, 0));
    ASSERT_TRUE(waitUntil([&] { return instance->readiness() == ConnectionReadiness::ready("other"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !sidebar->isPresentingDatabaseSelector(); }, 5000));
    EXPECT_FALSE(sidebar->userDismissedDatabaseSelector());
    EXPECT_EQ(sidebar->databaseSelectorSheet(), nullptr);
    // Choosing a database starts a load; waiting for it keeps the test from ending halfway
    // through.
    EXPECT_TRUE(waitUntil([&] { return !sidebar->collectionLoader()->isLoading(); }, 5000));
}

TEST_F(FakeSidebar, FailedLoadsSayWhatFailedOnce)
{
    control->collections = {entry("orders"), entry("zeta")};
    // Only the column fetch fails. The collection list still loads, so the rows are there to
    // expand.
    control->tableSchemaError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("permission denied"));
    makeInstance();
    awaitTask(instance->connect());
    OutlinePage page(instance);
    ASSERT_TRUE(waitUntil([&] { return page.model()->rowCount() == 2; }, 5000));
    QModelIndex orders = page.indexNamed("orders");
    page.view()->expand(orders);
    // The row is looked up by name each time, since a plain QModelIndex is not kept valid when the
    // model changes.
    ASSERT_TRUE(waitUntil([&] { return page.childNames(page.indexNamed("orders")) == QStringList{"Unable to load columns"}; }, 5000));
    ASSERT_EQ(page.alerts().size(), 1);
    EXPECT_EQ(page.alerts().first()->text(), "Column Load Error");
    EXPECT_EQ(page.alerts().first()->informativeText(), "permission denied");
    page.closeAlerts();
    // The failed state is remembered: opening the row again neither fetches nor alerts, so the
    // fetch count stays at 1.
    page.view()->collapse(page.indexNamed("orders"));
    page.view()->expand(page.indexNamed("orders"));
    page.settle(20);
    EXPECT_EQ(page.alerts().size(), 0);
    EXPECT_EQ(control->count("fetchTableSchema orders"), 1);

    // Another connected database: the column states go. Its list fails to load: "Unable to
    // load tables" until a load succeeds.
    control->listCollectionsError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("gone"));
    // Changing the database is what triggers the reload, so the error has to be in place first,
    // and is removed before the next change for the same reason.
    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QStringLiteral("other")});
    page.settle(10);
    EXPECT_TRUE(page.model()->schemaLoadStates().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return page.outline->emptyStateLabel()->text() == "Unable to load tables"; }, 5000))
        << page.outline->emptyStateLabel()->text().toStdString();
    control->listCollectionsError.reset();
    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QStringLiteral("main")});
    ASSERT_TRUE(waitUntil([&] { return page.model()->rowCount() == 2; }, 5000));
    EXPECT_FALSE(page.outline->emptyStateLabel()->isVisible());
}

TEST_F(FakeSidebar, HoverFollowsTheRowsUnderAStillPointerWhileScrolling)
{
    for (int i = 0; i < 80; ++i)
        control->collections.append(entry(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'))));
    makeInstance();
    awaitTask(instance->connect());
    OutlinePage page(instance);
    ASSERT_TRUE(waitUntil([&] { return page.model()->rowCount() == 80; }, 5000));
    page.settle();
    HoverRowTracker *hover = page.view()->hoverTracker();
    // Rows are 34 high, so y = 34 * 3 + 10 = 112 falls in row 3, "t03". After scrolling by 34 the
    // same point lies over content at 146, which is row 4, "t04".
    const QPoint still = page.view()->viewport()->mapToGlobal(QPoint(60, 34 * 3 + 10));
    // Replaces the source of the pointer position with a fixed point, so the real cursor has no
    // influence.
    hover->globalPointer = [still] { return still; };
    hover->resync();
    EXPECT_EQ(hover->hoveredIndex().data().toString(), "t03");
    // No resync is called here; the scrolling itself has to move the hover to the next row.
    page.view()->verticalScrollBar()->setValue(34);
    EXPECT_EQ(hover->hoveredIndex().data().toString(), "t04");
    hover->clear();
    EXPECT_FALSE(hover->hoveredIndex().isValid());
}

} // namespace
