/*
 * Drives TableDataController through its whole life: loading a page, serving it from the cache,
 * filtering, counting, dropping outdated results, and editing and saving rows. A load runs
 * asynchronously, so a test starts it, lets waitUntil run the event loop until the state is
 * reached and then reads viewState, pageInfo or the log of the driver. Most tests share a scripted
 * table whose rows, errors and held calls they set beforehand. The last ones use real engines,
 * where a running count has to be stopped and edits have to reach the table.
 */
#include "TableDataTestSupport.h"
#include "support/ServerInstance.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableRealtimeFeed.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <mutex>

namespace {

TEST_F(TableDataControllerTest, LoadFetchesRowsSchemaAndIndexesOfTheFirstPage)
{
    TableDataController controller(instance.get(), tab);
    EXPECT_EQ(controller.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(table->log().isEmpty()) << "nothing is fetched before load";

    controller.setSortColumn(QString("name"));
    controller.setSortAscending(false);
    QList<TableListViewState::Kind> states;
    // Records the state at each signal, so the check below also catches an extra or a missing one.
    // Connected before load, or the change to loading would be missed.
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] { states.append(controller.viewState().kind); });
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(states, (QList{TableListViewState::Kind::loading, TableListViewState::Kind::loaded}));
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(controller.viewState().schema);
    EXPECT_EQ(controller.viewState().schema->columns.size(), 2);
    EXPECT_FALSE(controller.cachedIndexes()) << "indexes wait for the schema view";
    // Indexes are not part of a load; they are read when asked for.
    controller.fetchIndexes(false);
    ASSERT_TRUE(waitUntil([&] { return controller.cachedIndexes().has_value(); }));
    EXPECT_EQ(controller.cachedIndexes()->first().name, "items_pkey");
    EXPECT_EQ(controller.cachedDocuments()->rowCount(), 3);
    EXPECT_EQ(controller.cacheGeneration(), instance->connectionGeneration());
    EXPECT_FALSE(controller.isCacheStale());
    EXPECT_EQ(table->lastSkip, 0);
    // 300 is the page size when none has been set.
    EXPECT_EQ(table->lastLimit, 300);
    EXPECT_EQ(table->lastSort, "name");
    EXPECT_FALSE(table->lastAscending);
    EXPECT_EQ(table->lastFilter.value("rawQuery")->text(), "") << "no filter: an empty text";
    const QStringList calls = table->log();
    EXPECT_TRUE(calls.contains("find items") && calls.contains("schema items") && calls.contains("indexes items"));

    // A later page with a filter text: the text goes to the driver's raw-query path.
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                  .force = true,
                                                  .includeSchema = false,
                                                  .page = 3,
                                                  .pageSize = 50,
                                                  .filter = QString("SELECT * FROM items WHERE id > 1")});
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }));
    // Page 3 of 50 rows starts after two full pages: (3 - 1) * 50 = 100.
    EXPECT_EQ(table->lastSkip, 100);
    EXPECT_EQ(table->lastLimit, 50);
    EXPECT_EQ(table->lastFilter.value("rawQuery")->text(), "SELECT * FROM items WHERE id > 1");
    EXPECT_TRUE(controller.realtimeFeed()->skipsNextEvent());

    // The cache remembers the connection generation it was read under, so losing the connection
    // makes it stale although its rows are still there.
    instance->resetToDisconnected();
    EXPECT_TRUE(controller.isCacheStale());
}

TEST_F(TableDataControllerTest, ACachedPageIsShownUntilTheConnectionOrTheTabAsksForANewOne)
{
    auto controller = loadedController();
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    const auto finds = [&] { return table->log().count("find items"); };
    // The checks count from here, since the first load has already read the rows.
    const qsizetype before = finds();
    // The first load has reported its own view; clearing it leaves the list to what the reloads
    // below send.
    app.analytics.clearEvents();

    controller->reload(TableDataSource::LoadIfNeeded{});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(finds(), before) << "served from the cache";
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded);
    EXPECT_TRUE(app.analytics.events().isEmpty()) << "a cache hit is no new view";

    tab->setForceFetch(true);
    controller->reload(TableDataSource::LoadIfNeeded{});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && finds() == before + 1; }));
    // The request for a fresh read is used up by one load. If it stayed set, the tab would bypass
    // its cache from then on.
    EXPECT_FALSE(tab->forceFetch());
    ASSERT_EQ(app.analytics.events().size(), 1);
    EXPECT_EQ(app.analytics.events().first().name, "table_viewed");
    EXPECT_EQ(app.analytics.events().first().properties.value("database_type"), "postgres");

    // A page read without force comes from the cache too, whatever page it is.
    controller->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .force = false, .includeSchema = false,
                                                   .page = 3, .pageSize = 300, .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    // Still one read more than at the start: asking for page 3 without force did not reach the
    // driver.
    EXPECT_EQ(finds(), before + 1);
}

