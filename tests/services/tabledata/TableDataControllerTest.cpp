#include "support/FakeDriver.h"
#include "support/CellText.h"
#include "support/ServerInstance.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"
#include "services/tabledata/TableDataController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A FakeDriver that serves one table "items" (id primary key, name) and records its reads and writes.
struct TableDriverControl {
    std::mutex mutex;
    std::condition_variable released;
    int heldFinds = 0; // so many finds wait until release()
    int releases = 0;
    QStringList calls;
    DatabaseValueMap lastFilter;
    qint64 lastSkip = -1, lastLimit = -1;
    std::optional<QString> lastSort;
    bool lastAscending = true;
    QList<QString> rowNames{"a", "b", "c"};
    std::optional<qint64> rowCount; // none: the driver cannot count
    DatabaseValueMap lastCountFilter;
    std::optional<DatabaseError> findError;
    std::optional<DatabaseError> updateError;
    QStringList extraSchemaColumns; // columns the schema has and the rows lack

    void record(const QString &call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    QStringList log()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        heldFinds = 0;
        ++releases;
        released.notify_all();
    }
};

class TableDriver : public FakeDriver {
public:
    TableDriver(std::shared_ptr<FakeDriverControl> base, std::shared_ptr<TableDriverControl> control)
        : FakeDriver(std::move(base)), m_table(std::move(control))
    {
    }

    QueryResult findDocuments(const QString &table, const std::optional<QString> &, const DatabaseValueMap &filter,
                              qint64 skip, qint64 limit, const std::optional<QString> &sortBy, bool ascending) override
    {
        std::unique_lock lock(m_table->mutex);
        m_table->calls.append("find " + table);
        m_table->lastFilter = filter;
        m_table->lastSkip = skip;
        m_table->lastLimit = limit;
        m_table->lastSort = sortBy;
        m_table->lastAscending = ascending;
        const QStringList rowNames = m_table->rowNames; // the rows as they were when asked
        if (m_table->heldFinds > 0) {
            --m_table->heldFinds;
            const int seen = m_table->releases;
            m_table->released.wait(lock, [this, seen] { return m_table->releases != seen; });
        }
        if (m_table->findError)
            throw *m_table->findError;
        QueryResult result({{"id", "int4", std::nullopt, 0}, {"name", "text", std::nullopt, 1}});
        for (int i = 0; i < rowNames.size(); ++i) {
            QueryRowCells row;
            row.insert("id", QueryRowInfo(DatabaseValue::makeInt(i + 1), "int4"));
            row.insert("name", QueryRowInfo(DatabaseValue::makeString(rowNames[i]), "text"));
            result.appendRow(row);
        }
        result.totalCount = result.rowCount();
        return result;
    }
    qint64 countDocuments(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &filter) override
    {
        std::optional<qint64> rowCount;
        {
            std::lock_guard lock(m_table->mutex);
            m_table->calls.append("count " + table);
            m_table->lastCountFilter = filter;
            rowCount = m_table->rowCount;
        }
        return rowCount ? *rowCount : FakeDriver::countDocuments(table, schema, filter);
    }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &) override
    {
        m_table->record("schema " + table);
        DatabaseSchemaResult schema{table, "public", {}, 3};
        DatabaseSchemaInfo id;
        id.columnName = "id";
        id.dataType = "integer";
        ConstraintInfo key;
        key.type = ConstraintType::primaryKey;
        key.columns = {"id"};
        id.constraints = {key};
        DatabaseSchemaInfo name;
        name.columnName = "name";
        name.dataType = "text";
        schema.columns = {id, name};
        std::lock_guard lock(m_table->mutex);
        for (const QString &extra : m_table->extraSchemaColumns) {
            DatabaseSchemaInfo column;
            column.columnName = extra;
            schema.columns.append(column);
        }
        return schema;
    }
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &) override
    {
        m_table->record("indexes " + table);
        DatabaseIndexInfo index;
        index.name = "items_pkey";
        return {index};
    }
    void insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values) override
    {
        QStringList parts;
        for (const auto entry : values)
            parts.append(entry.key + "=" + entry.value.description());
        m_table->record("insert " + table + " " + parts.join(","));
    }
    void updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                        const DatabaseValueMap &changes) override
    {
        if (m_table->updateError)
            throw *m_table->updateError;
        QStringList parts;
        for (const auto entry : changes)
            parts.append(entry.key + "=" + entry.value.description());
        m_table->record("update " + table + " " + id.columnName + "=" + id.value.description() + " " + parts.join(","));
    }
    void deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id) override
    {
        m_table->record("delete " + table + " " + id.columnName + "=" + id.value.description());
    }

