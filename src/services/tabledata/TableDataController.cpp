/*
 * Loads a table's rows one page at a time, adds the user's unsaved new rows and publishes the
 * outcome as a view state. A request passes through startLoad, which gives it an id and a stop
 * flag, and ends either in a single read by fetchPage or in a live subscription whose pushes reach
 * applyLivePage. Both routes put the rows in m_storedRows with setStoredRows, which also tells the
 * modification tracker which record sits where, and then call rebuildShownRows to derive the shown
 * page. Schema, indexes and row count are read by separate coroutines that may finish after the
 * page is shown.
 */
#include "services/tabledata/TableDataController.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "model/RecordSetter.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnedSleep.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "services/OpenSteps.h"
#include "services/tabledata/PastedRows.h"
#include "services/tabledata/TableRealtimeFeed.h"
#include "services/tabledata/SchemaModificationService.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QSignalBlocker>

#include <chrono>
#include <exception>

Q_LOGGING_CATEGORY(lcTableData, "tavo.tabledata", QtInfoMsg)

namespace {

// Has neither column nor value; applyFilters treats a list holding just this condition as having
// no conditions.
FilterCondition blankCondition()
{
    return FilterCondition::make(FilterConjunction::whereClause, QString(), FilterOperator::equals, QString());
}

} // namespace

TableDataController::TableDataController(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent)
    : TableDataSource(parent), m_instance(instance), m_notifications(*instance->environment().notifications), m_tab(tab), m_modificationTracker(new TableModificationTracker(this)),
      m_schemaModificationTracker(new SchemaModificationTracker(this)),
      m_realtimeFeed(new TableRealtimeFeed(instance, tab, this)), m_filterConditions{blankCondition()}
{
    // The return type is spelled out so that the feed gets a reference to the member. Without it
    // the lambda would return a copy of the whole page on each call.
    m_realtimeFeed->storedRows = [this]() -> const std::optional<QueryResult> & { return m_storedRows; };
    m_realtimeFeed->onPage = [this](const QueryResult &page, const std::optional<TableChangeDetector::Changes> &changes) {
        applyLivePage(page, changes);
    };
    m_realtimeFeed->onError = [this](const QString &description) {
        // The page on screen stays; the tab says why it no longer follows the table.
        presentError(tr("Live updates stopped: %1").arg(description));
    };
    connect(m_modificationTracker, &TableModificationTracker::changed, this, &TableDataSource::dataChanged);
    // New rows are part of the shown page, so a change to them needs a rebuild. Other edits only
    // need the views told.
    connect(m_modificationTracker, &TableModificationTracker::newRowsChanged, this, &TableDataController::rebuildShownRows);
    connect(m_schemaModificationTracker, &SchemaModificationTracker::changed, this, &TableDataSource::dataChanged);
    // Convex pages come newest first.
    if (m_instance && m_instance->connection()->databaseType() == DatabaseType::convex)
        m_sortAscending = false;
}

TableDataController::~TableDataController()
{
    // A load still in flight finds its id gone and drops its result.
    cancelLoadingTask();
    // The count has its own stop handle, which cancelLoadingTask does not touch, and it can
    // outlive the load that started it.
    if (m_rowCounting)
        m_rowCounting->stop();
}

bool TableDataController::isCacheStale() const
{
    // True only when something was cached under another generation: cached at 3 with the
    // connection now at 4 is stale, while a controller that has cached nothing is not.
    return m_instance && m_cachedConnectionGeneration && *m_cachedConnectionGeneration != m_instance->connectionGeneration();
}

// fields

void TableDataController::setFilterConditions(const QList<FilterCondition> &conditions)
{
    if (assignIfChanged(m_filterConditions, conditions))
        emit filterInputsChanged();
}

void TableDataController::setNeedsToSelectLastRow(bool value)
{
    if (assignIfChanged(m_needsToSelectLastRow, value))
        emit dataChanged();
}

void TableDataController::setSortColumn(const std::optional<QString> &column)
{
    if (assignIfChanged(m_sortColumn, column))
        emit sortChanged();
}

void TableDataController::setSortAscending(bool ascending)
{
    if (assignIfChanged(m_sortAscending, ascending))
        emit sortChanged();
}

void TableDataController::setCurrentActiveFilter(const std::optional<QString> &filter)
{
    if (assignIfChanged(m_currentActiveFilter, filter))
        emit filterInputsChanged();
}

