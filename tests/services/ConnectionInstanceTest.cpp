/*
 * Tests how a connection's session, tabs and caches behave over their lifetime, with fake drivers
 * in place of a database. A shared FakeDriverControl scripts the drivers' answers, holds them back
 * until release() and logs their calls, so a test can reset or close a session while an answer is
 * still on its way. Coroutines are run to their end with awaitTask or started in the background
 * with runInto; status, events and stored values are compared afterwards. The later tests cover
 * the recent-tables list, the window's tab manager and the service that creates, finds and closes
 * instances.
 */
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/DatabaseTab.h"
#include "model/Connection.h"
#include "services/history/QueryHistoryService.h"
#include "services/ConnectionService.h"
#include "services/RecentTablesService.h"
#include "services/SidebarItemRegistry.h"
#include "services/TableDataControllerHandle.h"
#include "services/TabManager.h"


#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Counts what the instance asked of a table tab's controller.
class RecordingController : public TableDataControllerHandle {
public:
    void load() override { ++loads; }
    QUuid loadingTaskID() const override { return m_id; }
    // Counts assignments, so a test can check that closing a tab replaced the id.
    void setLoadingTaskID(const QUuid &id) override { m_id = id; ++idChanges; }
    void cancelLoadingTask() override { ++cancels; }
    void cancelRealtimeSubscription() override { ++unsubscribes; }
    int loads = 0, idChanges = 0, cancels = 0, unsubscribes = 0;

private:
    QUuid m_id = QUuid::createUuid();
};

class ConnectionInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before a table tab is opened, since the instance gets its controller from
        // this hook. The controller is handed over as a raw pointer; the list of QPointers only
        // watches it and does not keep it alive.
        app.environment.makeTableDataController = [this](ConnectionInstance *, DatabaseTab *) {
            auto *controller = new RecordingController;
            controllers.append(controller);
            return controller;
        };
        control = std::make_shared<FakeDriverControl>();
    }

    // The driver factory is replaced before the instance is returned, so connect() gets a fake.
    // Drivers made by it share one control, which means counts add up over reconnects and over
    // several instances in a test.
    std::unique_ptr<ConnectionInstance> makeInstance(DatabaseType type = DatabaseType::postgres,
                                                     const QString &url = "postgresql://u@h:5432/main")
    {
        auto instance = std::make_unique<ConnectionInstance>(app.environment, makeConnection(type, url));
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        return instance;
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : app.analytics.events())
            names.append(event.name);
        return names;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control;
    QList<QPointer<RecordingController>> controllers;
};

TEST_F(ConnectionInstanceTest, ConnectLoadsDatabasesAndCountsGenerations)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->queryHistoryService());
    ASSERT_TRUE(instance->recentTablesService());
    EXPECT_EQ(instance->databaseService()->queryHistoryService(), instance->queryHistoryService());
    int relayed = 0;
    QObject receiver;
    // The observer is not tied to one instance, so the handler counts only notifications whose
    // object is this one.
    app.notifications.observe(&receiver, AppNotification::connectedDatabaseChanged,
                                           [&](const QVariantMap &info) {
                                               if (info.value(AppNotification::Key::object).value<QObject *>() == instance.get())
                                                   ++relayed;
                                           });

    awaitTask(instance->connect(QString("main")));
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(instance->readiness(), ConnectionReadiness::ready("main"));
    EXPECT_EQ(instance->connectionVersion(), "15.4");
    // The generation counts session changes: 1 after this connect, 2 after the reconnect and 3
    // after the reset below.
    EXPECT_EQ(instance->connectionGeneration(), 1);
    EXPECT_EQ(instance->databases().size(), 2);
    EXPECT_FALSE(instance->isConnectionAttemptActive());
    EXPECT_EQ(relayed, 1);
    // The database listing is part of the attempt, so its event comes before the attempt's
    // success.
    EXPECT_EQ(eventNames(), (QStringList{"connection_attempt_started", "database_discovery_succeeded",
                                         "connection_attempt_succeeded"}));
    const auto succeeded = app.analytics.events().last().properties;
    EXPECT_EQ(succeeded.value("database_type"), "postgres");
    EXPECT_EQ(succeeded.value("is_reconnect"), false);
    EXPECT_TRUE(succeeded.contains("duration_ms"));

    // A second connect while connected does nothing.
    app.analytics.clearEvents();
    awaitTask(instance->connect());
    EXPECT_TRUE(eventNames().isEmpty());

    awaitTask(instance->reconnect());
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    EXPECT_EQ(instance->connectionGeneration(), 2);
    // The version read on connect does not survive: a reconnect leaves it empty, even though the
    // status is connected again.
    EXPECT_FALSE(instance->connectionVersion());
    instance->resetToDisconnected();
    EXPECT_EQ(instance->connectionGeneration(), 3);
    EXPECT_EQ(instance->readiness(), ConnectionReadiness::disconnected());
}

