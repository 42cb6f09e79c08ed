/*
 * Places blocks top to bottom with a running y and keeps the resulting rectangles for later
 * questions. A pass of prepare() groups the blocks through buildRows(), then gives each row its
 * frames, making room on the way for a drag gap or an insert bar if their public index fields are
 * set. The other queries read what the last pass stored, so a change to the blocks, the width or
 * those fields shows in them after the next prepare().
 */
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include "ui/notebook/NotebookBlockKindFacts.h"
#include "model/notebook/BlockLayoutValues.h"

#include <algorithm>

double NotebookGridLayout::minimumBlockHeight(NotebookBlockKind kind)
{
    return notebookBlockKindFacts(kind).minimumContentHeight;
}

// Item indexes stay consecutive across rows. An inline tile, an inline tile, a text block and
// another inline tile give the rows 0-1, 2-2 and 3-3: the last tile cannot join a row headed by
// text.
std::vector<NotebookRowInfo> NotebookGridLayout::buildRows(const std::vector<NotebookLayoutBlock> &blocks)
{
    std::vector<NotebookRowInfo> rows;
    for (int index = 0; index < static_cast<int>(blocks.size()); ++index) {
        const NotebookLayoutBlock &block = blocks[static_cast<size_t>(index)];
        // Rows only grow from a tile head and only with tiles, so the head's kind stands for the row.
        const bool joins = block.notebookInline && block.kind == NotebookBlockKind::singleValue && !rows.empty()
                           && blocks[static_cast<size_t>(rows.back().startIndex)].kind == NotebookBlockKind::singleValue;
        if (joins)
            rows.back().endIndex = index;
        else
            rows.push_back({index, index, {}});
    }
    return rows;
}

void NotebookGridLayout::prepare(const std::vector<NotebookLayoutBlock> &blocks, double width)
{
    m_itemFrames.clear();
    m_rows.clear();
    m_rowHasFullWidthBlock.clear();
    m_insertGapFrame.reset();
    m_insertBarFrame.reset();
    if (blocks.empty()) {
        // Without blocks the content is just the insets, 64 high by default. The return comes
        // before the gap and bar steps, so neither gets a frame here.
        m_contentSize = {width, sectionInsets.top() + sectionInsets.bottom()};
        return;
    }
    m_itemFrames.reserve(blocks.size());
    const double left = sectionInsets.left();
    const double contentWidth = width - left - sectionInsets.right();
    std::vector<NotebookRowInfo> rows = buildRows(blocks);
    const auto hasFullWidthBlock = [&](const NotebookRowInfo &row) {
        for (int item = row.startIndex; item <= row.endIndex; ++item)
            if (blocks[static_cast<size_t>(item)].kind != NotebookBlockKind::singleValue)
                return true;
        return false;
    };

    // Filled before the placing loop, because chromeBelowRow() and chromeAboveRow() index into
    // these flags while the bar's room is measured.
    for (const NotebookRowInfo &row : rows)
        m_rowHasFullWidthBlock.push_back(hasFullWidthBlock(row));

    double y = sectionInsets.top();
    for (int rowIndex = 0; rowIndex < static_cast<int>(rows.size()); ++rowIndex) {
        NotebookRowInfo &row = rows[static_cast<size_t>(rowIndex)];
        if (insertRowGapBeforeIndex == rowIndex) {
            m_insertGapFrame = QRectF(left, y, contentWidth, insertRowGapHeight);
            y += insertRowGapHeight + lineSpacing;
        }
        if (insertBarBeforeRowIndex == rowIndex) {
            if (rowIndex == 0) {
                // Above the first row the room starts at the canvas top instead of the inset and
                // is at least 60 high. With the default insets y moves on by 60 - 32 = 28, so the
                // row starts right below the room, at 60.
                const double height = std::max(insertBarHeight, 60.0);
                m_insertBarFrame = QRectF(left, 0, contentWidth, height);
                y += height - sectionInsets.top();
            } else {
                // The room reaches from the visible bottom of the cards above to the visible top of
                // this row's cards, and pushes the row down only by what the bar needs beyond the spacing.
                const double above = chromeBelowRow(rowIndex - 1);
                const double below = chromeAboveRow(rowIndex);
                // Two tile rows already leave 0 + 48 + 16 = 64 between their cards, so the default
                // bar of 46 moves nothing. A bar height of 100 would make the room 100 high and
                // push the row down by 36.
                const double natural = above + lineSpacing + below;
                const double height = std::max(natural, insertBarHeight);
                m_insertBarFrame = QRectF(left, y - lineSpacing - above, contentWidth, height);
                y += height - natural;
            }
        }
        double x = left;
        double rowHeight = 0;
        for (int item = row.startIndex; item <= row.endIndex; ++item) {
            const NotebookLayoutBlock &block = blocks[static_cast<size_t>(item)];
            const bool tile = block.kind == NotebookBlockKind::singleValue;
            const double itemWidth = tile ? tileWidth : contentWidth;
            // Tiles have a fixed height and ignore the stored one. For other blocks the kind's
            // floor applies to the content before the chrome is added: a usable height of 100 over
            // a floor of 60 gives 100 + 29 + 12 = 141.
            const double itemHeight = tile ? tileHeight
                                           : std::max(block_layout::usableHeight(block.blockHeight),
                                                      minimumBlockHeight(block.kind))
                                                 + chromeAbove
                                                 + chromeBelow;
            m_itemFrames.emplace_back(x, y, itemWidth, itemHeight);
            rowHeight = std::max(rowHeight, itemHeight);
            // With the default inset, tiles stand at x 20, 272 and 524. Nothing wraps here;
            // buildRows() alone decides which tiles share a row.
            x += tile ? itemWidth + tileSpacing : itemWidth;
        }
        row.frame = QRectF(left, y, contentWidth, rowHeight);
        y += rowHeight + lineSpacing;
    }
    // An index equal to the row count means a gap after the last row, which the loop does not
    // reach. It must be compared before the rows are moved into the member.
    if (insertRowGapBeforeIndex == static_cast<int>(rows.size())) {
        m_insertGapFrame = QRectF(left, y, contentWidth, insertRowGapHeight);
        y += insertRowGapHeight + lineSpacing;
    }
    m_rows = std::move(rows);
    // Each step left one line spacing below itself, so the last one is taken back. A single row of
    // tiles gives 32 + 169 + 32 = 233.
    m_contentSize = {width, y - lineSpacing + sectionInsets.bottom()};
}