TEST_F(TableDataControllerTest, RowsThatDeviateFromTheSchemaMarkTheTabAndReadTheSchemaOnceMore)
{
    {
        // The driver's side uses the same table description, so it is changed under the mutex. The
        // scope gives the mutex back before the load starts.
        std::lock_guard lock(table->mutex);
        table->extraSchemaColumns = {"added_elsewhere"};
    }
    TableDataController controller(instance.get(), tab);
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .force = true, .includeSchema = true,
                                                  .page = 1, .pageSize = 300, .filter = std::nullopt});
    // The schema now has a column that the rows lack, and that mismatch is what marks the tab.
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading() && tab->hasSchemaDeviation(); }));
    const auto schemaReads = [&] { return table->log().count("schema items"); };
    ASSERT_TRUE(waitUntil([&] { return schemaReads() >= 2; }));
    // A loop would show up as a third schema read, so the event loop gets some time to deliver one
    // before the count is checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(schemaReads(), 2) << "one forced re-read, no loop";

    // The same rows against a matching schema clear the mark.
    {
        std::lock_guard lock(table->mutex);
        table->extraSchemaColumns.clear();
    }
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .force = true, .includeSchema = true,
                                                  .page = 1, .pageSize = 300, .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !tab->hasSchemaDeviation(); }));
    // A result without any columns says nothing about the schema, so it must not count as a
    // deviation.
    EXPECT_FALSE(TableDataController::schemaDeviates(QList<QueryColumnInfo>{}, controller.cachedSchema()));
}

TEST_F(TableDataControllerTest, FiltersComeFromTheTabAndTheConditions)
{
    TableDataController controller(instance.get(), tab);
    ASSERT_EQ(controller.filterConditions().size(), 1) << "one blank condition to type into";
    EXPECT_TRUE(controller.filterConditions().first().field.isEmpty());
    // The blank condition is there for the user to fill in and must not turn into a filter.
    EXPECT_FALSE(controller.activeFilter());

    tab->setFilterColumn(QString("name"));
    tab->setFilterValue(QString("it's"));
    // The tab's column and value replace the blank condition instead of being added as a second
    // one.
    controller.applyFilters();
    ASSERT_EQ(controller.filterConditions().size(), 1);
    EXPECT_EQ(controller.filterConditions().first().field, "name");
    EXPECT_EQ(controller.filterConditions().first().value, "it's");

    // The same tab filter again keeps what the user made of the conditions; a blank one is refilled.
    FilterCondition edited = controller.filterConditions().first();
    edited.value = "43";
    controller.setFilterConditions({edited});
    controller.applyFilters();
    EXPECT_EQ(controller.filterConditions().first().value, "43");
    // A value of spaces counts as blank, so the tab's value it's comes back, unlike the 43 above.
    edited.value = "  ";
    controller.setFilterConditions({edited});
    controller.applyFilters();
    EXPECT_EQ(controller.filterConditions().first().value, "it's");

    // A new pair shows at once, and the load reads the tab's own filter text.
    tab->setFilterValue(QString("b"));
    controller.applyFilters();
    EXPECT_EQ(controller.filterConditions().first().value, "b");
    controller.load();
    // The instance's own controller of the tab may read too; both read the tab's filter.
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading() && !instanceController->isLoading(); }));
    // Copied under the lock, so the checks that follow can call other objects without holding the
    // mutex.
    DatabaseValueMap lastFilter;
    {
        std::lock_guard lock(table->mutex);
        lastFilter = table->lastFilter;
    }
    const DatabaseValue *raw = lastFilter.find("rawQuery");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text(), controller.activeFilter());
    // The text sent must be the one the database service builds from the conditions, so the filter
    // bar and the query cannot drift apart.
    EXPECT_EQ(raw->text(), instance->databaseService()->filterText(controller.filterConditions(), "items", QString("public")));
    EXPECT_TRUE(raw->text().contains("'b'"));
    EXPECT_EQ(controller.currentActiveFilter(), raw->text());

    // A filter text written from outside (the per-table chat) is read with the next page 1.
    controller.setCurrentActiveFilter(QString("SELECT * FROM items WHERE id = 2"));
    // The text is used as it was written, although the conditions still say name is b. The page
    // goes back to 1, hence the skip of 0.
    controller.applyFilterTextAndReload();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading() && !instanceController->isLoading(); }));
    std::lock_guard lock(table->mutex);
    EXPECT_EQ(table->lastFilter.value("rawQuery")->text(), "SELECT * FROM items WHERE id = 2");
    EXPECT_EQ(table->lastSkip, 0);
}