TEST_F(ConnectionInstanceTest, FailedConnectRecordsTheErrorAndEvents)
{
    control->connectError = DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("connection refused"));
    auto instance = makeInstance();
    EXPECT_EQ(failureOf(instance->connect()), "connection refused");
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::error);
    EXPECT_EQ(instance->readiness(), ConnectionReadiness::errored());
    EXPECT_TRUE(instance->lastErrorMessage()->contains("connection refused"));
    // A failed driver must not stay behind as the active one; the reconnect below relies on that
    // and fails for lack of a driver.
    EXPECT_FALSE(instance->databaseService()->activeDriverBox());
    EXPECT_EQ(eventNames(), (QStringList{"connection_attempt_started", "connection_attempt_failed", "connection_failed"}));
    // "refused" is tested before "connection".
    EXPECT_EQ(app.analytics.events().last().properties.value("error_type"), "network_error");

    // A reconnect without an open driver fails with the service's message and sends no connection_failed.
    app.analytics.clearEvents();
    EXPECT_EQ(failureOf(instance->reconnect()), "No active database driver");
    EXPECT_EQ(eventNames(), (QStringList{"connection_attempt_started", "connection_attempt_failed"}));
}

TEST_F(ConnectionInstanceTest, ResetDuringPendingConnectDropsTheLateResult)
{
    control->holdConnect = true;
    auto instance = makeInstance();
    bool finished = false;
    std::exception_ptr error;
    // Starts the connect without waiting for it. The outcome is reported through error and
    // finished, so both must outlive the task.
    detail::runInto(instance->connect(), &error, &finished);
    // Waits until the driver is inside its connect. A reset before that point would not exercise
    // the late result.
    ASSERT_TRUE(waitUntil([this] { return control->connectStarted.load(); }));
    EXPECT_TRUE(instance->isConnectionAttemptActive());
    instance->resetToDisconnected();
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::disconnected);
    // Taken after the reset, as the reset itself raises the generation; the late result must not
    // raise it again.
    const qint64 generation = instance->connectionGeneration();
    app.analytics.clearEvents();

    control->release();
    detail::pumpUntil(finished);
    // A dropped connect ends quietly: the caller gets no exception, and neither an error nor an
    // event is recorded.
    EXPECT_FALSE(error);
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::disconnected);
    EXPECT_EQ(instance->connectionGeneration(), generation);
    EXPECT_FALSE(instance->lastError());
    EXPECT_TRUE(eventNames().isEmpty());
    // The driver that connected after the reset was disconnected again.
    ASSERT_TRUE(waitUntil([this] { return control->count("disconnect") >= 1; }));
    EXPECT_FALSE(instance->databaseService()->activeDriverBox());
}

TEST_F(ConnectionInstanceTest, ResetDuringReconnectPauseAndFailedDatabaseListing)
{
    auto instance = makeInstance();
    awaitTask(instance->connect(QString("main")));
    bool finished = false;
    std::exception_ptr error;
    detail::runInto(instance->reconnect(), &error, &finished);
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::connecting);
    // The reconnect has tested the connection by now but has not finished, so the reset falls in
    // the middle of it.
    ASSERT_TRUE(waitUntil([this] { return control->count("testConnection") == 1; }));
    instance->resetToDisconnected();
    const qint64 generation = instance->connectionGeneration();
    detail::pumpUntil(finished);
    EXPECT_FALSE(error);
    EXPECT_EQ(instance->connectionStatus(), ConnectionStatus::disconnected);
    EXPECT_EQ(instance->connectionGeneration(), generation);

    // A failed listing records the error but the connect still completes and clears it.
    control->listDatabasesError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("permission denied"));
    auto second = makeInstance();
    int lastErrorChanges = 0;
    QObject::connect(second.get(), &ConnectionInstance::lastErrorChanged, second.get(), [&] { ++lastErrorChanges; });
    app.analytics.clearEvents();
    awaitTask(second->connect(QString("main")));
    EXPECT_EQ(second->connectionStatus(), ConnectionStatus::connected);
    EXPECT_FALSE(second->lastError());
    // One change records the listing error and one clears it when the connect completes. The empty
    // error at the end would not show by itself that it was ever recorded.
    EXPECT_EQ(lastErrorChanges, 2);
    EXPECT_TRUE(eventNames().contains("database_discovery_failed"));
    EXPECT_TRUE(second->databases().isEmpty());
}

