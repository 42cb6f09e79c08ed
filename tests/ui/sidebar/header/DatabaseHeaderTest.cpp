/*
 * Drives the sidebar's database header inside real connection windows and follows each choice
 * through to the service's current schema or database and the instance's table list. Three tests
 * prepare a PostgreSQL server over a separate libpq connection and then act through the header's
 * menus, refresh button and shortcut notification; the last swaps in a fake driver so that loads
 * can fail on demand. Loading is asynchronous, so the tests poll with waitUntil for results and
 * assert directly on what must change at once.
 */
#include "app/TitlebarTabsWindow.h"
#include "app/WindowController.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/DatabaseService.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"
#include "support/ServicesTestSupport.h"
#include "support/FakeDriver.h"
#include "support/ShellTestFixture.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"
#include "ui/sidebar/header/DatabaseHeader.h"
#include "ui/sidebar/header/MinimalDropdown.h"
#include "ui/sidebar/header/TraditionalDatabaseHeaderView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"
#include "model/Connection.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>

#include <libpq-fe.h>

namespace {

// Flattens a menu into strings that can be compared: a separator becomes "---" and a checked entry
// gets a trailing "*", so the current schema reads "public*".
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text() + (action->isChecked() ? "*" : ""));
    return texts;
}

// Matches the whole text, without the "*" that actionTexts() adds, and returns null when no entry
// has it.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The header of a connection window on the real PostgreSQL server.
class DatabaseHeaderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Choosing another database asks the connection service for a window, and this hook is
        // what opens it. It is installed after the base set-up, and without it the new instance
        // would get no page to wait for.
        app.connectionService.onShowOrOpenWindow = [this](const TabType &type) {
            WindowController::showOrOpenWindow(environment, interface, type);
        };
    }

    bool execute(const TestServers::Address &pg, const char *sql) { return execute(pg, pg.database, sql); }

    // Runs the SQL outside the application, on a connection of its own. PQexec sends a string of
    // several statements as one transaction and returns the last result, or the error that stopped
    // it, so a failing statement undoes the ones before it. A failure is recorded here and also
    // returned, so callers can stop on it or carry on.
    bool execute(const TestServers::Address &pg, const QString &database, const QString &sql)
    {
        // The three-argument arg() fills its places in one pass, so a "%" followed by a digit in
        // the user name or password is not taken for another placeholder.
        const QString info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                 .arg(pg.host).arg(pg.port).arg(pg.user, pg.password, database);
        PGconn *connection = PQconnectdb(info.toUtf8().constData());
        PGresult *result = PQexec(connection, sql.toUtf8().constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        // The message belongs to the connection, so it has to be read before PQfinish().
        EXPECT_TRUE(ok) << PQerrorMessage(connection);
        PQclear(result);
        PQfinish(connection);
        return ok;
    }

    QString url(const TestServers::Address &pg, const std::optional<QString> &database = std::nullopt) const
    {
        return TestServers::url(pg, QStringLiteral("postgresql"), TestServers::Password::included, database);
    }

    // header stays null when the window has no connection sidebar, so tests assert on it before
    // use.
    struct Page {
        ConnectionInstance *instance = nullptr;
        WindowController *window = nullptr;
        DatabaseHeader *header = nullptr;
    };

    // Opens the home window first, then a tab for a new instance of the record. It returns without
    // waiting for the connection, so callers wait for schemas, databases or tables themselves.
    Page openPage(const std::shared_ptr<Connection> &connection)
    {
        Page page;
        WindowController::showOrOpenHomeWindow(environment, interface);
        page.instance = createInstance(connection);
        page.window = WindowController::openWindowTab(environment, interface,
                                                      TabType::connection(page.instance->id()), page.instance);
        page.window->existingWindow()->tabGroup()->resize(1000, 700);
        auto *sidebar = page.window->existingWindow()->findChild<ConnectionDetailsSidebarViewController *>();
        page.header = sidebar ? sidebar->databaseHeader() : nullptr;
        return page;
    }

    // Collections are keyed by database name. With no connected database the lookup uses a null
    // name, and a missing key gives an empty list, so this can be polled from the start.
    static QStringList tableNames(ConnectionInstance *instance)
    {
        QStringList names;
        const auto database = instance->databaseService()->connectedDatabase();
        for (const CollectionWrapper &collection : instance->collections().value(database ? database->name : QString()))
            names << collection.name;
        return names;
    }
};

