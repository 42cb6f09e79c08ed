#pragma once

#include "services/TableDataSource.h"
#include "services/TableModificationTracker.h"

#include <QLoggingCategory>
#include <QPointer>

#include <functional>
#include <memory>

class ConnectionInstance;
class DatabaseTab;

Q_DECLARE_LOGGING_CATEGORY(lcTableData)

// The data of one table tab: loads its rows and schema through the tab's connection, keeps them,
// and holds the tab's unsaved edits until they are saved or discarded. Main thread only. A load
// carries the id it was started under; a load whose id is no longer loadingTaskID is dropped.
class TableDataController : public TableDataSource {
    Q_OBJECT
public:
    TableDataController(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent = nullptr);
    ~TableDataController() override;

    ConnectionInstance *instance() const { return m_instance; }
    DatabaseTab *tab() const { return m_tab; }
    TableModificationTracker *modificationTracker() const override { return m_modificationTracker; }
    // The connection generation the cached rows and schema were filled under.
    std::optional<qint64> cacheGeneration() const { return m_cacheGeneration; }
    bool isCacheStale() const;
    bool isSubscribed() const { return m_isSubscribed; }
    bool skipsNextRealtimeEvent() const { return m_skipNextRealtimeEvent; }

    ViewState viewState() const override { return m_viewState; }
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
    int pendingChangeCount() const override { return m_modificationTracker->changeCount(); }
    PageInfo pageInfo() const override { return m_pageInfo; }

    void load() override;
    QUuid loadingTaskID() const override { return m_loadingTaskID; }
    void setLoadingTaskID(const QUuid &id) override { m_loadingTaskID = id; }
    void cancelLoadingTask() override;
    bool isLoading() const override { return bool(m_loadingTask); }
    void reload(const std::optional<Fetch> &fetch) override;
    void cancelRealtimeSubscription() override;
    void applyFilters() override;
    void markRowsDeleted(int rowIndex, const QString &tableName) override;
    void insertRows() override;
    // Rows from tab-separated lines, fields in the order of the shown columns.
    void insertRows(const QString &text);
    void addRow() override;
    void deleteNewRecord(int rowIndex) override;
    void undoRowInsert(int rowIndex) override;
    void discardChanges() override;
    // Records an edited cell of a shown row (a stored row or a new one).
    bool trackCellEdit(int rowIndex, const QString &column, const QVariant &value);
    void addColumn() override;
    QCoro::Task<> saveModifications() override;
    QCoro::Task<> saveSchemaModifications() override;

    // Shown rows at and after this index are new rows not saved yet.
    int firstInsertedRowIndex() const { return m_storedRowCount; }
    static const QString schemaChangesUnavailableMessage;

private:
    // The running load: its stop flag (set when it is cancelled).
    struct LoadingTask {
        std::shared_ptr<bool> stopped;
    };

    static QCoro::Task<void> runLoad(QPointer<TableDataController> self, QUuid loadId, std::shared_ptr<bool> stopped,
                                     Fetch fetch, bool forceSchemaRefresh);
    bool isCurrentLoad(const QUuid &loadId, const std::shared_ptr<bool> &stopped) const;
    void startLoad(const Fetch &fetch, bool forceSchemaRefresh);
    void setViewState(const ViewState &state);
    // Stored rows of the last load followed by the new rows, shown as one result.
    void rebuildShownRows();
    std::optional<DatabaseRecordID> recordID(int rowIndex) const;
    std::optional<QString> renderedFilter(const std::optional<QString> &filterText) const;

    QPointer<ConnectionInstance> m_instance;
    QPointer<DatabaseTab> m_tab;
    TableModificationTracker *m_modificationTracker;
    QUuid m_loadingTaskID = QUuid::createUuid();
    std::optional<LoadingTask> m_loadingTask;
    ViewState m_viewState = ViewState::loading();
    PageInfo m_pageInfo;
    std::optional<QueryResult> m_storedRows; // the last loaded page, without new rows
    std::optional<QueryResult> m_cachedDocuments;
    std::optional<DatabaseSchemaResult> m_cachedSchema;
    std::optional<QList<DatabaseIndexInfo>> m_cachedIndexes;
    std::optional<qint64> m_cacheGeneration;
    int m_storedRowCount = 0;
    QList<FilterCondition> m_filterConditions;
    // The tab's filter column and value last turned into conditions.
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> m_appliedTabFilter;
    bool m_needsToSelectLastRow = false;
    std::optional<QString> m_sortColumn;
    bool m_sortAscending = true;
    std::optional<QString> m_currentActiveFilter;
    QSet<QString> m_updatedFields;
    QSet<int> m_updatedRows;
    bool m_isSubscribed = false;
    QUuid m_subscriptionID = QUuid::createUuid();
    bool m_skipNextRealtimeEvent = false;
    // Our own guard: the floating bar raises the processing flag before it calls the save.
    bool m_saveRunning = false;
};
