/*
 * Stands in for a table's data controller: getters hand back fields the test sets, and requests
 * are stored, counted or ignored instead of carried out. Nothing is loaded, so a reload only notes
 * the operation and turns loading on, which stays on until the load is cancelled or the test
 * changes it. Among the setters, only setState and setFilterConditions send a signal; a field
 * written directly changes silently. sampleResult builds a small result that can serve as the
 * cached rows.
 */
#pragma once

#include "services/tabledata/SchemaModificationTracker.h"
#include "services/tabledata/TableDataSource.h"

#include <QTimer>

#include <memory>

#include <qcoro/qcorotimer.h>

// A table data controller that records what the table content asks of it.
class FakeTableDataSource : public TableDataSource {
public:
    using TableDataSource::TableDataSource;

    TableListViewState state = TableListViewState::loading();
    // Mutable because const getters hand out pointers through which the trackers can be changed.
    // Both trackers are members, so those pointers are good only as long as this object lives.
    mutable TableModificationTracker tracker;
    mutable SchemaModificationTracker schemaTracker;
    std::optional<QueryResult> cached;
    std::optional<DatabaseSchemaResult> schema;
    std::optional<QList<DatabaseIndexInfo>> indexes;
    int indexFetches = 0;
    QList<FilterCondition> conditions;
    bool selectLastRow = false;
    std::optional<QString> sort;
    bool ascending = true;
    std::optional<QString> activeFilter;
    PageInfo page;
    // Returned as it is and not worked out from the trackers, so a fresh source already reports
    // one pending change.
    int pendingChanges = 1;
    bool loading = false;
    QList<LoadOperation> reloads;
    int saveCalls = 0;
    int insertCalls = 0;
    int addRowCalls = 0;
    int cancelCalls = 0;
    // The same count, readable after the source is deleted (closing a tab deletes it).
    std::shared_ptr<int> cancelTally = std::make_shared<int>(0);
    int realtimeCancels = 0;
    QUuid loadId;
    // A running save finishes when this is set true; the failure is then reported.
    bool saveFinished = false;
    std::optional<QString> saveFailure;

    // Use this rather than writing the field when listeners should hear of the change; the new
    // state is in place before the signal goes out.
    void setState(const TableListViewState &value)
    {
        state = value;
        emit dataChanged();
    }

    TableListViewState viewState() const override { return state; }
    TableModificationTracker *modificationTracker() const override { return &tracker; }
    SchemaModificationTracker *schemaModificationTracker() const override { return &schemaTracker; }
    std::optional<QueryResult> cachedDocuments() const override { return cached; }
    std::optional<DatabaseSchemaResult> cachedSchema() const override { return schema; }
    std::optional<QList<DatabaseIndexInfo>> cachedIndexes() const override { return indexes; }
    QList<FilterCondition> filterConditions() const override { return conditions; }
    void setFilterConditions(const QList<FilterCondition> &value) override
    {
        conditions = value;
        // Sent even when the new conditions equal the old ones.
        emit filterInputsChanged();
    }
    bool needsToSelectLastRow() const override { return selectLastRow; }
    void setNeedsToSelectLastRow(bool value) override { selectLastRow = value; }
    std::optional<QString> sortColumn() const override { return sort; }
    void setSortColumn(const std::optional<QString> &value) override { sort = value; }
    bool sortAscending() const override { return ascending; }
    void setSortAscending(bool value) override { ascending = value; }
    std::optional<QString> currentActiveFilter() const override { return activeFilter; }
    void setCurrentActiveFilter(const std::optional<QString> &value) override { activeFilter = value; }
    QSet<QString> updatedFields() const override { return {}; }
    QSet<int> updatedRows() const override { return {}; }
    int pendingChangeCount() const override { return pendingChanges; }
    bool isLoading() const override { return loading; }
    void reload(const LoadOperation &operation) override
    {
        // Kept in call order, repeats included, so a test can check both what was asked for and
        // how often.
        reloads.append(operation);
        loading = true;
    }
    void fetchIndexes(bool) override { ++indexFetches; }
    void applyFilters() override { }
    void markRowsDeleted(int, const QString &) override { }
    void insertRows() override { ++insertCalls; }
    void addRow() override { ++addRowCalls; }
    void deleteNewRecord(int) override { }
    void undoRowInsert(int) override { }
    void discardChanges() override { }
    // Counts the call, then looks at saveFinished every 5 ms. Awaiting the timer gives control
    // back to the event loop, so the test can run on and end the save when it chooses. The flag is
    // not set back here: later saves finish without waiting until the test clears it.
    QCoro::Task<> saveModifications() override
    {
        ++saveCalls;
        while (!saveFinished) {
            QTimer timer;
            timer.start(5);
            co_await timer;
        }
        // Read only once the save is let go, so a test can still set the failure while the save is
        // running.
        if (saveFailure)
            presentError(*saveFailure);
    }
    QCoro::Task<> saveSchemaModifications() override { co_return; }

    // Shows up in reloads like a direct request, as a LoadIfNeeded.
    void load() override { reload(LoadIfNeeded{}); }
    QUuid loadingTaskID() const override { return loadId; }
    void setLoadingTaskID(const QUuid &id) override { loadId = id; }
    void cancelLoadingTask() override
    {
        // Counted even when nothing is loading. A test that needs the count after this object is
        // gone has to copy the cancelTally pointer beforehand.
        ++cancelCalls;
        ++*cancelTally;
        loading = false;
    }
    void cancelRealtimeSubscription() override { ++realtimeCancels; }
    PageInfo pageInfo() const override { return page; }
};

// Rows "id" 1..n and "name" "Row 1".."Row n".
inline QueryResult sampleResult(int rows)
{
    QueryResult result({QueryColumnInfo{QStringLiteral("id"), QStringLiteral("integer"), std::nullopt, 0},
                        QueryColumnInfo{QStringLiteral("name"), QStringLiteral("text"), std::nullopt, 1}});
    for (int i = 0; i < rows; ++i) {
        QueryRowCells row;
        // Cells are filed under the names of the columns above, so a renamed column needs the same
        // change here.
        row.insert(QStringLiteral("id"), QueryRowInfo(DatabaseValue::makeInt(i + 1), QStringLiteral("integer")));
        row.insert(QStringLiteral("name"), QueryRowInfo(DatabaseValue::makeString(QStringLiteral("Row %1").arg(i + 1)), QStringLiteral("text")));
        result.appendRow(row);
    }
    // The total agrees with the rows held; rows = 0 gives the two columns, no rows and a total of
    // 0.
    result.totalCount = rows;
    return result;
}

// The table content of one tab inside a window of its own.
