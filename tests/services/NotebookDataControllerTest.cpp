/*
 * Drives `NotebookDataController` against a real store, covering loading, edits, publishing,
 * failed saves and the database sessions that blocks share. The fixture creates a notebook, the
 * tests act through a controller on it, and then they read the store separately, so that what was
 * written is compared and not just what the controller holds. Edits to the notebook take effect
 * only after `load()`, while presentation state can be set without it. Save failures come from
 * triggers put into the store's own SQLite file. The session tests swap in fake drivers that all
 * report to one control object, whose log and counts show what was connected, selected and
 * destroyed.
 */
#include "support/AwaitTask.h"
#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/ConnectionStore.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/NotebookDataController.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Makes every write of the notebook tables fail inside SQLite, as a full or broken disk would,
// until it is lifted.
class FailingNotebookWrites {
public:
    // Opens a second handle on the store's file. Triggers belong to the database schema, so they
    // also fire for writes made through the store's own connection.
    explicit FailingNotebookWrites(const QString &storePath)
    {
        EXPECT_EQ(sqlite3_open(storePath.toUtf8().constData(), &m_db), SQLITE_OK);
        // Creates four triggers, from fail_Notebook_INSERT to fail_NotebookBlock_DELETE.
        // RAISE(ABORT) undoes the statement and hands the given text to the writer as its error
        // message, and the tests look for that text in `saveFailure()`. Plain UPDATE statements
        // are not stopped.
        for (const char *table : {"Notebook", "NotebookBlock"})
            for (const char *event : {"INSERT", "DELETE"})
                exec(QStringLiteral("CREATE TRIGGER \"fail_%1_%2\" BEFORE %2 ON \"%1\" BEGIN SELECT RAISE(ABORT, "
                                    "'database or disk is full'); END")
                         .arg(table, event));
    }
    // The triggers are stored in the file and would outlive this object, so they are dropped
    // first, while the handle is still open.
    ~FailingNotebookWrites()
    {
        lift();
        sqlite3_close(m_db);
    }
    // IF EXISTS lets this run twice, so an explicit call followed by the destructor does no harm.
    void lift()
    {
        for (const char *table : {"Notebook", "NotebookBlock"})
            for (const char *event : {"INSERT", "DELETE"})
                exec(QStringLiteral("DROP TRIGGER IF EXISTS \"fail_%1_%2\"").arg(table, event));
    }

private:
    // A failing statement is reported with SQLite's own message but does not stop the test, since
    // EXPECT is not fatal.
    void exec(const QString &sql)
    {
        EXPECT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }

    sqlite3 *m_db = nullptr;
};

// Holds one stored, untitled notebook without blocks; a test adds the blocks it needs before it
// opens a controller.
class NotebookData : public testing::Test {
protected:
    void SetUp() override { notebook = NotebookStore(*app.store).createNotebook(); }

    // Stores blocks of the notebook, titled by their position in the list.
    void storeBlocks(const QList<qint64> &dashboardOrders, bool reverseSortOrder = false)
    {
        for (qsizetype i = 0; i < dashboardOrders.size(); ++i) {
            // With two blocks and the order reversed, the first one saved gets position 1 and the
            // second gets 0. The title follows the position, so the titles read "0", "1" only when
            // the blocks are sorted by position and not by insertion.
            const qint64 sortOrder = reverseSortOrder ? dashboardOrders.size() - 1 - i : i;
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, sortOrder);
            block.setTitle(QString::number(sortOrder));
            block.setDashboardSortOrder(dashboardOrders[i]);
            NotebookStore(*app.store).save(block);
        }
    }

    // Returns a controller that is already loaded. Tests that look at the state before loading
    // construct their own.
    std::unique_ptr<NotebookDataController> open()
    {
        auto controller = std::make_unique<NotebookDataController>(notebook->id(), app.environment);
        controller->load();
        return controller;
    }

    // Goes through a new `NotebookStore` instead of the controller, so a change the controller
    // failed to write shows up as the old value.
    std::shared_ptr<Notebook> stored() { return NotebookStore(*app.store).notebook(notebook->id()); }
    QStringList storedTitles()
    {
        QStringList titles;
        for (const auto &block : NotebookStore(*app.store).blocks(notebook->id()))
            titles.append(block->title());
        return titles;
    }
    QStringList eventNames()
    {
        QStringList names;
        for (const AnalyticsService::Event &event : app.analytics.events())
            names.append(event.name);
        return names;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
};