TEST_F(ConnectionInstanceTest, CloseDuringPendingConnectDisconnectsTheLateDriver)
{
    ConnectionService &service = app.connectionService;
    const auto connection = makeConnection(DatabaseType::mysql, "mysql://u@h/shop");
    const QUuid id = service.createInstance(connection);
    // The pointer is used only before the close, after which the service no longer lists the
    // instance.
    ConnectionInstance *instance = service.findInstanceById(id);
    instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    QList<QUuid> closedWindows;
    service.onCloseWindow = [&closedWindows](const QUuid &instanceId) {
        closedWindows.append(instanceId);
        return true;
    };
    control->holdConnect = true;
    bool finished = false;
    std::exception_ptr error;
    detail::runInto(instance->connect(QString("main")), &error, &finished);
    ASSERT_TRUE(waitUntil([this] { return control->connectStarted.load(); }));

    bool closed = false;
    std::exception_ptr closeError;
    detail::runInto(service.closeInstance(id, true), &closeError, &closed);
    // These checks come before release(): the instance leaves the list and its window is closed
    // without waiting for the driver, which is still held in its connect.
    EXPECT_TRUE(service.connectionInstances().isEmpty());
    EXPECT_FALSE(service.activeConnectionInstanceId());
    EXPECT_EQ(closedWindows, QList<QUuid>{id});
    control->release();
    detail::pumpUntil(closed);
    detail::pumpUntil(finished);
    EXPECT_FALSE(error);
    // A closed session must not leave a driver behind: the one that finished connecting after the
    // close is disconnected and destroyed.
    ASSERT_TRUE(waitUntil([this] { return control->count("destroyed") == 1; }));
    EXPECT_GE(control->count("disconnect"), 1);
    const QStringList log = control->log();
    EXPECT_LT(log.indexOf(QRegularExpression("^connect")), log.indexOf("disconnect"));
}

// A list that answers after its session was closed writes neither the list nor its cache.
TEST_F(ConnectionInstanceTest, ACollectionListAnsweredAfterTheSessionClosedIsDropped)
{
    auto instance = makeInstance();
    awaitTask(instance->connect(QString("main")));
    control->collections = {CollectionWrapper{"1", "orders", "table", std::nullopt, std::nullopt}};
    // Held, so the answer always comes after the close, however fast the driver's thread is.
    control->holdCollections = true;
    // A QCoro task starts running when it is called, so the load is already under way when the
    // reset on the next line ends the session.
    QCoro::Task<void> loading = instance->loadCollections(QString("public"));
    instance->resetToDisconnected();
    control->release();
    awaitTask(std::move(loading));
    EXPECT_TRUE(instance->collections().value("main").isEmpty());
    EXPECT_FALSE(app.defaults->value(instance->collectionCacheKey("main", QString("public"))).has_value());
    // The loading flag must be cleared when an answer is dropped too, or the list would look busy
    // for good.
    EXPECT_FALSE(instance->isLoadingCollections());
}

