#include "services/tabledata/TableDataController.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "model/RecordSetter.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"

#include <qcoro/qcorotask.h>

#include <QSignalBlocker>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcTableData, "tavo.tabledata", QtInfoMsg)

namespace {

const QString noConnectionMessage = QStringLiteral("No active database connection");

} // namespace

const QString TableDataController::schemaChangesUnavailableMessage =
    QStringLiteral("Changing the columns of a table is not available in this version.");

TableDataController::TableDataController(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent)
    : TableDataSource(parent), m_instance(instance), m_tab(tab), m_modificationTracker(new TableModificationTracker(this))
{
    connect(m_modificationTracker, &TableModificationTracker::changed, this, &TableDataSource::dataChanged);
    connect(m_modificationTracker, &TableModificationTracker::newRowsChanged, this, &TableDataController::rebuildShownRows);
}

TableDataController::~TableDataController()
{
    // A load still in flight finds its id gone and drops its result.
    cancelLoadingTask();
}

bool TableDataController::isCacheStale() const
{
    return m_instance && m_cacheGeneration && *m_cacheGeneration != m_instance->connectionGeneration();
}

// MARK: fields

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

void TableDataController::setViewState(const ViewState &state)
{
    m_viewState = state;
    emit dataChanged();
}

// MARK: loading

void TableDataController::load()
{
    if (!m_instance || !m_instance->databaseService()->activeDriverBox())
        return;
    reload(std::nullopt);
}

void TableDataController::cancelLoadingTask()
{
    if (!m_loadingTask)
        return;
    *m_loadingTask->stopped = true;
    m_loadingTask.reset();
}

void TableDataController::reload(const std::optional<Fetch> &fetch)
{
    m_loadingTaskID = QUuid::createUuid();
    cancelLoadingTask();
    if (fetch) {
        m_skipNextRealtimeEvent = fetch->skipNextRealtimeEvent;
        startLoad(*fetch, false);
        return;
    }
    // The standard load: first page, the active filter, a fresh schema when the tab asks for
    // one or the cache is from an earlier connection.
    const bool forceRefresh = (m_tab && m_tab->forceFetch()) || isCacheStale();
    if (m_tab)
        m_tab->setForceFetch(false);
    startLoad(Fetch{.page = 1,
                    .pageSize = defaultPageSize,
                    .filterText = std::nullopt,
                    .skipNextRealtimeEvent = false,
                    .force = true,
                    .includeSchema = false}, forceRefresh);
}

void TableDataController::startLoad(const Fetch &fetch, bool forceSchemaRefresh)
{
    auto stopped = std::make_shared<bool>(false);
    m_loadingTask = LoadingTask{stopped};
    // The bar shows the page asked for at once; the row count stays until the new one arrives.
    m_pageInfo = PageInfo{qMax(1, fetch.page), qMax(1, fetch.pageSize), m_pageInfo.rowCount};
    setViewState(ViewState::loading());
    runLoad(QPointer<TableDataController>(this), m_loadingTaskID, stopped, fetch, forceSchemaRefresh);
}

bool TableDataController::isCurrentLoad(const QUuid &loadId, const std::shared_ptr<bool> &stopped) const
{
    return !*stopped && m_loadingTaskID == loadId && m_instance && m_tab;
}

std::optional<QString> TableDataController::renderedFilter(const std::optional<QString> &filterText) const
{
    if (filterText && !filterText->trimmed().isEmpty())
        return filterText;
    if (m_currentActiveFilter && !m_currentActiveFilter->trimmed().isEmpty())
        return m_currentActiveFilter;
    const QString rendered =
        m_instance->databaseService()->filterText(m_filterConditions, m_tab->name(), m_tab->databaseSchema());
    if (rendered.trimmed().isEmpty())
        return std::nullopt;
    return rendered;
}

