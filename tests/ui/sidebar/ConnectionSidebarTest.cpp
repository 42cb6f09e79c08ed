/*
 * Drives the connection sidebar through real windows: a saved connection opens in a window tab,
 * the sidebar connects it once events run, and the tests poll until status, outline rows, tabs and
 * grid reach the expected state. One fixture works on a real SQLite file; the one derived from it
 * swaps in a driver whose control object a test sets before the window opens and can read
 * afterwards. The helpers hand out live objects as raw pointers, so tests check for null before
 * going on and wait for the list before reading its rows.
 */
#include "app/DocumentViewController.h"
#include "support/RenderFolder.h"
#include "support/ShellTestFixture.h"
#include "support/SignalCounter.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "app/WindowTabGroup.h"
#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "services/DatabaseService.h"
#include "app/MainContentViewController.h"
#include "services/AnalyticsService.h"
#include "services/SidebarItemRegistry.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/sidebar/header/ConnectionDetailsPopover.h"
#include "ui/grid/DataGridController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"
#include "ui/sidebar/ConnectionNameHeaderView.h"
#include "ui/sidebar/DatabaseListViewController.h"
#include "ui/sidebar/HoverTrackingOutlineView.h"
#include "ui/sidebar/NavigationSidebarViewController.h"
#include "ui/sidebar/SidebarPopover.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/sidebar/TablesOutlineModel.h"

#include <QAccessible>
#include <QAbstractItemModel>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <sqlite3.h>

#include "support/FakeDriver.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"

namespace {

// The helpers that read the outline or the grid are static and depend only on the sidebar or
// window passed in, so they also work when a test has several windows open.
class ConnectionSidebar : public ShellTest {
protected:
    // A real SQLite file with two tables and a view.
    QString makeShopFile()
    {
        const QString path = files.filePath(QStringLiteral("shop.db"));
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
        // The contents fix the numbers expected later: three customers give a grid of 3 rows, one
        // order gives 1, and Orders has the three columns id, customer and total. The capital O
        // also exercises sorting: a plain byte comparison would put Orders before big_orders,
        // while the expected order is big_orders, customers, Orders.
        const int rc = sqlite3_exec(db,
                                    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
                                    "INSERT INTO customers (name) VALUES ('ada'), ('bob'), ('cy');"
                                    "CREATE TABLE Orders (id INTEGER PRIMARY KEY, customer INTEGER, total REAL);"
                                    "INSERT INTO Orders (customer, total) VALUES (1, 9.5);"
                                    "CREATE VIEW big_orders AS SELECT * FROM Orders WHERE total > 5;",
                                    nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return path;
    }

    // What a test needs of one opened window; nothing here is owned. The fields are set in this
    // order and stay null when their step did not happen, so a check of sidebar covers the two
    // before it.
    struct Opened {
        ConnectionInstance *instance = nullptr;
        WindowController *window = nullptr;
        ConnectionDetailsSidebarViewController *sidebar = nullptr;
    };

    // Makes the instance first, then a window tab on it. The first test relies on the instance
    // still being disconnected on return: the connect starts when events run afterwards.
    Opened openWindow(const std::shared_ptr<Connection> &connection,
                      const std::function<void(ConnectionInstance *)> &prepare = {})
    {
        Opened opened;
        WindowController::showOrOpenHomeWindow(environment, interface);
        opened.instance = createInstance(connection);
        if (!opened.instance)
            return opened;
        // Runs before the window exists, because the sidebar inside it starts the connect; a
        // driver factory set later could miss that attempt.
        if (prepare)
            prepare(opened.instance);
        opened.window = WindowController::openWindowTab(environment, interface,
                                                        TabType::connection(opened.instance->id()), opened.instance);
        opened.window->existingWindow()->tabGroup()->resize(1200, 800);
        opened.sidebar = opened.window->existingWindow()->findChild<ConnectionDetailsSidebarViewController *>();
        return opened;
    }

    // The outline as the user reads it: top-level rows, then the "Functions" group's rows indented.
    static QStringList shownRows(const ConnectionDetailsSidebarViewController *sidebar)
    {
        QStringList rows;
        // There is no null check here, so call this after waiting for rowCount() to rise above 0.
        // Children are read for the functions group alone, which keeps the columns of an expanded
        // table out of the result.
        const TablesOutlineModel *model = sidebar->listViewController()->outlineModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            rows.append(index.data().toString());
            if (model->rowAt(index).kind() == Row::Kind::functionsGroup)
                for (int child = 0; child < model->rowCount(index); ++child)
                    rows.append(QStringLiteral("  ") + model->index(child, 0, index).data().toString());
        }
        return rows;
    }

