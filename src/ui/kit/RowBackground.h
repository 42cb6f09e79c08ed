#pragma once

#include <QRect>
#include <QRectF>

class QPainter;

// The one row background of the grids (data and schema) and the sidebar's lists.
struct RowBackground {
    int row = -1;
    bool isSelected = false;

    // A grid row: the odd-row stripe while stripes are on, and a flat 8% selection tint that leaves
    // the row's bottom point clear, the same whether or not the window has focus.
    void paintGridRow(QPainter &painter, const QRectF &rect, bool dark, bool alternatingRowColors) const;

    // A list row hovered, selected or holding the focus: the separator colour at half opacity,
    // inset 2 points left and right and 1 top and bottom, corner radius 10.
    static QRect listHighlightRect(const QRect &row) { return row.adjusted(2, 1, -2, -1); }
    static void paintListHighlight(QPainter &painter, const QRect &row, bool dark);
};
