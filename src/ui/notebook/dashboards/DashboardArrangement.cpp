/*
 * Turns a drag's position into a drop intent, writes a drop into the blocks, and shares out a
 * row's width when a card is resized. Rows are not stored with the blocks: a block whose inline
 * flag is set continues the row of the block before it, so a reorder must also set the flags that
 * keep the right cards together. Drops work with the layout's row indices and the block list's
 * positions side by side, so both must describe the same order.
 */
#include "ui/notebook/dashboards/DashboardArrangement.h"

#include "model/notebook/NotebookBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dashboard_arrangement {

double minimumWidthFraction(double rowWidth)
{
    // A row 800 wide gives 0.25, one 2000 wide gives 0.2, and one 150 wide is capped at 1, the
    // whole row.
    return std::min(std::max(200 / rowWidth, 0.2), 1.0);
}

std::optional<int> rowIndexContaining(int index, const QList<DashboardRowInfo> &rows)
{
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].startIndex <= index && index <= rows[row].endIndex)
            return row;
    return std::nullopt;
}

int targetCardIndex(const DashboardRowInfo &row, double x, std::optional<int> source, const DashboardGridLayout &layout)
{
    std::optional<int> nearest;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int index = row.startIndex; index <= row.endIndex; ++index) {
        // An empty source equals no index, so then no card is skipped.
        if (index == source)
            continue;
        const std::optional<QRectF> frame = layout.frameOf(index);
        if (!frame)
            continue;
        if (frame->left() <= x && x <= frame->right())
            return index;
        const double distance = std::min(std::abs(x - frame->left()), std::abs(x - frame->right()));
        // The strict comparison lets the earlier card win when two are equally near.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = index;
        }
    }
    // Reached without a nearest card when the row holds only the dragged one or no frames. For a
    // lone dragged card this is its own index, which isNoOpDrop recognises.
    return nearest.value_or(row.endIndex);
}

bool isNoOpDrop(const DashboardDropIntent &intent, int source, const QList<DashboardRowInfo> &rows)
{
    if (intent.kind == DashboardDropIntent::Kind::insertInRow)
        return intent.hoveredItem == source;
    const std::optional<int> own = rowIndexContaining(source, rows);
    if (!own)
        return false;
    const DashboardRowInfo &row = rows[*own];
    const bool alone = row.startIndex == source && row.endIndex == source;
    // A card alone in row 2 stays where it is whether it is dropped before row 2 or before row 3.
    // A card that shares its row would leave it, so that drop does count.
    return alone && (intent.row == *own || intent.row == *own + 1);
}

std::optional<DashboardDropIntent> dropIntent(QPointF point, int source, const DashboardGridLayout &layout)
{
    const QList<DashboardRowInfo> &rows = layout.rows();
    if (rows.isEmpty())
        return std::nullopt;
    const double half = DashboardGridLayout::lineSpacing / 2;
    const auto candidate = [&]() -> std::optional<DashboardDropIntent> {
        // The gap the layout holds open is asked first and reaches half a line spacing further up
        // and down, so a pointer in it or just outside keeps that target.
        if (layout.insertGapFrame() && layout.insertRowGapBeforeIndex
            && layout.insertGapFrame()->adjusted(0, -half, 0, half).contains(point))
            return DashboardDropIntent::insertRow(*layout.insertRowGapBeforeIndex);
        const double y = point.y();
        for (int index = 0; index < rows.size(); ++index) {
            const QRectF &frame = rows[index].frame;
            if (y < frame.top() && y >= frame.top() - half)
                return DashboardDropIntent::insertRow(index);
            if (frame.top() <= y && y <= frame.bottom())
                return DashboardDropIntent::insertInRow(index, targetCardIndex(rows[index], point.x(), source, layout));
            // The space between two rows gives one answer from either side: the row above names
            // index + 1, the row below its own index.
            if (index + 1 < rows.size() && frame.bottom() < y && y < rows[index + 1].frame.top())
                return DashboardDropIntent::insertRow(index + 1);
        }
        if (y > rows.last().frame.bottom())
            return DashboardDropIntent::insertRow(int(rows.size()));
        if (y < rows.first().frame.top())
            return DashboardDropIntent::insertRow(0);
        return std::nullopt;
    }();
    // A drop that would change nothing looks to the caller just like having no target.
    if (candidate && isNoOpDrop(*candidate, source, rows))
        return std::nullopt;
    return candidate;
}

QList<std::shared_ptr<NotebookBlock>> rowBlocks(int index, const QList<std::shared_ptr<NotebookBlock>> &blocks)
{
    if (index < 0 || index >= blocks.size())
        return {};
    int start = index;
    // Stops at position 0, so the first block begins a row even if its inline flag is set. With
    // the flags no, yes, yes, no, index 1 yields the first three blocks.
    while (start > 0 && blocks[start]->dashboardInline())
        --start;
    int end = index + 1;
    while (end < blocks.size() && blocks[end]->dashboardInline())
        ++end;
    return blocks.mid(start, end - start);
}

void detachFromRow(int index, const QList<std::shared_ptr<NotebookBlock>> &blocks)
{
    // An inline block can leave without harm to its row, whose first block stays in place.
    if (index < 0 || index >= blocks.size() || blocks[index]->dashboardInline())
        return;
    // Were the flag left set, the next block would join the row above once the first one is gone.
    // The neighbour is found by position, so this has to run before the move.
    if (index + 1 < blocks.size() && blocks[index + 1]->dashboardInline())
        blocks[index + 1]->setDashboardInline(false);
}