void TableDataController::setViewState(const TableListViewState &state)
{
    // Observers re-read the page on every write: equal states may still hold other cells.
    m_viewState = state;
    emit dataChanged();
}

// loading

bool TableDataController::isReady() const
{
    return m_instance && m_tab && m_instance->readiness().kind == ConnectionReadiness::Kind::ready;
}

std::optional<QString> TableDataController::connectedDatabaseName() const
{
    const std::optional<DatabaseWrapper> database = m_instance->databaseService()->connectedDatabase();
    return database ? std::optional<QString>(database->name) : std::nullopt;
}

bool TableDataController::cacheMatches() const
{
    // Filter, sort order and page number are not part of this key. A load that changes one of them
    // must be forced, as reloadFirstPage does, or fetchPage would show the cached page instead.
    return m_cachedTabName && m_tab && *m_cachedTabName == m_tab->name() && m_cachedConnectionGeneration
        && *m_cachedConnectionGeneration == m_instance->connectionGeneration()
        && m_cachedDatabaseName == connectedDatabaseName() && m_cachedDocuments;
}

void TableDataController::storeCacheKey()
{
    m_cachedTabName = m_tab->name();
    m_cachedConnectionGeneration = m_instance->connectionGeneration();
    m_cachedDatabaseName = connectedDatabaseName();
}

void TableDataController::load()
{
    if (!isReady() || !m_instance->databaseService()->activeDriverBox())
        return;
    reload(LoadIfNeeded{});
}

void TableDataController::cancelLoadingTask()
{
    // The coroutine is not interrupted. It holds the same shared flag, so it still sees the stop
    // after m_loadingTask is gone, the next time it asks isCurrentLoad.
    if (!m_loadingTask)
        return;
    *m_loadingTask->stopped = true;
    m_loadingTask.reset();
}

void TableDataController::reload(const LoadOperation &operation)
{
    // The returned task can be dropped: a QCoro task starts at once and runs on without an owner.
    startLoad(operation);
}

QCoro::Task<void> TableDataController::startLoad(const LoadOperation &operation)
{
    // The old load is stopped before the id is replaced, so at most one load counts as current.
    cancelLoadingTask();
    m_loadingTaskID = QUuid::createUuid();
    auto stopped = std::make_shared<bool>(false);
    m_loadingTask = LoadingTask{stopped};
    return runOperation(QPointer<TableDataController>(this), m_loadingTaskID, stopped, operation);
}

bool TableDataController::isCurrentLoad(const QUuid &loadId, const std::shared_ptr<bool> &stopped) const
{
    // If load B starts while load A waits for its rows, A finds its flag set and its id replaced,
    // and leaves the page to B.
    return !*stopped && m_loadingTaskID == loadId && m_instance && m_tab;
}

QCoro::Task<void> TableDataController::runOperation(QPointer<TableDataController> self, QUuid loadId,
                                                    std::shared_ptr<bool> stopped, LoadOperation operation)
{
    if (!self)
        co_return;
    if (std::holds_alternative<LoadIfNeeded>(operation)) {
        // Tasks are bound to names before the await: GCC 12 destroys temporaries of a co_await
        // expression twice.
        QCoro::Task<void> loading = self->loadIfNeeded(loadId, stopped);
        co_await std::move(loading);
    } else {
        const PageReload &reload = std::get<PageReload>(operation);
        // Done before the fetch starts, so the feed knows of the skip before any subscription is
        // renewed.
        if (reload.skipNextRealtimeEvent)
            self->m_realtimeFeed->skipNextEvent();
        QCoro::Task<void> fetching = self->fetchData(
            loadId, stopped,
            Fetch{reload.force, reload.includeSchema, false, reload.page, reload.pageSize, reload.filter, reload.keepShownPage});
        co_await std::move(fetching);
    }
    // The id test keeps an older load that ends late from clearing the task of a newer one. After
    // a completed fetchPage the task is already reset, so dataChanged is not sent again from here.
    if (self && self->m_loadingTaskID == loadId && self->m_loadingTask) {
        self->m_loadingTask.reset();
        emit self->dataChanged();
    }
}