TEST_F(DatabaseHeaderTest, SchemasLoadSwitchReloadAndStop)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    // Clears what an interrupted run may have left behind. Each schema gets a table of its own, so
    // the table list alone tells which schema was loaded.
    ASSERT_TRUE(execute(pg, "DROP SCHEMA IF EXISTS header_b CASCADE; DROP SCHEMA IF EXISTS header_a CASCADE;"
                            "CREATE SCHEMA header_a; CREATE TABLE header_a.a_only (id int);"
                            "CREATE SCHEMA header_b; CREATE TABLE header_b.b_only (id int);"));
    Page page = openPage(saveConnection(QStringLiteral("pg"), DatabaseType::postgres, url(pg)));
    ASSERT_NE(page.header, nullptr);
    DatabaseHeader *header = page.header;
    ASSERT_TRUE(waitUntil([&] { return header->availableSchemas().contains("header_b"); }, 15000));
    EXPECT_EQ(header->selectedSchema(), "public") << "public wins over the listing order";
    EXPECT_EQ(page.instance->databaseService()->currentSchema(), "public");
    MinimalDropdown *schemas = header->databasePickers()->schemaDropdown();
    ASSERT_NE(schemas, nullptr);
    // The chevron points right while a schema picker follows the database; the MongoDB test below,
    // without one, expects "chevron.down".
    EXPECT_EQ(header->databasePickers()->databaseDropdown()->chevron(), "chevron.right");
    // A click opens the picker's menu on the schema it shows, as a screen reader hears it.
    schemas->click();
    auto *opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(opened)->text(QAccessible::Name), "Schemas");
    ASSERT_NE(opened->activeAction(), nullptr);
    EXPECT_EQ(opened->activeAction()->text(), "public");
    opened->close();

    // Choosing a schema reloads the table list for it.
    std::unique_ptr<QMenu> menu(schemas->makeMenu());
    EXPECT_EQ(actionTexts(menu.get()).last(), "New Schema...");
    EXPECT_TRUE(actionTexts(menu.get()).contains("public*"));
    // Triggering the action chooses the schema without showing the menu. The service's current
    // schema changes at once, whereas the table list arrives later and is waited for.
    actionNamed(menu.get(), "header_a")->trigger();
    EXPECT_EQ(page.instance->databaseService()->currentSchema(), "header_a");
    ASSERT_TRUE(waitUntil([&] { return tableNames(page.instance) == QStringList{"a_only"}; }, 10000))
        << tableNames(page.instance).join(',').toStdString();
    EXPECT_EQ(header->selectedSchema(), "header_a");
    header->setSidebarHovered(true);
    EXPECT_TRUE(header->parentWidget()->grab().save(renderFolder() + QStringLiteral("/tavo-database-header-light.png")));

    // Stop Refresh: the button turns back at once and no alert follows.
    auto *loader = page.window->existingWindow()->findChild<SidebarCollectionLoadCoordinator *>();
    ASSERT_NE(loader, nullptr);
    // refresh() acts as a toggle: the first call starts a load and the second, made while it runs,
    // stops it. Nothing waits between the two, so the load has no chance to finish first.
    header->refresh();
    EXPECT_TRUE(loader->isLoading());
    EXPECT_EQ(header->refreshButton()->symbolName(), "xmark");
    header->refresh();
    EXPECT_FALSE(loader->isLoading());
    EXPECT_EQ(header->refreshButton()->symbolName(), "arrow.clockwise");
    // The driver answers in order: the stopped load's calls are over once a later one is.
    awaitTask(page.instance->databaseService()->fetchSchemas());
    EXPECT_FALSE(header->refreshError());

    // The schema goes away: the refresh settles on a listed one, which reloads the tables.
    ASSERT_TRUE(execute(pg, "DROP SCHEMA header_a CASCADE"));
    header->refresh();
    ASSERT_TRUE(waitUntil([&] { return !loader->isLoading(); }, 10000));
    EXPECT_EQ(header->selectedSchema(), "public") << "the refresh settles on a listed schema";
    // The tables in "public" depend on the server, so the test waits for the old list to go rather
    // than for a particular new one.
    ASSERT_TRUE(waitUntil([&] { return tableNames(page.instance) != QStringList{"a_only"}; }, 10000));

    ASSERT_TRUE(execute(pg, "DROP SCHEMA header_b CASCADE"));
}

