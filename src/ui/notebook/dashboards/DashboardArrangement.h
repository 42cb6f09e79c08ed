#pragma once

#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class NotebookBlock;

// Where a dragged card would go: a row of its own before row `row` (the row count: after the
// last), or into row `row` beside the card `hoveredItem`.
struct DashboardDropIntent {
    enum class Kind { insertRow, insertInRow };
    Kind kind = Kind::insertRow;
    int row = 0;
    int hoveredItem = -1;

    static DashboardDropIntent insertRow(int beforeIndex) { return {Kind::insertRow, beforeIndex, -1}; }
    static DashboardDropIntent insertInRow(int rowIndex, int hoveredItem) { return {Kind::insertInRow, rowIndex, hoveredItem}; }
    friend bool operator==(const DashboardDropIntent &, const DashboardDropIntent &) = default;
};

// The dashboard's blocks in order, and the move that reorders them (from a position, to an
// insertion position counted before the move).
struct DashboardOrder {
    std::function<QList<std::shared_ptr<NotebookBlock>>()> blocks;
    std::function<void(int from, int to)> move;
};

// Rearranging and resizing the dashboard's cards over its laid-out rows: what a drag targets,
// what a drop writes into the blocks, and how a width step shares a row. Widget-free.
namespace dashboard_arrangement {

// Narrowest share of a row a card may have: 200 points or a fifth of the row.
double minimumWidthFraction(double rowWidth);

std::optional<int> rowIndexContaining(int index, const QList<DashboardRowInfo> &rows);
// The card of the row under x, else the one whose nearer edge is closest; the dragged card and
// cards without a frame are skipped.
int targetCardIndex(const DashboardRowInfo &row, double x, std::optional<int> source, const DashboardGridLayout &layout);
bool isNoOpDrop(const DashboardDropIntent &intent, int source, const QList<DashboardRowInfo> &rows);
std::optional<DashboardDropIntent> dropIntent(QPointF point, int source, const DashboardGridLayout &layout);

// The blocks of the row that holds position index.
QList<std::shared_ptr<NotebookBlock>> rowBlocks(int index, const QList<std::shared_ptr<NotebookBlock>> &blocks);
// A row's first block leaving it hands the row to the block after it.
void detachFromRow(int index, const QList<std::shared_ptr<NotebookBlock>> &blocks);
// Writes the drop into the blocks and the order. dropX is the pointer's x at the release.
void commitDrop(const DashboardDropIntent &intent, int source, const DashboardGridLayout &layout, double dropX,
                const DashboardOrder &order);

// One step of a card's width strip: the card's share grows or shrinks by dx over the row's
// width, the others of its row give way down to the minimum, and no share reaches the minimum's
// underside; a row the others cannot make room in stays over-full and the layout scales it.
void resizeWidth(NotebookBlock &block, double dx, double rowWidth, const QList<std::shared_ptr<NotebookBlock>> &blocks);

} // namespace dashboard_arrangement
