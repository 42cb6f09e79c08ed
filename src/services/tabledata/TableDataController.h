#pragma once

#include "model/DatabaseTab.h"
#include "services/StoppableCall.h"
#include "services/ConnectionInstance.h"
#include "services/tabledata/TableChangeDetector.h"
#include "services/tabledata/TableDataLogging.h"
#include "services/tabledata/TableDataSource.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "services/tabledata/TableModificationTracker.h"
#include "services/tabledata/TableSave.h"

#include <QPointer>

#include <memory>

class DatabaseError;
class NotificationCenter;
class TableRealtimeFeed;

// The data of one table tab: loads its pages and schema through the tab's connection, serves them
// from its cache while the connection and database stay the same, and holds the tab's unsaved
// edits until they are saved (TableSave) or discarded; a Convex table's pages come live
// (TableRealtimeFeed). Main thread only. Every load carries the id it was started under and
// applies nothing once loadingTaskID holds another.
class TableDataController : public TableDataSource {
    Q_OBJECT
public:
    // The instance is never null; its environment's notification centre hears of reloaded rows.
    TableDataController(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent = nullptr);
    ~TableDataController() override;

    ConnectionInstance *instance() const { return m_instance; }
    DatabaseTab *tab() const { return m_tab; }
    TableModificationTracker *modificationTracker() const override { return m_modificationTracker; }
    SchemaModificationTracker *schemaModificationTracker() const override { return m_schemaModificationTracker; }
    // The connection generation the cached page was filled under.
    std::optional<qint64> cacheGeneration() const { return m_cachedConnectionGeneration; }
    bool isCacheStale() const;
    TableRealtimeFeed *realtimeFeed() const { return m_realtimeFeed; }

    TableListViewState viewState() const override { return m_viewState; }
    std::optional<QueryResult> cachedDocuments() const override { return m_cachedDocuments; }
    std::optional<DatabaseSchemaResult> cachedSchema() const override { return m_cachedSchema; }
    std::optional<QList<DatabaseIndexInfo>> cachedIndexes() const override { return m_cachedIndexes; }
    QList<FilterCondition> filterConditions() const override { return m_filterConditions; }
    void setFilterConditions(const QList<FilterCondition> &conditions) override;
    bool needsToSelectLastRow() const override { return m_needsToSelectLastRow; }
    void setNeedsToSelectLastRow(bool value) override;
    std::optional<QString> sortColumn() const override { return m_sortColumn; }
    void setSortColumn(const std::optional<QString> &column) override;
    bool sortAscending() const override { return m_sortAscending; }
    void setSortAscending(bool ascending) override;
    std::optional<QString> currentActiveFilter() const override { return m_currentActiveFilter; }
    void setCurrentActiveFilter(const std::optional<QString> &filter) override;
    QSet<QString> updatedFields() const override { return m_updatedFields; }
    QSet<int> updatedRows() const override { return m_updatedRows; }
    int pendingChangeCount() const override { return m_modificationTracker->pendingRowCount(); }
    PageInfo pageInfo() const override { return m_pageInfo; }

    // The first load, started by the connection instance when it opens the tab.
    void load() override;
    QUuid loadingTaskID() const override { return m_loadingTaskID; }
    void setLoadingTaskID(const QUuid &id) override { m_loadingTaskID = id; }
    void cancelLoadingTask() override;
    bool isLoading() const override { return bool(m_loadingTask); }
    void reload(const LoadOperation &operation) override;
    void fetchIndexes(bool force) override;
    bool isFetchingIndexes() const { return m_isFetchingIndexes; }
    void applyFilters() override;
    // Reads page 1 again with currentActiveFilter as it stands and a fresh schema (the per-table chat
    // writes the filter first).
    void applyFilterTextAndReload();
    // Reads page 1 again, forced, with currentActiveFilter; done once that page shows (or a later
    // load took its place). keepShownPage: see PageReload.
    QCoro::Task<> reloadFirstPage(bool keepShownPage = false);
    // The engine's filter text for the tab's own column-equals-value filter.
    std::optional<QString> activeFilter() const;
    void markRowsDeleted(int rowIndex, const QString &tableName) override;
    void insertRows() override;
    // Pasted rows (JSON or tab-separated lines) become new rows after the page.
    void insertRows(const QString &text);
    // The columns of a new row: the schema's when known, else the page's.
    std::optional<QList<QueryColumnInfo>> displayColumns() const;
    void addRow() override;
    void deleteNewRecord(int rowIndex) override;
    void undoRowInsert(int rowIndex) override;
    void discardChanges() override;
    QCoro::Task<> saveModifications() override;
    QCoro::Task<> saveSchemaModifications() override;

