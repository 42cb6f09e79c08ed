/*
 * Runs the tables outline against real PostgreSQL and MariaDB servers, and checks the outcome in
 * the outline, in the opened tabs and in the server's own catalog. The PostgreSQL fixture creates
 * a schema with a unique name, fills it, selects it and registers its removal; a test then opens
 * an outline page on the instance and waits for the first rows. Listings, column loads, renames
 * and drops all finish later, so each action is followed by a wait for its visible effect. Model
 * indexes do not outlive a reload, which is why rows are looked up by name again after each
 * change. Without a configured server the tests are skipped, but the PostgreSQL ones fail under
 * CI.
 */
#include "ui/sidebar/OutlineTestSupport.h"

#include "support/ServerInstance.h"
#include "ui/kit/ColumnTypeSymbol.h"
#include "ui/kit/StyledButton.h"
#include "ui/sidebar/InlineRenameView.h"
#include "services/DatabaseService.h"
#include "model/DatabaseTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

// One connected instance with its own schema (PostgreSQL) or tables (MariaDB), gone after the test.
class OutlineOnServer : public testing::Test {
protected:
    ConnectionInstance *connect(DatabaseType type, const TestServers::Address &address)
    {
        // The instance belongs to the ServerInstance held in the optional, so the raw pointer is
        // valid only as long as that object is.
        server.emplace(app, serverConnection(app.keychain, type, address));
        instance = server->instance();
        awaitTask(instance->connect());
        return instance;
    }
    void run(const QString &statement) { awaitTask(instance->databaseService()->executeRawQuery(statement)); }
    QList<QueryResult> query(const QString &statement)
    {
        return awaitTask(instance->databaseService()->executeRawQuery(statement));
    }

    // The server is declared after the environment and is therefore destroyed before it, while the
    // services it uses still exist.
    TestApplicationEnvironment app;
    std::optional<ServerInstance> server;
    ConnectionInstance *instance = nullptr;
};

// The fixture schema: mixed case, views, a materialized view, overloads, a procedure, keys and a
// routine whose name holds a quote, a parenthesis and a semicolon.
class PostgresOutline : public OutlineOnServer {
protected:
    // Returns false when no server address is configured, before anything is created. The caller
    // then chooses between skipping and failing.
    bool open()
    {
        const auto address = TestServers::find("TAVO_TEST_PG");
        if (!address)
            return false;
        connect(DatabaseType::postgres, *address);
        schema = QStringLiteral("sidebar_") + TestServers::uniqueSuffix();
        // The removal is registered before the schema is created, so a statement that fails
        // halfway still leaves nothing behind. CASCADE takes the tables, views and routines along.
        server->dropAtEnd(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(schema));
        // The quoted form goes into statements; the bare name is kept for selectSchema() and for
        // comparing with catalog values.
        const QString s = QLatin1Char('"') + schema + QLatin1Char('"');
        for (const QString &statement : {
                 // The order matters: "Customers" comes before the foreign key to it, and "orders"
                 // before the two views that read it. Each statement is awaited in turn. In the
                 // last one the doubled quote stands for a single quote character, so the
                 // function's name is odd"na(me; in the catalog.
                 QStringLiteral("CREATE SCHEMA %1").arg(s),
                 QStringLiteral("CREATE TABLE %1.\"Customers\" (id serial PRIMARY KEY, name text, joined timestamptz)").arg(s),
                 QStringLiteral("CREATE TABLE %1.orders (id serial PRIMARY KEY, customer_id integer REFERENCES %1.\"Customers\"(id), total numeric)").arg(s),
                 QStringLiteral("CREATE TABLE %1.alpha (note text)").arg(s),
                 QStringLiteral("CREATE VIEW %1.recent_orders AS SELECT * FROM %1.orders").arg(s),
                 QStringLiteral("CREATE MATERIALIZED VIEW %1.order_totals AS SELECT sum(total) AS total FROM %1.orders").arg(s),
                 QStringLiteral("CREATE FUNCTION %1.add_one(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a + 1'").arg(s),
                 QStringLiteral("CREATE FUNCTION %1.add_one(a integer, b integer) RETURNS integer LANGUAGE sql AS 'SELECT a + b + 1'").arg(s),
                 QStringLiteral("CREATE PROCEDURE %1.cleanup() LANGUAGE sql AS 'SELECT 1'").arg(s),
                 QStringLiteral("CREATE FUNCTION %1.\"odd\"\"na(me;\"() RETURNS integer LANGUAGE sql AS 'SELECT 1'").arg(s),
             })
            run(statement);
        // Selected only once everything exists, so a page opened afterwards lists the complete
        // schema.
        instance->databaseService()->selectSchema(schema);
        return true;
    }
    int routineCount(const QString &name)
    {
        // pg_proc has one row per overload, so add_one starts at 2. Names are compared as string
        // literals here, so single quotes are doubled and double quotes need nothing. Both values
        // go in through one arg() call, which keeps a percent sign in the first from being taken
        // for a placeholder.
        const QList<QueryResult> result = query(QStringLiteral(
            "SELECT count(*)::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = '%1' AND p.proname = '%2'")
                                                    .arg(schema, QString(name).replace('\'', "''")));
        return result.first().cell(0, 0)->value()->text().toInt();
    }

