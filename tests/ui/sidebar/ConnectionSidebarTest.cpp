#include "app/DocumentViewController.h"
#include "support/ShellTestFixture.h"
#include "app/TableContentViewController.h"
#include "app/WindowTabGroup.h"
#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "services/DatabaseService.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"
#include "ui/sidebar/SidebarCollectionListModel.h"
#include "ui/grid/TableCoordinator.h"
#include "ui/kit/AppearanceService.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>

#include <sqlite3.h>

#include "support/FakeDriver.h"

namespace {

class ConnectionSidebar : public ShellTest {
protected:
    void TearDown() override
    {
        ShellTest::TearDown();
        AppearanceService::shared().setMode(AppearanceMode::system);
    }

    // A real SQLite file with two tables and a view.
    QString makeShopFile()
    {
        const QString path = files.filePath(QStringLiteral("shop.db"));
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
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

    struct Opened {
        ConnectionInstance *instance = nullptr;
        WindowController *window = nullptr;
        ConnectionDetailsSidebarViewController *sidebar = nullptr;
    };

    Opened openWindow(const std::shared_ptr<Connection> &connection,
                      const std::function<void(ConnectionInstance *)> &prepare = {})
    {
        Opened opened;
        WindowController::showOrOpenHomeWindow(environment);
        opened.instance = createInstance(connection);
        if (!opened.instance)
            return opened;
        if (prepare)
            prepare(opened.instance);
        opened.window = WindowController::openWindowTab(environment, TabType::connection(opened.instance->id()), opened.instance);
        opened.window->existingWindow()->tabGroup()->resize(1200, 800);
        opened.sidebar = opened.window->existingWindow()->findChild<ConnectionDetailsSidebarViewController *>();
        return opened;
    }

    // The list as the user reads it: headers in brackets, entries by name.
    static QStringList shownRows(const ConnectionDetailsSidebarViewController *sidebar)
    {
        QStringList rows;
        const SidebarCollectionListModel *model = sidebar->listModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row).data().toString();
            rows.append(model->isHeader(row) ? QLatin1Char('[') + text + QLatin1Char(']') : text);
        }
        return rows;
    }

    static void click(QListView *list, const QString &name)
    {
        const auto *model = static_cast<SidebarCollectionListModel *>(list->model());
        const QModelIndex index = model->index(model->rowOf(name));
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        const QPoint global = list->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
    }

    static int gridRowCount(WindowController *window, DatabaseTab *tab)
    {
        auto *document = window->existingWindow()->findChild<DocumentViewController *>();
        if (!document || !tab)
            return -1;
        TableContentViewController *content =
            document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
        return content && content->coordinator() ? content->coordinator()->model()->rowCount() : -1;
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
    EXPECT_EQ(opened.sidebar->statusText(), QStringLiteral("Connecting…"));

    ASSERT_TRUE(waitUntil([&] { return opened.sidebar->listModel()->rowCount() > 0; }, 10000))
        << opened.sidebar->statusText().toStdString();
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(shownRows(opened.sidebar),
              (QStringList{"[Tables]", "customers", "Orders", "[Views]", "big_orders"}));
    EXPECT_EQ(opened.sidebar->statusText(), QString());
    EXPECT_TRUE(opened.sidebar->listView()->isVisible());
    const auto *status = opened.sidebar->findChild<QLabel *>(QStringLiteral("SidebarStatusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(opened.sidebar->listModel()->flags(opened.sidebar->listModel()->index(0)) & Qt::ItemIsSelectable)
        << "a header row cannot be chosen";

    // Showing the sidebar again starts no second attempt.
    opened.sidebar->hide();
    opened.sidebar->show();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);

    click(opened.sidebar->listView(), QStringLiteral("customers"));
    DatabaseTab *customers = instance->selectedTab();
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->name(), QStringLiteral("customers"));
    EXPECT_EQ(customers->type(), DatabaseTab::TabType::browse);
    EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, customers) == 3; }, 10000))
        << "grid rows: " << gridRowCount(opened.window, customers);

    QListView *list = opened.sidebar->listView();
    list->setCurrentIndex(opened.sidebar->listModel()->index(opened.sidebar->listModel()->rowOf(QStringLiteral("Orders"))));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    DatabaseTab *orders = instance->selectedTab();
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->name(), QStringLiteral("Orders"));
    EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, orders) == 1; }, 10000));
    EXPECT_EQ(instance->tabs().size(), 2);

    // Clicking an open table again selects its tab instead of adding one.
    click(list, QStringLiteral("customers"));
    EXPECT_EQ(instance->selectedTab(), customers);
    EXPECT_EQ(instance->tabs().size(), 2);
}

