/*
 * Tests live table pages on two levels, the controller over a fake driver and the feed alone. In
 * the first, the driver merely stores the handlers it is given; the test calls them from
 * short-lived threads, so whatever a page or an error changes has to be waited for while the main
 * thread's events run. In the second, pages go straight into receive and the result is read from
 * the callbacks the test installs, without threads or waiting. LiveControl is the state shared
 * between the test and the drivers made by the factory, and its mutex guards the handler list.
 */
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableRealtimeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A Convex table served live: the driver keeps the handlers and the test sends pages from a
// thread of its own, as the driver's client does.
struct LiveControl {
    std::mutex mutex;
    // Grows by appending, so an index names a subscription by age: 0 is the one from opening the
    // tab, 1 the one the reload makes.
    QList<std::pair<DatabaseDriver::ChangeHandler, DatabaseDriver::ErrorHandler>> subscriptions;
    // Atomic because it is counted and read without taking the mutex.
    std::atomic<int> finds{0};
};

class LiveDriver : public FakeDriver {
public:
    LiveDriver(std::shared_ptr<FakeDriverControl> base, std::shared_ptr<LiveControl> live)
        : FakeDriver(std::move(base)), m_live(std::move(live))
    {
    }
    QueryResult findDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &, qint64, qint64,
                              const std::optional<QString> &, bool) override
    {
        // The count is what matters here: it must stay 0 for a live table.
        ++m_live->finds;
        return {};
    }
    void subscribeToTableChanges(const QUuid &, const QString &, const std::optional<QString> &,
                                 const std::optional<QString> &, qint64, const std::optional<QString> &,
                                 std::optional<bool>, std::optional<qint64>, ChangeHandler onChange,
                                 ErrorHandler onError) override
    {
        std::lock_guard lock(m_live->mutex);
        // No page is sent from here, so the controller has no rows until the test calls the stored
        // handler.
        m_live->subscriptions.append({std::move(onChange), std::move(onError)});
    }

private:
    std::shared_ptr<LiveControl> m_live;
};

// Documents doc1, doc2... unless ids are given.
QueryResult livePage(const QStringList &names, const QStringList &ids = {})
{
    QueryResult page({{"_id", "string", std::nullopt, 0}, {"name", "string", std::nullopt, 1}});
    for (int i = 0; i < names.size(); ++i) {
        QueryRowCells row;
        // With names a and b and no ids, the rows are doc1=a and doc2=b. When ids are given there
        // must be at least as many as names, since they are read by the same index.
        const QString id = ids.isEmpty() ? QStringLiteral("doc%1").arg(i + 1) : ids[i];
        row.insert("_id", QueryRowInfo(DatabaseValue::makeString(id), "string"));
        row.insert("name", QueryRowInfo(DatabaseValue::makeString(names[i]), "string"));
        page.appendRow(row);
    }
    page.totalCount = page.rowCount();
    return page;
}

TEST(TableDataControllerLive, PagesArriveOnTheMainThreadAndOnlyTheNewestSubscriptionApplies)
{
    TestApplicationEnvironment app;
    auto base = std::make_shared<FakeDriverControl>();
    auto live = std::make_shared<LiveControl>();
    ConnectionInstance instance(app.environment, makeConnection(DatabaseType::convex, "https://happy-otter-123.convex.cloud"));
    // The factory holds base and live by reference, which works because both are declared before
    // the instance and so outlive it.
    instance.databaseService()->setDriverFactory([&](DatabaseType) { return std::make_unique<LiveDriver>(base, live); });
    awaitTask(instance.connect(QString("main")));
    // The instance gives the tab its controller and starts its first load.
    instance.openTableTab("tasks");
    auto *tabController = qobject_cast<TableDataController *>(instance.tableDataController(instance.selectedTab()->id()));
    ASSERT_NE(tabController, nullptr);
    TableDataController &controller = *tabController;
    EXPECT_FALSE(controller.sortAscending()) << "Convex pages come newest first";
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(live->mutex);
        return live->subscriptions.size() == 1;
    }));
    EXPECT_TRUE(controller.realtimeFeed()->isSubscribed());
    EXPECT_EQ(live->finds, 0) << "a live table is not read page by page";
    const auto send = [&](int subscription, const QueryResult &page) {
        // The handler is copied under the lock and called after it is released. The mutex is not
        // recursive, so a handler that led back to subscribeToTableChanges on the same thread
        // would otherwise block on it.
        DatabaseDriver::ChangeHandler handler;
        {
            std::lock_guard lock(live->mutex);
            handler = live->subscriptions[subscription].first;
        }
        // Joining means the handler has returned when send does, but its effect may still be
        // queued for the main thread, so the callers wait or process events next.
        std::thread([handler, page] { handler(page); }).join();
    };

    send(0, livePage({"a", "b", "c"}));
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_TRUE(controller.updatedRows().isEmpty()) << "the first page is shown without highlights";

    // Pending edits: one the server's next page agrees with, one it does not.
    TableModificationTracker *tracker = controller.modificationTracker();
    // Rows are counted from 0: row 1 is doc2, edited from b to B, and row 2 is doc3, edited from c
    // to mine.
    tracker->trackCellModification(1, "name", QString("B"), QString("b"), "string");
    tracker->trackCellModification(2, "name", QString("mine"), QString("c"), "string");
    int published = 0;
    // Connected after the first page was loaded, so the counter sees just what follows.
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] { ++published; });
    send(0, livePage({"a", "b", "c"}));
    // That nothing happens cannot be waited for, so a few rounds of event processing give a queued
    // page its chance to show up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(published, 0) << "an unchanged page is dropped";

    // Against a, b, c this page differs in rows 1 and 2, and both are highlighted. Row 1 now
    // equals its pending B, so that edit goes; row 2 holds theirs, not mine, so that edit stays.
    send(0, livePage({"a", "B", "theirs"}));
    ASSERT_TRUE(waitUntil([&] { return !controller.updatedRows().isEmpty(); }));
    EXPECT_EQ(controller.updatedRows(), (QSet<int>{1, 2}));
    EXPECT_EQ(controller.updatedFields(), QSet<QString>{"name"});
    EXPECT_EQ(tracker->cellModification(1, "name"), nullptr) << "the server holds the pending value now";
    ASSERT_NE(tracker->cellModification(2, "name"), nullptr);
    EXPECT_EQ(tracker->cellModification(2, "name")->newValue, "mine");
    EXPECT_TRUE(waitUntil([&] { return controller.updatedRows().isEmpty(); }, 3000)) << "highlights fade";

    // A reordered page: the pending edit follows its document.
    send(0, livePage({"theirs", "B", "a"}, {"doc3", "doc2", "doc1"}));
    // doc3 moved from row 2 to row 0, and the edit must be found under the new index.
    ASSERT_TRUE(waitUntil([&] { return tracker->cellModification(0, "name"); }));
    EXPECT_EQ(tracker->cellModification(0, "name")->newValue, "mine");

    // A new subscription replaces the old one: the old one's pages apply nothing.
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .filter = std::nullopt});
    // The old handler is called after the second subscription exists; sent earlier, its page could
    // still count as current.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(live->mutex);
        return live->subscriptions.size() == 2;
    }));
    send(0, livePage({"stale"}));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller.cachedDocuments());
    // Still the three rows of the reordered page; the stale page would have left one.
    EXPECT_EQ(controller.cachedDocuments()->rowCount(), 3);
    send(1, livePage({"fresh"}));
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_EQ(controller.viewState().result->rowCount(), 1);

    // A failed subscription is shown on the tab.
    DatabaseDriver::ErrorHandler onError;
    {
        std::lock_guard lock(live->mutex);
        onError = live->subscriptions[1].second;
    }
    std::thread([onError] { onError(DatabaseError(DatabaseError::Code::operationFailed, "socket closed")); }).join();
    ASSERT_TRUE(waitUntil([&] { return controller.showingErrorAlert(); }));
    EXPECT_TRUE(controller.currentError()->contains("socket closed"));
    EXPECT_FALSE(controller.realtimeFeed()->isSubscribed());
}