TEST_F(NotebookData, LoadsTheBlocksInNotebookOrderAndSavesTitleAndDescription)
{
    // Saved in reverse, so the order checked below cannot come from the order of insertion.
    storeBlocks({0, 0}, true);
    NotebookDataController controller(notebook->id(), app.environment);
    EXPECT_FALSE(controller.isLoaded());
    // Before loading there is no record to edit: the title is dropped, and neither the store nor
    // the controller shows it later.
    controller.setNotebookTitle("ignored before loading");
    EXPECT_EQ(stored()->title(), "Untitled Notebook");
    EXPECT_EQ(controller.title(), "Untitled Notebook");

    controller.load();
    ASSERT_TRUE(controller.isLoaded());
    ASSERT_EQ(controller.blocks().size(), 2);
    EXPECT_EQ(controller.blocks()[0]->title(), "0");
    EXPECT_EQ(controller.blocks()[1]->title(), "1");

    const QDateTime before = controller.notebook()->updatedAt();
    SignalCounter titles(&controller, &NotebookDataController::titleChanged);
    controller.setNotebookTitle("Revenue");
    controller.updateDescription("By month");
    controller.updateStatus(NotebookStatus::approved);
    // Changes of description and status must not raise the title's signal, so three edits give a
    // count of one.
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(controller.title(), "Revenue");
    // Greater or equal, because the clock may not advance between two calls this close together.
    EXPECT_GE(controller.notebook()->updatedAt(), before);
    const auto reread = stored();
    EXPECT_EQ(reread->title(), "Revenue");
    EXPECT_EQ(reread->descriptionText(), "By month");
    EXPECT_EQ(reread->status(), NotebookStatus::approved);

    // An empty title is a title; the default stands only for a missing record.
    controller.updateTitle(QString());
    // QString compares null and empty as equal, so this tells an empty title from the default
    // "Untitled Notebook" but not from a null one.
    EXPECT_EQ(controller.title(), QString());
    EXPECT_EQ(stored()->title(), QString());
}

TEST_F(NotebookData, AMissingNotebookStaysUnloadedAndCreatesNoBlocks)
{
    // A random id that has no record in the store.
    NotebookDataController controller(QUuid::createUuid(), app.environment);
    controller.load();
    EXPECT_FALSE(controller.isLoaded());
    EXPECT_TRUE(controller.blocks().isEmpty());
    EXPECT_EQ(controller.title(), "Untitled Notebook");
    EXPECT_EQ(controller.status(), NotebookStatus::exploratory);
    // Cleared after loading, so the empty list at the end speaks for the three calls below and not
    // for the load.
    app.analytics.clearEvents();

    controller.addBlock(NotebookBlockKind::text, "manual");
    controller.insertBlock(NotebookBlockKind::chart, 0, "manual");
    controller.publish();
    EXPECT_TRUE(controller.blocks().isEmpty());
    EXPECT_FALSE(controller.isViewingPublished());
    EXPECT_TRUE(app.analytics.events().isEmpty());
}

TEST_F(NotebookData, NumbersTheDashboardOnlyWhenEveryBlockHasPositionZero)
{
    // Three zeros become 0, 1, 2. A single zero reads the same either way. One non-zero position
    // is enough to leave the whole list alone, so {0, 4, 0} keeps its duplicate zeros, and {3, 1}
    // is not compacted.
    const struct {
        QList<qint64> stored;
        QList<qint64> loaded;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{0}, {0}},
        {{0, 4, 0}, {0, 4, 0}},
        {{3, 1}, {3, 1}},
    };
    for (const auto &c : cases) {
        // `value(1)` gives 0 for the list with one entry, where indexing would be out of range.
        SCOPED_TRACE(testing::Message() << c.stored.size() << " blocks, second " << c.stored.value(1));
        // A new notebook for each case keeps the blocks of the previous one out of the count;
        // `open()` and `storeBlocks` follow the member assigned here.
        NotebookStore(*app.store).removeNotebook(notebook->id());
        notebook = NotebookStore(*app.store).createNotebook();
        storeBlocks(c.stored);
        const auto controller = open();
        QList<qint64> loaded, saved;
        for (const auto &block : controller->blocks())
            loaded.append(block->dashboardSortOrder());
        // Read from the store as well, since the numbering made while loading must be saved and
        // not just held in memory.
        for (const auto &block : NotebookStore(*app.store).blocks(notebook->id()))
            saved.append(block->dashboardSortOrder());
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(saved, c.loaded);
    }
}