// A failed connection shows the driver's message in place of the list.
TEST_F(ConnectionSidebar, ShowsTheConnectionError)
{
    ASSERT_TRUE(files.isValid());
    const QString missing = files.filePath(QStringLiteral("gone/missing.db"));
    Opened opened = openWindow(saveConnection(QStringLiteral("Missing"), DatabaseType::sqlite, QStringLiteral("sqlite://") + missing));
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::error; }, 10000));
    waitUntil([] { return false; }, 50);
    const std::optional<QString> message = opened.instance->lastErrorMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->isEmpty());
    EXPECT_EQ(opened.sidebar->statusText(), *message);
    const auto *status = opened.sidebar->findChild<QLabel *>(QStringLiteral("SidebarStatusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), *message);
    EXPECT_FALSE(opened.sidebar->listView()->isVisible());
}

class FakeConnectionSidebar : public ConnectionSidebar {
protected:
    std::shared_ptr<Connection> fakeConnection()
    {
        return saveConnection(QStringLiteral("Fake"), DatabaseType::postgres, QStringLiteral("postgresql://user@localhost:5432/main"));
    }
    void useFake(ConnectionInstance *instance)
    {
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    }
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
};

// Views and functions get their own groups; only the exact kind names leave the table group;
// a function row opens no table tab.
TEST_F(FakeConnectionSidebar, GroupsViewsAndFunctions)
{
    const auto entry = [](const char *name, const char *type) {
        return CollectionWrapper{QString::fromUtf8(name), QString::fromUtf8(name), QString::fromUtf8(type),
                                 QStringLiteral("public"), std::nullopt};
    };
    control->collections = {entry("zeta", "table"), entry("recent", "view"), entry("add_one", "function"),
                            entry("Alpha", "table"), entry("cleanup", "procedure"), entry("shout", "FUNCTION")};
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.sidebar->listModel()->rowCount() > 0; }, 10000))
        << opened.sidebar->statusText().toStdString();
    EXPECT_EQ(shownRows(opened.sidebar), (QStringList{"[Tables]", "Alpha", "shout", "zeta", "[Views]", "recent",
                                                      "[Functions]", "add_one", "cleanup"}));
    EXPECT_EQ(control->count(QStringLiteral("listCollections")), 1) << control->log().join('\n').toStdString();

    click(opened.sidebar->listView(), QStringLiteral("add_one"));
    EXPECT_TRUE(opened.instance->tabs().isEmpty());
    click(opened.sidebar->listView(), QStringLiteral("recent"));
    ASSERT_NE(opened.instance->selectedTab(), nullptr);
    EXPECT_EQ(opened.instance->selectedTab()->name(), QStringLiteral("recent"));
    EXPECT_EQ(opened.instance->selectedTab()->databaseSchema(), std::optional<QString>(QStringLiteral("public")));
}

// A connected database without tables says so.
TEST_F(FakeConnectionSidebar, EmptyTableList)
{
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.sidebar->statusText() == QStringLiteral("No tables"); }, 10000))
        << opened.sidebar->statusText().toStdString();
    EXPECT_FALSE(opened.sidebar->listView()->isVisible());
}

// The sidebar may go away while its connect task waits; the connection still completes.
TEST_F(FakeConnectionSidebar, SidebarDestroyedDuringConnect)
{
    control->holdConnect = true;
    control->collections = {CollectionWrapper{"t", "t", "table", std::nullopt, std::nullopt}};
    Opened opened = openWindow(fakeConnection(), [this](ConnectionInstance *instance) { useFake(instance); });
    ASSERT_NE(opened.sidebar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return control->connectStarted.load(); }, 10000));
    EXPECT_EQ(opened.sidebar->statusText(), QStringLiteral("Connecting…"));
    delete opened.sidebar;
    control->release();
    EXPECT_TRUE(waitUntil([&] { return opened.instance->connectionStatus() == ConnectionStatus::connected; }, 10000));
    waitUntil([] { return false; }, 100);
}

// The connection window once its tables are listed, in light and dark, for a person to look at.
TEST_F(ConnectionSidebar, RendersTheListedTables)
{
    ASSERT_TRUE(files.isValid());
    const QString path = makeShopFile();
    auto connection = saveConnection(QStringLiteral("Shop"), DatabaseType::sqlite, QStringLiteral("sqlite://") + path);
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppearanceService::shared().setMode(mode);
        Opened opened = openWindow(connection);
        ASSERT_NE(opened.sidebar, nullptr);
        ASSERT_TRUE(waitUntil([&] { return opened.sidebar->listModel()->rowCount() > 0; }, 10000));
        click(opened.sidebar->listView(), QStringLiteral("customers"));
        DatabaseTab *tab = opened.instance->selectedTab();
        EXPECT_TRUE(waitUntil([&] { return gridRowCount(opened.window, tab) == 3; }, 10000));
        waitUntil([] { return false; }, 300);
        const QImage image = opened.window->existingWindow()->tabGroup()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString name = mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(image.save(QStringLiteral("/tmp/tavo-sidebar-") + name + QStringLiteral(".png")));
        closeEverything();
    }
}

} // namespace