QCoro::Task<void> TableDataController::runLoad(QPointer<TableDataController> self, QUuid loadId,
                                               std::shared_ptr<bool> stopped, Fetch fetch, bool forceSchemaRefresh)
{
    if (!self || !self->isCurrentLoad(loadId, stopped))
        co_return;
    DatabaseService *service = self->m_instance->databaseService();
    const QString table = self->m_tab->name();
    const std::optional<QString> schema = self->m_tab->databaseSchema();
    const std::optional<QString> sortColumn = self->m_sortColumn;
    const bool ascending = self->m_sortAscending;
    const qint64 generation = self->m_instance->connectionGeneration();
    const bool wantsIndexes = self->m_instance->connection()->databaseType() != DatabaseType::mongodb
        && self->m_instance->connection()->databaseType() != DatabaseType::convex;

    // A filter statement goes to the driver's raw-query path.
    DatabaseValueMap filter;
    if (const std::optional<QString> text = self->renderedFilter(fetch.filterText)) {
        filter.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(*text));
        qCDebug(lcTableData) << "Loading" << table << "with filter" << *text;
    }
    const qint64 pageSize = qMax(1, fetch.pageSize);
    const qint64 skip = qint64(qMax(1, fetch.page) - 1) * pageSize;

    // Rows, schema and indexes are asked for together; every task is awaited so none outlives
    // this frame.
    std::optional<QFuture<QueryResult>> rowsFuture;
    std::optional<QFuture<qint64>> countFuture;
    std::exception_ptr rowsError;
    if (const auto box = service->activeDriverBox()) {
        rowsFuture = box->run([table, schema, filter, skip, pageSize, sortColumn, ascending](DatabaseDriver &driver) {
            return driver.findDocuments(table, schema, filter, skip, pageSize, sortColumn, ascending);
        });
        // The page bar counts every row the filter lets through, not only this page's.
        countFuture = box->run([table, schema, filter](DatabaseDriver &driver) {
            return driver.countDocuments(table, schema, filter);
        });
    } else
        rowsError = std::make_exception_ptr(DatabaseError(DatabaseError::Code::operationFailed, noConnectionMessage));
    QCoro::Task<DatabaseSchemaResult> schemaTask = service->fetchTableSchema(table, schema, forceSchemaRefresh);
    std::optional<QCoro::Task<QList<DatabaseIndexInfo>>> indexTask;
    if (wantsIndexes)
        indexTask.emplace(service->fetchIndexes(table, schema, false));

    std::optional<QueryResult> rows;
    if (rowsFuture) {
        try {
            rows = co_await std::move(*rowsFuture);
        } catch (...) {
            rowsError = std::current_exception();
        }
    }
    std::optional<qint64> rowCount;
    if (countFuture) {
        try {
            rowCount = co_await std::move(*countFuture);
        } catch (...) {
            qCDebug(lcTableData).noquote() << "Failed to count rows: " + describeException(std::current_exception());
        }
    }
    std::optional<DatabaseSchemaResult> tableSchema;
    try {
        tableSchema = co_await std::move(schemaTask);
    } catch (...) {
        qCDebug(lcTableData).noquote() << "Failed to fetch table schema: " + describeException(std::current_exception());
    }
    std::optional<QList<DatabaseIndexInfo>> indexes;
    if (indexTask) {
        try {
            indexes = co_await std::move(*indexTask);
        } catch (...) {
            qCDebug(lcTableData).noquote() << "Failed to fetch indexes: " + describeException(std::current_exception());
        }
    }

    if (!self || !self->isCurrentLoad(loadId, stopped))
        co_return;
    self->m_loadingTask.reset();
    if (rowsError) {
        self->setViewState(ViewState::error(describeException(rowsError)));
        co_return;
    }
    // Without a count the pages read so far are all the bar knows of.
    self->m_pageInfo.rowCount = rowCount.value_or(skip + (rows ? qint64(rows->rowCount()) : 0));
    self->setStoredRows(std::move(rows));
    self->m_cachedSchema = tableSchema;
    if (indexes)
        self->m_cachedIndexes = indexes;
    self->m_cacheGeneration = generation;
    self->m_updatedFields.clear();
    self->m_updatedRows.clear();
    self->rebuildShownRows();
}