// The sidebar lists the schema the breadcrumb shows from the first list on: in a database without
// "public", and in one whose search path starts elsewhere.
TEST_F(DatabaseHeaderTest, TheFirstListIsOfTheSchemaTheBreadcrumbShows)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    // In the second case the session's own default would be side_s, the first schema on its search
    // path, yet the header must pick "public" and list pub_t, not side_t.
    const struct {
        const char *what;
        const char *setup;
        const char *schema;
        QStringList tables;
    } cases[] = {
        {"no public schema", "DROP SCHEMA public CASCADE; CREATE SCHEMA only_s; CREATE TABLE only_s.only_t (id int);",
         "only_s", {"only_t"}},
        {"a search path that starts elsewhere",
         "CREATE SCHEMA side_s; CREATE TABLE side_s.side_t (id int); CREATE TABLE public.pub_t (id int);"
         "ALTER DATABASE \"%1\" SET search_path = side_s, public;",
         "public", {"pub_t"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExtraPostgresDatabase database(pg, QStringLiteral("tavo_header_"));
        // arg() puts the generated name into ALTER DATABASE; the first setup has no placeholder
        // and stays as it is. A search path set on a database applies to sessions started later,
        // so this must run before the page connects.
        ASSERT_TRUE(execute(pg, database.name(), QString::fromLatin1(c.setup).arg(database.name())));
        Page page = openPage(saveConnection(QStringLiteral("pg"), DatabaseType::postgres, url(pg, database.name())));
        ASSERT_NE(page.header, nullptr);
        ASSERT_TRUE(waitUntil([&] { return page.header->selectedSchema() == c.schema; }, 15000))
            << page.header->selectedSchema().toStdString();
        // An expectation rather than an assertion, so that a wrong list still lets
        // closeEverything() run.
        EXPECT_TRUE(waitUntil([&] { return tableNames(page.instance) == c.tables; }, 10000))
            << tableNames(page.instance).join(',').toStdString();
        // Closes the page before the database object leaves scope at the end of the iteration.
        // PostgreSQL refuses a plain DROP DATABASE while other sessions are connected.
        closeEverything();
    }
}

TEST_F(DatabaseHeaderTest, AnotherDatabaseOpensInItsOwnPageAndTheMenuAnswersOnlyInItsPage)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    execute(pg, "DROP DATABASE IF EXISTS header_other");
    // Sent apart from the DROP above because PostgreSQL does not allow either command in a
    // transaction block, which a joint string would form.
    ASSERT_TRUE(execute(pg, "CREATE DATABASE header_other"));
    auto record = saveConnection(QStringLiteral("pg"), DatabaseType::postgres, url(pg));
    Page first = openPage(record);
    ASSERT_NE(first.header, nullptr);
    // The menu is built once from the databases known at that moment, so both the list and the
    // ready state are needed before making it.
    ASSERT_TRUE(waitUntil([&] { return first.instance->databases().size() >= 2
                                       && first.instance->readiness().kind == ConnectionReadiness::Kind::ready; }, 15000));

    std::unique_ptr<QMenu> menu(first.header->makeSwitchDatabaseMenu());
    const QStringList texts = actionTexts(menu.get());
    EXPECT_TRUE(texts.contains(pg.database + "*")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("header_other"));
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"---", "New Database..."}));

    // The connected database again: nothing happens.
    first.header->switchDatabase(pg.database);
    EXPECT_EQ(app.connectionService.connectionInstances().size(), 1);
    // Another one: a new page on it; this page stays on its database.
    actionNamed(menu.get(), "header_other")->trigger();
    // The instance exists as soon as the action returns and is the last in the list; its window is
    // waited for separately.
    ASSERT_EQ(app.connectionService.connectionInstances().size(), 2);
    ConnectionInstance *other = app.connectionService.connectionInstances().last();
    ASSERT_TRUE(waitUntil([&] { return windowsOf(TabType::connection(other->id())).size() == 1; }, 5000));
    EXPECT_EQ(other->databaseService()->connectedDatabase()->name, "header_other");
    EXPECT_EQ(first.instance->databaseService()->connectedDatabase()->name, pg.database);

    // Both pages share one group; the shortcut opens the menu of the page it names only.
    auto *otherSidebar = windowsOf(TabType::connection(other->id())).first()->findChild<ConnectionDetailsSidebarViewController *>();
    ASSERT_NE(otherSidebar, nullptr);
    DatabaseHeader *otherHeader = otherSidebar->databaseHeader();
    ASSERT_TRUE(waitUntil([&] { return otherHeader->isVisible() && other->databases().size() >= 2; }, 15000));
    TitlebarTabsWindow *otherPage = windowsOf(TabType::connection(other->id())).first();
    // The notification names the target page as its object. Both headers are alive at this point,
    // so the checks below show that the first one ignores a notification meant for the other page.
    // The menu is expected right after post(), with no wait.
    app.notifications.post(AppNotification::switchDatabaseShortcut,
                           {{AppNotification::Key::object, QVariant::fromValue<QObject *>(otherPage)}});
    ASSERT_NE(otherHeader->shortcutMenu(), nullptr);
    EXPECT_EQ(first.header->shortcutMenu(), nullptr);
    // Asked for from the keyboard, it opens on the database the page is on.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(otherHeader->shortcutMenu())->text(QAccessible::Name),
              "Switch Database");
    ASSERT_NE(otherHeader->shortcutMenu()->activeAction(), nullptr);
    EXPECT_EQ(otherHeader->shortcutMenu()->activeAction()->text(), "header_other");
    otherHeader->shortcutMenu()->close();
    closeEverything();
    // Runs after the pages are closed; FORCE ends sessions that may still linger on the server,
    // which would otherwise make the drop fail.
    execute(pg, "DROP DATABASE IF EXISTS header_other WITH (FORCE)");
}

