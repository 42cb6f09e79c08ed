#pragma once

#include "model/QueryResult.h"
#include "model/RowFilter.h"
#include "model/SchemaTypes.h"
#include "services/TableDataControllerHandle.h"
#include "services/tabledata/TableListViewState.h"
#include "services/tabledata/TableModificationTracker.h"

class SchemaModificationTracker;

#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

// What the table content of a tab reads from and asks of the tab's table data controller.
// TableDataController implements it; tests use fakes through ConnectionInstance's controller factory.
class TableDataSource : public TableDataControllerHandle {
    Q_OBJECT
public:
    // Rows of a page when nobody chose another size.
    static constexpr int defaultPageSize = 300;

    // The load of a shown tab: the cached page while the connection and database stay the same.
    struct LoadIfNeeded {
        friend bool operator==(const LoadIfNeeded &, const LoadIfNeeded &) = default;
    };
    // Refresh, paging, sorting and filtering. force bypasses the cached page; includeSchema reads
    // the schema when it is missing; without a filter the active one stays; keepShownPage leaves
    // the page shown as it is until the new one comes, in place of showing loading meanwhile.
    struct PageReload {
        bool skipNextRealtimeEvent = true;
        bool force = true;
        bool includeSchema = false;
        int page = 1;
        int pageSize = defaultPageSize;
        std::optional<QString> filter;
        bool keepShownPage = false;
        friend bool operator==(const PageReload &, const PageReload &) = default;
    };
    using LoadOperation = std::variant<LoadIfNeeded, PageReload>;

    // Where the shown page stands: its number, its size and how many rows the table has (the
    // matching ones when a filter is on). The page bar counts its pages from these.
    struct PageInfo {
        int page = 1;
        int pageSize = defaultPageSize;
        qint64 rowCount = 0;
        // The rows are still being counted: rowCount is what the pages read so far tell.
        bool isCounting = false;
    };

    using TableDataControllerHandle::TableDataControllerHandle;

    virtual TableListViewState viewState() const = 0;
    virtual std::optional<QueryResult> cachedDocuments() const = 0;
    virtual std::optional<DatabaseSchemaResult> cachedSchema() const = 0;
    virtual std::optional<QList<DatabaseIndexInfo>> cachedIndexes() const = 0;
    virtual QList<FilterCondition> filterConditions() const = 0;
    virtual void setFilterConditions(const QList<FilterCondition> &conditions) = 0;
    virtual bool needsToSelectLastRow() const = 0;
    virtual void setNeedsToSelectLastRow(bool value) = 0;
    virtual std::optional<QString> sortColumn() const = 0;
    virtual void setSortColumn(const std::optional<QString> &column) = 0;
    virtual bool sortAscending() const = 0;
    virtual void setSortAscending(bool ascending) = 0;
    virtual std::optional<QString> currentActiveFilter() const = 0;
    virtual void setCurrentActiveFilter(const std::optional<QString> &filter) = 0;
    virtual QSet<QString> updatedFields() const = 0;
    virtual QSet<int> updatedRows() const = 0;
    virtual int pendingChangeCount() const = 0;
    // The tab's pending row edits (the grid records into it).
    virtual TableModificationTracker *modificationTracker() const = 0;
    // The tab's pending schema edits (schema mode records into it, the schema save applies it).
    virtual SchemaModificationTracker *schemaModificationTracker() const = 0;

    // A load runs (the controller's loading task is set).
    virtual bool isLoading() const = 0;
    // New load id, running load cancelled and forgotten: late results are dropped.
    void cancelLoading();
    // Cancels the running load and runs this one; only the newest load applies its rows.
    virtual void reload(const LoadOperation &operation) = 0;
    // Reads the table's indexes for the schema view: once, unless forced.
    virtual void fetchIndexes(bool force) = 0;
    virtual void applyFilters() = 0;
    virtual void markRowsDeleted(int rowIndex, const QString &tableName) = 0;
    virtual void insertRows() = 0;
    virtual void addRow() = 0;
    virtual void deleteNewRecord(int rowIndex) = 0;
    virtual void undoRowInsert(int rowIndex) = 0;
    virtual void discardChanges() = 0;
    // Saves report failures through the error flags below, never by throwing.
    virtual QCoro::Task<> saveModifications() = 0;
    virtual QCoro::Task<> saveSchemaModifications() = 0;

    // Changes come with dataChanged, or pageInfoChanged when only the bar's figures changed. The default is
    // one empty page.
    virtual PageInfo pageInfo() const { return {}; }

    bool isProcessingUpdates() const { return m_isProcessingUpdates; }
    bool isProcessingSchemaUpdates() const { return m_isProcessingSchemaUpdates; }
    void setProcessingUpdates(bool value);
    void setProcessingSchemaUpdates(bool value);

    // Failures to show: an operation error and a view-state error.
    std::optional<QString> currentError() const { return m_currentError; }
    // The operation error tells only of warnings: the operation did all it was asked.
    bool currentErrorOnlyWarns() const { return m_currentErrorOnlyWarns; }
    bool showingErrorAlert() const { return m_showingErrorAlert; }
    bool showingViewStateError() const { return m_showingViewStateError; }
    QString viewStateErrorMessage() const { return m_viewStateErrorMessage; }
    void presentError(const QString &description);
    // Shown where an error is, for an operation that did all it was asked with the server's warnings.
    void presentWarnings(const QString &description);
    void setShowingErrorAlert(bool value);
    void setShowingViewStateError(bool value);
    // When the view state is an error, raises the view-state error with its message.
    void presentViewStateError();

signals:
    void dataChanged();       // view state, cached rows, schema, indexes, select-last-row request
    void pageInfoChanged();   // the page bar's figures alone: the count came, or a read started (the rows shown stay)
    void filterInputsChanged();
    void highlightsChanged();
    void errorsChanged();
    void processingChanged();
    void sortChanged();

private:
    void present(const QString &description, bool onlyWarns);

    bool m_isProcessingUpdates = false;
    bool m_isProcessingSchemaUpdates = false;
    std::optional<QString> m_currentError;
    bool m_currentErrorOnlyWarns = false;
    bool m_showingErrorAlert = false;
    bool m_showingViewStateError = false;
    QString m_viewStateErrorMessage;
};
