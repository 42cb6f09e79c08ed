/*
 * Decides where a dragged block would land and what the block list looks like afterwards.
 * dropIntent finds the target under the pointer and discards one that would change nothing;
 * planDrop turns an intent into a target position and a new list with corrected inline flags. Row
 * and item indices, and target positions, refer to the order before the move, so flags are edited
 * first and the block is moved last. Layout and blocks must therefore describe the same order.
 */
#include "ui/notebook/blocks/NotebookDropPlanner.h"

#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NotebookDropPlanner {
namespace {

// Accepts any index; one out of range is simply not a tile.
bool isTile(const std::vector<NotebookDropBlock> &blocks, int index)
{
    return index >= 0 && index < static_cast<int>(blocks.size())
           && blocks[static_cast<size_t>(index)].kind == NotebookBlockKind::singleValue;
}

bool isNoOpDrop(const NotebookGridLayout &layout, const NotebookDropIntent &intent, int dragged)
{
    if (const auto *inRow = std::get_if<NotebookInsertInRow>(&intent))
        return inRow->item == dragged;
    const int target = std::get<NotebookInsertRow>(intent).row;
    const std::optional<int> ownRow = layout.rowIndexOfItem(dragged);
    if (!ownRow)
        return false;
    const NotebookRowInfo &row = layout.rows()[static_cast<size_t>(*ownRow)];
    // A block alone in row 2 stays put for targets 2 and 3, just before and just after itself. A
    // block that shares its row does change, since it leaves to form its own.
    return row.startIndex == row.endIndex && (target == *ownRow || target == *ownRow + 1);
}

std::optional<NotebookDropIntent> candidate(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks,
                                            QPointF point, int dragged)
{
    const std::vector<NotebookRowInfo> &rows = layout.rows();
    if (rows.empty())
        return std::nullopt;
    const double y = point.y();
    const double half = layout.lineSpacing / 2;
    // The open gap is tested before the rows and widened by half the line spacing above and below,
    // so a pointer resting on it keeps the target that opened it.
    if (layout.insertRowGapBeforeIndex && layout.insertGapFrame()) {
        const QRectF gap = layout.insertGapFrame()->adjusted(0, -half, 0, half);
        if (point.x() >= gap.left() && point.x() <= gap.right() && y >= gap.top() && y <= gap.bottom())
            return NotebookInsertRow{*layout.insertRowGapBeforeIndex};
    }
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
        const QRectF &frame = rows[static_cast<size_t>(index)].frame;
        if (y < frame.top() && y >= frame.top() - half)
            return NotebookInsertRow{index};
        if (y >= frame.top() && y <= frame.bottom()) {
            // Joining a row needs tiles on both sides, and the row is judged by its first block.
            // Otherwise the row's halves decide: in row 2 spanning y 100 to 200, 149 inserts
            // before row 2 and 150 before row 3.
            if (isTile(blocks, rows[static_cast<size_t>(index)].startIndex) && isTile(blocks, dragged))
                return NotebookInsertInRow{index, nearestItemInRow(layout, index, point.x())};
            return NotebookInsertRow{y < frame.center().y() ? index : index + 1};
        }
        if (index + 1 < static_cast<int>(rows.size()) && y > frame.bottom()
            && y < rows[static_cast<size_t>(index + 1)].frame.top())
            return NotebookInsertRow{index + 1};
    }
    if (y > rows.back().frame.bottom())
        return NotebookInsertRow{static_cast<int>(rows.size())};
    if (y < rows.front().frame.top())
        return NotebookInsertRow{0};
    return std::nullopt;
}

// A block that heads its row hands the head to the next block of the row before it leaves.
void detachFromRow(std::vector<NotebookDropBlock> &blocks, int source)
{
    // Without this the next block, still inline, would attach to whatever ends up before it. The
    // source's own flag is read here, so callers must not change it beforehand.
    const size_t next = static_cast<size_t>(source) + 1;
    if (!blocks[static_cast<size_t>(source)].notebookInline && next < blocks.size() && blocks[next].notebookInline)
        blocks[next].notebookInline = false;
}

void move(std::vector<NotebookDropBlock> &blocks, int source, int targetPosition)
{
    const NotebookDropBlock block = blocks[static_cast<size_t>(source)];
    blocks.erase(blocks.begin() + source);
    blocks.insert(blocks.begin() + movedPosition(source, targetPosition), block);
}

} // namespace

// Removing the block first shifts later positions down by one: from 1 to target 4 it ends at 3,
// from 4 to target 1 it ends at 1. Targets equal to the source or one past it leave it in place.
int movedPosition(int source, int targetPosition) { return source < targetPosition ? targetPosition - 1 : targetPosition; }