TEST_F(TableDataControllerTest, PageBarCountsEveryRowTheFilterLetsThrough)
{
    // A MongoDB collection tab: its filter text is a query document.
    ConnectionInstance mongo(app.environment, makeConnection(DatabaseType::mongodb, "mongodb://u@h:27017/main"));
    // The second connection gets the same scripted table, so its calls land in the log and fields
    // the test already reads.
    mongo.databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<TableDriver>(base, table); });
    awaitTask(mongo.connect(QString("main")));
    table->rowCount = 1234;
    mongo.openTableTab("items");
    // The document area makes the controller of a MongoDB tab when it shows it.
    auto *controller = qobject_cast<TableDataController *>(mongo.tableDataControllerFor(mongo.selectedTab()));
    ASSERT_NE(controller, nullptr);
    controller->load();
    // Both conditions are needed, because the page can be on show while its count is still
    // running.
    ASSERT_TRUE(waitUntil([&] { return controller->viewState().kind == TableListViewState::Kind::loaded
                                       && !controller->pageInfo().isCounting; }));
    EXPECT_EQ(controller->pageInfo().rowCount, 1234);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), "");

    controller->reload(TableDataSource::PageReload{true, true, false, 2, 300, QString(R"({"name": "b"})")});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && !controller->pageInfo().isCounting; }));
    EXPECT_EQ(controller->pageInfo().page, 2);
    EXPECT_EQ(controller->pageInfo().rowCount, 1234);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), R"({"name": "b"})");
    // Page and count must use an identical filter, otherwise the bar would announce pages that the
    // table does not have.
    EXPECT_EQ(table->lastCountFilter, table->lastFilter);

    // A driver that cannot count: the bar knows the pages read so far.
    table->rowCount.reset();
    // Drops the query document of the page before, so the next count goes out with an empty filter
    // text.
    controller->setCurrentActiveFilter(std::nullopt);
    controller->reload(TableDataSource::PageReload{true, true, false, 3, 50, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && !controller->pageInfo().isCounting; }));
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded);
    // Page 3 of 50 means two pages, or 100 rows, lie before it, and the page itself brought 3,
    // which makes 103.
    EXPECT_EQ(controller->pageInfo().rowCount, 100 + 3);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), "");
}