QCoro::Task<void> TableDataController::loadIfNeeded(QUuid loadId, std::shared_ptr<bool> stopped)
{
    // The controller can be deleted while the fetch is awaited, so after that await members are
    // reached only through this pointer.
    QPointer<TableDataController> self(this);
    if (!isReady()) {
        setViewState(TableListViewState::loading());
        co_return;
    }
    // A matching cache spares the read but does not mean that the table is being followed. The
    // subscription is started here if it should run and does not, beginning with page 1.
    if (cacheMatches() && !m_tab->forceFetch()) {
        setViewState(TableListViewState::loaded(*m_cachedDocuments, m_cachedSchema));
        if (!m_realtimeFeed->isSubscribed() && m_realtimeFeed->shouldFollow(m_currentActiveFilter)) {
            QCoro::Task<> starting = startRealtimeIfSupported(1);
            co_await std::move(starting);
        }
        co_return;
    }
    m_instance->environment().analytics->trackTableViewed(m_instance->connection()->databaseType());
    const std::optional<QString> filter = activeFilter();
    setCurrentActiveFilter(filter);
    // A fresh schema when the tab asks for one or the cache is from an earlier connection.
    const bool refreshSchema = m_tab->forceFetch() || isCacheStale();
    QCoro::Task<void> fetching = fetchData(loadId, stopped, Fetch{true, true, refreshSchema, 1, defaultPageSize, filter});
    co_await std::move(fetching);
    // The flag is lowered only after the fetch has ended. Until then another load of this tab also
    // passes over the cache.
    if (self && self->m_tab && self->m_tab->forceFetch())
        self->m_tab->setForceFetch(false);
}

QCoro::Task<void> TableDataController::fetchData(QUuid loadId, std::shared_ptr<bool> stopped, Fetch fetch)
{
    if (!isReady()) {
        setViewState(TableListViewState::loading());
        co_return;
    }
    // A request without a filter keeps the active one; it does not end filtering.
    if (!fetch.filter)
        fetch.filter = m_currentActiveFilter;
    // Must be set before the subscription starts, because startRealtimeIfSupported takes filter
    // and sort from the members. Only the page number is handed on from the request.
    setCurrentActiveFilter(fetch.filter);
    // Filters that the feed does not follow are served by a single read. The subscription for the
    // earlier filter is cancelled first, as its pages would not belong to this one.
    if (!m_realtimeFeed->shouldFollow(fetch.filter)) {
        cancelRealtimeSubscription();
        QCoro::Task<void> fetching = fetchPage(QPointer<TableDataController>(this), loadId, stopped, fetch);
        co_await std::move(fetching);
        co_return;
    }
    // The live subscription delivers the page.
    if (fetch.force || !m_cachedDocuments)
        setViewState(TableListViewState::loading());
    // This test has to run before storeCacheKey, which sets m_cachedTabName to the current table.
    // After that call the names would match and the schema of the previous table would be kept.
    if (fetch.includeSchema && (fetch.refreshSchema || !m_cachedSchema || m_cachedTabName != m_tab->name()))
        fetchSchema(QPointer<TableDataController>(this), m_tab->name(), m_tab->databaseSchema(), fetch.refreshSchema, false);
    storeCacheKey();
    // A page or size below 1 is raised to 1, and the last known row count stays in the bar.
    m_pageInfo = PageInfo{qMax(1, fetch.page), qMax(1, fetch.pageSize), m_pageInfo.rowCount};
    cancelRealtimeSubscription();
    QCoro::Task<> starting = startRealtimeIfSupported(fetch.page);
    co_await std::move(starting);
}