    QString schema;
};

TEST_F(PostgresOutline, ListsSearchesLoadsColumnsAndOpens)
{
    if (!open()) {
        // A missing server is normal on a developer's machine but must not silently turn the test
        // off under CI.
        if (TestServers::runningUnderCI())
            FAIL() << "TAVO_TEST_PG_* is not set";
        GTEST_SKIP() << "no PostgreSQL test server";
    }
    OutlinePage page(instance);
    ASSERT_TRUE(waitUntil([&] { return page.model()->rowCount() > 0; }, 10000));
    // The materialized view is listed beside the tables and the view.
    EXPECT_EQ(page.topLevelNames(), (QStringList{"alpha", "Customers", "order_totals", "orders", "recent_orders", "Functions"}));
    // The group starts collapsed, and a click on its row is enough to expand it.
    page.clickRow(page.functionsGroup(), 20);
    EXPECT_TRUE(page.outline->functionsExpanded());
    EXPECT_EQ(page.childNames(page.functionsGroup()),
              (QStringList{"add_one(a integer)", "add_one(a integer, b integer)", "cleanup()", "odd\"na(me;()"}));

    // Search: case-insensitive containment, then the group comes back expanded.
    page.viewModel.setSearchText("ORD");
    page.settle();
    // No routine name contains "ord", so the group disappears together with the tables that do not
    // match.
    EXPECT_EQ(page.topLevelNames(), (QStringList{"order_totals", "orders", "recent_orders"}));
    page.viewModel.setSearchText("zzz");
    page.settle();
    EXPECT_EQ(page.outline->emptyStateLabel()->text(), "No results");
    EXPECT_TRUE(page.outline->emptyStateLabel()->isVisible());
    page.viewModel.setSearchText("");
    page.settle();
    // Filtering removed the group and clearing the text brought it back, so its index has to be
    // looked up again. Its expanded state must have been remembered outside the row.
    ASSERT_TRUE(page.functionsGroup().isValid());
    EXPECT_TRUE(page.view()->isExpanded(page.functionsGroup()));

    // The trailing 32 points expand and load the columns once; elsewhere the row opens the table.
    QModelIndex orders = page.indexNamed("orders");
    page.clickRow(orders, -DatabaseListViewController::chevronZoneWidth);
    EXPECT_TRUE(page.view()->isExpanded(orders));
    // Any answer other than the single placeholder ends the wait, including a failed load. The
    // exact column list is checked afterwards.
    ASSERT_TRUE(waitUntil([&] { return page.childNames(page.indexNamed("orders")) != QStringList{"Loading columns"}; }, 10000));
    orders = page.indexNamed("orders");
    EXPECT_EQ(page.childNames(orders), (QStringList{"id", "customer_id", "total"}));
    // Both the table and the column are looked up on each call, so no index is kept across a
    // reload.
    const auto icon = [&](const QString &column) {
        return page.model()->rowAt(page.indexNamed(column, page.indexNamed("orders"))).as<Row::Column>()->icon;
    };
    // A foreign key shows the link instead of its type's symbol. "total" has no key, so its symbol
    // comes from the column type.
    EXPECT_EQ(icon("customer_id"), "link");
    EXPECT_EQ(icon("total"), columnTypeSymbolName("numeric").symbolName);
    EXPECT_TRUE(instance->tabs().isEmpty()) << "the chevron zone opens nothing";
    EXPECT_TRUE(page.view()->model()->hasChildren(page.indexNamed("recent_orders"))) << "views expand too";

    page.clickRow(page.indexNamed("Customers"), 40);
    ASSERT_NE(instance->selectedTab(), nullptr);
    EXPECT_EQ(instance->selectedTab()->name(), "Customers");
    // The tab has to carry the schema as well, since a table of the same name may exist in another
    // one.
    EXPECT_EQ(instance->selectedTab()->databaseSchema(), schema);
    page.settle();
    EXPECT_TRUE(page.view()->selectionModel()->isSelected(page.indexNamed("Customers"))) << "the selection follows the tab";

    // Menus per kind; "Open in New Tab" is off for the table the selected tab shows.
    EXPECT_EQ(page.menuTitles(page.indexNamed("Customers")),
              (QStringList{"Open in New Tab", "-", "Copy Name", "-", "Rename", "Delete"}));
    std::unique_ptr<QMenu> menu(page.outline->makeContextMenu(page.indexNamed("Customers")));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    menu.reset(page.outline->makeContextMenu(page.indexNamed("alpha")));
    EXPECT_TRUE(menu->actions().first()->isEnabled());
    const QModelIndex totalColumn = page.indexNamed("total", page.indexNamed("orders"));
    EXPECT_EQ(page.menuTitles(totalColumn), (QStringList{"Copy Name", "-", "Open Structure"}));
    EXPECT_EQ(page.menuTitles(page.indexNamed("cleanup()", page.functionsGroup())),
              (QStringList{"Open in Editor", "-", "Copy Name", "-", "Delete"}));
    EXPECT_TRUE(page.menuTitles(page.functionsGroup()).isEmpty());
    ASSERT_TRUE(page.trigger(totalColumn, "Copy Name"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "total");
    ASSERT_TRUE(page.trigger(page.indexNamed("total", page.indexNamed("orders")), "Open Structure"));
    ASSERT_NE(instance->selectedTab(), nullptr);
    EXPECT_EQ(instance->selectedTab()->name(), "orders");
    // Started from a column, "Open Structure" opens the table that owns it and switches the tab to
    // its schema view.
    EXPECT_EQ(instance->selectedTab()->viewMode(), DatabaseTab::ViewMode::schema);

    // A function opens its definition in an editor tab.
    page.clickRow(page.indexNamed("add_one(a integer)", page.functionsGroup()), 40);
    // The definition comes from the server, so the tab appears later. Another tab is selected
    // until then, which is why the wait looks at the tab's type, and it tests for null first.
    ASSERT_TRUE(waitUntil([&] { return instance->selectedTab() && instance->selectedTab()->type() == DatabaseTab::TabType::functionEditor; }, 10000));
    EXPECT_EQ(instance->selectedTab()->name(), "add_one(a integer)");
}

TEST_F(PostgresOutline, RenamesAndDeletesExactlyTheRowsObject)
{
    if (!open()) {
        if (TestServers::runningUnderCI())
            FAIL() << "TAVO_TEST_PG_* is not set";
        GTEST_SKIP() << "no PostgreSQL test server";
    }
    OutlinePage page(instance);
    ASSERT_TRUE(waitUntil([&] { return page.model()->rowCount() > 0; }, 10000));

    // Rename in place; surrounding blanks go.
    ASSERT_TRUE(page.trigger(page.indexNamed("alpha"), "Rename"));
    // The editor is placed over the row as its index widget. The cast gives null if no editor
    // opened, or if something else sits there.
    auto *editor = qobject_cast<InlineRenameView *>(page.view()->indexWidget(page.indexNamed("alpha")));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->cancelButton()->isVisibleTo(editor));
    editor->textField()->setText(QStringLiteral("  Alpha_Ünïcode "));
    // The save button is checked after the text has been changed, the cancel button before.
    EXPECT_TRUE(editor->saveButton()->isVisibleTo(editor));
    editor->commit();
    ASSERT_TRUE(waitUntil([&] { return page.indexNamed("Alpha_Ünïcode").isValid(); }, 10000)) << page.topLevelNames().join(',').toStdString();
    EXPECT_FALSE(page.indexNamed("alpha").isValid());
    // The catalog is asked as well, because a relabelled row would not prove that the server
    // stored exactly this name, without the blanks and with its case and accents.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*)::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = '%1' AND c.relname = 'Alpha_Ünïcode'").arg(schema))
                  .first().cell(0, 0)->value()->text(), "1");

    // The PostgreSQL driver takes only letters, digits, "_" and "$" in a new name: a quote, a
    // backtick and a semicolon are refused with its reason.
    ASSERT_TRUE(page.trigger(page.indexNamed("Alpha_Ünïcode"), "Rename"));
    editor = qobject_cast<InlineRenameView *>(page.view()->indexWidget(page.indexNamed("Alpha_Ünïcode")));
    ASSERT_NE(editor, nullptr);
    editor->textField()->setText(QStringLiteral("we\"ird`na;me"));
    editor->commit();
    ASSERT_TRUE(waitUntil([&] { return !page.alerts().isEmpty(); }, 10000));
    EXPECT_EQ(page.alerts().first()->text(), "Rename Error");
    EXPECT_TRUE(page.alerts().first()->informativeText().contains("invalid characters"));
    page.answer("OK");
    EXPECT_TRUE(page.indexNamed("Alpha_Ünïcode").isValid());

    // A refused rename says why and leaves the row as it was.
    ASSERT_TRUE(page.trigger(page.indexNamed("orders"), "Rename"));
    editor = qobject_cast<InlineRenameView *>(page.view()->indexWidget(page.indexNamed("orders")));
    ASSERT_NE(editor, nullptr);
    // "Customers" already exists in this schema, so the server refuses the name. The reason is
    // only required to be non-empty, since its wording is the server's.
    editor->textField()->setText("Customers");
    editor->commit();
    ASSERT_TRUE(waitUntil([&] { return !page.alerts().isEmpty(); }, 10000));
    EXPECT_EQ(page.alerts().first()->text(), "Rename Error");
    EXPECT_FALSE(page.alerts().first()->informativeText().isEmpty());
    page.answer("OK");
    // The refusal also closes the editor: the row has no index widget any more, and a new attempt
    // has to begin from the menu.
    EXPECT_EQ(page.view()->indexWidget(page.indexNamed("orders")), nullptr);

    // Delete asks first; Cancel starts nothing.
    ASSERT_TRUE(page.trigger(page.indexNamed("Customers"), "Delete"));
    ASSERT_EQ(page.alerts().size(), 1);
    EXPECT_EQ(page.alerts().first()->text(), "Delete Table");
    EXPECT_EQ(page.alerts().first()->informativeText(), "Are you sure you want to delete \"Customers\"? This action cannot be undone.");
    page.answer("Cancel");
    // A drop started by mistake would need a moment to show, so the events run briefly before the
    // row is checked.
    page.settle(20);
    EXPECT_TRUE(page.indexNamed("Customers").isValid());

    // One overload of two goes, by its oid; the quoted, bracketed name goes too.
    page.clickRow(page.functionsGroup(), 20);
    ASSERT_TRUE(page.trigger(page.indexNamed("add_one(a integer, b integer)", page.functionsGroup()), "Delete"));
    EXPECT_EQ(page.alerts().first()->text(), "Delete Function");
    page.answer("Delete");
    ASSERT_TRUE(waitUntil([&] { return !page.indexNamed("add_one(a integer, b integer)", page.functionsGroup()).isValid(); }, 10000));
    // Both overloads share one name in the catalog. The count going from 2 to 1 shows that the
    // drop did not take its sibling along.
    EXPECT_EQ(routineCount("add_one"), 1);
    EXPECT_TRUE(page.indexNamed("add_one(a integer)", page.functionsGroup()).isValid());
    ASSERT_TRUE(page.trigger(page.indexNamed("odd\"na(me;()", page.functionsGroup()), "Delete"));
    page.answer("Delete");
    ASSERT_TRUE(waitUntil([&] { return !page.indexNamed("odd\"na(me;()", page.functionsGroup()).isValid(); }, 10000));
    // The name has to be quoted correctly in the drop for this to reach 0. "cleanup" still being
    // there shows that its semicolon and parenthesis had no effect beyond this one routine.
    EXPECT_EQ(routineCount("odd\"na(me;"), 0);
    EXPECT_EQ(routineCount("cleanup"), 1);

    // A routine that vanished behind the list's back: "Delete Error" with the reason.
    run(QStringLiteral("DROP PROCEDURE \"%1\".cleanup()").arg(schema));
    ASSERT_TRUE(page.trigger(page.indexNamed("cleanup()", page.functionsGroup()), "Delete"));
    page.answer("Delete");
    ASSERT_TRUE(waitUntil([&] { return !page.alerts().isEmpty(); }, 10000));
    EXPECT_EQ(page.alerts().first()->text(), "Delete Error");
    EXPECT_TRUE(page.alerts().first()->informativeText().contains("no longer exists"))
        << page.alerts().first()->informativeText().toStdString();
    // Open alerts are closed here so that the final check for no alerts cannot be met by one left
    // over from the failed delete.
    page.closeAlerts();

    // A table drops after its confirmation.
    ASSERT_TRUE(page.trigger(page.indexNamed("Alpha_Ünïcode"), "Delete"));
    page.answer("Delete");
    ASSERT_TRUE(waitUntil([&] { return !page.indexNamed("Alpha_Ünïcode").isValid(); }, 10000));
    EXPECT_TRUE(page.alerts().isEmpty());
}

