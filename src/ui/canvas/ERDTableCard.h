#pragma once

#include "model/canvas/CanvasDocument.h"

#include <QRectF>

#include <optional>

class QPainter;

// One table card of the schema canvas: a header with the table's name over one row per column.
// Canvas coordinates, y up: the header sits at the top of the node's rectangle and the rows run
// down from it.
class ERDTableCard {
public:
    static constexpr double cornerRadius = 14;
    static constexpr double headerHeight = 40;
    static constexpr double headerGap = 8;
    static constexpr double rowHeight = 28;

    static QRectF frame(const CanvasNode &node);
    // Row i spans maxY - 48 - 28 (i + 1) to maxY - 48 - 28 i.
    static QRectF rowRect(const CanvasNode &node, qsizetype row);
    static double rowCentreY(const CanvasNode &node, qsizetype row);
    // The column row under a canvas point inside the card; none over the header, the gap or
    // below the last row.
    static std::optional<int> rowAt(const CanvasNode &node, const CanvasPoint &point);

    // The painter's transform maps canvas units with y up; texts and symbols are drawn upright.
    // zoom picks the resolution of the symbols.
    static void draw(QPainter &painter, const CanvasNode &node, bool isSelected, std::optional<int> hoveredColumnIndex,
                     bool isDark, double zoom);
};