std::optional<QRectF> NotebookGridLayout::itemFrame(int item) const
{
    if (item < 0 || item >= static_cast<int>(m_itemFrames.size()))
        return std::nullopt;
    return m_itemFrames[static_cast<size_t>(item)];
}

std::vector<int> NotebookGridLayout::itemsInRect(const QRectF &rect) const
{
    std::vector<int> items;
    // Rows are stacked downward, so the walk stops at the first row below the rectangle.
    for (const NotebookRowInfo &row : m_rows) {
        // This compares row frames, while the inner loop tests each item, since the tiles of a row
        // may lie beside the rectangle. Frames that merely touch its edge do not intersect.
        if (row.frame.top() > rect.bottom())
            break;
        for (int item = row.startIndex; item <= row.endIndex; ++item)
            if (m_itemFrames[static_cast<size_t>(item)].intersects(rect))
                items.push_back(item);
    }
    return items;
}

std::optional<int> NotebookGridLayout::rowIndexOfItem(int item) const
{
    for (int index = 0; index < static_cast<int>(m_rows.size()); ++index)
        if (m_rows[static_cast<size_t>(index)].contains(item))
            return index;
    return std::nullopt;
}

// The row must be a valid index of the last pass; it is not checked.
double NotebookGridLayout::chromeBelowRow(int row) const
{
    return m_rowHasFullWidthBlock[static_cast<size_t>(row)] ? chromeBelow : 0;
}

double NotebookGridLayout::chromeAboveRow(int row) const
{
    // A tile's card starts 16 points below its frame: the hover bar floats over the gap above it.
    return m_rowHasFullWidthBlock[static_cast<size_t>(row)] ? chromeAbove : 16;
}

std::vector<NotebookInsertionBand> NotebookGridLayout::insertionBands() const
{
    std::vector<NotebookInsertionBand> bands;
    bands.reserve(m_rows.size());
    for (int index = 0; index < static_cast<int>(m_rows.size()); ++index) {
        const QRectF &frame = m_rows[static_cast<size_t>(index)].frame;
        if (index == 0) {
            // The first band ends at the row's frame and adds no chrome, unlike the later ones.
            bands.push_back({0, 0, 0, frame.top()});
            continue;
        }
        const QRectF &previous = m_rows[static_cast<size_t>(index - 1)].frame;
        // Two tile rows at the default sizes have frames ending at 201 and starting at 249, so the
        // band runs from 201 to 249 + 16 = 265.
        bands.push_back({index, m_rows[static_cast<size_t>(index)].startIndex, previous.bottom() - chromeBelowRow(index - 1),
                         frame.top() + chromeAboveRow(index)});
    }
    return bands;
}
