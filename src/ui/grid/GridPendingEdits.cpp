/*
 * Passes reads and writes on to the tracker, if there is one. The pointer turns null once the
 * tracker is destroyed, so each method tests it before use; reads then give nothing and writes do
 * nothing.
 */
#include "ui/grid/GridPendingEdits.h"

std::optional<RowModificationType> GridPendingEdits::rowType(int row) const
{
    if (!m_tracker)
        return std::nullopt;
    const RowModification *modification = m_tracker->rowModification(row);
    return modification ? std::optional(modification->type) : std::nullopt;
}

std::optional<PendingCell> GridPendingEdits::cell(int row, const QString &column) const
{
    if (!m_tracker)
        return std::nullopt;
    const CellModification *modification = m_tracker->cellModification(row, column);
    if (!modification)
        return std::nullopt;
    // Both texts are copied, so the caller's cell does not depend on the tracker's entry, which a
    // later edit may change or remove.
    return PendingCell{modification->originalValue, modification->newValue};
}

void GridPendingEdits::trackCellModification(int row, const QString &column, const CellText &newValue,
                                             const CellText &originalValue, const QString &dataType)
{
    if (m_tracker)
        m_tracker->trackCellModification(row, column, newValue, originalValue, dataType);
}

void GridPendingEdits::resetCell(int row, const QString &column)
{
    if (m_tracker)
        m_tracker->resetCell(row, column);
}

void GridPendingEdits::trackRowDeletion(int row)
{
    if (m_tracker)
        m_tracker->trackRowDeletion(row);
}

bool GridPendingEdits::undo()
{
    return m_tracker && m_tracker->undo();
}