    // Gives 0 while there is no list controller yet, so it can be polled from the moment the
    // window opens.
    static int rowCount(const ConnectionDetailsSidebarViewController *sidebar)
    {
        return sidebar->listViewController() ? sidebar->listViewController()->outlineModel()->rowCount() : 0;
    }

    // Searches the top level alone and returns the first match, or an invalid index when no row
    // has that name. A model reset would invalidate the result, so look the row up again after
    // anything that may reload the list.
    static QModelIndex indexNamed(const ConnectionDetailsSidebarViewController *sidebar, const QString &name)
    {
        const TablesOutlineModel *model = sidebar->listViewController()->outlineModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 0);
        return {};
    }

    // A real press and release in the middle of the row, as a person clicks.
    static void click(const ConnectionDetailsSidebarViewController *sidebar, const QString &name)
    {
        // The events go to the viewport, because item views take mouse input there and
        // visualRect() uses its coordinates. The x of 40 is a fixed distance from the left edge;
        // only y follows the row, and it is read after scrolling, which moves the row.
        HoverTrackingOutlineView *outline = sidebar->listViewController()->outlineView();
        const QModelIndex index = indexNamed(sidebar, name);
        // A fatal assertion leaves only this function, so the calling test runs on after a missing
        // row.
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        outline->scrollTo(index);
        const QPoint at(40, outline->visualRect(index).center().y());
        const QPoint global = outline->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &release);
    }

    static QString emptyState(const ConnectionDetailsSidebarViewController *sidebar)
    {
        const QLabel *label = sidebar->listViewController()->emptyStateLabel();
        return label->isVisible() ? label->text() : QString();
    }

    // Rows the grid reports for a tab, or -1 while the document, the tab's content controller or
    // its coordinator is not there. Keeping -1 apart from 0 stops a missing grid from passing for
    // an empty table.
    static int gridRowCount(WindowController *window, DatabaseTab *tab)
    {
        auto *document = window->existingWindow()->findChild<DocumentViewController *>();
        if (!document || !tab)
            return -1;
        // The controllers are keyed by the tab id in upper case without braces, while QUuid writes
        // lower case, so both conversions are needed for the lookup to hit. An unknown key gives
        // null.
        TableContentViewController *content =
            document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
        return content && content->coordinator() ? content->coordinator()->totalCount() : -1;
    }

    QTemporaryDir files;
};

// The whole path of a saved SQLite connection: the sidebar connects it, lists its tables and
// view, and a click or Enter opens a table whose grid gets the file's rows.
TEST_F(ConnectionSidebar, ConnectsASavedSQLiteFileListsItsTablesAndOpensOne)
{
    ASSERT_TRUE(files.isValid());
    const QString path = makeShopFile();
    Opened opened = openWindow(saveConnection(QStringLiteral("Shop"), DatabaseType::sqlite, QStringLiteral("sqlite://") + path));
    ASSERT_NE(opened.sidebar, nullptr);
    ConnectionInstance *instance = opened.instance;
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::disconnected) << "nothing connects before the sidebar";

    ASSERT_TRUE(waitUntil([&] { return rowCount(opened.sidebar) > 0; }, 10000));
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(shownRows(opened.sidebar), (QStringList{"big_orders", "customers", "Orders"}));
    EXPECT_EQ(emptyState(opened.sidebar), QString());
    EXPECT_EQ(opened.sidebar->nameHeaderView()->nameLabel()->text(), "Shop");
    EXPECT_TRUE(waitUntil([&] { return opened.sidebar->nameHeaderView()->statusLabel()->text() == "Connected"; }, 2000));
    EXPECT_EQ(opened.sidebar->nameHeaderView()->statusSymbolName(), "server.rack");

    // Showing the sidebar again starts no second attempt (the sidebar starts one on the next turn).
    SignalCounter attempts(instance, &ConnectionInstance::connectionAttemptIDChanged);
    // The counter was attached after the first attempt had ended, so a count of 0 speaks of this
    // hide and show alone.
    opened.sidebar->hide();
    opened.sidebar->show();
    runQueuedEvents();
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(attempts.count(), 0);

    click(opened.sidebar, QStringLiteral("customers"));
    DatabaseTab *customers = instance->selectedTab();
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->name(), QStringLiteral("customers"));
    EXPECT_EQ(customers->type(), DatabaseTab::TabType::browse);
    EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, customers) == 3; }, 10000))
        << "grid rows: " << gridRowCount(opened.window, customers);

    HoverTrackingOutlineView *outline = opened.sidebar->listViewController()->outlineView();
    outline->setFocus();
    // A key press has no position, so the current index is what makes Enter open Orders and not
    // customers. The Right key below acts on the same row.
    outline->setCurrentIndex(indexNamed(opened.sidebar, QStringLiteral("Orders")));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(outline, &enter);
    DatabaseTab *orders = instance->selectedTab();
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->name(), QStringLiteral("Orders"));
    EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, orders) == 1; }, 10000));
    EXPECT_EQ(instance->tabs().size(), 2);

    // Right expands the current table by keyboard, which loads its columns.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(outline, &right);
    const QModelIndex ordersIndex = indexNamed(opened.sidebar, QStringLiteral("Orders"));
    EXPECT_TRUE(outline->isExpanded(ordersIndex));
    EXPECT_TRUE(waitUntil([&] {
        // The parent is looked up on each poll, since loading columns changes the model. The three
        // rows are id, customer and total; checking the first name as well rules out other child
        // rows.
        const TablesOutlineModel *model = opened.sidebar->listViewController()->outlineModel();
        const QModelIndex parent = indexNamed(opened.sidebar, QStringLiteral("Orders"));
        return model->rowCount(parent) == 3 && model->index(0, 0, parent).data().toString() == "id";
    }, 10000));

    // Clicking an open table again selects its tab instead of adding one.
    click(opened.sidebar, QStringLiteral("customers"));
    EXPECT_EQ(instance->selectedTab(), customers);
    EXPECT_EQ(instance->tabs().size(), 2);
}

