#pragma once

#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/blocks/NotebookDropPlanner.h"

#include <QRectF>

#include <optional>
#include <vector>

class NotebookGridLayout;
class QPainter;

// What the canvas shows for a drop target: the gap it opens, the dimmed row a tile would join, the
// dashed outlines (the gap, the tile it would swap with and its neighbours) and the division of a
// row a tile from elsewhere would join. Layout coordinates.
struct NotebookDropFeedback {
    enum class Style { gap, target, neighbour };
    struct Outline {
        QRectF rect;
        Style style = Style::gap;
        bool operator==(const Outline &) const = default;
    };

    // The row the layout should open a gap before.
    std::optional<int> gapRow;
    std::optional<QRectF> dimRect;
    std::vector<Outline> outlines;
    std::vector<BlockDragController::DivisionPreview> divisions;

    // The card of a block: its item frame less the title strip above and, but for tiles, the grip below.
    static QRectF cardFrame(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks, int item);
    static QRectF rowCardFrame(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks, int row);

    // The feedback for an intent over a layout whose gap already follows the intent. `pointerX` places
    // a joining tile left or right of the tile under it.
    static NotebookDropFeedback make(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks,
                                     const std::optional<NotebookDropIntent> &intent, int sourceIndex,
                                     double pointerX);

    void paint(QPainter &painter, const QColor &accent, bool dark) const;
};