TEST_F(ConnectionInstanceTest, CollectionsShowTheCacheFirstAndRewriteIt)
{
    auto instance = makeInstance();
    // Loading needs a selected database. The failure must also leave the loading flag off, which
    // the next line checks.
    EXPECT_EQ(failureOf(instance->loadCollections(QString("public"))), "Database not selected");
    EXPECT_FALSE(instance->isLoadingCollections());

    awaitTask(instance->connect(QString("main")));
    const QString key = instance->collectionCacheKey("main", QString("public"));
    EXPECT_EQ(key, "cachedCollections_" + instance->connection()->keychainId() + "_main_public");
    // Without a schema the last part is "_default"; with the separator before it the key gets two
    // underscores in a row: main__default.
    EXPECT_EQ(instance->collectionCacheKey("main", std::nullopt),
              "cachedCollections_" + instance->connection()->keychainId() + "_main__default");
    // The older form: a list of table names.
    app.defaults->set(key, QStringList{"old_a", "old_b"});
    control->collections = {CollectionWrapper{"1", "orders", "table", std::nullopt, std::nullopt},
                            CollectionWrapper{"2", "recent", "view", QString("public"), std::nullopt}};
    control->holdConnect = false;
    QList<QStringList> seen;
    QObject::connect(instance.get(), &ConnectionInstance::collectionsChanged, instance.get(), [&] {
        QStringList names;
        for (const auto &wrapper : instance->collections().value("main"))
            names.append(wrapper.name);
        seen.append(names);
    });
    awaitTask(instance->loadCollections(QString("public")));
    // Two signals are expected: the cached names first, then the driver's answer that replaces
    // them.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.first(), (QStringList{"old_a", "old_b"}));
    EXPECT_EQ(seen.last(), (QStringList{"orders", "recent"}));
    const auto cached = instance->loadCachedCollections("main", QString("public"));
    ASSERT_EQ(cached.size(), 2);
    // orders came without a schema, so its cache entry takes "public" from the argument of
    // loadCollections.
    EXPECT_EQ(cached.first(), (CachedCollectionWrapper{"orders", "table", QString("public")}));
    EXPECT_EQ(cached.last().type, "view");
    // The load has replaced the old list of names with objects, which also keep type and schema.
    EXPECT_TRUE(app.defaults->value(key)->is_array());
    EXPECT_TRUE((*app.defaults->value(key))[0].is_object());

    // Without a schema argument a wrapper without schema is cached without the key.
    awaitTask(instance->loadCollections(std::nullopt));
    const auto unscoped = *app.defaults->value(instance->collectionCacheKey("main", std::nullopt));
    EXPECT_FALSE(unscoped[0].contains("schema"));
    EXPECT_EQ(unscoped[1]["schema"], "public");
}

TEST_F(ConnectionInstanceTest, DocumentTabsReuseSelectCloseAndMove)
{
    auto instance = makeInstance();
    awaitTask(instance->connect(QString("main")));
    // Outer blanks and the pair of quotes are removed from the name, so this and the next call
    // mean the same table and share a tab.
    instance->openTableTab("  \"orders\" ");
    instance->openTableTab("orders");
    ASSERT_EQ(instance->tabs().size(), 1);
    DatabaseTab *orders = instance->tabs().first();
    EXPECT_EQ(orders->name(), "orders");
    EXPECT_EQ(controllers.size(), 1);
    EXPECT_EQ(controllers.first()->loads, 1);
    EXPECT_FALSE(orders->forceFetch());
    instance->openTableTab("orders", QString("id"), QString("7"));
    // A new filter on an open tab forces a fetch; repeating the same filter, as the next call
    // does, turns the flag off again.
    EXPECT_TRUE(orders->forceFetch());
    instance->openTableTab("orders", QString("id"), QString("7"));
    EXPECT_FALSE(orders->forceFetch());
    // The schema is part of a table tab's identity, so the same name in sales opens a second tab.
    instance->openTableTab("orders", std::nullopt, std::nullopt, QString("sales"));
    EXPECT_EQ(instance->tabs().size(), 2);
    instance->openTableTab("\"\"");
    EXPECT_EQ(instance->tabs().last()->name(), "");
    // One lone double quote is not a pair and stays in the name, whereas the pair above is removed
    // and leaves it empty.
    instance->openTableTab("\"");
    EXPECT_EQ(instance->tabs().last()->name(), "\"");

    // Auto-run needs a query text: asking for it without one has no effect.
    instance->openQueryEditorTab(std::nullopt, true);
    EXPECT_FALSE(instance->tabs().last()->autoRunInitialQuery());
    instance->openQueryEditorTab(QString("select 1"), true);
    EXPECT_TRUE(instance->tabs().last()->autoRunInitialQuery());
    instance->openFunctionEditorTab("f", QString("body"), "42", QString("public"));
    instance->tabs().last()->setInitialQuery(QString("edited"));
    // The open function tab is selected again and keeps its edited text; the body "other" is not
    // taken over.
    instance->openFunctionEditorTab("f", QString("other"), "42", QString("public"));
    EXPECT_EQ(instance->selectedTab()->initialQuery(), "edited");
    instance->openSchemaVisualizerTab();
    instance->openSchemaVisualizerTab();
    // Eight tabs: orders, orders in sales, the two names made of quotes, two query editors, one
    // function editor and one schema visualizer, which is opened twice but exists once.
    ASSERT_EQ(instance->tabs().size(), 8);

    // Closing the selected tab selects its right-hand neighbour, else the left one.
    instance->selectTab(2);
    // Looked up before the close, because closing index 2 shifts this tab from 3 to 2.
    DatabaseTab *third = instance->tabs().at(3);
    instance->closeTab(instance->selectedTab());
    EXPECT_EQ(instance->selectedTab(), third);
    instance->selectTab(int(instance->tabs().size()) - 1);
    DatabaseTab *beforeLast = instance->tabs().at(instance->tabs().size() - 2);
    instance->closeTab(instance->selectedTab());
    EXPECT_EQ(instance->selectedTab(), beforeLast);
    instance->closeTab(instance->tabs().first());
    EXPECT_EQ(instance->selectedTab(), beforeLast);
    // Closing the first tab stopped its work once and gave it a new task id. The controller is
    // read through a QPointer right after the close, so closing must not delete it at once.
    EXPECT_EQ(controllers.first()->cancels, 1);
    EXPECT_EQ(controllers.first()->unsubscribes, 1);
    EXPECT_EQ(controllers.first()->idChanges, 1);

    int tabsChanged = 0;
    QObject::connect(instance.get(), &ConnectionInstance::tabsChanged, instance.get(), [&tabsChanged] { ++tabsChanged; });
    const QList<DatabaseTab *> before = instance->tabs();
    // The target may equal the number of tabs, meaning past the end: with five tabs, 0 to 5 moves
    // the first to the end, and 4 to 0 brings it back.
    instance->moveTab(0, int(before.size()));
    EXPECT_EQ(instance->tabs().last(), before.first());
    instance->moveTab(int(before.size()) - 1, 0);
    EXPECT_EQ(instance->tabs(), before);
    instance->moveTab(1, 1);
    instance->moveTab(0, 99);
    // Only the two real moves are signalled; moving a tab onto itself or to position 99 changes
    // nothing.
    EXPECT_EQ(tabsChanged, 2);
    // There is no wrap-around: beforeLast is the last tab by now, and the selection stays on it.
    instance->selectNextTab(instance->tabs().last());
    EXPECT_EQ(instance->selectedTab(), beforeLast);

    while (!instance->tabs().isEmpty())
        instance->closeTab(instance->tabs().first());
    EXPECT_EQ(instance->selectedTab(), nullptr);
}