TEST_F(NotebookData, APublishedNotebookOpensOnItsPublishedDashboard)
{
    storeBlocks({0, 1, 2});
    for (const bool published : {false, true}) {
        SCOPED_TRACE(published);
        notebook->setIsPublished(published);
        NotebookStore(*app.store).save(*notebook);
        // Drops the events of the previous round, so exactly one opening is left to check.
        app.analytics.clearEvents();
        const auto controller = open();
        EXPECT_EQ(controller->viewMode(), published ? NotebookViewMode::dashboard : NotebookViewMode::notebook);
        EXPECT_EQ(controller->isViewingPublished(), published);
        ASSERT_EQ(eventNames(), QStringList{"notebook_opened"});
        EXPECT_EQ(app.analytics.events()[0].properties.value("block_count").toInt(), 3);
        EXPECT_EQ(app.analytics.events()[0].properties.value("is_published").toBool(), published);
    }
}

TEST_F(NotebookData, PublishingShowsThePublishedDashboardAndHidesTheAgent)
{
    storeBlocks({0, 1});
    app.analytics.setUserDefaults(app.defaults.get());
    const auto controller = open();
    // Shown first, so that finding it hidden afterwards is the effect of publishing and not the
    // initial state.
    controller->setRightSidebarVisible(true);
    app.analytics.clearEvents();
    controller->publish();
    EXPECT_TRUE(controller->isPublished());
    EXPECT_TRUE(controller->isViewingPublished());
    EXPECT_FALSE(controller->isRightSidebarVisible());
    EXPECT_TRUE(stored()->isPublished());
    EXPECT_EQ(eventNames(), (QStringList{"notebook_published", "first_notebook_published"}));
    EXPECT_EQ(app.analytics.events()[0].properties.value("block_count").toInt(), 2);

    controller->setPublished(false);
    EXPECT_FALSE(stored()->isPublished());
    controller->publish();
    // Unpublishing records no event, and the second publish adds `notebook_published` alone: the
    // first-time event is sent once.
    EXPECT_EQ(eventNames(), (QStringList{"notebook_published", "first_notebook_published", "notebook_published"}));
}

TEST_F(NotebookData, ConnectionsComeNewestOpenedFirstAndSignalOnlyRealChanges)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<std::shared_ptr<Connection>> saved;
    // The ages are in seconds before now. They are saved as old, newest, middle, so neither the
    // order of saving nor its reverse gives the expected list.
    for (const auto &[name, age] : {std::pair{"old", 300}, std::pair{"newest", 1}, std::pair{"middle", 60}}) {
        auto connection = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, name, ConnectionColor::pink);
        connection->setLastOpenedAt(now.addSecs(-age));
        ConnectionStore(*app.store).save(*connection);
        saved.append(connection);
    }
    const auto controller = open();
    QStringList names;
    for (const auto &connection : controller->connections())
        names.append(connection->name());
    EXPECT_EQ(names, (QStringList{"newest", "middle", "old"}));

    SignalCounter changes(controller.get(), &NotebookDataController::connectionsChanged);
    // Loading unchanged rows again must not signal, even though they are read from the store a
    // second time.
    controller->loadConnections();
    EXPECT_EQ(changes.count(), 0);
    // Renames the connection opened longest ago; its opening time stays, so it is still the last
    // in the list.
    saved[0]->setName("renamed");
    ConnectionStore(*app.store).save(*saved[0]);
    controller->loadConnections();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(controller->connections().last()->name(), "renamed");
}