// Counting a large table is a pass over all of it; its first page shows before the count is known.
TEST_F(TableDataControllerTest, ATableWhoseCountIsSlowShowsItsPageFirst)
{
    TableDataController controller(instance.get(), tab);
    table->rowCount = 2000000;
    // The next count call is held in the driver until release, which stands for a pass that takes
    // long.
    table->heldCounts = 1;
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }))
        << "the page waits for the count";
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.pageInfo().isCounting);
    // This is page 1, so the rows before it are 0 and the provisional number is the 3 rows of the
    // page.
    EXPECT_EQ(controller.pageInfo().rowCount, 3) << "the bar knows the rows read so far";

    table->release();
    ASSERT_TRUE(waitUntil([&] { return !controller.pageInfo().isCounting; }));
    EXPECT_EQ(controller.pageInfo().rowCount, 2000000);
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));

    // A count that arrives after a later load began is not that load's.
    QList<qint64> knownCounts;
    // A finished count could be published with either signal, so both are watched for a wrong
    // number.
    for (auto signal : {&TableDataSource::dataChanged, &TableDataSource::pageInfoChanged})
        QObject::connect(&controller, signal, [&] {
            if (!controller.pageInfo().isCounting)
                knownCounts.append(controller.pageInfo().rowCount);
        });
    table->heldCounts = 1;
    table->rowCount = 7;
    controller.reloadFirstPage();
    // The second count has to be at the driver before the table changes its number to 9; otherwise
    // the load would not have an outdated count to give up.
    ASSERT_TRUE(waitUntil([&] { return table->log().count("count items") == 2; }));
    table->rowCount = 9;
    controller.reloadFirstPage();
    table->release();
    // The third entry in the log is the count of the newest load. Its result, 9, is the one that
    // may be shown.
    ASSERT_TRUE(waitUntil([&] { return table->log().count("count items") == 3 && !controller.pageInfo().isCounting; }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(controller.pageInfo().rowCount, 9);
    EXPECT_FALSE(knownCounts.contains(7)) << "the superseded load's count was shown";
}

// Showing the tab again while its page is counted serves the page from the cache: the count is
// still that page's and reaches the bar.
TEST_F(TableDataControllerTest, ACountStillArrivesWhenTheTabLoadsAgainFromItsCache)
{
    TableDataController controller(instance.get(), tab);
    table->rowCount = 2000000;
    table->heldCounts = 1;
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    ASSERT_TRUE(controller.pageInfo().isCounting);
    const auto counts = [&] { return table->log().count("count items"); };
    // The page shows before its count has reached the driver; the count is held there.
    ASSERT_TRUE(waitUntil([&] { return counts() == 1; }));
    // This load replaces the running one but takes its rows from the cache. If it also discarded
    // the count, nothing would bring the number any more.
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }));

    table->release();
    EXPECT_TRUE(waitUntil([&] { return !controller.pageInfo().isCounting; })) << "the bar counts for ever";
    // The driver runs one call at a time: a second count, had the cached page asked for one, has
    // run once a call queued after it has.
    awaitTask(instance->databaseService()->runOnDriver([](DatabaseDriver &) { }));
    EXPECT_EQ(counts(), 1) << "the cached page is counted again";
    EXPECT_EQ(controller.pageInfo().rowCount, 2000000);
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));
}

TEST_F(TableDataControllerTest, StaleAndCancelledLoadsAreDropped)
{
    TableDataController controller(instance.get(), tab);
    // Collects the rows at each signal with a loaded state, so even a brief appearance of the
    // wrong rows is noticed.
    QList<QStringList> shown;
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] {
        if (controller.viewState().kind == TableListViewState::Kind::loaded)
            shown.append(shownNames(controller));
    });
    table->heldFinds = 1;
    table->rowNames = {"old"};
    controller.load();
    // Waits until the driver is really inside the first read, so the next load overtakes a running
    // call and not one still queued.
    ASSERT_TRUE(waitUntil([&] { return table->log().contains("find items"); }));
    // A second load supersedes the held one; the held one's rows must never be shown.
    controller.reload(TableDataSource::LoadIfNeeded{});
    {
        std::lock_guard lock(table->mutex);
        table->rowNames = {"new"};
    }
    table->release();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }));
    EXPECT_EQ(shownNames(controller), QStringList{"new"});
    // Gives a late result the chance to arrive and overwrite the new rows, which must not happen.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shownNames(controller), QStringList{"new"});
    EXPECT_EQ(shown, QList<QStringList>{QStringList{"new"}}) << "the superseded rows were never shown";

    // Cancelled the way a closed tab is: the result arrives and is dropped.
    table->heldFinds = 1;
    {
        std::lock_guard lock(table->mutex);
        table->rowNames = {"late"};
    }
    controller.reload(TableDataSource::PageReload{});
    // The controller stops loading at once, while the read it started still goes on in the driver.
    controller.cancelLoading();
    EXPECT_FALSE(controller.isLoading());
    // The third read is the cancelled one, after those for old and new. Releasing it earlier would
    // not test a result that comes after the cancel.
    ASSERT_TRUE(waitUntil([&] { return table->log().count("find items") == 3; }));
    table->release();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The cancelled reload had set the state to loading, and nothing sets it back. The cache still
    // holds the row of the last load that finished.
    EXPECT_EQ(controller.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_EQ(controller.cachedDocuments()->rowCount(), 1);
    EXPECT_EQ(controller.cachedDocuments()->cell(0, "name")->value()->text(), "new");
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(TableDataControllerTest, FailedLoadBecomesTheErrorState)
{
    // Set before the load, so the very first read fails and there are no earlier rows to fall back
    // on.
    table->findError = DatabaseError(DatabaseError::Code::operationFailed, "relation \"items\" does not exist");
    TableDataController controller(instance.get(), tab);
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::error; }));
    EXPECT_TRUE(controller.viewState().message.contains("relation \"items\" does not exist"));
    EXPECT_FALSE(controller.isLoading());
    controller.presentViewStateError();
    EXPECT_TRUE(controller.showingViewStateError());
    // The message shown is that of the view state, so the alert and the table area say the same.
    EXPECT_EQ(controller.viewStateErrorMessage(), controller.viewState().message);

    // Without a ready connection, load starts nothing and a reload reads nothing: the tab waits.
    awaitTask(instance->databaseService()->disconnect());
    // Counted after the disconnect, to show that neither load nor reload reaches the driver from
    // here on.
    const qsizetype finds = table->log().count("find items");
    TableDataController idle(instance.get(), tab);
    idle.load();
    EXPECT_FALSE(idle.isLoading());
    idle.reload(TableDataSource::PageReload{});
    ASSERT_TRUE(waitUntil([&] { return !idle.isLoading(); }));
    // Waiting for a connection is not an error, so the state stays at loading, although isLoading
    // is false.
    EXPECT_EQ(idle.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_EQ(table->log().count("find items"), finds);
}

