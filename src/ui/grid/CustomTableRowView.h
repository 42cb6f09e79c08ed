#pragma once

#include <QRectF>

class QPainter;

// What a grid row draws behind and around its cells: the odd-row stripe, a flat selection tint
// and the outline of the current cell. Painted per cell by the grid's delegate.
struct CustomTableRowView {
    int row = -1;
    bool isSelected = false;
    // The current cell's column when this row is the selected row that holds it, else -1.
    int currentColumn = -1;

    void paintBackground(QPainter &painter, const QRectF &cellRect, bool dark, bool alternatingRowColors) const;
    void paintCurrentCellOutline(QPainter &painter, const QRectF &cellRect, int column, bool dark) const;
};
