/*
 * Opens, selects and closes tabs on a connection instance and checks that the document area of its
 * window follows. The fixture replaces the factory of table data with one that makes fakes and
 * keeps them in creation order, so a test can count them and hand them rows. Views catch up with
 * the model through queued events, so most changes are followed by settle() before the views are
 * read. The later tests turn to the right panel, its row details and the left sidebar.
 */
#include "app/DocumentViewController.h"
#include "support/FakeTableDataSource.h"
#include "app/MainContentViewController.h"
#include "support/ShellTestFixture.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/AppViewModel.h"
#include "platform/UserDefaults.h"
#include "support/QStringPrinting.h"
#include "ui/grid/DataGridController.h"
#include "ui/agent/AgentHeaderButtons.h"
#include "ui/agent/AgentViewTesting.h"
#include "ui/rightpanel/RightPanelHost.h"
#include "ui/rightpanel/RightSidebarContainerViewController.h"
#include "ui/rightpanel/RowDetailFieldRowView.h"
#include "ui/rightpanel/RowDetailSidebarViewController.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/kit/IconButton.h"
#include "ui/tabs/LazyTableTabContainer.h"
#include "ui/tabs/TabBarView.h"
#include "ui/tabs/TabContentView.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "model/DatabaseTab.h"

#include <QStackedWidget>
#include <QTableView>

namespace {

class DocumentArea : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Installed before the first window receives the environment. The list keeps bare pointers
        // and does not notice when a fake is deleted, so read an entry only while its tab is open.
        environment.makeTableDataController = [this](ConnectionInstance *, DatabaseTab *) {
            auto *data = new FakeTableDataSource;
            created.append(data);
            return data;
        };
        WindowController::showOrOpenHomeWindow(environment, interface);
        instance = openInstance(QStringLiteral("Shop"));
        controller = WindowController::openWindowTab(environment, interface,
                                                     TabType::connection(instance->id()), instance);
        // A fixed size keeps the width checks independent of the default window size.
        controller->existingWindow()->tabGroup()->resize(1200, 800);
        QApplication::processEvents();
        document = controller->existingWindow()->findChild<DocumentViewController *>();
        ASSERT_NE(document, nullptr);
    }
    // What the last change queued has run and the windows' animations have ended.
    void settle()
    {
        // Queued events run first because they can start the animations that are then waited for.
        runQueuedEvents();
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_TRUE(waitForAnimations(window));
    }

    QList<FakeTableDataSource *> created;
    ConnectionInstance *instance = nullptr;
    WindowController *controller = nullptr;
    DocumentViewController *document = nullptr;
};

QString idText(const DatabaseTab *tab)
{
    // The form the document area uses for its item identifiers: upper case, no braces. Comparisons
    // and lookups by identifier fail with any other form.
    return tab->id().toString(QUuid::WithoutBraces).toUpper();
}

TEST_F(DocumentArea, MirrorsTheConnectionsTabs)
{
    EXPECT_NE(document->emptyStateView(), nullptr) << "no tabs: the start page";
    EXPECT_EQ(document->tabBarView(), nullptr);

    instance->openTableTab(QStringLiteral("orders"));
    instance->openQueryEditorTab();
    settle();
    ASSERT_NE(document->tabBarView(), nullptr);
    EXPECT_EQ(document->emptyStateView(), nullptr);
    const QList<DatabaseTab *> tabs = instance->tabs();
    ASSERT_EQ(tabs.size(), 2);
    // Identifiers and stacked pages share the order of the instance's tabs, so index 0 is the
    // orders table and index 1 the SQL editor in the checks below.
    EXPECT_EQ(document->itemIdentifiers(), (QStringList{idText(tabs[0]), idText(tabs[1])}));
    EXPECT_EQ(document->selectedItemIdentifier(), idText(instance->selectedTab()));
    EXPECT_EQ(document->tabBarView()->tabViews().size(), 2);
    EXPECT_NE(qobject_cast<TabContentView *>(document->tabView()->widget(1)), nullptr) << "the SQL editor tab";
    EXPECT_NE(qobject_cast<LazyTableTabContainer *>(document->tabView()->widget(0)), nullptr) << "the table tab";

    // Set and then cleared, so that the label is seen to change in both directions.
    tabs[0]->setHasSchemaDeviation(true);
    settle();
    EXPECT_EQ(document->itemLabel(idText(tabs[0])), QStringLiteral("orders*"));
    tabs[0]->setHasSchemaDeviation(false);
    settle();
    EXPECT_EQ(document->itemLabel(idText(tabs[0])), QStringLiteral("orders"));

    // A table tab builds its content the first time it is shown, and only once.
    instance->setSelectedTab(tabs[0]);
    settle();
    ASSERT_EQ(document->tabContentControllers().size(), 1);
    instance->setSelectedTab(tabs[1]);
    settle();
    instance->setSelectedTab(tabs[0]);
    settle();
    EXPECT_EQ(document->tabContentControllers().size(), 1);
    // The controllers are looked up by tab identifier, so one rebuilt under the same key would
    // leave their count at 1. A second data source would show up here.
    EXPECT_EQ(created.size(), 1);

    // Closing every tab brings the start page back and stops the table's work.
    const std::shared_ptr<int> cancels = created.first()->cancelTally;
    // The tally is shared and was copied out before the closing, so it can be read afterwards even
    // if the fake is gone by then.
    const int cancelsBefore = *cancels;
    instance->closeTab(tabs[1]);
    // Asks the instance again, because the local list is a copy that still names the tab just
    // closed.
    instance->closeTab(instance->tabs().first());
    settle();
    EXPECT_NE(document->emptyStateView(), nullptr);
    EXPECT_EQ(document->tabBarView(), nullptr);
    EXPECT_GT(*cancels, cancelsBefore);
}

