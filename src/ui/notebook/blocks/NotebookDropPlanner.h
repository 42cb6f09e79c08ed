#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QPointF>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

class NotebookGridLayout;

// The block becomes a row of its own before row `row` (the row count: after the last row).
struct NotebookInsertRow {
    int row = 0;
    bool operator==(const NotebookInsertRow &) const = default;
};
// A tile joins row `row` next to the block at `item` (an index into the notebook's blocks).
struct NotebookInsertInRow {
    int row = 0;
    int item = 0;
    bool operator==(const NotebookInsertInRow &) const = default;
};
using NotebookDropIntent = std::variant<NotebookInsertRow, NotebookInsertInRow>;

// What the planner reads and writes of one block.
struct NotebookDropBlock {
    QUuid id;
    NotebookBlockKind kind = NotebookBlockKind::text;
    bool notebookInline = false;
    bool operator==(const NotebookDropBlock &) const = default;
};

// One drop: the document's move (a target position in the order before the move) and the
// blocks in the order and with the inline flags they end with.
struct NotebookDropPlan {
    int sourceIndex = 0;
    int targetPosition = 0;
    std::vector<NotebookDropBlock> result;
};

// Drop targeting and drop results of the block canvas, over the rows of the last layout pass.
namespace NotebookDropPlanner {

// The target under a point (layout coordinates) for the dragged block, or none when there is no
// target or dropping there would change nothing.
std::optional<NotebookDropIntent> dropIntent(const NotebookGridLayout &layout,
                                             const std::vector<NotebookDropBlock> &blocks, QPointF point,
                                             int draggedIndex);

// The block of the row that the pointer's x falls on, else the one whose nearer edge is closest.
int nearestItemInRow(const NotebookGridLayout &layout, int row, double x);

// What dropping the block at `sourceIndex` on the intent does; none when it changes nothing.
// `pointerX` decides the side of a tile joining a row from elsewhere.
std::optional<NotebookDropPlan> planDrop(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks,
                                         int sourceIndex, const NotebookDropIntent &intent, double pointerX);

// The position a block moved from `source` to the target position ends at: the document's rule.
int movedPosition(int source, int targetPosition);

// The column shares of a row of n tiles once one more joins at `offset`, for the division preview.
std::vector<double> divisionFractions(int tileCount, int offset);

} // namespace NotebookDropPlanner