QCoro::Task<void> TableDataController::fetchPage(QPointer<TableDataController> self, QUuid loadId,
                                                 std::shared_ptr<bool> stopped, Fetch fetch)
{
    if (!self || !self->isCurrentLoad(loadId, stopped))
        co_return;
    if (!self->isReady()) {
        self->setViewState(TableListViewState::loading());
        co_return;
    }
    if (!fetch.force && self->cacheMatches()) {
        self->setViewState(TableListViewState::loaded(*self->m_cachedDocuments, self->m_cachedSchema));
        co_return;
    }
    // The bar shows the page asked for at once; the row count stays until the new one arrives.
    self->m_pageInfo = PageInfo{qMax(1, fetch.page), qMax(1, fetch.pageSize), self->m_pageInfo.rowCount,
                                self->m_pageInfo.isCounting};
    // Showing loading would only make the views take the same page again; the bar still learns a read runs.
    if (fetch.keepShownPage)
        emit self->pageInfoChanged();
    else
        self->setViewState(TableListViewState::loading());
    DatabaseService *service = self->m_instance->databaseService();
    const QString table = self->m_tab->name();
    const std::optional<QString> schema = self->m_tab->databaseSchema();
    // The page's record identities come from the primary key, so the schema is read with the
    // first page of a table.
    if ((fetch.includeSchema || !self->m_cachedSchema) &&
        (fetch.refreshSchema || !self->m_cachedSchema || self->m_cachedTabName != table))
        fetchSchema(self, table, schema, fetch.refreshSchema, true);

    const qint64 pageSize = qMax(1, fetch.pageSize);
    // Page 3 with 50 rows a page skips (3 - 1) * 50 = 100 rows; page 0 is read as page 1. The
    // widening to 64 bits comes before the multiplication, so a high page number does not overflow
    // int.
    const qint64 skip = qint64(qMax(1, fetch.page) - 1) * pageSize;
    const bool isMongo = self->m_instance->connection()->databaseType() == DatabaseType::mongodb;
    // The chosen sort column is not passed on for MongoDB, though the direction still is.
    const std::optional<QString> sortColumn = isMongo ? std::nullopt : self->m_sortColumn;
    const bool ascending = self->m_sortAscending;
    // The filter text goes to the driver's filter path, which only reads on the SQL engines.
    DatabaseValueMap filter;
    filter.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(fetch.filter.value_or(QString())));

    // An older count still queued or running would hold this page up: it is given up and shows nothing.
    if (self->m_rowCounting)
        self->m_rowCounting->stop();
    // The handle serves both to stop the count and to identify it: showRowCount compares it with
    // the member to see whether its page has been replaced.
    self->m_rowCounting = std::make_shared<StoppableCall>();
    // Both reads are queued at once; the page shows as soon as it is read, the count follows it.
    auto readingRows = service->findDocuments(table, schema, filter, skip, pageSize, sortColumn, ascending);
    // The page bar counts every row the filter lets through, not only this page's.
    auto counting = service->countDocuments(table, schema, filter, self->m_rowCounting);
    OpenSteps::mark("page read queued");
    std::optional<QueryResult> rows;
    // The error is kept rather than shown in the catch block, so that it passes the same
    // isCurrentLoad test as a result. A load that has been replaced then cannot cover the newer
    // page with its error.
    std::exception_ptr rowsError;
    try {
        rows = co_await std::move(readingRows);
        OpenSteps::mark("page read answered");
    } catch (...) {
        rowsError = std::current_exception();
    }
    if (!self || !self->isCurrentLoad(loadId, stopped))
        co_return;
    // Done before the page is shown, so its announcement already says no load runs.
    self->m_loadingTask.reset();
    // A failed read changes only the view state; m_storedRows and the cache key stay as they were.
    if (rowsError) {
        const QString message = describeException(rowsError);
        qCDebug(lcTableData).noquote() << message;
        self->setViewState(TableListViewState::error(message));
        co_return;
    }
    // Until the count arrives the bar knows the pages read so far, and one more when this one is full.
    const qint64 readRows = skip + qint64(rows->rowCount());
    self->m_pageInfo.rowCount = readRows + (rows->rowCount() >= pageSize ? 1 : 0);
    self->m_pageInfo.isCounting = true;
    // Highlights mark what a live push changed, so a page that was read afresh starts without
    // them.
    self->m_updatedFields.clear();
    self->m_updatedRows.clear();
    // The rows are moved away here, which is why readRows had to be worked out above.
    self->setStoredRows(std::move(rows));
    self->storeCacheKey();
    self->rebuildShownRows();
    self->applySchemaDeviation();
    OpenSteps::mark("page handed to the views");
    // Not awaited, so the load ends here while the count may still be running. The count finds its
    // way back through the handle, not through the load id.
    showRowCount(self, self->m_rowCounting, std::move(counting), readRows);
}

QCoro::Task<void> TableDataController::showRowCount(QPointer<TableDataController> self,
                                                    std::shared_ptr<StoppableCall> reading,
                                                    QCoro::Task<qint64> counting, qint64 readRows)
{
    std::optional<qint64> rowCount;
    try {
        rowCount = co_await std::move(counting);
    } catch (...) {
        qCDebug(lcTableData).noquote() << "Failed to count rows: " + describeException(std::current_exception());
    }
    // A later page read has its own count coming; a load served from the cache shows this page, so
    // this count is still its own.
    if (!self || self->m_rowCounting != reading)
        co_return;
    // A failed count falls back to the rows read so far and still ends the counting state, so the
    // bar does not wait for a number that will not come.
    self->m_pageInfo.rowCount = rowCount.value_or(readRows);
    self->m_pageInfo.isCounting = false;
    emit self->pageInfoChanged();
    OpenSteps::mark("rows counted");
}