TEST_F(ConnectionInstanceTest, SupabaseTabsGetNoControllerAndRecentTablesAreRecorded)
{
    auto instance = makeInstance(DatabaseType::supabase, "postgresql://u@h:5432/main");
    // The loaded list supplies the table type: daily is found there as a view, while missing is
    // not in it and is recorded as a table.
    control->collections = {CollectionWrapper{"1", "daily", "view", QString("public"), std::nullopt}};
    awaitTask(instance->connect(QString("main")));
    awaitTask(instance->loadCollections(QString("public")));
    instance->openTableTab("daily", std::nullopt, std::nullopt, QString("public"));
    instance->openTableTab("missing");
    // For this database type the instance does not ask the hook for a controller, though the
    // fixture has set one.
    EXPECT_TRUE(controllers.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return instance->recentTablesService()->fetchRecentTables(50).size() == 2; }));
    const auto recent = instance->recentTablesService()->fetchRecentTables(50, QString("main"));
    EXPECT_EQ(recent.first().tableName, "missing");
    EXPECT_EQ(recent.first().tableType, "table");
    EXPECT_EQ(recent.last().tableType, "view");
    EXPECT_EQ(recent.last().schemaName, "public");
}

TEST(RecentTablesServiceTest, DuplicatesAndLimit)
{
    TemporaryStore store;
    RecentTablesService service(store.store.get(), "kc-1");
    RecentTablesService other(store.store.get(), "kc-2");
    other.recordOpenedTable("t", "db", std::nullopt, "table");
    service.recordOpenedTable("users", "db", std::nullopt, "table");
    service.recordOpenedTable("users", "db", QString("public"), "table");
    service.recordOpenedTable("users", "db2", std::nullopt, "table");
    service.recordOpenedTable("users", "db", std::nullopt, "table");
    // Database, schema and name together identify an entry. Four calls for users leave three
    // entries, as the last repeats the first and moves it to the front.
    EXPECT_EQ(service.fetchRecentTables(50).size(), 3);
    EXPECT_EQ(service.fetchRecentTables(50).first().databaseName, "db");
    EXPECT_EQ(service.fetchRecentTables(50, QString("db2")).size(), 1);
    for (int i = 0; i < 51; ++i)
        service.recordOpenedTable(QStringLiteral("t%1").arg(i), "db", std::nullopt, "table");
    const auto recent = service.fetchRecentTables(100);
    // The 51 new names push out the three users entries and t0, leaving t50 down to t1.
    ASSERT_EQ(recent.size(), 50);
    EXPECT_EQ(recent.first().tableName, "t50");
    EXPECT_EQ(recent.last().tableName, "t1");
    EXPECT_EQ(service.fetchRecentTables(5).size(), 5);
    // The limit of 50 applies per connection: the entry of kc-2 survives the writes of kc-1.
    EXPECT_EQ(other.fetchRecentTables(50).size(), 1);
    RecentTablesService noStore(nullptr, "kc-3");
    EXPECT_TRUE(noStore.fetchRecentTables(50).isEmpty());
}