// A failed connection shows the driver's message in the header, not just "Error".
TEST_F(ConnectionSidebar, ShowsTheConnectionError)
{
    ASSERT_TRUE(files.isValid());
    // The directory "gone" is never created. SQLite can create a missing file but not a missing
    // directory, so the open has to fail.
    const QString missing = files.filePath(QStringLiteral("gone/missing.db"));
    Opened opened = openWindow(saveConnection(QStringLiteral("Missing"), DatabaseType::sqlite, QStringLiteral("sqlite://") + missing));
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::error; }, 10000));
    // The error status can be set before the header is updated, so the test waits until label and
    // instance agree. The optional is tested first because dereferencing an empty one is
    // undefined.
    ASSERT_TRUE(waitUntil([&] {
        return opened.instance->lastErrorMessage()
            && opened.sidebar->nameHeaderView()->statusLabel()->text() == *opened.instance->lastErrorMessage();
    }));
    const std::optional<QString> message = opened.instance->lastErrorMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->isEmpty());
    EXPECT_EQ(opened.sidebar->nameHeaderView()->statusLabel()->text(), *message);
    EXPECT_EQ(opened.sidebar->nameHeaderView()->statusLabel()->accessibleDescription(), *message)
        << "a screen reader reads the error whole, however narrow the sidebar";
    EXPECT_EQ(opened.sidebar->nameHeaderView()->statusSymbolName(), "network.slash");
    EXPECT_EQ(emptyState(opened.sidebar), QString()) << "not ready: no empty-state line";
}