// Failures of the loads the user starts are shown once; a failed schema-change reload puts back
// the table list it emptied.
TEST_F(DatabaseHeaderTest, RefreshErrorsAreShownAndAFailedReloadRestoresTheList)
{
    appearance.setMode(AppearanceMode::dark);
    // The test and the driver share this object, so changing it later alters what the running
    // driver answers.
    auto control = std::make_shared<FakeDriverControl>();
    control->collections = {CollectionWrapper{"users", "users", "table"}};
    auto record = saveConnection(QStringLiteral("Fake"), DatabaseType::mongodb, QStringLiteral("mongodb://localhost/main"));
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = createInstance(record);
    // Installed before the window opens, so that the page connects through the fake rather than to
    // a MongoDB server. The lambda keeps its own reference to the control object.
    instance->databaseService()->setDriverFactory([control](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(instance->id()), instance);
    DatabaseHeader *header = window->existingWindow()->findChild<ConnectionDetailsSidebarViewController *>()->databaseHeader();
    ASSERT_TRUE(waitUntil([&] { return tableNames(instance) == QStringList{"users"}; }, 10000));
    EXPECT_TRUE(header->availableSchemas().isEmpty()) << "MongoDB lists no schemas";
    EXPECT_EQ(header->databasePickers()->schemaDropdown(), nullptr);
    EXPECT_EQ(header->databasePickers()->databaseDropdown()->chevron(), "chevron.down");
    header->setSidebarHovered(true);
    EXPECT_TRUE(header->parentWidget()->grab().save(renderFolder() + QStringLiteral("/tavo-database-header-dark.png")));
    appearance.setMode(AppearanceMode::system);

    // The error stays set for the rest of the test, so it fails both this refresh and the schema
    // reloads further down.
    control->listCollectionsError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("the list broke"));
    header->refresh();
    ASSERT_TRUE(waitUntil([&] { return header->refreshError().has_value(); }, 5000));
    EXPECT_EQ(*header->refreshError(), "the list broke");
    ASSERT_NE(header->refreshErrorAlert(), nullptr);
    EXPECT_EQ(header->refreshErrorAlert()->text(), "Refresh Error");
    header->refreshErrorAlert()->close();
    // Closing the alert clears the error. The wait at the end relies on this: a leftover value
    // would satisfy it before the reload had failed.
    EXPECT_FALSE(header->refreshError());

    // A change of schema reloads the list and, failing, restores it; the second change supersedes
    // the first one's reload.
    instance->databaseService()->selectSchema(QStringLiteral("first"));
    // Called without waiting for the first reload. By now the first change has emptied the list,
    // so the names to restore are those from before it: "users" must come back, not the empty list
    // the second change started from.
    instance->databaseService()->selectSchema(QStringLiteral("second"));
    auto *loader = window->existingWindow()->findChild<SidebarCollectionLoadCoordinator *>();
    // Both conditions are needed: the load must have ended and its failure must have been reported
    // before the restored list is compared.
    ASSERT_TRUE(waitUntil([&] { return !loader->isLoading() && header->refreshError().has_value(); }, 5000));
    EXPECT_EQ(tableNames(instance), QStringList{"users"});
}

} // namespace
