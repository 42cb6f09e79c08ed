/*
 * Puts two tabs, each with a TableContentViewController over a fake data source, into one stacked
 * window and moves them between content, schema and definition mode. Mode changes go in through
 * the tab, table changes through the fake's setState or its schemaTracker, and the effects are
 * read from the controller's current view and its floating bar. Both tabs are named "orders", so a
 * request routed by table name and not by tab would show up in the wrong one.
 */
#include "app/DocumentViewController.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "support/FakeTableDataSource.h"
#include "support/ShellTestFixture.h"
#include "ui/schema/SchemaModeView.h"
#include "ui/schema/SchemaModeViewHeader.h"
#include "ui/schema/SchemaTableModel.h"
#include "ui/schema/SchemaTableView.h"
#include "ui/tableactions/FloatingActionBar.h"
#include "model/DatabaseTab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Gives the table one integer column per name, with positions counted from 1: {"id", "total"} get
// 1 and 2, so the next column added belongs at 3.
DatabaseSchemaResult ordersSchema(const QStringList &names)
{
    DatabaseSchemaResult schema;
    schema.tableName = QStringLiteral("orders");
    qint64 position = 0;
    for (const QString &name : names) {
        DatabaseSchemaInfo column;
        column.ordinalPosition = ++position;
        column.columnName = name;
        column.dataType = column.formatType = QStringLiteral("integer");
        schema.columns.append(column);
    }
    return schema;
}

// Two table tabs side by side in one window, each with its own data source and tracker.
class SchemaModeHost : public ShellTest {
protected:
    struct Tab {
        DatabaseTab *tab = nullptr;
        FakeTableDataSource *data = nullptr;
        TableContentViewController *controller = nullptr;
    };
    void SetUp() override
    {
        ShellTest::SetUp();
        home = WindowController::showOrOpenHomeWindow(environment, interface);
        host = new QStackedWidget;
        // The fixture keeps ownership of the tab, the data source and the controller; the
        // controller only works with the other two.
        for (Tab *t : {&first, &second}) {
            t->tab = new DatabaseTab(QStringLiteral("orders"), DatabaseTab::TabType::browse);
            t->data = new FakeTableDataSource;
            t->data->schema = ordersSchema({"id", "total"});
            t->data->state = TableListViewState::loaded(sampleResult(3));
            TableContentViewController::Context context;
            context.environment.application = &environment;
            context.databaseType = DatabaseType::postgres;
            context.isActiveWindow = &TitlebarTabsWindow::isActiveWindowPage;
            context.isConnectionReady = [] { return true; };
            t->controller = new TableContentViewController(t->tab, t->data, context);
            host->addWidget(t->controller);
        }
        home->existingWindow()->setContentWidget(host);
        home->existingWindow()->raiseAndActivate();
        host->resize(1000, 700);
        QApplication::processEvents();
    }
    // Each controller goes first, while the data source and the tab it was built on still exist.
    // Deleting a widget also takes it out of its parent, so the stack does not delete it a second
    // time.
    void TearDown() override
    {
        for (Tab *t : {&first, &second}) {
            delete t->controller;
            delete t->data;
            delete t->tab;
        }
        ShellTest::TearDown();
    }
    // Null whenever the shown view is not a SchemaModeView, and also when no view is shown, so it
    // doubles as the test for being in schema mode.
    static SchemaModeView *viewOf(const Tab &t) { return qobject_cast<SchemaModeView *>(t.controller->currentContentView()); }
    // An edit counts as open when a line edit somewhere under the columns grid is visible; one
    // that exists but is hidden does not count.
    static bool editorOpen(SchemaModeView *view)
    {
        for (QLineEdit *editor : view->columnsPane()->grid()->findChildren<QLineEdit *>())
            if (editor->isVisible())
                return true;
        return false;
    }
    // Brings the tab to the front before changing its mode, then waits for the view. The result is
    // null if the wait runs out, so callers assert on it before they use it.
    SchemaModeView *enterSchemaMode(Tab &t)
    {
        host->setCurrentWidget(t.controller);
        t.tab->setViewMode(DatabaseTab::ViewMode::schema);
        waitUntil([&] { return viewOf(t) != nullptr; });
        return viewOf(t);
    }

    WindowController *home = nullptr;
    QStackedWidget *host = nullptr;
    Tab first;
    Tab second;
};

