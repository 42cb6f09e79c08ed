/*
 * Exercises the quick-open page: matching loaded tables against typed text, handling keys, listing
 * recent tables and opening tabs. The fixture connects an instance through a fake driver fed by a
 * shared control object, then shows the page in a window beside a separate key receiver. What the
 * driver should report is set before open(), since connecting and loading read it there. Tests
 * type into the search field or send keys to the receiver, and check the matches, the tabs and
 * whether a key was consumed. A second fixture opens a function on a real PostgreSQL server.
 */
#include "ui/tabs/TabStripTestSupport.h"

#include "support/RenderFolder.h"
#include "support/FakeDriver.h"
#include "support/ServerInstance.h"
#include "support/TestServers.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/DatabaseService.h"
#include "services/RecentTablesService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/tabs/EmptyStateViewController.h"
#include "ui/tabs/OpenQuicklyRows.h"
#include "model/DatabaseTab.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Passing std::nullopt as schema makes an entry without one; leaving it out means "public".
CollectionWrapper entry(const QString &name, const QString &type = QStringLiteral("table"),
                        const std::optional<QString> &schema = QStringLiteral("public"))
{
    return CollectionWrapper{name, name, type, schema, std::nullopt};
}

// The page in a window of its own, over an instance connected through a fake driver.
class OpenQuickly : public testing::Test {
protected:
    // Order matters: the control gets its collections first, the factory is set before connect()
    // so that the connection uses the fake driver, and the page is built last, over an instance
    // that has already loaded its list.
    void open(DatabaseType type, const QList<CollectionWrapper> &collections)
    {
        control->collections = collections;
        auto record = makeConnection(type, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        awaitTask(instance->connect());
        // With an empty database name nothing is loaded, which is the situation
        // NoConnectedDatabaseShowsOnlyTheSearchBox needs.
        if (!control->connectedDatabase.name.isEmpty())
            awaitTask(instance->loadCollections(instance->databaseService()->currentSchema()));
        showPage();
    }
    void showPage()
    {
        // Replaces any earlier window. The page and the receiver live inside it, so their raw
        // pointers are valid only until the window is reset or replaced.
        window = std::make_unique<QWidget>();
        window->resize(600, 640);
        window->setAutoFillBackground(true);
        page = new EmptyStateViewController(instance, app.notifications, window.get());
        page->setGeometry(50, 79, 500, 540);
        // A key target outside the search field: keys sent here show which ones the page takes
        // window-wide and which pass through.
        receiver = new KeyReceiver(window.get());
        receiver->setGeometry(0, 0, 10, 10);
        activate(window.get());
        settle();
    }
    void type(const QString &text)
    {
        // Adds to what the field already holds, so a test that wants a fresh query calls
        // clearSearch() first; typing "_" after "order" searches for "order_".
        page->searchField()->setFocus();
        typeText(page->searchField(), text);
        settle();
    }
    QStringList shownMatches() const
    {
        QStringList names;
        for (int i = 0; i < page->matchModel()->rowCount(); ++i)
            names.append(page->matchModel()->match(i).name);
        return names;
    }
    QStringList recentTitles() const
    {
        QStringList titles;
        for (ClickableRowView *row : page->recentRows())
            titles.append(row->title());
        return titles;
    }
    void TearDown() override
    {
        // The page works on the instance, so the window goes before the instance is closed. The
        // pointer is null when a test has closed its instance itself.
        window.reset();
        if (instance)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    TestApplicationEnvironment app;
    // Shared with every fake driver the factory makes, so the fixture can set their answers
    // without holding a driver.
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    ConnectionInstance *instance = nullptr;
    std::unique_ptr<QWidget> window;
    EmptyStateViewController *page = nullptr;
    KeyReceiver *receiver = nullptr;
};

TEST_F(OpenQuickly, MatchesIgnoreCaseAndDiacriticsAndKeepTheListOrder)
{
    open(DatabaseType::postgres, {entry("Customer_Orders"), entry("orders_archive"), entry("products"), entry("Crème")});
    // The accented query has to find unaccented names, so folding applies to the query as well as
    // to the names. "Customer_Orders" stays ahead of "orders_archive" although only the latter
    // begins with the query: matches keep the loaded order and are not ranked.
    for (const QString &query : {QStringLiteral("order"), QStringLiteral("ORDER"), QStringLiteral("ördér")}) {
        page->clearSearch();
        type(query);
        EXPECT_EQ(shownMatches(), (QStringList{"Customer_Orders", "orders_archive"})) << query;
        EXPECT_EQ(page->activeIndex(), 0);
        EXPECT_FALSE(page->dropdownContainer()->isHidden());
        EXPECT_TRUE(page->recentSection()->isHidden());
        EXPECT_FALSE(page->clearButton()->isHidden());
    }
    page->clearSearch();
    type(QStringLiteral("creme"));
    EXPECT_EQ(shownMatches(), QStringList{"Crème"});
    page->clearSearch();
    type(QStringLiteral("zzz"));
    EXPECT_TRUE(page->dropdownContainer()->isHidden()) << "no match: only the search box";
    page->clearButton()->click();
    EXPECT_TRUE(page->clearButton()->isHidden());
    EXPECT_TRUE(page->searchField()->text().isEmpty());
}

TEST_F(OpenQuickly, TheMatchListGrowsToItsCap)
{
    QList<CollectionWrapper> collections;
    for (int i = 0; i < 9; ++i)
        collections.append(entry(QStringLiteral("item_%1").arg(i)));
    // Doesn't contain "item_", so the longer query below still has exactly nine matches.
    collections.append(entry(QStringLiteral("other"), QStringLiteral("view"), std::nullopt));
    open(DatabaseType::postgres, collections);
    type(QStringLiteral("item_1"));
    // "item_1" matches one entry, and the list is then one row of 38 high, without the extra 32
    // counted below.
    EXPECT_EQ(page->matchList()->height(), 38);
    page->clearSearch();
    type(QStringLiteral("item_"));
    // Nine rows would need 38 x 9 + 32 = 374, which is over the cap of 320.
    EXPECT_EQ(page->matchList()->height(), 320) << "38 x 9 + 32 is capped";
    // A scroll bar maximum above zero means that the content is taller than the viewport.
    EXPECT_EQ(page->matchList()->verticalScrollBar()->maximum() > 0, true) << "and the list scrolls";
    EXPECT_EQ(OpenQuicklyRow::badgeText(QStringLiteral("view")), QStringLiteral("View"));
    EXPECT_EQ(OpenQuicklyRow::badgeWidth(QStringLiteral("x")), 35) << "a short badge keeps 35 points";
}

TEST_F(OpenQuickly, KeysByStateAndWhetherTheyAreConsumed)
{
    open(DatabaseType::postgres, {entry("orders"), entry("order_items"), entry("orders_view", "view")});
    QList<QObject *> posts;
    // Collects the object sent with each post, so the test can check both how often the shortcut
    // fires and which window it names.
    app.notifications.observe(window.get(), AppNotification::switchDatabaseShortcut, [&posts](const QVariantMap &info) {
        posts.append(info.value(AppNotification::Key::object).value<QObject *>());
    });
    // Empty field: Ctrl+K posts, Return and the arrows pass.
    EXPECT_TRUE(keyConsumed(receiver, Qt::Key_K, Qt::ControlModifier));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0], window.get()) << "with its window";
    // An added Shift makes it another shortcut: the key passes through and the count of posts
    // stays at one.
    EXPECT_FALSE(keyConsumed(receiver, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(posts.size(), 1);
    EXPECT_FALSE(keyConsumed(receiver, Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(keyConsumed(receiver, Qt::Key_Down, Qt::NoModifier));

    type(QStringLiteral("order"));
    ASSERT_EQ(page->matchModel()->rowCount(), 3);
    struct Step {
        int key;
        bool consumed;
        int activeAfter;
    };
    // From row 0 of three the active index runs 0, 1, 2, 2, 1, 1. Up and Down are consumed even at
    // the ends, where they change nothing; Left is not consumed and leaves the index alone.
    const Step steps[] = {
        {Qt::Key_Up, true, 0}, // the first stays first
        {Qt::Key_Down, true, 1},
        {Qt::Key_Down, true, 2},
        {Qt::Key_Down, true, 2}, // the last stays last
        {Qt::Key_Up, true, 1},
        {Qt::Key_Left, false, 1},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(keyConsumed(receiver, step.key, Qt::NoModifier), step.consumed) << step.key;
        EXPECT_EQ(page->activeIndex(), step.activeAfter) << step.key;
    }
    // Typing resets the active row; Return opens it and clears the field.
    type(QStringLiteral("_"));
    // The index was 1 before the query grew to "order_", which leaves one match, so keeping the
    // old index would point past the end.
    EXPECT_EQ(page->activeIndex(), 0);
    EXPECT_EQ(shownMatches(), (QStringList{"order_items"}));
    EXPECT_TRUE(keyConsumed(receiver, Qt::Key_Return, Qt::NoModifier));
    ASSERT_EQ(instance->tabs().size(), 1);
    EXPECT_EQ(instance->tabs()[0]->name(), QStringLiteral("order_items"));
    EXPECT_EQ(instance->tabs()[0]->databaseSchema(), QStringLiteral("public"));
    EXPECT_TRUE(page->searchField()->text().isEmpty());

    // Ctrl+T and Ctrl+Shift+T open a query editor.
    EXPECT_TRUE(keyConsumed(receiver, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(keyConsumed(receiver, Qt::Key_T, Qt::ControlModifier));
    // One tab from the opened table and one from each of the two shortcuts; index 2 is the latest.
    EXPECT_EQ(instance->tabs().size(), 3);
    EXPECT_EQ(instance->tabs()[2]->type(), DatabaseTab::TabType::sqlEditor);

    // Torn down: the page takes no key.
    page->tearDown();
    // Ctrl+K was consumed earlier in this test, so letting it pass now shows that the page's key
    // handling has ended.
    EXPECT_FALSE(keyConsumed(receiver, Qt::Key_K, Qt::ControlModifier));
}

TEST_F(OpenQuickly, RecentTablesOfTheConnectedDatabaseAndSchema)
{
    struct Case {
        DatabaseType type;
        QStringList shown;
    };
    // Both engines get the same records and differ only in the filter. PostgreSQL keeps the
    // current schema and entries without one, so "sales_only" drops out and "t2" makes the sixth
    // row. MySQL ignores the schema, so "sales_only" stays and "t2" is pushed off. In both,
    // "elsewhere" belongs to another database and "t1" falls beyond the six rows.
    const Case cases[] = {
        {DatabaseType::postgres, {"t7", "t6", "t5", "t4", "no_schema", "t2"}},
        {DatabaseType::mysql, {"t7", "t6", "t5", "t4", "sales_only", "no_schema"}},
    };
    for (const Case &c : cases) {
        // A fresh environment for each case keeps one engine's recent tables out of the next
        // case's list. It hides no member: the fixture's own is called app.
        TestApplicationEnvironment environment;
        auto connection = makeConnection(c.type, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = environment.connectionService.findInstanceById(environment.connectionService.createInstance(connection));
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        awaitTask(instance->connect());
        RecentTablesService *recent = instance->recentTablesService();
        ASSERT_NE(recent, nullptr);
        // Oldest first, so the newest is t7; entries opened in the same millisecond keep the later first.
        auto record = [recent](const QString &table, const QString &database, const std::optional<QString> &schema,
                               const QString &type) { recent->recordOpenedTable(table, database, schema, type); };
        record(QStringLiteral("t1"), QStringLiteral("main"), QStringLiteral("public"), QStringLiteral("table"));
        record(QStringLiteral("elsewhere"), QStringLiteral("other"), QStringLiteral("public"), QStringLiteral("table"));
        record(QStringLiteral("t2"), QStringLiteral("main"), QStringLiteral("public"), QStringLiteral("view"));
        record(QStringLiteral("no_schema"), QStringLiteral("main"), std::nullopt, QStringLiteral("table"));
        record(QStringLiteral("sales_only"), QStringLiteral("main"), QStringLiteral("sales"), QStringLiteral("table"));
        for (int i = 4; i <= 7; ++i)
            record(QStringLiteral("t%1").arg(i), QStringLiteral("main"), QStringLiteral("public"), QStringLiteral("table"));
        // Built after the records are written, so the page finds them when it first fills its
        // recent section.
        showPage();
        EXPECT_EQ(recentTitles(), c.shown) << int(c.type);
        EXPECT_FALSE(page->recentSection()->isHidden());

        // A recent entry opens with its schema as stored.
        const QList<RecentTableEntry> entries = recent->fetchRecentTables(50, QStringLiteral("main"));
        // Searches the stored entries, fetched with a limit of 50, and not the six visible rows.
        // Opening the entry must leave the tab's schema unset instead of filling in the current
        // one.
        for (const RecentTableEntry &stored : entries)
            if (stored.tableName == QLatin1String("no_schema"))
                page->openRecentEntry(stored);
        ASSERT_EQ(instance->tabs().size(), 1);
        EXPECT_EQ(instance->tabs()[0]->databaseSchema(), std::nullopt);
        // This instance belongs to the loop's own environment, which ends with the pass. The
        // window goes first, then the instance is closed through that environment's service, and
        // the pointer is cleared so that TearDown() doesn't try to close it through app.
        window.reset();
        awaitTask(environment.connectionService.closeInstance(instance->id(), false));
        instance = nullptr;
    }
}

TEST_F(OpenQuickly, NoConnectedDatabaseShowsOnlyTheSearchBox)
{
    // Set before open(), which connects and then reads the name to decide whether to load
    // collections.
    control->connectedDatabase = DatabaseWrapper{QString()};
    open(DatabaseType::postgres, {entry("orders")});
    type(QStringLiteral("ord"));
    EXPECT_TRUE(page->dropdownContainer()->isHidden());
    EXPECT_TRUE(page->recentSection()->isHidden());
    // The field holds "ord", but without a match there is nothing to open, so Return is left
    // alone.
    EXPECT_FALSE(keyConsumed(receiver, Qt::Key_Return, Qt::NoModifier)) << "reaches the field";
}

TEST_F(OpenQuickly, ADatabaseSwitchRebuildsTheMatches)
{
    open(DatabaseType::postgres, {entry("orders")});
    type(QStringLiteral("ord"));
    ASSERT_EQ(shownMatches(), QStringList{"orders"});
    // Changes only the service's idea of the database; the test posts the announcement itself
    // below. The query "ord" stays in the field, so the dropdown can hide only because the matches
    // were rebuilt.
    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QStringLiteral("other")});
    // As the service announces a switch; the instance passes it on with itself as object.
    app.notifications.post(
        AppNotification::connectedDatabaseChanged,
        {{AppNotification::Key::object, QVariant::fromValue<QObject *>(instance->databaseService())}});
    EXPECT_TRUE(waitUntil([&] { return page->dropdownContainer()->isHidden(); }, 1000))
        << "the other database's tables are not loaded";
}

TEST_F(OpenQuickly, RendersInLightAndDark)
{
    AppearanceService appearance{AppearanceService::Scope::application, app.notifications};
    // The long name doesn't fit its row, so the pictures show a shortened title too, next to an
    // entry without a schema.
    open(DatabaseType::postgres, {entry("Customer_Orders"), entry("orders_archive", "view", std::nullopt),
                                  entry("a_very_long_table_name_of_orders_that_has_to_be_cut_in_the_middle")});
    const QString folder = renderFolder();
    type(QStringLiteral("order"));
    // Moves the highlight to the second match, so the pictures show it away from its starting row.
    keyClick(receiver, Qt::Key_Down);
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        settle(10);
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/openquickly-dark.png") : QStringLiteral("/openquickly-light.png"))));
        // The point is given in the search box's coordinates, but the picture is of the whole
        // window, so it has to be mapped before the pixel is read.
        const QPoint inBox = page->searchContainer()->mapTo(window.get(), QPoint(250, 40));
        EXPECT_EQ(qGray(image.pixel(inBox)) > 128, !dark) << "the search box follows the appearance";
    }
}

// Against the real server: a function picked from the matches opens with its definition, and a
// definition that cannot be fetched says why.
class OpenQuicklyOnServer : public testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        if (instance) {
            // Empty until the test has chosen a schema name, so an earlier exit drops nothing. The
            // drop needs the open connection and therefore comes before closing; CASCADE removes
            // the function along with the schema.
            if (!schema.isEmpty())
                failureOf(instance->databaseService()->executeRawQuery(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(schema)));
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
        }
    }
    TestApplicationEnvironment app;
    ConnectionInstance *instance = nullptr;
    QString schema;
    std::unique_ptr<QWidget> window;
};

TEST_F(OpenQuicklyOnServer, AFunctionOpensWithItsDefinitionOrAnAlert)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    auto record = serverConnection(app.keychain, DatabaseType::postgres, server);
    instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
    QStringList alerts;
    // Records each alert as "title: message" instead of showing it, so the failure path at the end
    // can be checked as plain text.
    app.environment.presentAlert = [&alerts](QWidget *, const QString &title, const QString &message) {
        alerts.append(title + QStringLiteral(": ") + message);
        return true;
    };
    awaitTask(instance->connect());
    // Eight random hex digits keep runs on the same server from colliding. The member is set
    // before the schema is created, so TearDown() knows the name whatever happens in the steps
    // after it.
    schema = QStringLiteral("openquickly_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    awaitTask(instance->databaseService()->executeRawQuery(QStringLiteral("CREATE SCHEMA \"%1\"").arg(schema)));
    awaitTask(instance->databaseService()->executeRawQuery(
        QStringLiteral("CREATE FUNCTION \"%1\".plus_one(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a + 1'").arg(schema)));
    // Loaded after the function exists; a list loaded earlier would not contain it.
    awaitTask(instance->loadCollections(schema));

    window = std::make_unique<QWidget>();
    window->resize(600, 600);
    auto *page = new EmptyStateViewController(instance, app.notifications, window.get());
    page->setGeometry(50, 79, 500, 500);
    activate(window.get());
    typeText(page->searchField(), QStringLiteral("PLUS_ONE"));
    settle();
    const QList<CollectionWrapper> matches = page->matchingCollections(QStringLiteral("plus_one"));
    ASSERT_EQ(matches.size(), 1);
    ASSERT_TRUE(matches[0].oid.has_value()) << "a PostgreSQL routine carries its oid";
    page->openSearchResult(matches[0]);
    // Opening fetches the definition first, so the tab appears some time after the call and has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return !instance->tabs().isEmpty(); }, 5000));
    DatabaseTab *tab = instance->tabs().first();
    EXPECT_EQ(tab->type(), DatabaseTab::TabType::functionEditor);
    EXPECT_EQ(tab->name(), matches[0].name) << "titled as the list names it";
    EXPECT_EQ(tab->functionOid(), matches[0].oid);
    ASSERT_TRUE(tab->originalFunctionDefinition().has_value());
    EXPECT_TRUE(tab->originalFunctionDefinition()->contains(QStringLiteral("a + 1"))) << *tab->originalFunctionDefinition();

    // A routine gone since the list was loaded: no tab, and an alert that says so.
    CollectionWrapper gone = matches[0];
    // Only the oid differs from the match that just opened, so the failure shows that the routine
    // is looked up by oid and not by its unchanged name. The value still fits PostgreSQL's
    // unsigned 32-bit oid type, whose maximum is 4294967295.
    gone.oid = QStringLiteral("4294967290");
    page->openSearchResult(gone);
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 5000));
    // Still the one tab from the successful open: the failed fetch added none.
    EXPECT_EQ(instance->tabs().size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Could Not Open Function: "))) << alerts[0];
}

} // namespace