private:
    std::shared_ptr<TableDriverControl> m_table;
};

QStringList shownNames(const TableDataController &controller)
{
    QStringList names;
    const auto state = controller.viewState();
    if (!state.result)
        return names;
    for (int i = 0; i < state.result->rowCount(); ++i)
        names.append(cellText(*state.result, i, QStringLiteral("name")));
    return names;
}

class TableDataControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        instance = std::make_unique<ConnectionInstance>(
            app.environment, makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/main"));
        instance->databaseService()->setDriverFactory(
            [this](DatabaseType) { return std::make_unique<TableDriver>(base, table); });
        awaitTask(instance->connect(QString("main")));
        instance->openTableTab("items", std::nullopt, std::nullopt, QString("public"));
        tab = instance->selectedTab();
        // The instance gave the new tab its own controller and started its first load.
        instanceController = qobject_cast<TableDataController *>(instance->tableDataController(tab->id()));
        ASSERT_NE(instanceController, nullptr);
        ASSERT_TRUE(waitUntil([this] { return !instanceController->isLoading(); }));
        EXPECT_EQ(shownNames(*instanceController), (QStringList{"a", "b", "c"}));
        std::lock_guard lock(table->mutex);
        table->calls.clear();
    }
    void TearDown() override
    {
        table->release();
        instance.reset();
    }

    // A controller of its own for the tab, loaded once.
    std::unique_ptr<TableDataController> loadedController()
    {
        auto controller = std::make_unique<TableDataController>(instance.get(), tab);
        controller->load();
        EXPECT_TRUE(waitUntil([&] { return controller->viewState().kind == TableListViewState::Kind::loaded; }));
        return controller;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> base = std::make_shared<FakeDriverControl>();
    std::shared_ptr<TableDriverControl> table = std::make_shared<TableDriverControl>();
    std::unique_ptr<ConnectionInstance> instance;
    DatabaseTab *tab = nullptr;
    TableDataController *instanceController = nullptr;
};

TEST_F(TableDataControllerTest, LoadFetchesRowsSchemaAndIndexesOfTheFirstPage)
{
    TableDataController controller(instance.get(), tab);
    EXPECT_EQ(controller.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(table->log().isEmpty()) << "nothing is fetched before load";

    controller.setSortColumn(QString("name"));
    controller.setSortAscending(false);
    QList<TableListViewState::Kind> states;
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] { states.append(controller.viewState().kind); });
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(states, (QList{TableListViewState::Kind::loading, TableListViewState::Kind::loaded}));
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(controller.viewState().schema);
    EXPECT_EQ(controller.viewState().schema->columns.size(), 2);
    EXPECT_FALSE(controller.cachedIndexes()) << "indexes wait for the schema view";
    controller.fetchIndexes(false);
    ASSERT_TRUE(waitUntil([&] { return controller.cachedIndexes().has_value(); }));
    EXPECT_EQ(controller.cachedIndexes()->first().name, "items_pkey");
    EXPECT_EQ(controller.cachedDocuments()->rowCount(), 3);
    EXPECT_EQ(controller.cacheGeneration(), instance->connectionGeneration());
    EXPECT_FALSE(controller.isCacheStale());
    EXPECT_EQ(table->lastSkip, 0);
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
    EXPECT_EQ(table->lastSkip, 100);
    EXPECT_EQ(table->lastLimit, 50);
    EXPECT_EQ(table->lastFilter.value("rawQuery")->text(), "SELECT * FROM items WHERE id > 1");
    EXPECT_TRUE(controller.skipsNextRealtimeEvent());

    instance->resetToDisconnected();
    EXPECT_TRUE(controller.isCacheStale());
}