// Each page is compared with the rows on screen (which take the delivered page) and with the last
// page accepted: a repeat is dropped, a page after a reload only takes that page's place.
TEST(TableRealtimeFeed, HandsOnOnlyPagesThatChangeSomething)
{
    // The steps share one feed and run in order, so a step is judged against the rows the earlier
    // ones left: "x", "y", "z" counts as a row added because the reload put "x", "y" there.
    const struct {
        const char *what;
        bool skipFirst;
        QStringList names; // of documents doc1, doc2...
        bool delivered;
        bool withChanges;
        // Row index to the names of the changed fields, compared when the step expects changes. An
        // added row is not listed: going from x, y, z to q, y, z, w gives just row 0 with name.
        QHash<int, QSet<QString>> changed;
    } steps[] = {
        {"the first page", false, {"a", "b"}, true, true, {}},
        {"the same page again", false, {"a", "b"}, false, false, {}},
        {"one cell changed", false, {"a", "B"}, true, true, {{1, {"name"}}}},
        {"after a reload", true, {"x", "y"}, true, false, {}},
        {"the reloaded page again", false, {"x", "y"}, false, false, {}},
        {"a row added", false, {"x", "y", "z"}, true, true, {}},
        {"a kept row changed as one is added", false, {"q", "y", "z", "w"}, true, true, {{0, {"name"}}}},
    };
    TableRealtimeFeed feed(nullptr, nullptr);
    std::optional<QueryResult> onScreen;
    int deliveries = 0;
    std::optional<TableChangeDetector::Changes> lastChanges;
    // The written return type makes the lambda hand back onScreen itself; without it a copy would
    // be returned.
    feed.storedRows = [&]() -> const std::optional<QueryResult> & { return onScreen; };
    feed.onPage = [&](const QueryResult &page, const std::optional<TableChangeDetector::Changes> &changes) {
        ++deliveries;
        lastChanges = changes;
        // Plays the part of the screen: unless the delivered page is stored, the next comparison
        // would run against old rows.
        onScreen = page;
    };
    for (const auto &step : steps) {
        const int before = deliveries;
        if (step.skipFirst)
            feed.skipNextEvent();
        feed.receive(livePage(step.names));
        // Holds after a skipping step too: the request to skip is used up by one page.
        EXPECT_FALSE(feed.skipsNextEvent()) << step.what;
        ASSERT_EQ(deliveries - before, step.delivered ? 1 : 0) << step.what;
        if (!step.delivered)
            continue;
        // The page after a reload is delivered without changes at all, which differs from changes
        // whose field list is empty, as for the first page.
        ASSERT_EQ(lastChanges.has_value(), step.withChanges) << step.what;
        if (lastChanges) {
            EXPECT_EQ(lastChanges->changedFields, step.changed) << step.what;
        }
        EXPECT_EQ(onScreen->rowCount(), step.names.size()) << step.what;
    }
}

} // namespace