void TableDataController::rebuildShownRows()
{
    if (!m_storedRows) {
        m_cachedDocuments.reset();
        if (m_viewState.kind == ViewState::Kind::loaded)
            setViewState(ViewState::loading());
        return;
    }
    QueryResult shown = *m_storedRows;
    for (const RowModification &newRow : m_modificationTracker->newRows()) {
        QueryRowCells row;
        for (const QueryColumnInfo &column : shown.columns()) {
            const CellModification *cell = newRow.cell(column.name);
            std::optional<DatabaseValue> value;
            if (cell && cell->newValue)
                value = DatabaseValue::makeString(*cell->newValue);
            row.insert(column.name, QueryRowInfo(std::move(value), column.dataType, column.format));
        }
        shown.appendRow(row);
    }
    m_cachedDocuments = shown;
    setViewState(ViewState::loaded(std::move(shown), m_cachedSchema));
}

// MARK: filters and real-time updates

void TableDataController::applyFilters()
{
    if (!m_tab)
        return;
    const std::pair<std::optional<QString>, std::optional<QString>> tabFilter{m_tab->filterColumn(), m_tab->filterValue()};
    if (m_appliedTabFilter && *m_appliedTabFilter == tabFilter)
        return;
    m_appliedTabFilter = tabFilter;
    QList<FilterCondition> conditions;
    if (tabFilter.first && !tabFilter.first->isEmpty() && tabFilter.second)
        conditions.append(FilterCondition::make(FilterConjunction::whereClause, *tabFilter.first, FilterOperator::equals,
                                                *tabFilter.second));
    // A filter text typed for the old conditions no longer describes the tab's filter.
    setCurrentActiveFilter(std::nullopt);
    setFilterConditions(conditions);
}

void TableDataController::cancelRealtimeSubscription()
{
    if (!m_isSubscribed)
        return;
    if (m_instance)
        m_instance->databaseService()->cancelSubscription(m_subscriptionID);
    m_isSubscribed = false;
    qCDebug(lcTableData).noquote() << "🛑 Cancelled real-time subscription for table: " + (m_tab ? m_tab->name() : QString());
}

// MARK: pending edits

std::optional<DatabaseRecordID> TableDataController::recordID(int rowIndex) const
{
    if (!m_storedRows || rowIndex < 0 || rowIndex >= m_storedRowCount)
        return std::nullopt;
    // The table's own single-column primary key names a row exactly; otherwise the usual guess.
    if (m_cachedSchema) {
        QStringList keyColumns;
        for (const DatabaseSchemaInfo &column : m_cachedSchema->columns)
            if (!column.primaryKeyConstraints().isEmpty())
                keyColumns.append(column.columnName);
        if (keyColumns.size() == 1) {
            const std::optional<QueryRowInfo> cell = m_storedRows->cell(rowIndex, keyColumns.first());
            if (cell && cell->value() && !cell->value()->isNull())
                return DatabaseRecordID{keyColumns.first(), *cell->value()};
        }
    }
    return DatabaseRecordID::forRow(rowIndex, *m_storedRows);
}

void TableDataController::setStoredRows(std::optional<QueryResult> rows)
{
    m_storedRows = std::move(rows);
    m_storedRowCount = m_storedRows ? int(m_storedRows->rowCount()) : 0;
    QList<std::optional<DatabaseRecordID>> identities;
    identities.reserve(m_storedRowCount);
    for (int i = 0; i < m_storedRowCount; ++i)
        identities.append(recordID(i));
    // Pending edits follow their rows to where this page shows them.
    const QSignalBlocker blocker(m_modificationTracker);
    m_modificationTracker->setPage(identities);
}

void TableDataController::markRowsDeleted(int rowIndex, const QString &tableName)
{
    if (!m_tab || tableName != m_tab->name())
        return;
    m_modificationTracker->trackRowDeletion(rowIndex);
    NotificationCenter::instance().post(AppNotification::tableReloadData, {{AppNotification::Key::tableName, tableName}});
}

int TableDataController::shownRowCount() const
{
    return m_storedRowCount + int(m_modificationTracker->newRows().size());
}

void TableDataController::addRow()
{
    if (!m_storedRows)
        return;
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
    if (!m_cachedSchema || !m_storedRows)
        return;
    QStringList columns;
    for (const QueryColumnInfo &column : m_storedRows->columns())
        columns.append(column.name);
    if (columns.isEmpty())
        for (const DatabaseSchemaInfo &column : m_cachedSchema->columns)
            columns.append(column.columnName);
    QList<ColumnMap<CellText>> rows;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        ColumnMap<CellText> values;
        // An empty field leaves the column to its default.
        for (int i = 0; i < fields.size() && i < columns.size(); ++i)
            if (!fields[i].isEmpty())
                values.insert(columns[i], fields[i]);
        rows.append(values);
    }
    m_modificationTracker->trackRowInserts(shownRowCount(), rows);
}