// An opened table is written once its first page is up, not while its tab is built; a reader of
// the list or the service going writes it at once.
TEST(RecentTablesServiceTest, WritesAnOpenedTableAMomentLater)
{
    TemporaryStore store;
    // Asks the store directly, because fetchRecentTables would itself bring about the pending
    // write and hide the delay.
    const auto stored = [&] {
        return store.store->fetchWhere(RecentTableEntry::storeModelName, QStringLiteral("connectionKeychainId"),
                                       QStringLiteral("kc-1")).size();
    };
    {
        RecentTablesService service(store.store.get(), "kc-1");
        service.recordOpenedTable("users", "db", std::nullopt, "table");
        EXPECT_EQ(stored(), 0) << "written while the tab is built";
        EXPECT_TRUE(service.hasPendingWrites());
        ASSERT_TRUE(waitUntil([&] { return stored() == 1; }, 5 * RecentTablesService::writeDelayMs));
        EXPECT_FALSE(service.hasPendingWrites());

        service.recordOpenedTable("orders", "db", std::nullopt, "view");
        const QList<RecentTableEntry> recent = service.fetchRecentTables(50);
        ASSERT_EQ(recent.size(), 2) << "a reader misses the table just opened";
        EXPECT_EQ(recent.first().tableName, "orders");
        service.recordOpenedTable("users", "db", std::nullopt, "table");
    }
    // The last users record was still pending when the block ended, so the service wrote it on
    // destruction. The count stays 2, as users was already there and only moves to the front.
    EXPECT_EQ(stored(), 2) << "the table opened last is lost with its service";
    RecentTablesService later(store.store.get(), "kc-1");
    EXPECT_EQ(later.fetchRecentTables(50).first().tableName, "users");
}

TEST(TabManagerTest, InitialTabsAndClosing)
{
    TabManager home;
    ASSERT_EQ(home.tabs().size(), 1);
    EXPECT_EQ(home.tabs().first().title, "Home");
    EXPECT_EQ(home.activeTabId(), home.tabs().first().id);
    int tabsChanged = 0;
    QObject::connect(&home, &TabManager::tabsChanged, &home, [&tabsChanged] { ++tabsChanged; });
    // The Home tab cannot be closed, and the refused call sends no signal.
    home.closeTab(home.tabs().first().id);
    EXPECT_EQ(home.tabs().size(), 1);
    EXPECT_EQ(tabsChanged, 0);
    // An unknown id leaves the list alone but is signalled all the same, whereas setting an equal
    // list below is not.
    home.closeTab(QUuid::createUuid());
    EXPECT_EQ(tabsChanged, 1);
    home.setTabs(home.tabs());
    EXPECT_EQ(tabsChanged, 1);

    // A manager asked to start on a notebook starts on Home instead.
    TabManager notebook(TabType::notebook(QUuid::createUuid()));
    EXPECT_EQ(notebook.tabs().first().type, TabType::home());

    TestApplicationEnvironment app;
    ConnectionInstance instance(app.environment, makeConnection(DatabaseType::postgres, "postgresql://h/x"));
    const QUuid id = instance.id();
    // A connection tab takes the instance's id as its own tab id, so the window can close it by
    // that id. The instance is declared first and so outlives the manager that points to it.
    TabManager window(TabType::connection(id), &instance);
    ASSERT_EQ(window.tabs().size(), 1);
    EXPECT_EQ(window.tabs().first().id, id);
    EXPECT_EQ(window.tabs().first().connectionInstanceId, id);
    EXPECT_EQ(window.tabs().first().title, "Test");
    window.closeTab(id);
    EXPECT_TRUE(window.tabs().isEmpty());
    // Closing the connection tab leaves the window without tabs but keeps the old active id.
    EXPECT_EQ(window.activeTabId(), id);
}