void TableDataController::applySchemaDeviation()
{
    if (!m_cachedSchema || !m_storedRows)
        return;
    const bool deviates = schemaDeviates(m_storedRows->columns(), m_cachedSchema);
    // The flag is set from the cached schema at once. The re-read below sets it again from the
    // fresh one, so it is lowered if only the cache was out of date.
    setSchemaDeviation(deviates);
    // Read once more, forced; the re-read never reads rows, so it cannot loop.
    if (deviates && m_tab)
        rereadSchema();
}

QCoro::Task<void> TableDataController::fetchSchema(QPointer<TableDataController> self, QString table,
                                                   std::optional<QString> schema, bool refresh, bool checkDeviation)
{
    if (!self || !self->m_instance)
        co_return;
    // The service is held by a guarded pointer and the names by value, since the coroutine can
    // outlast the caller's arguments.
    QPointer<DatabaseService> service = self->m_instance->databaseService();
    try {
        auto reading = service->fetchTableSchema(table, schema, refresh);
        DatabaseSchemaResult result = co_await std::move(reading);
        OpenSteps::mark("table schema read");
        // The tab may have turned to another table during the read; its schema must not be
        // replaced by the one of the old table.
        if (!self || !self->m_tab || self->m_tab->name() != table)
            co_return;
        // Has to be noted before the assignment below, after which a schema is present in any
        // case.
        const bool hadSchema = self->m_cachedSchema.has_value();
        self->m_cachedSchema = std::move(result);
        if (self->m_storedRows) {
            // Identities taken from the primary key need the schema; a page read before it had to guess.
            if (!hadSchema)
                self->setStoredRows(self->m_storedRows);
            self->rebuildShownRows();
            // Sets the flag directly instead of going through applySchemaDeviation, which would
            // start another read whenever the fresh schema still differs.
            if (checkDeviation)
                self->setSchemaDeviation(schemaDeviates(self->m_storedRows->columns(), self->m_cachedSchema));
        }
    } catch (...) {
        // A failed read leaves the earlier schema and the shown page in place and is only logged.
        qCDebug(lcTableData).noquote() << "Failed to fetch schema for " + table + ": " + describeException(std::current_exception());
    }
}

void TableDataController::rereadSchema()
{
    fetchSchema(QPointer<TableDataController>(this), m_tab->name(), m_tab->databaseSchema(), true, true);
}

void TableDataController::ensureSchemaLoaded()
{
    // Each live push comes through here, so the flag keeps several pushes from starting the same
    // read. It drops after a failed read too, and the next push then tries again.
    if (m_cachedSchema || m_isFetchingSchema || !m_tab)
        return;
    m_isFetchingSchema = true;
    QPointer<TableDataController> self(this);
    // The lambda takes parameters and captures nothing: captures live in the lambda object, which
    // is gone at the end of this statement, while parameters are kept in the coroutine until it
    // ends.
    [](QPointer<TableDataController> self, QString table, std::optional<QString> schema) -> QCoro::Task<void> {
        QCoro::Task<void> fetching = fetchSchema(self, table, schema, false, false);
        co_await std::move(fetching);
        if (self)
            self->m_isFetchingSchema = false;
    }(self, m_tab->name(), m_tab->databaseSchema());
}

void TableDataController::fetchIndexes(bool force)
{
    // A forced call passes over both the cached indexes and a read that is still running.
    if (!force && (m_cachedIndexes || m_isFetchingIndexes))
        return;
    if (!isReady())
        return;
    // Must be set before the coroutine starts, because the coroutine is what clears it.
    m_isFetchingIndexes = true;
    runFetchIndexes(QPointer<TableDataController>(this), m_tab->name(), m_tab->databaseSchema(), force);
}

QCoro::Task<void> TableDataController::runFetchIndexes(QPointer<TableDataController> self, QString table,
                                                       std::optional<QString> schema, bool force)
{
    QPointer<DatabaseService> service = self->m_instance->databaseService();
    try {
        auto reading = service->fetchIndexes(table, schema, force);
        QList<DatabaseIndexInfo> indexes = co_await std::move(reading);
        // Indexes of a table the tab has since left are dropped, but the flag below is cleared all
        // the same. Otherwise the new table could not fetch its own without force.
        if (self && self->m_tab && self->m_tab->name() == table) {
            self->m_cachedIndexes = std::move(indexes);
            emit self->dataChanged();
        }
    } catch (...) {
        qCDebug(lcTableData).noquote() << "Failed to fetch indexes for " + table + ": " + describeException(std::current_exception());
    }
    if (self)
        self->m_isFetchingIndexes = false;
}