TEST_F(TableDataControllerTest, ACachedPageIsShownUntilTheConnectionOrTheTabAsksForANewOne)
{
    auto controller = loadedController();
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    const auto finds = [&] { return table->log().count("find items"); };
    const qsizetype before = finds();
    app.analytics.clearEvents();

    controller->reload(TableDataSource::LoadIfNeeded{});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(finds(), before) << "served from the cache";
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded);
    EXPECT_TRUE(app.analytics.events().isEmpty()) << "a cache hit is no new view";

    tab->setForceFetch(true);
    controller->reload(TableDataSource::LoadIfNeeded{});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && finds() == before + 1; }));
    EXPECT_FALSE(tab->forceFetch());
    ASSERT_EQ(app.analytics.events().size(), 1);
    EXPECT_EQ(app.analytics.events().first().name, "table_viewed");
    EXPECT_EQ(app.analytics.events().first().properties.value("database_type"), "postgres");

    // A page read without force comes from the cache too, whatever page it is.
    controller->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .force = false, .includeSchema = false,
                                                   .page = 3, .pageSize = 300, .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(finds(), before + 1);
}

TEST_F(TableDataControllerTest, RowsThatDeviateFromTheSchemaMarkTheTabAndReadTheSchemaOnceMore)
{
    {
        std::lock_guard lock(table->mutex);
        table->extraSchemaColumns = {"added_elsewhere"};
    }
    TableDataController controller(instance.get(), tab);
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .force = true, .includeSchema = true,
                                                  .page = 1, .pageSize = 300, .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading() && tab->hasSchemaDeviation(); }));
    const auto schemaReads = [&] { return table->log().count("schema items"); };
    ASSERT_TRUE(waitUntil([&] { return schemaReads() >= 2; }));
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
    EXPECT_FALSE(TableDataController::schemaDeviates(QList<QueryColumnInfo>{}, controller.cachedSchema()));
}

TEST_F(TableDataControllerTest, FiltersComeFromTheTabAndTheConditions)
{
    TableDataController controller(instance.get(), tab);
    ASSERT_EQ(controller.filterConditions().size(), 1) << "one blank condition to type into";
    EXPECT_TRUE(controller.filterConditions().first().field.isEmpty());
    EXPECT_FALSE(controller.activeFilter());

    tab->setFilterColumn(QString("name"));
    tab->setFilterValue(QString("it's"));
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
    DatabaseValueMap lastFilter;
    {
        std::lock_guard lock(table->mutex);
        lastFilter = table->lastFilter;
    }
    const DatabaseValue *raw = lastFilter.find("rawQuery");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text(), controller.activeFilter());
    EXPECT_EQ(raw->text(), instance->databaseService()->filterText(controller.filterConditions(), "items", QString("public")));
    EXPECT_TRUE(raw->text().contains("'b'"));
    EXPECT_EQ(controller.currentActiveFilter(), raw->text());

    // A filter text written from outside (the per-table chat) is read with the next page 1.
    controller.setCurrentActiveFilter(QString("SELECT * FROM items WHERE id = 2"));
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
    mongo.databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<TableDriver>(base, table); });
    awaitTask(mongo.connect(QString("main")));
    table->rowCount = 1234;
    mongo.openTableTab("items");
    // The document area makes the controller of a MongoDB tab when it shows it.
    auto *controller = qobject_cast<TableDataController *>(mongo.tableDataControllerFor(mongo.selectedTab()));
    ASSERT_NE(controller, nullptr);
    controller->load();
    ASSERT_TRUE(waitUntil([&] { return controller->viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_EQ(controller->pageInfo().rowCount, 1234);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), "");

    controller->reload(TableDataSource::PageReload{true, true, false, 2, 300, QString(R"({"name": "b"})")});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(controller->pageInfo().page, 2);
    EXPECT_EQ(controller->pageInfo().rowCount, 1234);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), R"({"name": "b"})");
    EXPECT_EQ(table->lastCountFilter, table->lastFilter);

    // A driver that cannot count: the bar knows the pages read so far.
    table->rowCount.reset();
    controller->setCurrentActiveFilter(std::nullopt);
    controller->reload(TableDataSource::PageReload{true, true, false, 3, 50, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded);
    EXPECT_EQ(controller->pageInfo().rowCount, 100 + 3);
    EXPECT_EQ(table->lastCountFilter.value("rawQuery")->text(), "");
}

