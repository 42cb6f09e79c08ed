#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include "services/TableModificationTracker.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

// What happens to a row on save.
enum class RowModificationType { update, insert, deletion };

// One pending cell: the text the cell had before the user changed it and the text the user left
// (none: SQL NULL).
struct PendingCell {
    QString originalValue;
    std::optional<QString> newValue;
    bool isChanged() const { return newValue != std::optional<QString>(originalValue); }
};

// The grid's view of the tab's pending edits, by page row index: the one place the grid reads and
// writes the tracker. Stored rows are named to the tracker by their record id, new rows (after the
// stored ones) by their position among the inserts.
class GridPendingEdits {
public:
    explicit GridPendingEdits(TableModificationTracker *tracker = nullptr);
    ~GridPendingEdits();
    GridPendingEdits(const GridPendingEdits &) = delete;
    GridPendingEdits &operator=(const GridPendingEdits &) = delete;

    TableModificationTracker *tracker() const { return m_tracker; }
    bool isAttached() const { return m_tracker; }
    // The page the row indexes address, and its schema (its single-column key names rows).
    void setPage(const std::optional<QueryResult> *result, const std::optional<DatabaseSchemaResult> *schema);
    // The page or its schema was replaced.
    void pageChanged();

    std::optional<RowModificationType> rowType(int row) const;
    std::optional<PendingCell> cell(int row, const QString &column) const;

    void trackCellModification(int row, const QString &column, const std::optional<QString> &newValue,
                               const QString &originalValue, const QString &dataType);
    void resetCell(int row, const QString &column);
    // Marks the row deleted, or unmarks it.
    void trackRowDeletion(int row);
    bool undo();

private:
    int storedRowCount() const;
    std::optional<DatabaseRecordID> recordID(int row) const;
    QString loadedText(int row, const QString &column) const;
    // Every painted cell asks: the tracker's lists are indexed by record id once per change.
    const TableModificationTracker::PendingUpdate *pendingUpdate(const DatabaseRecordID &id) const;
    bool isDeleted(const DatabaseRecordID &id) const;
    void rebuildIndex() const;

    QPointer<TableModificationTracker> m_tracker;
    const std::optional<QueryResult> *m_result = nullptr;
    const std::optional<DatabaseSchemaResult> *m_schema = nullptr;
    std::optional<QString> m_keyColumn;
    QMetaObject::Connection m_trackerChanged;
    mutable bool m_indexDirty = true;
    mutable QHash<DatabaseRecordID, qsizetype> m_updateIndex;
    mutable QSet<DatabaseRecordID> m_deletedIndex;
};