TEST_F(TableDataControllerTest, PendingEditsAreShownAndDiscarded)
{
    auto controller = loadedController();
    int reloads = 0;
    QObject receiver;
    // Counts the requests to redraw this table, which is how marking a row as deleted reaches the
    // grid.
    controller->instance()->environment().notifications->observe(&receiver, AppNotification::tableReloadData, [&](const QVariantMap &info) {
        if (info.value(AppNotification::Key::tableName) == "items")
            ++reloads;
    });

    controller->addRow();
    EXPECT_TRUE(controller->needsToSelectLastRow());
    // Fields are split at tabs and rows at either kind of line end, and the empty line at the end
    // adds no row. The first row has the id 7; the second starts with a tab, so its id is empty.
    controller->insertRows(QString("7\tpasted one\r\n\tpasted two\n\n"));
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "<none>", "pasted one", "pasted two"}));
    // New rows follow the 3 loaded ones, so the first has index 3: the blank row is 3 and the
    // pasted rows are 4 and 5.
    EXPECT_EQ(controller->firstInsertedRowIndex(), 3);
    // Index 2 among the new rows is the second pasted one. Its id has no cell at all, so an insert
    // can leave the column to the database.
    EXPECT_EQ(controller->modificationTracker()->newRows().at(2).cell("id"), nullptr) << "empty field keeps the default";

    // Row 3 is a new row, so the text becomes part of that insert. Row 1 was loaded, so its change
    // is an edit of its own.
    controller->modificationTracker()->trackCellModification(3, "name", QString("typed"), QString(), "text");
    controller->modificationTracker()->trackCellModification(1, "name", QString("renamed"), QString("b"), "text");
    // The call names a table, and one meant for another table must leave this one alone.
    controller->markRowsDeleted(2, "other table");
    EXPECT_EQ(reloads, 0);
    controller->markRowsDeleted(2, "items");
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(controller->modificationTracker()->isRowDeleted(2));
    // Three new rows, one edit of a loaded row and one deletion make 5; what was typed into row 3
    // belongs to its insert.
    EXPECT_EQ(controller->pendingChangeCount(), 5);

    // Index 4 is the row named pasted one. The row after it moves up to 4, so the indexes of later
    // new rows change.
    controller->deleteNewRecord(4);
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "typed", "pasted two"}));
    // Undoing an insert goes through the tracker; the grid's follow-up call must not remove the
    // new row that moved into the undone row's place.
    controller->undoRowInsert(3);
    // Two new rows, one edit and one deletion are left. The edit of row 1 is not in the shown
    // names either: they still say b, the loaded value.
    EXPECT_EQ(controller->pendingChangeCount(), 4);
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "typed", "pasted two"}));

    // Discarding drops new rows and cell edits; the deletion mark has its own discard.
    controller->discardChanges();
    EXPECT_EQ(controller->pendingChangeCount(), 1);
    EXPECT_TRUE(controller->modificationTracker()->isRowDeleted(2));
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c"}));
}