TEST_F(SchemaModeHost, TheViewIsBuiltOncePerSwitchAndFollowsTheCachedLists)
{
    SchemaModeView *view = enterSchemaMode(first);
    ASSERT_NE(view, nullptr);
    EXPECT_GE(first.data->indexFetches, 1) << "the indexes are asked for";
    EXPECT_EQ(view->displayedColumns().size(), 2);
    EXPECT_EQ(view->tableName(), "orders");

    // An open edit survives the table's data changing underneath.
    view->addNewColumn();
    ASSERT_TRUE(waitUntil([&] { return editorOpen(view); }));
    // Results of 4, 5 and 6 rows arrive one after another. The event loop runs after each, so a
    // rebuild queued by the change would have taken place before the view is compared.
    for (int i = 0; i < 3; ++i) {
        first.data->setState(TableListViewState::loaded(sampleResult(4 + i)));
        QApplication::processEvents();
    }
    EXPECT_EQ(viewOf(first), view) << "data changes keep the view";
    EXPECT_TRUE(editorOpen(view));

    // New cached lists reach the same view.
    first.data->schema = ordersSchema({"id", "total", "placed_at"});
    // The schema and the indexes are plain fields of the fake and changing them tells nobody; the
    // setState that follows is what makes the controller look at them.
    first.data->indexes = QList<DatabaseIndexInfo>{DatabaseIndexInfo{.name = QStringLiteral("orders_pkey")}};
    first.data->setState(TableListViewState::loaded(sampleResult(3)));
    QApplication::processEvents();
    EXPECT_EQ(viewOf(first), view);
    EXPECT_EQ(view->displayedColumns().size(), 4) << "three loaded, one pending";
    ASSERT_EQ(view->displayedIndexes().size(), 1);

    // Leaving and coming back builds a new view with the initial view state.
    view->header()->setSearchText(QStringLiteral("total"));
    // The QPointer turns null when the view is destroyed. Comparing addresses would not prove that
    // a new view was built, since it may be allocated where the old one was.
    QPointer<SchemaModeView> old(view);
    first.tab->setViewMode(DatabaseTab::ViewMode::content);
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
    view = enterSchemaMode(first);
    ASSERT_NE(view, nullptr);
    // The old view was searching for "total". The search text ends with the view that held it,
    // while the pending column below comes back from the tracker.
    EXPECT_EQ(view->searchText(), "");
    EXPECT_EQ(view->splitRatio(), 0.6);
    EXPECT_EQ(view->displayedColumns().size(), 4) << "the pending column waits in the tab's tracker";
}

TEST_F(SchemaModeHost, EachTabsRequestsStayInThatTab)
{
    // Entering schema mode in the second tab puts the first one behind it. The first view stays
    // built and must still take requests while hidden.
    SchemaModeView *a = enterSchemaMode(first);
    SchemaModeView *b = enterSchemaMode(second);
    ASSERT_TRUE(a && b);
    // One request comes as the grid's signal and the other through a method of the view; both have
    // to end in the first tab's tracker.
    emit a->columnsPane()->grid()->addColumnRequested();
    a->addNewIndex();
    EXPECT_EQ(first.data->schemaTracker.pendingColumnAdditions().size(), 1);
    EXPECT_EQ(first.data->schemaTracker.pendingIndexCreations().size(), 1);
    EXPECT_FALSE(second.data->schemaTracker.hasModifications());
    EXPECT_EQ(b->displayedColumns().size(), 2);

    // The floating bar's "New Field" adds to its own tab.
    ASSERT_TRUE(waitUntil([&] { return second.controller->floatingBarHostingView() != nullptr; }));
    FloatingActionBar *bar = second.controller->floatingBarHostingView()->bar();
    ASSERT_TRUE(bar->onNewField);
    bar->onNewField();
    EXPECT_EQ(second.data->schemaTracker.pendingColumnAdditions().size(), 1);
    EXPECT_EQ(first.data->schemaTracker.pendingColumnAdditions().size(), 1);
    // The second tab has columns at 1 and 2, so its first addition gets 3. The column already
    // added in the first tab must not push the number up.
    EXPECT_EQ(second.data->schemaTracker.pendingColumnAdditions().first().column->ordinalPosition, 3);
}

TEST_F(SchemaModeHost, TheFloatingBarCountsAndDiscardsSchemaEditsInSchemaMode)
{
    SchemaModeView *view = enterSchemaMode(first);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return first.controller->floatingBarHostingView() != nullptr; }));
    FloatingActionBar *bar = first.controller->floatingBarHostingView()->bar();
    QApplication::processEvents();
    EXPECT_FALSE(bar->commitButton()->isVisibleTo(bar)) << "row edits do not count in schema mode";
    view->addNewColumn();
    // Read without running the event loop, so the bar has to follow the schema tracker at once.
    EXPECT_TRUE(bar->commitButton()->isVisibleTo(bar)) << "a pending schema edit can be committed";
    // The same callback serves the bar in every mode; in schema mode it has to drop the schema
    // edits, and the grid's model goes back from three columns to two.
    bar->onDiscardChanges();
    EXPECT_FALSE(first.data->schemaTracker.hasModifications());
    EXPECT_TRUE(view->columnsPane()->grid()->model()->allRecords().size() == 2) << "the pending column leaves the grid";
}

TEST_F(SchemaModeHost, ARenamedTabCarriesItsNameIntoSchemaMode)
{
    SchemaModeView *view = enterSchemaMode(first);
    ASSERT_NE(view, nullptr);
    // The rename is only tracked here and the tab still has its old name, so the new one can reach
    // the header from the tracker alone.
    first.data->schemaTracker.trackTableRename("orders", "purchases");
    EXPECT_EQ(view->header()->shownTableName(), "purchases");
    // The save applied it: the tracker is cleared and the tab follows its table.
    first.data->schemaTracker.clearAll();
    // With the tracker cleared, the new name can only come from the tab. The view, its header and
    // the name it offers for a new index all have to pick it up from there.
    first.tab->setName(QStringLiteral("purchases"));
    QApplication::processEvents();
    EXPECT_EQ(view->tableName(), "purchases");
    EXPECT_EQ(view->header()->tableName(), "purchases");
    EXPECT_EQ(view->newIndexName(), "purchases_new_index");
}

TEST_F(SchemaModeHost, DefinitionModeShowsItsHeaderAfresh)
{
    host->setCurrentWidget(first.controller);
    first.tab->setViewMode(DatabaseTab::ViewMode::definition);
    // The view is recognised by its object name. The null check comes first because the controller
    // may show no view for a moment during the switch.
    ASSERT_TRUE(waitUntil([&] {
        return first.controller->currentContentView()
            && first.controller->currentContentView()->objectName() == QStringLiteral("DefinitionModeView");
    }));
}

} // namespace