TEST(MariaDBOutline, RenamesToANameWithAQuoteABacktickAndASemicolon)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    TestApplicationEnvironment app;
    ServerInstance mariadb(app, serverConnection(app.keychain, DatabaseType::mysql, server));
    ConnectionInstance *instance = mariadb.instance();
    awaitTask(instance->connect());
    // The suffix keeps runs that share one server apart. The second name gets one too, as it
    // exists on the server for a while.
    const QString table = QStringLiteral("sidebar_") + TestServers::uniqueSuffix();
    const QString odd = QStringLiteral("re\"na`me;") + TestServers::uniqueSuffix();
    // This removal covers the case where the rename never happens. After a successful rename the
    // first name is gone, and IF EXISTS lets the statement pass.
    mariadb.dropAtEnd(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table));
    awaitTask(instance->databaseService()->executeRawQuery(QStringLiteral("CREATE TABLE `%1` (id int PRIMARY KEY)").arg(table)));
    {
        // The page lives in a block of its own, so it is gone before the renamed table is dropped
        // below it.
        OutlinePage page(instance);
        ASSERT_TRUE(waitUntil([&] { return page.indexNamed(table).isValid(); }, 10000)) << page.topLevelNames().join(',').toStdString();
        ASSERT_TRUE(page.trigger(page.indexNamed(table), "Rename"));
        auto *editor = qobject_cast<InlineRenameView *>(page.view()->indexWidget(page.indexNamed(table)));
        ASSERT_NE(editor, nullptr);
        editor->textField()->setText(odd);
        editor->commit();
        // EXPECT is used instead of ASSERT so that the test goes on to the drop at the end even
        // when the renamed row never shows up.
        EXPECT_TRUE(waitUntil([&] { return page.indexNamed(odd).isValid(); }, 10000)) << page.topLevelNames().join(',').toStdString();
        EXPECT_TRUE(page.alerts().isEmpty());
    }
    // A backtick inside a quoted MariaDB name is written twice: re"na`me; becomes `re"na``me;`
    // with the suffix before the closing backtick. The double quote and the semicolon need nothing
    // inside backticks.
    const QString quoted = QStringLiteral("`") + QString(odd).replace("`", "``") + QStringLiteral("`");
    // The outcome is not checked, because this is only tidying up after the rename has been
    // judged.
    failureOf(instance->databaseService()->executeRawQuery(QStringLiteral("DROP TABLE IF EXISTS ") + quoted));
}

} // namespace