// Every piece of presentation state signals only when its value really changes; a list of
// connections compares by record.
TEST_F(NotebookData, PresentationStateSignalsOnlyRealChanges)
{
    using Controller = NotebookDataController;
    Controller c(notebook->id(), app.environment);
    const auto chosen = std::make_shared<Connection>(DatabaseType::mysql, std::nullopt, "chosen", ConnectionColor::pink);
    // A round trip through the store record gives a different object with the same content. The
    // assertion after it makes sure the two pointers differ, or the comparison by record would not
    // be tested.
    const std::shared_ptr<Connection> sameRecord(Connection::fromStoreRecord(chosen->toStoreRecord()).release());
    ASSERT_NE(sameRecord, chosen);
    const struct {
        const char *field;
        void (Controller::*signal)();
        // Writes one of three values: 0 and 1 are equal, 2 differs.
        std::function<void(int)> write;
    } cases[] = {
        {"viewMode", &Controller::viewModeChanged,
         [&](int v) { c.setViewMode(v < 2 ? NotebookViewMode::dashboard : NotebookViewMode::notebook); }},
        {"isRightSidebarVisible", &Controller::isRightSidebarVisibleChanged,
         [&](int v) { c.setRightSidebarVisible(v < 2); }},
        {"pendingAgentMessage", &Controller::pendingAgentMessageChanged,
         [&](int v) { c.setPendingAgentMessage(v < 2 ? std::optional<QString>("hello") : std::nullopt); }},
        {"pendingAgentConnections", &Controller::pendingAgentConnectionsChanged,
         [&](int v) {
             c.setPendingAgentConnections(v == 2   ? std::nullopt
                                          : v == 0 ? std::optional<Controller::Connections>({chosen})
                                                   : std::optional<Controller::Connections>({sameRecord}));
         }},
        {"isScrolled", &Controller::isScrolledChanged, [&](int v) { c.setScrolled(v < 2); }},
        {"isPublishPreviewing", &Controller::isPublishPreviewingChanged, [&](int v) { c.setPublishPreviewing(v < 2); }},
        {"isViewingPublished", &Controller::isViewingPublishedChanged, [&](int v) { c.setViewingPublished(v < 2); }},
        {"isRefreshing", &Controller::isRefreshingChanged, [&](int v) { c.setRefreshing(v < 2); }},
        {"isAgentStreaming", &Controller::isAgentStreamingChanged, [&](int v) { c.setAgentStreaming(v < 2); }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.field);
        SignalCounter changes(&c, entry.signal);
        // Three signals are due: the first 0 differs from the initial state, the first 2 differs
        // from 1, and the final 0 differs from 2. The remaining writes repeat an equal value. This
        // relies on each field starting at something other than its value 0.
        for (const int value : {0, 1, 1, 2, 2, 0})
            entry.write(value);
        EXPECT_EQ(changes.count(), 3);
    }
    // The last write of each entry was value 0, so these getters must return that value, including
    // the `chosen` object itself.
    EXPECT_EQ(c.viewMode(), NotebookViewMode::dashboard);
    EXPECT_TRUE(c.isRightSidebarVisible());
    EXPECT_EQ(c.pendingAgentMessage(), "hello");
    ASSERT_TRUE(c.pendingAgentConnections());
    EXPECT_EQ(c.pendingAgentConnections()->value(0), chosen);
}

TEST_F(NotebookData, AFailedSaveIsReportedAndItsChangesAreWrittenWithTheNextSave)
{
    storeBlocks({0, 1});
    const auto controller = open();
    SignalCounter failures(controller.get(), &NotebookDataController::saveFailureChanged);
    {
        FailingNotebookWrites failing(app.store->filePath());
        controller->updateTitle("Kept");
        controller->addBlock(NotebookBlockKind::query, "manual");
        controller->deleteBlock(controller->blocks().first());
        ASSERT_TRUE(controller->saveFailure());
        EXPECT_TRUE(controller->saveFailure()->contains("database or disk is full")) << controller->saveFailure()->toStdString();
        // Three edits fail with the same message, but the failure is signalled once, since the
        // reported text does not change.
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(stored()->title(), "Untitled Notebook");
        EXPECT_EQ(storedTitles(), (QStringList{"0", "1"}));
    }
    // In memory the blocks went from "0", "1", query to "1", query after the deletion. Moving
    // index 0 to 2 puts "1" behind the query block: the target counts positions before the block
    // is taken out. The triggers are gone by now, so this save also carries the title, the added
    // block and the deletion.
    controller->moveBlock(0, 2);
    EXPECT_FALSE(controller->saveFailure());
    // Clearing the failure is a change too, hence the second signal.
    EXPECT_EQ(failures.count(), 2);

    const auto reopened = open();
    EXPECT_EQ(reopened->title(), "Kept");
    ASSERT_EQ(reopened->blocks().size(), 2);
    EXPECT_EQ(reopened->blocks()[0]->blockType(), NotebookBlockKind::query);
    EXPECT_EQ(reopened->blocks()[1]->title(), "1");
}