// Runs the same sidebar on FakeDriver, for states a SQLite file does not offer: functions and
// procedures, other database kinds, a connect held open until the test releases it.
class FakeConnectionSidebar : public ConnectionSidebar {
protected:
    std::shared_ptr<Connection> fakeConnection(DatabaseType type = DatabaseType::postgres)
    {
        // The connection string stays the same for each type, so with mongodb it still begins with
        // postgresql; the type argument is what changes.
        return saveConnection(QStringLiteral("Fake"), type, QStringLiteral("postgresql://user@localhost:5432/main"));
    }
    void useFake(ConnectionInstance *instance)
    {
        // The requested type is ignored, and each driver made shares the one control, so a test
        // can set it before the connect and read its log afterwards. The lambda keeps the fixture
        // pointer, so the fixture has to outlive the use of the factory.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    }
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
};

// Tables and views share one sorted group; only the exact kind names go under "Functions";
// a function row opens no table tab.
TEST_F(FakeConnectionSidebar, GroupsTablesAndViewsThenFunctions)
{
    // The schema "public" set here is what the test later reads back from the opened tab as
    // databaseSchema().
    const auto entry = [](const char *name, const char *type) {
        return CollectionWrapper{QString::fromUtf8(name), QString::fromUtf8(name), QString::fromUtf8(type),
                                 QStringLiteral("public"), std::nullopt};
    };
    // The input is unsorted, so the expected order has to come from the sidebar. The type of shout
    // is FUNCTION in capitals, which does not match, so it is sorted among the tables between
    // recent and zeta, while add_one and cleanup go under the group.
    control->collections = {entry("zeta", "table"), entry("recent", "view"), entry("add_one", "function"),
                            entry("Alpha", "table"), entry("cleanup", "procedure"), entry("shout", "FUNCTION")};
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowCount(opened.sidebar) > 0; }, 10000));
    EXPECT_EQ(shownRows(opened.sidebar), (QStringList{"Alpha", "recent", "shout", "zeta", "Functions", "  add_one", "  cleanup"}));
    EXPECT_EQ(control->count(QStringLiteral("listCollections")), 1) << control->log().join('\n').toStdString();

    click(opened.sidebar, QStringLiteral("recent"));
    ASSERT_NE(opened.instance->selectedTab(), nullptr);
    EXPECT_EQ(opened.instance->selectedTab()->name(), QStringLiteral("recent"));
    EXPECT_EQ(opened.instance->selectedTab()->databaseSchema(), std::optional<QString>(QStringLiteral("public")));
    click(opened.sidebar, QStringLiteral("Functions"));
    // Clicking the group row expands it; the tab count stays at 1, the tab opened for recent.
    EXPECT_TRUE(opened.sidebar->listViewController()->functionsExpanded());
    EXPECT_EQ(opened.instance->tabs().size(), 1);
}

// A connected database without tables says so, by the database kind.
TEST_F(FakeConnectionSidebar, EmptyTableList)
{
    // Both passes leave control->collections untouched, so the list is equally empty and only the
    // wording depends on the type.
    for (const auto &[type, text] : {std::pair{DatabaseType::postgres, "No tables"}, std::pair{DatabaseType::mongodb, "No collections"}}) {
        Opened opened = openWindow(fakeConnection(type), [this](ConnectionInstance *instance) { useFake(instance); });
        ASSERT_NE(opened.sidebar, nullptr);
        EXPECT_TRUE(waitUntil([&] { return emptyState(opened.sidebar) == QString::fromLatin1(text); }, 10000))
            << emptyState(opened.sidebar).toStdString();
        closeEverything();
    }
}

// The sidebar may go away while its connect task waits; the connection still completes.
TEST_F(FakeConnectionSidebar, SidebarDestroyedDuringConnect)
{
    // Set before the window opens: the hold has to be in place when the driver is asked to
    // connect, or the attempt could finish before the sidebar is deleted.
    control->holdConnect = true;
    control->collections = {CollectionWrapper{"t", "t", "table", std::nullopt, std::nullopt}};
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    // Waiting until the driver has begun to connect puts the delete below in the middle of the
    // attempt, not before it.
    ASSERT_TRUE(waitUntil([&] { return control->connectStarted.load(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return opened.sidebar->nameHeaderView()->statusLabel()->text() == "Connecting"; }, 2000));
    EXPECT_TRUE(opened.sidebar->nameHeaderView()->isStatusRotating());
    // A QObject being destroyed removes itself from its parent, so the window will not delete it
    // again. opened.sidebar dangles from here on, hence the remaining checks use the instance.
    delete opened.sidebar;
    control->release();
    EXPECT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::connected; }, 10000));
    runQueuedEvents(); // what the finished attempt queued runs without the sidebar
}

