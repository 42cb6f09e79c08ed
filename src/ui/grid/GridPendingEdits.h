#pragma once

#include "services/tabledata/TableModificationTracker.h"

#include <QPointer>
#include <QString>

#include <optional>

// One pending cell: the text the cell had before the user changed it and the text the user left
// (none: SQL NULL).
struct PendingCell {
    CellText originalValue;
    CellText newValue;
    bool isChanged() const { return newValue != originalValue; }
};

// The grid's view of the tab's pending edits, by shown row index: the one place the grid reads and
// writes the tracker, held weakly. Without a tracker (read-only grids) nothing is pending and
// nothing is recorded.
class GridPendingEdits {
public:
    explicit GridPendingEdits(TableModificationTracker *tracker = nullptr) : m_tracker(tracker) { }

    TableModificationTracker *tracker() const { return m_tracker; }
    bool isAttached() const { return m_tracker; }

    std::optional<RowModificationType> rowType(int row) const;
    std::optional<PendingCell> cell(int row, const QString &column) const;

    void trackCellModification(int row, const QString &column, const CellText &newValue, const CellText &originalValue,
                               const QString &dataType);
    void resetCell(int row, const QString &column);
    // Marks the row deleted, or unmarks it.
    void trackRowDeletion(int row);
    bool undo();

private:
    QPointer<TableModificationTracker> m_tracker;
};