int nearestItemInRow(const NotebookGridLayout &layout, int rowIndex, double x)
{
    const NotebookRowInfo &row = layout.rows()[static_cast<size_t>(rowIndex)];
    // The fallback when no item of the row has a frame.
    int nearest = row.endIndex;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int item = row.startIndex; item <= row.endIndex; ++item) {
        const std::optional<QRectF> frame = layout.itemFrame(item);
        if (!frame)
            continue;
        if (x >= frame->left() && x <= frame->right())
            return item;
        const double distance = std::min(std::abs(x - frame->left()), std::abs(x - frame->right()));
        // Strictly less, so of two equally distant items the earlier one wins.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = item;
        }
    }
    return nearest;
}

std::optional<NotebookDropIntent> dropIntent(const NotebookGridLayout &layout,
                                             const std::vector<NotebookDropBlock> &blocks, QPointF point,
                                             int draggedIndex)
{
    std::optional<NotebookDropIntent> intent = candidate(layout, blocks, point, draggedIndex);
    if (intent && isNoOpDrop(layout, *intent, draggedIndex))
        return std::nullopt;
    return intent;
}

std::optional<NotebookDropPlan> planDrop(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks,
                                         int source, const NotebookDropIntent &intent, double pointerX)
{
    const int count = static_cast<int>(blocks.size());
    if (source < 0 || source >= count)
        return std::nullopt;
    const std::vector<NotebookRowInfo> &rows = layout.rows();
    NotebookDropPlan plan{source, source, blocks};
    std::vector<NotebookDropBlock> &result = plan.result;

    if (const auto *inRow = std::get_if<NotebookInsertInRow>(&intent)) {
        if (inRow->row < 0 || inRow->row >= static_cast<int>(rows.size()))
            return std::nullopt;
        const NotebookRowInfo &row = rows[static_cast<size_t>(inRow->row)];
        if (row.contains(source)) {
            // The block takes over the target's index in either direction: from 2 onto 4 the
            // target is 5, which ends at 4; from 4 onto 2 it is 2, which ends at 2.
            plan.targetPosition = inRow->item + (source < inRow->item ? 1 : 0);
            move(result, source, plan.targetPosition);
            // The row keeps its span; its first block heads it, the others follow inline.
            for (int item = row.startIndex; item <= row.endIndex && item < count; ++item)
                result[static_cast<size_t>(item)].notebookInline = item != row.startIndex;
        } else {
            detachFromRow(result, source);
            const std::optional<QRectF> frame = layout.itemFrame(inRow->item);
            const double middle = frame ? frame->center().x() : 0;
            plan.targetPosition = pointerX < middle ? inRow->item : std::min(inRow->item + 1, row.endIndex + 1);
            // Landing in front makes the newcomer the head and the former head an inline follower.
            // Both flags are set while the old indices still hold.
            if (plan.targetPosition == row.startIndex) {
                result[static_cast<size_t>(source)].notebookInline = false;
                result[static_cast<size_t>(row.startIndex)].notebookInline = true;
            } else {
                result[static_cast<size_t>(source)].notebookInline = true;
            }
            move(result, source, plan.targetPosition);
        }
    } else {
        const int targetRow = std::get<NotebookInsertRow>(intent).row;
        // Must come before the source's flag is cleared: an inline source would otherwise pass for
        // a head and split the blocks after it into a row of their own.
        detachFromRow(result, source);
        result[static_cast<size_t>(source)].notebookInline = false;
        // A target outside the rows, including the row count itself, means the end of the list.
        plan.targetPosition = targetRow >= 0 && targetRow < static_cast<int>(rows.size())
                                  ? rows[static_cast<size_t>(targetRow)].startIndex
                                  : count;
        move(result, source, plan.targetPosition);
    }
    // Compares order and flags together, so a move that keeps the order still counts if it changes
    // a row's makeup.
    if (result == blocks)
        return std::nullopt;
    return plan;
}

std::vector<double> divisionFractions(int tileCount, int offset)
{
    if (tileCount <= 0)
        return {1.0};
    std::vector<double> fractions(static_cast<size_t>(tileCount), 1.0 / tileCount);
    // Keeps the insertion iterator within the list.
    const int at = std::clamp(offset, 0, tileCount);
    // The newcomer is weighted as one of n + 1 and the rest as they were, then all are scaled to
    // sum to 1: two tiles with one joining at offset 1 give 1/2, 1/3, 1/2, which become 0.375,
    // 0.25, 0.375.
    fractions.insert(fractions.begin() + at, 1.0 / (tileCount + 1));
    double sum = 0;
    for (double fraction : fractions)
        sum += fraction;
    for (double &fraction : fractions)
        fraction /= sum;
    return fractions;
}

} // namespace NotebookDropPlanner