bool TableDataController::schemaDeviates(const std::optional<QList<QueryColumnInfo>> &columns,
                                         const std::optional<DatabaseSchemaResult> &schema)
{
    // An empty page may know no columns, which says nothing about the schema and so does not count
    // as a deviation.
    if (!columns || !schema || columns->isEmpty())
        return false;
    QSet<QString> shown, known;
    for (const QueryColumnInfo &column : *columns)
        shown.insert(column.name);
    for (const DatabaseSchemaInfo &column : schema->columns)
        known.insert(column.columnName);
    // Names are compared as sets, so order and types play no part. Shown {id, name} against known
    // {id, name, age} deviates; {name, id} against {id, name} does not.
    return shown != known;
}

void TableDataController::setSchemaDeviation(bool deviates)
{
    if (!m_instance || !m_tab)
        return;
    // The flag goes to the tab that the instance lists under the same id. If the list has no such
    // tab, nothing is set.
    for (DatabaseTab *tab : m_instance->tabs())
        if (tab->id() == m_tab->id()) {
            tab->setHasSchemaDeviation(deviates);
            return;
        }
}

// filters

void TableDataController::applyFilters()
{
    if (!m_tab)
        return;
    const std::optional<QString> column = m_tab->filterColumn();
    const std::optional<QString> value = m_tab->filterValue();
    const bool unchanged = m_lastTabFilterColumn == column && m_lastTabFilterValue == value;
    // A single condition counts only when its value holds more than spaces, while two or more
    // count even when they are blank.
    const bool hasConditions = m_filterConditions.size() >= 2
        || (m_filterConditions.size() == 1 && !m_filterConditions.first().value.trimmed().isEmpty());
    if (column && value) {
        // The same pair again keeps what the user has made of the conditions since.
        if (!(unchanged && hasConditions))
            setFilterConditions({FilterCondition::make(FilterConjunction::whereClause, *column, FilterOperator::equals, *value)});
    } else if (!hasConditions) {
        // Without a column and value from the tab, the user's own conditions stay. Only a list
        // without any is reset, so one blank condition is there to fill in.
        setFilterConditions({blankCondition()});
    }
    // Remembered for the next call: if the tab's value goes from 5 to 7 the conditions are
    // replaced, but a second call with 7 leaves later edits alone.
    m_lastTabFilterColumn = column;
    m_lastTabFilterValue = value;
}

// Reads the page with m_currentActiveFilter, so the new filter has to be set before this is
// called. The schema is re-read alongside and the page does not wait for it.
void TableDataController::applyFilterTextAndReload()
{
    if (!isReady()) {
        setViewState(TableListViewState::loading());
        return;
    }
    if (m_tab)
        rereadSchema();
    reloadFirstPage();
}

QCoro::Task<> TableDataController::reloadFirstPage(bool keepShownPage)
{
    return startLoad(PageReload{.skipNextRealtimeEvent = false,
                      .force = true,
                      .includeSchema = false,
                      .page = 1,
                      .pageSize = defaultPageSize,
                      .filter = m_currentActiveFilter,
                      .keepShownPage = keepShownPage});
}

std::optional<QString> TableDataController::activeFilter() const
{
    // Built from the tab's own column and value, not from m_filterConditions. If either is missing
    // there is no filter, and fetchData then falls back to the active one.
    if (!m_tab || !m_instance || !m_tab->filterColumn() || !m_tab->filterValue())
        return std::nullopt;
    const QList<FilterCondition> conditions{FilterCondition::make(FilterConjunction::whereClause, *m_tab->filterColumn(),
                                                                  FilterOperator::equals, *m_tab->filterValue())};
    return m_instance->databaseService()->filterText(conditions, m_tab->name(), m_tab->databaseSchema());
}

// live tables

QCoro::Task<> TableDataController::startRealtimeIfSupported(int page)
{
    QCoro::Task<> starting = m_realtimeFeed->start({m_currentActiveFilter, m_sortColumn, m_sortAscending, page});
    co_await std::move(starting);
}

