#pragma once

#include <QRect>

class QPainter;

// What a schema grid row draws under its cells: the odd-row stripe while stripes are on, and a
// flat 8% selection tint that leaves the row's bottom point clear and never looks emphasized.
struct SchemaRowBackground {
    int row = -1;
    bool isSelected = false;

    void draw(QPainter &painter, const QRect &rowRect, bool alternatingRowColors, bool dark) const;
};