// Supabase runs on the PostgreSQL driver: its tables get the table container, its editors the tab host.
TEST_F(DocumentArea, SupabaseTabsShowAsPostgreSQLOnes)
{
    ConnectionInstance *supabase = openInstance(QStringLiteral("Hosted"), DatabaseType::supabase);
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(supabase->id()), supabase);
    QApplication::processEvents();
    // The fixture's document belongs to the Shop window, so the area is looked up in the window
    // just opened.
    auto *area = window->existingWindow()->findChild<DocumentViewController *>();
    supabase->openTableTab(QStringLiteral("profiles"));
    supabase->openQueryEditorTab();
    settle();
    ASSERT_EQ(area->tabView()->count(), 2);
    EXPECT_NE(qobject_cast<LazyTableTabContainer *>(area->tabView()->widget(0)), nullptr);
    auto *editor = qobject_cast<TabContentView *>(area->tabView()->widget(1));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->contentKind(), TabContentView::ContentKind::sqlEditor);
}

TEST_F(DocumentArea, NonTableTabsOfDocumentEnginesUseTheTabHost)
{
    ConnectionInstance *mongo = openInstance(QStringLiteral("Docs"), DatabaseType::mongodb);
    WindowController *mongoWindow = WindowController::openWindowTab(environment, interface,
                                                                    TabType::connection(mongo->id()), mongo);
    QApplication::processEvents();
    auto *mongoDocument = mongoWindow->existingWindow()->findChild<DocumentViewController *>();
    mongo->openTableTab(QStringLiteral("users"));
    settle();
    ASSERT_EQ(mongoDocument->tabView()->count(), 1);
    EXPECT_NE(qobject_cast<TabContentView *>(mongoDocument->tabView()->widget(0)), nullptr);
    // The users tab asked for no table data source, which confirms that it bypasses the table
    // container.
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(DocumentArea, RightPanelKeepsItsWidthWithinBounds)
{
    instance->openTableTab(QStringLiteral("orders"));
    settle();
    ASSERT_EQ(document->rightPanel()->panel(), nullptr);
    document->rightPanel()->toggle();
    EXPECT_TRUE(waitUntil([&] { return !document->rightPanel()->isAnimating(); }));
    RightSidebarContainerViewController *panel = document->rightPanel()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(document->rightPanel()->clipWidth(), 350) << "no stored width";
    // QRect::right() is the last column inside the rectangle, so one is added to get the first
    // column after it.
    const QRect tabArea = document->tabViewContainer()->geometry();
    EXPECT_EQ(tabArea.right() + 1, document->rightPanel()->clipView()->geometry().left()) << "no gap";

    AppViewModel *model = controller->existingWindow()->findChild<MainContentViewController *>()->appViewModel();
    // Drags add up from the current width, and a negative one widens the panel. From 350, -100
    // gives 450; -200 would give 650 and stops at 500; 400 would give 100 and stops at 240; -10
    // then gives 250. The last case shows that a drag starts from the limited width, not from the
    // 100 it would have reached.
    struct Case {
        double drag;
        double width;
    };
    for (const Case &c : {Case{-100, 450}, Case{-200, 500}, Case{400, 240}, Case{-10, 250}}) {
        panel->handleResizeDrag(c.drag);
        EXPECT_EQ(panel->currentWidth(), c.width) << c.drag;
        EXPECT_EQ(document->rightPanel()->clipWidth(), int(c.width));
    }
    EXPECT_EQ(model->rightSidebarWidth(), 350) << "a drag is stored when it ends";
    panel->finishResizeDrag();
    // Ending the drag stores the last width, 250, and none of those passed on the way. The model
    // and the settings must agree on it.
    EXPECT_EQ(model->rightSidebarWidth(), 250);
    EXPECT_EQ(app.defaults->doubleValue(AppViewModel::widthKey), 250.0);
    EXPECT_EQ(document->rightPanel()->clipWidth(), 250);
    pressAtCentre(panel->closeButton());
    // Waits until the panel is gone and not merely hidden, since the last check needs its space
    // given back to the tab area.
    EXPECT_TRUE(waitUntil([&] { return document->rightPanel()->panel() == nullptr; }));
    EXPECT_FALSE(model->isRightSidebarVisible());
    EXPECT_EQ(document->tabViewContainer()->width(), document->contentContainer()->width());
}

// What the row details show, one "field=value" per line.
QStringList shownDetails(RightSidebarContainerViewController *panel)
{
    RowDetailSidebarViewController *details = panel->rowDetailController();
    // The empty state gets a line of its own with nothing after the '=', so a test can compare
    // lists without asking for the state separately.
    if (details->isShowingEmptyState())
        return {QStringLiteral("No row selected=")};
    QStringList lines;
    for (RowDetailFieldRowView *row : details->findChildren<RowDetailFieldRowView *>())
        if (row->parentWidget())
            lines << row->columnName() + u'=' + row->valueView()->toPlainText();
    return lines;
}

TEST_F(DocumentArea, RowDetailsFollowTheGridsSelection)
{
    instance->openTableTab(QStringLiteral("orders"));
    instance->openTableTab(QStringLiteral("customers"));
    // Opening customers last would leave it selected, so the tab whose rows are examined is chosen
    // explicitly.
    instance->setSelectedTab(instance->tabs().first());
    settle();
    ASSERT_EQ(created.size(), 2) << "one per table tab, in the order they opened";
    // The first source belongs to orders, the tab opened first. Customers is given no rows, so it
    // has none to select later.
    created.first()->setState(TableListViewState::loaded(sampleResult(3)));
    settle();
    document->rightPanel()->toggle();
    ASSERT_TRUE(waitUntil([&] { return !document->rightPanel()->isAnimating(); }));
    RightSidebarContainerViewController *panel = document->rightPanel()->panel();
    ASSERT_NE(panel, nullptr);
    // The panel opens on the chat here, so the test has to switch to the row details itself.
    EXPECT_EQ(panel->mode(), RightSidebarContainerViewController::Mode::chat) << "no row selected";
    panel->switchMode(RightSidebarContainerViewController::Mode::rowDetail);
    EXPECT_EQ(shownDetails(panel), QStringList{QStringLiteral("No row selected=")});

    TableContentViewController *content = document->tabContentControllers().value(idText(instance->tabs().first()));
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->coordinator(), nullptr);
    QTableView *grid = content->coordinator()->tableView();
    ASSERT_EQ(content->coordinator()->totalCount(), 3);
    // Grid rows count from zero and the sample's ids from one: row 1 shows id=2, row 2 shows id=3.
    grid->selectRow(1);
    settle(); // the grid reports a selection after the turn that made it
    EXPECT_EQ(shownDetails(panel), (QStringList{QStringLiteral("id=2"), QStringLiteral("name=Row 2")}));
    grid->selectRow(2);
    settle();
    EXPECT_EQ(shownDetails(panel), (QStringList{QStringLiteral("id=3"), QStringLiteral("name=Row 3")}));

    // Another tab has no selected row; coming back shows this tab's row again.
    instance->setSelectedTab(instance->tabs().last());
    settle();
    EXPECT_EQ(shownDetails(panel), QStringList{QStringLiteral("No row selected=")});
    instance->setSelectedTab(instance->tabs().first());
    settle();
    EXPECT_EQ(shownDetails(panel), (QStringList{QStringLiteral("id=3"), QStringLiteral("name=Row 3")}));

    // The grid pointer dates from before the tab switches and stays usable because the content of
    // a table tab is kept, not rebuilt. Clearing the selection model drops both the selection and
    // the current index.
    grid->selectionModel()->clear();
    settle();
    EXPECT_EQ(shownDetails(panel), QStringList{QStringLiteral("No row selected=")});
}

TEST_F(DocumentArea, FollowsTheLeftSidebar)
{
    instance->openTableTab(QStringLiteral("orders"));
    settle();
    EXPECT_EQ(document->contentLeadingInset(), 2);
    controller->toggleSidebar();
    // On hiding, the flag and the content's position change at once, from 2 to 14, while the split
    // view reports itself collapsed only after the animation.
    EXPECT_FALSE(document->isSidebarVisible());
    EXPECT_EQ(document->contentContainer()->x(), 14);
    settle(); // the collapse animation ends first
    EXPECT_TRUE(controller->findSidebarSplitViewController()->isCollapsed());
    controller->toggleSidebar();
    // On showing, the flag is waited for instead of read at once. When it turns true the content
    // must already be back at 2.
    EXPECT_TRUE(waitUntil([&] { return document->isSidebarVisible(); }));
    EXPECT_EQ(document->contentContainer()->x(), 2);
}

} // namespace
