#pragma once

#include <QRectF>

class QPainter;

// What a grid row draws around its current cell, over the shared row background. Painted per
// cell by the grid's delegate.
struct CustomTableRowView {
    int row = -1;
    bool isSelected = false;
    // The current cell's column when this row is the selected row that holds it, else -1.
    int currentColumn = -1;

    void paintCurrentCellOutline(QPainter &painter, const QRectF &cellRect, int column, bool dark) const;
};