TEST_F(TableDataControllerTest, StaleAndCancelledLoadsAreDropped)
{
    TableDataController controller(instance.get(), tab);
    QList<QStringList> shown;
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] {
        if (controller.viewState().kind == TableListViewState::Kind::loaded)
            shown.append(shownNames(controller));
    });
    table->heldFinds = 1;
    table->rowNames = {"old"};
    controller.load();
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
    controller.cancelLoading();
    EXPECT_FALSE(controller.isLoading());
    ASSERT_TRUE(waitUntil([&] { return table->log().count("find items") == 3; }));
    table->release();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(controller.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_EQ(controller.cachedDocuments()->rowCount(), 1);
    EXPECT_EQ(controller.cachedDocuments()->cell(0, "name")->value()->text(), "new");
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(TableDataControllerTest, FailedLoadBecomesTheErrorState)
{
    table->findError = DatabaseError(DatabaseError::Code::operationFailed, "relation \"items\" does not exist");
    TableDataController controller(instance.get(), tab);
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::error; }));
    EXPECT_TRUE(controller.viewState().message.contains("relation \"items\" does not exist"));
    EXPECT_FALSE(controller.isLoading());
    controller.presentViewStateError();
    EXPECT_TRUE(controller.showingViewStateError());
    EXPECT_EQ(controller.viewStateErrorMessage(), controller.viewState().message);

    // Without a ready connection, load starts nothing and a reload reads nothing: the tab waits.
    awaitTask(instance->databaseService()->disconnect());
    const qsizetype finds = table->log().count("find items");
    TableDataController idle(instance.get(), tab);
    idle.load();
    EXPECT_FALSE(idle.isLoading());
    idle.reload(TableDataSource::PageReload{});
    ASSERT_TRUE(waitUntil([&] { return !idle.isLoading(); }));
    EXPECT_EQ(idle.viewState().kind, TableListViewState::Kind::loading);
    EXPECT_EQ(table->log().count("find items"), finds);
}

TEST_F(TableDataControllerTest, PendingEditsAreShownAndDiscarded)
{
    auto controller = loadedController();
    int reloads = 0;
    QObject receiver;
    NotificationCenter::instance().observe(&receiver, AppNotification::tableReloadData, [&](const QVariantMap &info) {
        if (info.value(AppNotification::Key::tableName) == "items")
            ++reloads;
    });

    controller->addRow();
    EXPECT_TRUE(controller->needsToSelectLastRow());
    controller->insertRows(QString("7\tpasted one\r\n\tpasted two\n\n"));
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "<none>", "pasted one", "pasted two"}));
    EXPECT_EQ(controller->firstInsertedRowIndex(), 3);
    EXPECT_EQ(controller->modificationTracker()->newRows().at(2).cell("id"), nullptr) << "empty field keeps the default";

    controller->modificationTracker()->trackCellModification(3, "name", QString("typed"), QString(), "text");
    controller->modificationTracker()->trackCellModification(1, "name", QString("renamed"), QString("b"), "text");
    controller->markRowsDeleted(2, "other table");
    EXPECT_EQ(reloads, 0);
    controller->markRowsDeleted(2, "items");
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(controller->modificationTracker()->isRowDeleted(2));
    EXPECT_EQ(controller->pendingChangeCount(), 5);

    controller->deleteNewRecord(4);
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "typed", "pasted two"}));
    // Undoing an insert goes through the tracker; the grid's follow-up call must not remove the
    // new row that moved into the undone row's place.
    controller->undoRowInsert(3);
    EXPECT_EQ(controller->pendingChangeCount(), 4);
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c", "typed", "pasted two"}));

    // Discarding drops new rows and cell edits; the deletion mark has its own discard.
    controller->discardChanges();
    EXPECT_EQ(controller->pendingChangeCount(), 1);
    EXPECT_TRUE(controller->modificationTracker()->isRowDeleted(2));
    EXPECT_EQ(shownNames(*controller), (QStringList{"a", "b", "c"}));
}