void TableDataController::cancelRealtimeSubscription()
{
    m_realtimeFeed->cancel();
}

void TableDataController::applyLivePage(const QueryResult &page,
                                        const std::optional<TableChangeDetector::Changes> &changes)
{
    ensureSchemaLoaded();
    // Without a change list the page simply takes the place of the old one: no highlights are set
    // and edits are not reconciled with changed fields.
    if (!changes) {
        setStoredRows(page);
        storeCacheKey();
        rebuildShownRows();
        return;
    }
    m_updatedFields.clear();
    m_updatedRows.clear();
    // Fields are merged over all rows: a changed name in row 2 and a changed price in row 5 give
    // rows {2, 5} and fields {name, price}, without saying which belongs to which.
    for (auto it = changes->changedFields.cbegin(); it != changes->changedFields.cend(); ++it) {
        m_updatedRows.insert(it.key());
        m_updatedFields.unite(it.value());
    }
    // Pending edits follow their rows into the new page before the page's values are compared.
    setStoredRows(page);
    storeCacheKey();
    m_modificationTracker->reconcileWithUpdatedRows(changes->changedFields, page);
    rebuildShownRows();
    emit highlightsChanged();
    if (!changes->changedFields.isEmpty())
        clearHighlightsLater(QPointer<TableDataController>(this));
}

QCoro::Task<void> TableDataController::clearHighlightsLater(QPointer<TableDataController> self)
{
    const bool timeIsUp = co_await sleepUnlessGone(self, std::chrono::milliseconds(500));
    if (!timeIsUp || !self)
        co_return;
    self->m_updatedFields.clear();
    self->m_updatedRows.clear();
    emit self->highlightsChanged();
}

// shown rows

void TableDataController::rebuildShownRows()
{
    // Only a loaded state falls back to loading here, so an error message on screen is kept.
    if (!m_storedRows) {
        m_cachedDocuments.reset();
        if (m_viewState.kind == TableListViewState::Kind::loaded)
            setViewState(TableListViewState::loading());
        return;
    }
    // New rows are added to a copy. If they went into m_storedRows, the next rebuild would add
    // them a second time and setStoredRows would count them as records.
    QueryResult shown = *m_storedRows;
    const QList<RowModification> newRows = m_modificationTracker->newRows();
    // An empty page knows no columns; new rows take the table's.
    if (shown.columns().isEmpty() && !newRows.isEmpty())
        if (const std::optional<QList<QueryColumnInfo>> columns = displayColumns())
            shown.setColumns(*columns);
    for (const RowModification &newRow : newRows) {
        QueryRowCells row;
        for (const QueryColumnInfo &column : shown.columns()) {
            const CellModification *cell = newRow.cell(column.name);
            // Entered text is shown as a string whatever the column's type. A column the user has
            // not filled still gets a cell, one without a value, so the row has all the shown
            // columns.
            std::optional<DatabaseValue> value;
            if (cell && cell->newValue)
                value = DatabaseValue::makeString(*cell->newValue);
            row.insert(column.name, QueryRowInfo(std::move(value), column.dataType, column.format));
        }
        shown.appendRow(row);
    }
    shown.totalCount = m_storedRows->totalCount + newRows.size();
    // The copy for the cache must be taken before the next line moves the rows into the view
    // state.
    m_cachedDocuments = shown;
    setViewState(TableListViewState::loaded(std::move(shown), m_cachedSchema));
}

// pending edits

void TableDataController::setStoredRows(std::optional<QueryResult> rows)
{
    // The parameter is taken by value, so fetchSchema can pass m_storedRows itself to have the
    // identities worked out again.
    m_storedRows = std::move(rows);
    m_storedRowCount = m_storedRows ? int(m_storedRows->rowCount()) : 0;
    QList<std::optional<DatabaseRecordID>> identities;
    identities.reserve(m_storedRowCount);
    const QStringList keyColumns = m_cachedSchema ? m_cachedSchema->primaryKeyColumns() : QStringList();
    for (int i = 0; i < m_storedRowCount; ++i)
        identities.append(DatabaseRecordID::forRow(i, *m_storedRows, keyColumns));
    // Pending edits follow their rows to where this page shows them.
    const QSignalBlocker blocker(m_modificationTracker);
    // With the tracker's signals blocked, setPage cannot set off a rebuild from halfway through
    // the change. In return each caller has to run rebuildShownRows afterwards.
    m_modificationTracker->setPage(identities);
}