TEST_F(NotebookData, ChangesLeftByAFailedSaveAreWrittenWhenTheNotebookCloses)
{
    storeBlocks({0});
    auto controller = open();
    {
        // The scope lifts the triggers before the controller is destroyed. No edit or save comes
        // between, so closing is what has to write the pending changes.
        FailingNotebookWrites failing(app.store->filePath());
        controller->updateDescription("Written on close");
        controller->blocks().first()->setTitle("edited");
        controller->saveBlock(controller->blocks().first());
        ASSERT_TRUE(controller->saveFailure());
    }
    controller.reset();
    EXPECT_EQ(stored()->descriptionText(), "Written on close");
    EXPECT_EQ(storedTitles(), QStringList{"edited"});
}

// Adds two saved connections, a loaded controller and fake drivers, to follow sessions from being
// acquired to being closed.
class NotebookSessionsTest : public NotebookData {
protected:
    void SetUp() override
    {
        // Must come first, because `open()` needs the notebook that the base class creates.
        NotebookData::SetUp();
        for (const char *name : {"sales", "ops"}) {
            auto connection = std::make_shared<Connection>(DatabaseType::postgres,
                                                           QStringLiteral("postgresql://ann@127.0.0.1:5432/") + name,
                                                           name, ConnectionColor::pink);
            ConnectionStore(*app.store).save(*connection);
        }
        // Opened after the connections are saved, since loading is what fills `connections()`; the
        // map then keeps the controller's own objects by name.
        controller = open();
        for (const auto &connection : controller->connections())
            saved[connection->name().toStdString()] = connection;
        // Has to be set before the first session connects. The count gives the number of drivers
        // made, and the shared control collects what all of them do.
        controller->setDriverFactory([this](DatabaseType) {
            ++driversMade;
            return std::make_unique<FakeDriver>(control);
        });
    }

    // A session as a block takes it: with the pair it connects for.
    struct Held {
        // Copying a Held adds a holder of the session, and assigning {} gives it up, which is how
        // the tests play a block coming and going.
        std::shared_ptr<DriverSession> session;
        std::shared_ptr<Connection> connection;
        QString database;
    };
    // Hands out the session without connecting it. The name must be one stored in SetUp:
    // `operator[]` would insert a null connection for an unknown one.
    Held acquire(const std::string &name, const QString &database)
    {
        return {controller->acquireSession(saved[name], database), saved[name], database};
    }

    // Connects them all at once and waits for every one.
    static void connectAll(const QList<Held> &sessions)
    {
        // Room for eight sessions, which a caller must not exceed; the longest list here has five.
        // The tasks report into these arrays through pointers.
        bool done[8] = {};
        std::exception_ptr errors[8];
        // Starts all the connects before waiting for one, so requests for the same session overlap
        // and have to share a single opening.
        for (qsizetype i = 0; i < sessions.size(); ++i)
            detail::runInto(sessions[i].session->connect(sessions[i].connection, sessions[i].database), &errors[i], &done[i]);
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            detail::pumpUntil(done[i]);
            if (errors[i])
                std::rethrow_exception(errors[i]);
        }
    }
    // Waits, because a driver may be destroyed some time after its session is released. The count
    // must match exactly.
    bool destroyedDrivers(int count)
    {
        return waitUntil([this, count] { return control->count("destroyed") == count; });
    }

    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    int driversMade = 0;
    std::map<std::string, std::shared_ptr<Connection>> saved;
    // Declared last and therefore destroyed first, while the control and the counter used by its
    // driver factory still exist.
    std::unique_ptr<NotebookDataController> controller;
};

TEST_F(NotebookSessionsTest, BlocksShareOneSessionPerConnectionAndDatabase)
{
    Held first = acquire("sales", "main");
    const Held second = acquire("sales", "main");
    const Held otherDatabase = acquire("sales", "other");
    const Held otherConnection = acquire("ops", "main");
    EXPECT_EQ(first.session, second.session);
    EXPECT_NE(first.session, otherDatabase.session);
    EXPECT_NE(first.session, otherConnection.session);
    // Four requests give three sessions: sales/main is shared, while another database or another
    // connection gets its own.
    EXPECT_EQ(controller->openSessionCount(), 3);

    // Five connects reach three sessions, with sales/main asked three times, and still only three
    // drivers are made.
    connectAll({first, second, otherDatabase, otherConnection, first});
    EXPECT_EQ(driversMade, 3);
    EXPECT_EQ(control->count("connect postgresql://ann@127.0.0.1:5432/sales"), 2);
    EXPECT_EQ(control->count("connect postgresql://ann@127.0.0.1:5432/ops"), 1);
    // The driver reports "main" as its database: only the other one is selected, once.
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{"selectDatabase other"});
    EXPECT_NO_THROW(first.session->driver());

    // The same session again while a block holds it: nothing new connects.
    first = {};
    // `second` still holds the session after `first` is given up, so this finds it open and the
    // driver count stays at three.
    connectAll({acquire("sales", "main")});
    EXPECT_EQ(driversMade, 3);
}

