/*
 * Keeps a snapshot of the visible cells, row by row, and compares it with the next one to find
 * what must be repainted. m_cells can be read only through the m_area it was taken for.
 */
#include "ui/grid/GridDrawnCells.h"

std::optional<QList<QPoint>> GridDrawnCells::take(const Area &area,
                                                  const std::function<Cell(int row, int column)> &cellAt)
{
    QList<Cell> cells;
    cells.reserve(qMax(0, area.lastRow - area.firstRow + 1) * area.columns.size());
    for (int row = area.firstRow; row <= area.lastRow; ++row)
        for (int column : area.columns)
            cells.append(cellAt(row, column));
    std::optional<QList<QPoint>> changed;
    // Equal areas mean equally many cells in the same order, so one running index serves both
    // lists.
    if (m_area == area) {
        changed.emplace();
        qsizetype at = 0;
        for (int row = area.firstRow; row <= area.lastRow; ++row)
            for (int column : area.columns) {
                if (cells[at] != m_cells[at])
                    changed->append(QPoint(column, row));
                ++at;
            }
    }
    m_area = area;
    m_cells = std::move(cells);
    return changed;
}

void GridDrawnCells::redrawn(int row, int column, const std::function<Cell(int row, int column)> &cellAt)
{
    if (!m_area || row < m_area->firstRow || row > m_area->lastRow)
        return;
    const qsizetype position = m_area->columns.indexOf(column);
    // With firstRow 10 and 4 columns, row 12 at position 1 is cell 9.
    if (position >= 0)
        m_cells[(row - m_area->firstRow) * m_area->columns.size() + position] = cellAt(row, column);
}