void commitDrop(const DashboardDropIntent &intent, int source, const DashboardGridLayout &layout, double dropX,
                const DashboardOrder &order)
{
    const QList<std::shared_ptr<NotebookBlock>> blocks = order.blocks();
    if (source < 0 || source >= blocks.size())
        return;
    const QList<DashboardRowInfo> &rows = layout.rows();
    const std::shared_ptr<NotebookBlock> dragged = blocks[source];
    if (intent.kind == DashboardDropIntent::Kind::insertRow) {
        // Must precede clearing the dragged card's flag: a card from the middle of a row would
        // otherwise pass for its first, and the cards after it would be split off.
        detachFromRow(source, blocks);
        dragged->setDashboardInline(false);
        // Counted before the move, so it needs no correction for the place the dragged card
        // leaves. A row index past the last row means the end of the list.
        const int target = intent.row < rows.size() ? rows[intent.row].startIndex : int(blocks.size());
        order.move(source, target);
        return;
    }
    if (intent.row < 0 || intent.row >= rows.size())
        return;
    const DashboardRowInfo row = rows[intent.row];
    if (rowIndexContaining(source, rows) == intent.row) {
        // Moving right lands after the hovered card, moving left before it. In a row of positions
        // 0 to 2, dragging 0 onto 2 gives the insertion position 3, and dragging 2 onto 0 gives 0.
        order.move(source, intent.hoveredItem + (source < intent.hoveredItem ? 1 : 0));
        const QList<std::shared_ptr<NotebookBlock>> reordered = order.blocks();
        // The row keeps its range of positions but may have a new first card, so the flags are
        // written anew: clear on the first, set on the others.
        for (int index = row.startIndex; index <= row.endIndex && index < reordered.size(); ++index)
            reordered[index]->setDashboardInline(index != row.startIndex);
        return;
    }
    detachFromRow(source, blocks);
    double rowSum = 0;
    for (int index = row.startIndex; index <= row.endIndex && index < blocks.size(); ++index)
        rowSum += blocks[index]->blockWidthFraction();
    // The card takes what the row has left, but at least a fifth: cards adding up to 0.4 leave it
    // 0.6, while a full row still gives it 0.2 and becomes over-full.
    dragged->setBlockWidthFraction(std::max(1.0 - rowSum, 0.2));
    const std::optional<QRectF> hovered = layout.frameOf(intent.hoveredItem);
    const double midX = hovered ? hovered->center().x() : 0;
    // The right half of the hovered card means after it, the left half before it.
    const int target = dropX >= midX ? std::min(intent.hoveredItem + 1, row.endIndex + 1) : intent.hoveredItem;
    // In front of the row's first card the roles change: the dragged card begins the row and the
    // former first one continues it.
    if (target == row.startIndex) {
        dragged->setDashboardInline(false);
        if (row.startIndex < blocks.size())
            blocks[row.startIndex]->setDashboardInline(true);
    } else {
        dragged->setDashboardInline(true);
    }
    order.move(source, target);
}

void resizeWidth(NotebookBlock &block, double dx, double rowWidth, const QList<std::shared_ptr<NotebookBlock>> &blocks)
{
    // The width is a divisor below, both for the minimum and for the step.
    if (rowWidth <= 0)
        return;
    // Matched by id to find the block's position, from which its row is read; a block that is not
    // in the list keeps its width.
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const auto &each) { return each->id() == block.id(); });
    if (found == blocks.end())
        return;
    QList<std::shared_ptr<NotebookBlock>> others = rowBlocks(int(found - blocks.begin()), blocks);
    others.removeIf([&](const auto &each) { return each->id() == block.id(); });
    const double minimum = minimumWidthFraction(rowWidth);
    block.setBlockWidthFraction(std::min(std::max(block.blockWidthFraction() + dx / rowWidth, minimum), 1.0));
    if (others.isEmpty())
        return;
    const auto sumOf = [](const QList<std::shared_ptr<NotebookBlock>> &list) {
        double sum = 0;
        for (const auto &each : list)
            sum += each->blockWidthFraction();
        return sum;
    };
    const double total = sumOf(others) + block.blockWidthFraction();
    // While the row has room the others keep their widths.
    if (total <= 1.0)
        return;
    const double overflow = total - 1.0;
    // What the others can give before all of them stand at the minimum.
    const double shrinkable = sumOf(others) - minimum * double(others.size());
    if (shrinkable > 0) {
        const double reduction = std::min(shrinkable, overflow);
        // Each gives in proportion to what it has above the minimum. In a row 1000 wide with
        // shares 0.4, 0.35 and 0.25, a step of 100 on the first makes it 0.5 and the total 1.1.
        // The others can give 0.2 and must give 0.1, so they lose 0.075 and 0.025 and end at 0.275
        // and 0.225.
        for (const auto &other : others) {
            const double fraction = other->blockWidthFraction();
            other->setBlockWidthFraction(std::max(fraction - reduction * (fraction - minimum) / shrinkable, minimum));
        }
    }
    // Never below the minimum: where the others hold too much the row stays over-full.
    block.setBlockWidthFraction(std::max(std::min(1.0 - sumOf(others), block.blockWidthFraction()), minimum));
}

} // namespace dashboard_arrangement