TEST_F(NotebookSessionsTest, ASessionClosesWithItsLastHolderAndAllCloseForGoodWithTheNotebook)
{
    Held shared = acquire("sales", "main");
    Held sharedAgain = acquire("sales", "main");
    const Held alone = acquire("ops", "main");
    connectAll({shared, alone});
    // A weak pointer observes the session without counting as a holder, which would keep it open.
    const std::weak_ptr<DriverSession> watched = shared.session;

    shared = {};
    EXPECT_TRUE(sharedAgain.session->isConnected());
    EXPECT_EQ(control->count("disconnect"), 0);
    sharedAgain = {};
    // The session object goes at once with its last holder, whereas the destruction of its driver
    // is waited for.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(destroyedDrivers(1));
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_EQ(controller->openSessionCount(), 1);

    // `alone` still holds its session here. The object survives the controller but is closed: it
    // gives no driver and refuses to connect again, so the number of drivers made stays at two.
    controller.reset();
    EXPECT_FALSE(alone.session->isConnected());
    EXPECT_THROW(alone.session->driver(), DriverSessionError);
    EXPECT_THROW(awaitTask(alone.session->connect(alone.connection, alone.database)), DriverSessionError);
    EXPECT_TRUE(destroyedDrivers(2));
    EXPECT_EQ(control->count("disconnect"), 2);
    EXPECT_EQ(driversMade, 2);
}

TEST_F(NotebookSessionsTest, AnOpenedSessionIsConnectedAndHeldByItsLease)
{
    BlockSessionLease lease = awaitTask(controller->openBlockSession(saved["sales"], "other"));
    ASSERT_TRUE(lease.driver && lease.holder);
    EXPECT_EQ(controller->openSessionCount(), 1);
    // The extra session is a temporary that is released at the end of the statement. Getting the
    // same driver shows that the lease and the blocks share one session for the pair.
    EXPECT_EQ(lease.driver, controller->acquireSession(saved["sales"], "other")->driver());
    // Sets up the result that the fake driver returns for the query below.
    control->rawResults = {QueryResult()};
    EXPECT_TRUE(finishes(
        lease.driver->run([](DatabaseDriver &target) { return target.executeReadOnlyQuery("SELECT 1", std::nullopt); })));
    EXPECT_EQ(control->count("readOnly SELECT 1"), 1);
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{"selectDatabase other"});

    // Gives up driver and holder together. The session leaves the count immediately, and its
    // driver follows.
    lease = {};
    EXPECT_EQ(controller->openSessionCount(), 0);
    EXPECT_TRUE(destroyedDrivers(1));
}

TEST_F(NotebookSessionsTest, AFailedOpeningReachesEveryWaiterAndTheNextConnectTriesAgain)
{
    control->connectError = DatabaseError(DatabaseError::Code::connectionFailed, "refused");
    const auto session = controller->acquireSession(saved["sales"], "");
    bool done[2] = {};
    std::exception_ptr errors[2];
    // Both connects start before either is awaited, so the second joins the opening under way. One
    // driver is made, yet both callers receive its error.
    detail::runInto(session->connect(saved["sales"], ""), &errors[0], &done[0]);
    detail::runInto(session->connect(saved["sales"], ""), &errors[1], &done[1]);
    detail::pumpUntil(done[0]);
    detail::pumpUntil(done[1]);
    for (const std::exception_ptr &error : errors) {
        ASSERT_TRUE(error);
        // Rethrown to check the type as well as the text: anything but a `DatabaseError` ends in
        // the second handler and fails the test.
        try {
            std::rethrow_exception(error);
        } catch (const DatabaseError &failure) {
            EXPECT_EQ(failure.message, "refused");
        } catch (...) {
            ADD_FAILURE() << "the opening did not fail with the driver's error";
        }
    }
    EXPECT_EQ(driversMade, 1);
    EXPECT_FALSE(session->isConnected());

    control->connectError.reset();
    // The same session object is used again after the failure; the retry makes a second driver
    // instead of returning the earlier error.
    awaitTask(session->connect(saved["sales"], ""));
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(driversMade, 2);
    // An empty database name selects nothing, even once the connection succeeds.
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{});
}

} // namespace