// The header: search toggling, the details popover toggled by its own trigger, disconnect.
TEST_F(FakeConnectionSidebar, HeaderButtonsAndDetailsPopover)
{
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::connected; }, 10000));
    ConnectionNameHeaderView *header = opened.sidebar->nameHeaderView();
    SidebarViewModel *viewModel = opened.sidebar->environment().sidebarViewModel;
    // The text is set before the search is shown, so the two clicks tell showing from hiding:
    // "abc" survives the first and is gone after the second.
    viewModel->setSearchText("abc");
    header->searchButton()->click();
    EXPECT_TRUE(viewModel->isSearchVisible());
    EXPECT_EQ(viewModel->searchText(), "abc") << "showing keeps the text";
    header->searchButton()->click();
    EXPECT_FALSE(viewModel->isSearchVisible());
    EXPECT_EQ(viewModel->searchText(), "") << "hiding empties it";

    header->toggleConnectionDetailsPopover();
    ASSERT_NE(header->connectionDetailsPopover(), nullptr);
    EXPECT_TRUE(header->connectionDetailsPopover()->isVisible());
    EXPECT_EQ(header->hoverOpacity(), 0.3) << "the highlight stays while the popover is open";
    // A press on the header while open closes it and opens nothing.
    const QPoint inside = header->mapToGlobal(QPoint(20, 20));
    // The press is handed to the popover with the header point translated into its coordinates, as
    // an open Qt popup also receives presses made outside it. Local and global position name the
    // same spot.
    QMouseEvent press(QEvent::MouseButtonPress, header->connectionDetailsPopover()->mapFromGlobal(inside), inside,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->connectionDetailsPopover(), &press);
    runQueuedEvents();
    EXPECT_TRUE(header->connectionDetailsPopover() == nullptr || !header->connectionDetailsPopover()->isVisible());

    header->toggleCreateTablePopover();
    ASSERT_NE(header->createTablePopover(), nullptr);
    // A screen reader reads it as a window named for its form, the keys in its named field.
    const auto spoken = [](QWidget *widget) {
        return widget ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(spoken(header->createTablePopover()), "Create Table");
    auto *nameField = header->createTablePopover()->findChild<QLineEdit *>("CreateFormName");
    EXPECT_EQ(spoken(nameField), "Table name");
    EXPECT_EQ(QApplication::focusWidget(), nameField);
    header->toggleCreateTablePopover();
    runQueuedEvents();
    EXPECT_TRUE(header->createTablePopover() == nullptr || !header->createTablePopover()->isVisible());

    header->toggleConnectionDetailsPopover();
    auto *details = header->connectionDetailsPopover()->findChild<ConnectionDetailsPopover *>();
    ASSERT_NE(details, nullptr);
    // Read before the disconnect: the instance is gone after it.
    const QUuid instanceId = opened.instance ? opened.instance->id() : QUuid();
    details->disconnectButton()->click();
    EXPECT_TRUE(waitUntil([&] { return app.connectionService.connectionInstances().isEmpty(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return windowsOf(TabType::connection(instanceId)).isEmpty(); }, 5000));
}

// Editing a live connection asks first; saving reopens the record in a new window tab and
// reports "connection_opened" for a connection that is not the first.
TEST_F(ConnectionSidebar, EditingAConnectionReopensItInANewWindowTab)
{
    ASSERT_TRUE(files.isValid());
    const QString path = makeShopFile();
    Opened opened = openWindow(saveConnection(QStringLiteral("Shop"), DatabaseType::sqlite, QStringLiteral("sqlite://") + path));
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::connected; }, 10000));
    const QUuid oldId = opened.instance->id();
    ConnectionNameHeaderView *header = opened.sidebar->nameHeaderView();
    // This returns while the question is still open, which is why the box can be found among the
    // frame's children and answered from here.
    header->handleEditRequest();
    QWidget *frame = header->window();
    QMessageBox *confirm = frame->findChild<QMessageBox *>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Edit Connection");
    EXPECT_EQ(confirm->informativeText(), "Are you sure you want to edit this active connection?");
    for (QAbstractButton *button : confirm->buttons())
        if (button->text() == "Continue")
            button->click();
    ASSERT_TRUE(waitUntil([&] { return header->editSheet() != nullptr; }, 2000));
    auto *form = header->editSheet()->findChild<CreateConnectionForm *>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->nameField()->text(), "Shop");
    form->nameField()->setText("Shop (edited)");
    // Opening the first connection may have recorded events too; clearing them ties events.last()
    // to the reopening.
    app.analytics.clearEvents();
    ASSERT_TRUE(QCoro::waitFor(form->save()));
    // The reopened connection is a new instance with a new id. Once the old id is gone and one
    // instance remains, first() below can only be the new one.
    ASSERT_TRUE(waitUntil([&] { return app.connectionService.findInstanceById(oldId) == nullptr; }, 10000));
    ASSERT_EQ(app.connectionService.connectionInstances().size(), 1);
    ConnectionInstance *reopened = app.connectionService.connectionInstances().first();
    EXPECT_EQ(reopened->connection()->name(), "Shop (edited)");
    EXPECT_TRUE(waitUntil([&] { return windowsOf(TabType::connection(reopened->id())).size() == 1; }, 5000));
    EXPECT_TRUE(windowsOf(TabType::connection(oldId)).isEmpty());
    const auto events = app.analytics.events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, "connection_opened");
    EXPECT_EQ(events.last().properties.value("is_first_connection"), false);
}