    // True when the page's column names differ from the schema's (no columns never deviate).
    static bool schemaDeviates(const std::optional<QList<QueryColumnInfo>> &columns,
                               const std::optional<DatabaseSchemaResult> &schema);
    void setSchemaDeviation(bool deviates);
    // Reads the tab's schema again, bypassing the cache, and marks the tab when its page deviates.
    void rereadSchema();

    // Live tables (Convex): follows the table from this page with the tab's filter and order.
    QCoro::Task<> startRealtimeIfSupported(int page);
    void cancelRealtimeSubscription() override;

    // Shown rows at and after this index are new rows not saved yet.
    int firstInsertedRowIndex() const { return m_storedRowCount; }

private:
    struct Fetch {
        bool force = true;
        bool includeSchema = false;
        bool refreshSchema = false;
        int page = 1;
        int pageSize = defaultPageSize;
        std::optional<QString> filter;
        bool keepShownPage = false;
    };
    // The running load: its stop flag (set when it is cancelled).
    struct LoadingTask {
        std::shared_ptr<bool> stopped;
    };

    QCoro::Task<void> startLoad(const LoadOperation &operation);
    static QCoro::Task<void> runOperation(QPointer<TableDataController> self, QUuid loadId,
                                          std::shared_ptr<bool> stopped, LoadOperation operation);
    QCoro::Task<void> loadIfNeeded(QUuid loadId, std::shared_ptr<bool> stopped);
    QCoro::Task<void> fetchData(QUuid loadId, std::shared_ptr<bool> stopped, Fetch fetch);
    static QCoro::Task<void> fetchPage(QPointer<TableDataController> self, QUuid loadId,
                                       std::shared_ptr<bool> stopped, Fetch fetch);
    // The row count of the page read that started counting, once it arrives, unless a newer page
    // read has started its own count meanwhile.
    static QCoro::Task<void> showRowCount(QPointer<TableDataController> self, std::shared_ptr<StoppableCall> reading,
                                          QCoro::Task<qint64> counting, qint64 readRows);
    static QCoro::Task<void> fetchSchema(QPointer<TableDataController> self, QString table,
                                         std::optional<QString> schema, bool refresh, bool checkDeviation);
    static QCoro::Task<void> runFetchIndexes(QPointer<TableDataController> self, QString table,
                                             std::optional<QString> schema, bool force);
    static QCoro::Task<void> clearHighlightsLater(QPointer<TableDataController> self);
    bool isCurrentLoad(const QUuid &loadId, const std::shared_ptr<bool> &stopped) const;
    bool isReady() const;
    bool cacheMatches() const;
    std::optional<QString> connectedDatabaseName() const;
    void storeCacheKey();
    void setViewState(const TableListViewState &state);
    void ensureSchemaLoaded();
    // A live page: in place of the page a reload read, or with the rows and fields it changed.
    void applyLivePage(const QueryResult &page, const std::optional<TableChangeDetector::Changes> &changes);
    void applySchemaDeviation();
    // The rows of the page now shown; pending edits follow their rows to it.
    void setStoredRows(std::optional<QueryResult> rows);
    // Stored rows of the page followed by the new rows, shown as one result.
    void rebuildShownRows();
    int shownRowCount() const;

    QPointer<ConnectionInstance> m_instance;
    NotificationCenter &m_notifications;
    QPointer<DatabaseTab> m_tab;
    TableModificationTracker *m_modificationTracker;
    SchemaModificationTracker *m_schemaModificationTracker;
    TableRealtimeFeed *m_realtimeFeed;
    QUuid m_loadingTaskID = QUuid::createUuid();
    std::optional<LoadingTask> m_loadingTask;
    // The count of the latest page read, given up when a newer read starts so it does not hold that one up.
    std::shared_ptr<StoppableCall> m_rowCounting;
    TableListViewState m_viewState = TableListViewState::loading();
    PageInfo m_pageInfo;
    std::optional<QueryResult> m_storedRows; // the page as read, without new rows
    int m_storedRowCount = 0;
    std::optional<QueryResult> m_cachedDocuments;
    std::optional<DatabaseSchemaResult> m_cachedSchema;
    std::optional<QList<DatabaseIndexInfo>> m_cachedIndexes;
    std::optional<QString> m_cachedTabName;
    std::optional<qint64> m_cachedConnectionGeneration;
    std::optional<QString> m_cachedDatabaseName;
    bool m_isFetchingIndexes = false;
    bool m_isFetchingSchema = false;
    QList<FilterCondition> m_filterConditions;
    std::optional<QString> m_lastTabFilterColumn;
    std::optional<QString> m_lastTabFilterValue;
    bool m_needsToSelectLastRow = false;
    std::optional<QString> m_sortColumn;
    bool m_sortAscending = true;
    std::optional<QString> m_currentActiveFilter;
    QSet<QString> m_updatedFields;
    QSet<int> m_updatedRows;
    TableSave m_save{*this};
};