TEST(ConnectionServiceTest, ActiveInstanceMovesWhenOneCloses)
{
    TestApplicationEnvironment app;
    ConnectionService &service = app.connectionService;
    const auto connection = makeConnection(DatabaseType::postgres, "postgresql://h/x");
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i)
        ids.append(service.createInstance(connection));
    EXPECT_EQ(service.activeConnectionInstanceId(), ids.last());
    EXPECT_TRUE(app.sidebarItems.items().contains(SidebarItem::connection(ids.first())));
    // Nothing follows the last instance, so closing it activates the one before: 3 gives 2.
    awaitTask(service.closeInstance(ids.at(3), false));
    EXPECT_EQ(service.activeConnectionInstanceId(), ids.at(2));
    service.setActiveConnectionInstanceId(ids.at(1));
    // With 0, 1 and 2 open, closing 1 activates 2, the one that moves into its place.
    awaitTask(service.closeInstance(ids.at(1), false));
    EXPECT_EQ(service.activeConnectionInstanceId(), ids.at(2));
    service.setActiveConnectionInstanceId(ids.at(0));
    awaitTask(service.closeInstance(ids.at(2), false));
    EXPECT_EQ(service.activeConnectionInstanceId(), ids.at(0));
    EXPECT_FALSE(app.sidebarItems.items().contains(SidebarItem::connection(ids.at(2))));
    // An id without an instance gives no active instance, while clearing the id falls back to the
    // one that is still open.
    service.setActiveConnectionInstanceId(QUuid::createUuid());
    EXPECT_EQ(service.activeConnectionInstance(), nullptr);
    service.setActiveConnectionInstanceId(std::nullopt);
    EXPECT_EQ(service.activeConnectionInstance()->id(), ids.at(0));
    awaitTask(service.closeInstance(ids.at(0), false));
    EXPECT_FALSE(service.activeConnectionInstanceId());
    awaitTask(service.closeInstance(QUuid::createUuid(), true)); // unknown: nothing happens
}

TEST(ConnectionServiceTest, OpenConnectionReusesOrPresetsTheDatabase)
{
    TestApplicationEnvironment app;
    auto control = std::make_shared<FakeDriverControl>();
    ConnectionService &service = app.connectionService;
    const auto connection = makeConnection(DatabaseType::postgres, "postgresql://h/x");
    // Same URL but a separate connection object; reuse below goes by connection, not by address.
    const auto unrelated = makeConnection(DatabaseType::postgres, "postgresql://h/x");
    ConnectionInstance *source = service.findInstanceById(service.createInstance(connection));
    ConnectionInstance *stranger = service.findInstanceById(service.createInstance(unrelated));
    for (ConnectionInstance *instance : {source, stranger})
        instance->databaseService()->setDriverFactory([control](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    awaitTask(stranger->connect(QString("other")));
    awaitTask(source->connect(QString("main")));

    EXPECT_EQ(service.openConnection(source, "main"), source->id());
    // stranger is already on other but belongs to another connection, so a new instance is created
    // and made active.
    const std::optional<QUuid> opened = service.openConnection(source, "other");
    ASSERT_TRUE(opened);
    EXPECT_NE(*opened, stranger->id());
    EXPECT_EQ(service.activeConnectionInstanceId(), opened);
    ConnectionInstance *created = service.findInstanceById(*opened);
    // The database is already set on the new instance, although this test does not call connect()
    // on it.
    EXPECT_EQ(created->databaseService()->connectedDatabase()->name, "other");
    EXPECT_EQ(service.findInstanceForConnection(*connection), source);
    // An unknown database name still opens an instance, only without a database set on it.
    const std::optional<QUuid> unknownDatabase = service.openConnection(source, "nowhere");
    EXPECT_FALSE(service.findInstanceById(*unknownDatabase)->databaseService()->connectedDatabase());
    EXPECT_FALSE(service.updateWindowTitle(*opened, "x"));
}

} // namespace