TEST_F(TableDataControllerTest, SaveWritesEditsAndKeepsWhatFailed)
{
    auto controller = loadedController();
    controller->modificationTracker()->trackCellModification(0, "name", QString("first"), QString("a"), "text");
    controller->modificationTracker()->trackCellModification(1, "name", std::nullopt, QString("b"), "text");
    controller->markRowsDeleted(1, "items");          // the delete wins over the edit
    controller->addRow();
    controller->modificationTracker()->trackCellModification(3, "name", QString("new"), QString(), "text");

    awaitTask(controller->saveModifications());
    const QStringList calls = table->log();
    EXPECT_TRUE(calls.contains("update items id=1 name=first")) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls.contains("insert items name=new")) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls.contains("delete items id=2")) << calls.join("\n").toStdString();
    EXPECT_FALSE(calls.filter("update items id=2").size());
    EXPECT_EQ(controller->pendingChangeCount(), 0);
    EXPECT_FALSE(controller->showingErrorAlert());
    EXPECT_FALSE(controller->isProcessingUpdates());
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded) << "saved rows are read again";

    // A failing write is reported through the error flags and stops the save: it and what
    // follows stay pending.
    table->updateError = DatabaseError(DatabaseError::Code::operationFailed, "permission denied for table items");
    controller->modificationTracker()->trackCellModification(0, "name", QString("again"), QString("a"), "text");
    controller->addRow();
    awaitTask(controller->saveModifications());
    EXPECT_TRUE(controller->showingErrorAlert());
    ASSERT_TRUE(controller->currentError());
    EXPECT_TRUE(controller->currentError()->contains("permission denied for table items"));
    EXPECT_EQ(controller->pendingChangeCount(), 2);
    EXPECT_NE(controller->modificationTracker()->cellModification(0, "name"), nullptr);
    EXPECT_EQ(controller->modificationTracker()->newRows().size(), 1);
    EXPECT_TRUE(table->log().filter("insert").size() == 1) << "the new row after the failure is not written";
}