void TableDataController::markRowsDeleted(int rowIndex, const QString &tableName)
{
    if (!m_tab || tableName != m_tab->name())
        return;
    m_modificationTracker->trackRowDeletion(rowIndex);
    m_notifications.post(AppNotification::tableReloadData, {{AppNotification::Key::tableName, tableName}});
}

int TableDataController::shownRowCount() const
{
    // New rows come after the stored ones, so this is also the position of the next new row: 50
    // stored and 2 new rows give 52.
    return m_storedRowCount + int(m_modificationTracker->newRows().size());
}

void TableDataController::addRow()
{
    if (!m_storedRows)
        return;
    // Raised before the tracker is told, so the flag is already set when newRowsChanged rebuilds
    // the page and the views look for the row to select.
    m_needsToSelectLastRow = true;
    m_modificationTracker->trackRowInsert(shownRowCount());
}

void TableDataController::insertRows()
{
    if (!m_instance || !m_instance->environment().clipboardText)
        return;
    insertRows(m_instance->environment().clipboardText());
}

void TableDataController::insertRows(const QString &text)
{
    // Pasted fields carry no column names of their own here, so without the schema they could not
    // be assigned.
    if (!m_cachedSchema || !m_storedRows || text.isEmpty())
        return;
    QStringList columns;
    for (const DatabaseSchemaInfo &column : m_cachedSchema->columns)
        columns.append(column.columnName);
    // Fields are read by every column's place; the engine fills the columns no row may write.
    QList<PastedRows::Row> rows = PastedRows::parse(text, columns);
    if (rows.isEmpty())
        return;
    // Taken out only after parsing, since leaving these columns out earlier would shift the
    // fields. With columns id, name, age and a read-only id, the fields 7, Ann, 30 keep Ann as
    // name and 30 as age.
    for (const DatabaseSchemaInfo &column : m_cachedSchema->columns)
        if (!column.isWritable())
            for (PastedRows::Row &row : rows)
                row.remove(column.columnName);
    m_needsToSelectLastRow = true;
    m_modificationTracker->trackRowInserts(shownRowCount(), rows);
}

std::optional<QList<QueryColumnInfo>> TableDataController::displayColumns() const
{
    const std::optional<DatabaseSchemaResult> &schema =
        m_viewState.kind == TableListViewState::Kind::loaded ? m_viewState.schema : m_cachedSchema;
    // The schema goes first because it names the columns even when the page is empty. The rows'
    // own columns are the second choice, and none is returned if both are lacking.
    if (schema) {
        QList<QueryColumnInfo> columns;
        for (int i = 0; i < schema->columns.size(); ++i) {
            const DatabaseSchemaInfo &column = schema->columns[i];
            columns.append(QueryColumnInfo{column.columnName, column.dataType, column.formatType, i});
        }
        return columns;
    }
    const std::optional<QueryResult> &rows =
        m_viewState.kind == TableListViewState::Kind::loaded ? m_viewState.result : m_cachedDocuments;
    if (rows && !rows->columns().isEmpty())
        return rows->columns();
    return std::nullopt;
}

void TableDataController::deleteNewRecord(int rowIndex)
{
    // The index may also belong to a stored row with pending edits; testing isNewRow keeps those
    // edits from being dropped.
    if (const RowModification *modification = m_modificationTracker->rowModification(rowIndex);
        modification && modification->isNewRow)
        m_modificationTracker->removeRowModification(rowIndex);
}

void TableDataController::undoRowInsert(int)
{
    // The undo comes from the tracker, which has already dropped the row (and moved later new rows
    // up); the shown rows follow it. Removing the row here again would take the next one.
    setNeedsToSelectLastRow(false);
    if (m_tab)
        m_notifications.post(AppNotification::tableReloadData, {{AppNotification::Key::tableName, m_tab->name()}});
}

void TableDataController::discardChanges()
{
    // Deletions are not in this list, so rows marked for deletion are not covered by this call.
    m_modificationTracker->clearModifications({RowModificationType::update, RowModificationType::insert});
}

// saving

QCoro::Task<> TableDataController::saveModifications()
{
    // The task gets a name before the await for the compiler reason given in runOperation;
    // saveSchemaModifications does the same.
    QCoro::Task<> saving = m_save.saveRows();
    co_await std::move(saving);
}

QCoro::Task<> TableDataController::saveSchemaModifications()
{
    QCoro::Task<> saving = m_save.saveSchema();
    co_await std::move(saving);
}