// A view whose rows never end: counting it runs until the engine is told to stop, while a page
// of it reads at once.
constexpr const char *endlessView =
    "CREATE VIEW %1 AS WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n) SELECT id FROM n";

// A new filter while the old count runs: the page comes, and the bar ends with the new count.
void expectAStaleCountToBeGivenUp(ConnectionInstance *instance, const QString &view, const std::optional<QString> &schema)
{
    // The filter text is raw SQL and needs the qualified name, while openTableTab takes view and
    // schema separately.
    const QString reference = schema ? *schema + QLatin1Char('.') + view : view;
    instance->openTableTab(view, std::nullopt, std::nullopt, schema);
    auto *controller = qobject_cast<TableDataController *>(instance->tableDataControllerFor(instance->selectedTab()));
    ASSERT_NE(controller, nullptr);
    controller->load();
    ASSERT_TRUE(waitUntil([&] { return controller->viewState().kind == TableListViewState::Kind::loaded; }, 20000))
        << controller->viewState().message.toStdString();
    // The count cannot finish by itself on a view without an end, so if the counting stops later,
    // it was given up.
    ASSERT_TRUE(controller->pageInfo().isCounting);
    QList<qint64> knownCounts;
    QObject::connect(controller, &TableDataSource::pageInfoChanged, [&] {
        if (!controller->pageInfo().isCounting)
            knownCounts.append(controller->pageInfo().rowCount);
    });
    // Long enough for the count to be running on the engine, not only queued.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QElapsedTimer clock;
    clock.start();
    // Nothing matches 1 = 0, so both the page and its count must come out as 0, which cannot be
    // confused with a number left over from the old count.
    controller->reload(TableDataSource::PageReload{true, true, false, 1, 50, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(reference)});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && !controller->pageInfo().isCounting; }, 20000))
        << "the new page waits behind the old count: loading " << controller->isLoading() << ", counting "
        << controller->pageInfo().isCounting << ", state " << int(controller->viewState().kind);
    // The limit is well below the 20 seconds of the wait, so a page that came through only after a
    // long delay still fails.
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded) << controller->viewState().message.toStdString();
    EXPECT_EQ(controller->viewState().result->rowCount(), 0);
    EXPECT_EQ(controller->pageInfo().rowCount, 0);
    EXPECT_EQ(knownCounts, QList<qint64>{0}) << "the given-up count showed something";
}

TEST(TableDataControllerSQLite, AStaleCountIsGivenUpForTheNextPage)
{
    TestApplicationEnvironment app;
    // Declared before the server, so the folder is deleted after the server object is gone and no
    // longer uses the file.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("endless.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, QString::fromLatin1(endlessView).arg("endless").toUtf8().constData(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The view is stored in the file by now, and the application opens the file with a connection
    // of its own.
    sqlite3_close(db);
    ServerInstance server(app, makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + path));
    ASSERT_EQ(server.connect(), QString());
    expectAStaleCountToBeGivenUp(server.instance(), QStringLiteral("endless"), std::nullopt);
}

TEST(TableDataControllerPostgres, AStaleCountIsGivenUpForTheNextPage)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ASSERT_EQ(server.connect(), QString());
    // Eight random digits keep runs that share a server from using the same view.
    const QString name = QStringLiteral("endless_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Registered before the view is created, and with IF EXISTS, so the clean-up also works when
    // the creation fails.
    server.dropAtEnd(QStringLiteral("DROP VIEW IF EXISTS public.%1").arg(name));
    awaitTask(server.database()->executeRawQuery(QString::fromLatin1(endlessView).arg("public." + name)));
    expectAStaleCountToBeGivenUp(server.instance(), name, QString("public"));
}

