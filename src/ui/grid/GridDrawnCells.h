#pragma once

#include "ui/grid/GridCellPresentation.h"

#include <QList>
#include <QPoint>

#include <functional>
#include <optional>

// What the grid's visible cells were drawn from at its last data update, so that the next update
// draws again only the cells that now show otherwise (a save changes one cell, not the page).
// Free of widgets: the grid names the visible area and how a cell is drawn.
class GridDrawnCells {
public:
    // What one cell draws; the highlight and an open editor come and go by their own repaints.
    struct Cell {
        std::optional<GridCellPresentation::DisplayCell> display;
        std::optional<GridCellPresentation::EnumCell> enumCell;
        bool operator==(const Cell &) const = default;
    };
    // The visible rows and the logical columns shown, left to right, out of how many rows.
    struct Area {
        int firstRow = 0;
        int lastRow = -1;
        QList<int> columns;
        int rowCount = 0;
        bool operator==(const Area &) const = default;
    };

    // Takes the area's cells as they draw now. Gives the (column, row) of each cell that draws
    // otherwise than when last taken, or none when the whole area is to be drawn again: the first
    // time, or when the area or the row count moved.
    std::optional<QList<QPoint>> take(const Area &area, const std::function<Cell(int row, int column)> &cellAt);
    // A cell drawn again between data updates (an edit made or undone) is kept as it draws now,
    // so the next update compares with what is on screen.
    void redrawn(int row, int column, const std::function<Cell(int row, int column)> &cellAt);
    // The whole grid drawn again between data updates: the next update draws it all.
    void forget() { m_area.reset(); }

private:
    std::optional<Area> m_area;
    QList<Cell> m_cells;
};