// The rail: a tile per open connection in order, the window's own tile selected, the gray "?"
// of a deleted record, and a connection string copied when chosen and marked secret.
TEST_F(FakeConnectionSidebar, RailTilesSelectionAndMenus)
{
    // Opening Fake and then orders gives the tiles F and O: the label is the first letter of the
    // name in upper case. The rail read below belongs to the second window, so the tile at index 1
    // is the selected one.
    Opened first = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    auto second = saveConnection(QStringLiteral("orders"), DatabaseType::postgres, QStringLiteral("postgresql://u:pw@h:5432/db"));
    Opened other = openWindow(second, [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(other.window, nullptr);
    auto *content = other.window->existingWindow()->findChild<MainContentViewController *>();
    ASSERT_NE(content, nullptr);
    NavigationSidebarViewController *rail = content->rail();
    ASSERT_TRUE(waitUntil([&] { return rail->itemButtons().size() == 2; }, 5000));
    EXPECT_TRUE(rail->separator()->isVisibleTo(rail));
    const QList<SidebarItemButton *> tiles = rail->itemButtons();
    EXPECT_EQ(tiles.at(0)->label(), QString("F"));
    EXPECT_EQ(tiles.at(1)->label(), QString("O"));
    rail->updateSelection();
    EXPECT_FALSE(tiles.at(0)->isSelected());
    EXPECT_TRUE(tiles.at(1)->isSelected());
    EXPECT_FALSE(rail->homeButton()->isActive());

    // Copy Connection String reads the string when chosen.
    std::unique_ptr<QMenu> menu(rail->makeConnectionMenu(other.instance->id()));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, (QStringList{"Disconnect", "-", "Copy Connection String"}));
    menu->actions().last()->trigger();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), second->connectionString(app.keychain));
    // Clipboard managers such as KDE's Klipper read this format and leave an entry marked secret
    // out of their history.
    EXPECT_EQ(copied->data("x-kde-passwordManagerHint"), QByteArray("secret"));

    // A record deleted from the store leaves an inert gray "?".
    store->remove(Connection::storeModelName, first.instance->connection()->id());
    // The instance of the removed record is still open, so the rail keeps two tiles and the first
    // changes its label from F to the question mark.
    rail->reloadItemButtons();
    ASSERT_EQ(rail->itemButtons().size(), 2);
    EXPECT_EQ(rail->itemButtons().first()->label(), QString("?"));
    EXPECT_FALSE(rail->itemButtons().first()->sidebarItem.has_value());
}

// The connection window once its tables are listed, in light and dark, for a person to look at.
TEST_F(ConnectionSidebar, RendersTheListedTables)
{
    ASSERT_TRUE(files.isValid());
    const QString path = makeShopFile();
    auto connection = saveConnection(QStringLiteral("Shop"), DatabaseType::sqlite, QStringLiteral("sqlite://") + path);
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.setMode(mode);
        Opened opened = openWindow(connection);
        ASSERT_NE(opened.sidebar, nullptr);
        ASSERT_TRUE(waitUntil([&] { return rowCount(opened.sidebar) > 0; }, 10000));
        click(opened.sidebar, QStringLiteral("customers"));
        DatabaseTab *tab = opened.instance->selectedTab();
        EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, tab) == 3; }, 10000));
        HoverTrackingOutlineView *outline = opened.sidebar->listViewController()->outlineView();
        const QModelIndex orders = indexNamed(opened.sidebar, QStringLiteral("Orders"));
        outline->expand(orders);
        // The columns come from the server; the picture shows them, not their loading row.
        const TablesOutlineModel *model = opened.sidebar->listViewController()->outlineModel();
        // A row count above 0 is not enough, as the loading row counts too. The kind is read after
        // the count check, so the first child exists by then.
        ASSERT_TRUE(waitUntil([&] {
            return model->rowCount(orders) > 0
                && model->rowAt(model->index(0, 0, orders)).kind() == Row::Kind::column;
        }, 10000));
        ASSERT_TRUE(waitForAnimations(opened.window->existingWindow()->tabGroup()));
        const QImage image = opened.window->existingWindow()->tabGroup()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The passes write tavo-sidebar-light.png and tavo-sidebar-dark.png. The test checks that
        // an image was made and saved, not what it shows.
        const QString name = mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(image.save(renderFolder() + QStringLiteral("/tavo-sidebar-") + name + QStringLiteral(".png")));
        closeEverything();
    }
}

} // namespace