TEST(TableDataControllerMariaDB, AStaleCountIsGivenUpForTheNextPage)
{
    TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::mysql, mysql));
    ASSERT_EQ(server.connect(), QString());
    const QString name = QStringLiteral("endless_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // No schema is given here, in the statement or in the call below, so the view belongs to the
    // database of the connection.
    server.dropAtEnd(QStringLiteral("DROP VIEW IF EXISTS %1").arg(name));
    // MariaDB reads a recursive CTE whole; the sequence engine's cross join streams, 10^12 rows.
    awaitTask(server.database()->executeRawQuery(
        QStringLiteral("CREATE VIEW %1 AS SELECT a.seq AS id FROM seq_1_to_1000000 a, seq_1_to_1000000 b").arg(name)));
    expectAStaleCountToBeGivenUp(server.instance(), name, std::nullopt);
}

TEST(TableDataControllerPostgres, LoadsFiltersAndSavesARealTable)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ConnectionInstance *instance = server.instance();
    ASSERT_TRUE(instance);
    ASSERT_EQ(server.connect(), QString());
    DatabaseService *database = server.database();
    const QString name = QStringLiteral("tabledata_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Covers a run that stops at a failed assertion; the DROP at the end of the test is not
    // reached then.
    server.dropAtEnd(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(name));
    awaitTask(database->executeRawQuery(
        QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text, qty int default 0);"
                       "INSERT INTO public.%1 (name, qty) VALUES ('ada', 1), ('bob', 2), ('cy', 3)").arg(name)));

    instance->openTableTab(name, QString("name"), QString("bob"), QString("public"));
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_TRUE(tab);
    TableDataController controller(instance, tab);
    // Turns the column and value the tab was opened with into a condition. The load that follows
    // reads the filter made from it, and so finds just the row bob.
    controller.applyFilters();
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    ASSERT_EQ(controller.viewState().kind, TableListViewState::Kind::loaded) << controller.viewState().message.toStdString();
    ASSERT_EQ(controller.viewState().result->rowCount(), 1);
    EXPECT_EQ(controller.viewState().result->cell(0, "name")->value()->text(), "bob");
    ASSERT_TRUE(controller.cachedSchema());
    EXPECT_EQ(controller.cachedSchema()->columns.size(), 3);

    // Unfiltered, sorted by id: edit one row, delete one, paste one, save, read back.
    controller.setFilterConditions({});
    // The conditions and the text made from them are kept separately, so both have to be cleared
    // to see all rows.
    controller.setCurrentActiveFilter(std::nullopt);
    // The edits below address rows by index, and without an order the server may return them in
    // any. Sorted by id, row 0 is ada and row 2 is cy.
    controller.setSortColumn(QString("id"));
    controller.reload(TableDataSource::PageReload{});
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    ASSERT_EQ(controller.viewState().result->rowCount(), 3);
    controller.modificationTracker()->trackCellModification(0, "name", QString("ada l."), QString("ada"), "text");
    controller.markRowsDeleted(2, name);
    // The fields follow the columns id, name and qty. The leading tab leaves id empty, so the
    // serial default fills it.
    controller.insertRows(QString("\tdee\t4"));
    awaitTask(controller.saveModifications());
    EXPECT_FALSE(controller.showingErrorAlert()) << controller.currentError().value_or(QString()).toStdString();
    // Saving starts a fresh read of its own, so the names checked below come from the server and
    // not from the pending edits.
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    QStringList names;
    for (int i = 0; i < controller.viewState().result->rowCount(); ++i)
        names.append(controller.viewState().result->cell(i, "name")->value()->text());
    EXPECT_EQ(names, (QStringList{"ada l.", "bob", "dee"}));
    // Asks the table directly, past the controller, to show that the pasted text 4 arrived in the
    // integer column.
    const QList<QueryResult> qty =
        awaitTask(database->executeRawQuery(QStringLiteral("SELECT qty FROM public.%1 WHERE name = 'dee'").arg(name)));
    ASSERT_EQ(qty.first().rowCount(), 1);
    EXPECT_EQ(qty.first().cell(0, "qty")->value()->description(), "4");

    // A write the server refuses is reported, not thrown.
    controller.modificationTracker()->trackCellModification(0, "qty", QString("not a number"), QString("1"), "int4");
    awaitTask(controller.saveModifications());
    EXPECT_TRUE(controller.showingErrorAlert());
    // The refused edit stays pending, so the user can correct it and save again instead of losing
    // it.
    EXPECT_EQ(controller.pendingChangeCount(), 1);

    awaitTask(database->executeRawQuery(QStringLiteral("DROP TABLE public.%1").arg(name)));
    server.close();
}

} // namespace