// The floating bar raises the processing flag before it starts the save; the save must still
// write, and a second save started while one runs must not write the same edits again.
TEST_F(TableDataControllerTest, SaveStartedUnderTheProcessingFlagWritesOnce)
{
    auto controller = loadedController();
    controller->modificationTracker()->trackCellModification(0, "name", QString("from the bar"), QString("a"), "text");
    controller->setProcessingUpdates(true);
    QCoro::Task<> first = controller->saveModifications();
    QCoro::Task<> second = controller->saveModifications();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(table->log().filter("update items id=1 name=from the bar").size(), 1) << table->log().join("\n").toStdString();
    EXPECT_EQ(controller->pendingChangeCount(), 0);
    EXPECT_FALSE(controller->isProcessingUpdates());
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
    server.dropAtEnd(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(name));
    awaitTask(database->executeRawQuery(
        QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text, qty int default 0);"
                       "INSERT INTO public.%1 (name, qty) VALUES ('ada', 1), ('bob', 2), ('cy', 3)").arg(name)));

    instance->openTableTab(name, QString("name"), QString("bob"), QString("public"));
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_TRUE(tab);
    TableDataController controller(instance, tab);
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
    controller.setCurrentActiveFilter(std::nullopt);
    controller.setSortColumn(QString("id"));
    controller.reload(TableDataSource::PageReload{});
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    ASSERT_EQ(controller.viewState().result->rowCount(), 3);
    controller.modificationTracker()->trackCellModification(0, "name", QString("ada l."), QString("ada"), "text");
    controller.markRowsDeleted(2, name);
    controller.insertRows(QString("\tdee\t4"));
    awaitTask(controller.saveModifications());
    EXPECT_FALSE(controller.showingErrorAlert()) << controller.currentError().value_or(QString()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    QStringList names;
    for (int i = 0; i < controller.viewState().result->rowCount(); ++i)
        names.append(controller.viewState().result->cell(i, "name")->value()->text());
    EXPECT_EQ(names, (QStringList{"ada l.", "bob", "dee"}));
    const QList<QueryResult> qty =
        awaitTask(database->executeRawQuery(QStringLiteral("SELECT qty FROM public.%1 WHERE name = 'dee'").arg(name)));
    ASSERT_EQ(qty.first().rowCount(), 1);
    EXPECT_EQ(qty.first().cell(0, "qty")->value()->description(), "4");

    // A write the server refuses is reported, not thrown.
    controller.modificationTracker()->trackCellModification(0, "qty", QString("not a number"), QString("1"), "int4");
    awaitTask(controller.saveModifications());
    EXPECT_TRUE(controller.showingErrorAlert());
    EXPECT_EQ(controller.pendingChangeCount(), 1);

    awaitTask(database->executeRawQuery(QStringLiteral("DROP TABLE public.%1").arg(name)));
    server.close();
}

} // namespace

namespace {

// A Convex table served live: the driver keeps the handlers and the test sends pages from a
// thread of its own, as the driver's client does.
struct LiveControl {
    std::mutex mutex;
    QList<std::pair<DatabaseDriver::ChangeHandler, DatabaseDriver::ErrorHandler>> subscriptions;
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
        ++m_live->finds;
        return {};
    }
    void subscribeToTableChanges(const QUuid &, const QString &, const std::optional<QString> &,
                                 const std::optional<QString> &, qint64, const std::optional<QString> &,
                                 std::optional<bool>, std::optional<qint64>, ChangeHandler onChange,
                                 ErrorHandler onError) override
    {
        std::lock_guard lock(m_live->mutex);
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
    EXPECT_TRUE(controller.isSubscribedToRealTime());
    EXPECT_EQ(live->finds, 0) << "a live table is not read page by page";
    const auto send = [&](int subscription, const QueryResult &page) {
        DatabaseDriver::ChangeHandler handler;
        {
            std::lock_guard lock(live->mutex);
            handler = live->subscriptions[subscription].first;
        }
        std::thread([handler, page] { handler(page); }).join();
    };

    send(0, livePage({"a", "b", "c"}));
    ASSERT_TRUE(waitUntil([&] { return controller.viewState().kind == TableListViewState::Kind::loaded; }));
    EXPECT_TRUE(controller.updatedRows().isEmpty()) << "the first page is shown without highlights";

    // Pending edits: one the server's next page agrees with, one it does not.
    TableModificationTracker *tracker = controller.modificationTracker();
    tracker->trackCellModification(1, "name", QString("B"), QString("b"), "string");
    tracker->trackCellModification(2, "name", QString("mine"), QString("c"), "string");
    int published = 0;
    QObject::connect(&controller, &TableDataSource::dataChanged, [&] { ++published; });
    send(0, livePage({"a", "b", "c"}));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(published, 0) << "an unchanged page is dropped";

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
    ASSERT_TRUE(waitUntil([&] { return tracker->cellModification(0, "name"); }));
    EXPECT_EQ(tracker->cellModification(0, "name")->newValue, "mine");

    // A new subscription replaces the old one: the old one's pages apply nothing.
    controller.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = false, .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(live->mutex);
        return live->subscriptions.size() == 2;
    }));
    send(0, livePage({"stale"}));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller.cachedDocuments());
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
    EXPECT_FALSE(controller.isSubscribedToRealTime());
}

} // namespace
