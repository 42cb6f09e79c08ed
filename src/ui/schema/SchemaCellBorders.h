#pragma once

#include <QRect>

class QPainter;

// The borders of a schema grid cell while rows are not striped: a 1-point right border (none in
// the last grid column) and a 1-point bottom border, in the separator colour. With stripes on the
// table's vertical grid lines separate the cells and nothing is drawn.
void addCellBorders(QPainter &painter, const QRect &cellRect, bool isLastColumn, bool alternatingRowColors, bool dark);