void TableDataController::deleteNewRecord(int rowIndex)
{
    if (const RowModification *modification = m_modificationTracker->rowModification(rowIndex);
        modification && modification->isNewRow)
        m_modificationTracker->removeRowModification(rowIndex);
}

void TableDataController::undoRowInsert(int rowIndex)
{
    deleteNewRecord(rowIndex);
}

void TableDataController::discardChanges()
{
    m_modificationTracker->clearModifications({RowModificationType::update, RowModificationType::insert});
}

namespace {

QVariant recordValue(const CellText &text)
{
    return text ? QVariant(*text) : QVariant();
}

// Stored rows in page order first, then the new rows in shown order; off-page rows last.
QList<RowModification> saveOrder(QList<RowModification> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const RowModification &a, const RowModification &b) {
        const auto rank = [](const RowModification &row) {
            return std::pair{row.rowIndex < 0 ? 2 : (row.isNewRow ? 1 : 0), row.rowIndex};
        };
        return rank(a) < rank(b);
    });
    return rows;
}

} // namespace

QCoro::Task<> TableDataController::saveModifications()
{
    if (m_saveRunning || !m_tab || !m_instance || !m_modificationTracker->hasChanges())
        co_return;
    m_saveRunning = true;
    QPointer<TableDataController> self(this);
    QPointer<DatabaseService> service = m_instance->databaseService();
    const QString table = m_tab->name();
    const std::optional<QString> schema = m_tab->databaseSchema();
    const bool isConvex = service->isConvexConnection();
    const QList<RowModification> pending = saveOrder(m_modificationTracker->modifiedRows());
    setProcessingUpdates(true);

    // Stops at the first failing write; what was written leaves the tracker either way, so a
    // later save does not write it again.
    QList<RowModification> written;
    int unidentified = 0;
    std::optional<QString> failure;
    for (const RowModification &row : pending) {
        try {
            if (!service)
                throw DatabaseError(DatabaseError::Code::operationFailed, noConnectionMessage);
            if (row.isNewRow) {
                // A new row marked deleted was never written: dropping it is all there is to do.
                if (row.type != RowModificationType::delete_) {
                    RecordValues values;
                    for (const CellModification &cell : row.cellModifications)
                        values.insert(cell.columnName, recordValue(cell.newValue));
                    auto awaited = service->insertRecord(table, schema, values);
                    co_await std::move(awaited);
                }
            } else if (!row.recordID) {
                ++unidentified;
                continue;
            } else if (row.type == RowModificationType::delete_) {
                auto awaited = service->deleteRecord(table, schema, *row.recordID);
                co_await std::move(awaited);
            } else {
                RecordValues changes;
                for (const CellModification &cell : row.cellModifications)
                    if (cell.isChanged())
                        changes.insert(cell.columnName, recordValue(cell.newValue));
                auto awaited = service->updateRecord(table, schema, *row.recordID, changes);
                co_await std::move(awaited);
            }
            written.append(row);
        } catch (...) {
            failure = describeException(std::current_exception());
            break;
        }
    }
    if (!self)
        co_return;
    m_saveRunning = false;
    m_modificationTracker->removeSavedRows(written);
    setProcessingUpdates(false);
    QStringList report;
    if (failure) {
        report.append(*failure);
        if (!written.isEmpty())
            report.append(tr("%n row(s) were saved before this failure; the others are still pending.", "",
                             int(written.size())));
    }
    if (unidentified > 0)
        report.append(tr("%n change(s) were not saved: no column identifies their rows uniquely.", "", unidentified));
    if (!report.isEmpty())
        presentError(report.join(QStringLiteral("\n\n")));
    if (!written.isEmpty() && !isConvex)
        reload(std::nullopt);
}

void TableDataController::addColumn()
{
    presentError(schemaChangesUnavailableMessage);
}

QCoro::Task<> TableDataController::saveSchemaModifications()
{
    presentError(schemaChangesUnavailableMessage);
    co_return;
}
