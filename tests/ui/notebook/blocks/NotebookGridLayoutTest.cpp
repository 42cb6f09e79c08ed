/*
 * Checks the geometry of a notebook page: flat blocks are grouped into rows, each item gets a
 * frame, and an open drag gap or insert bar makes room between rows. Layout tests set any gap or
 * bar option first, then call prepare with the blocks and a width, then read frames, rows, bands
 * and content size from the same object. Expected values are spelled out as sums, so each term
 * stands for an inset, a card height or a spacing. Many tests loop over a case table and print the
 * case's name or row when a check fails.
 */
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include "model/notebook/BlockLayoutValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using BlockKind = NotebookBlockKind;

// The 120 has no effect on the expected frames, because a tile is laid out 240 by 169 whatever
// height it stores.
NotebookLayoutBlock tile(bool inlineFlag = false) { return {BlockKind::singleValue, 120, inlineFlag}; }
NotebookLayoutBlock block(BlockKind kind, double height, bool inlineFlag = false) { return {kind, height, inlineFlag}; }

struct RowCase {
    const char *name;
    std::vector<NotebookLayoutBlock> blocks;
    // Pairs hold the first and last block index of a row, both inclusive, so a row of one block
    // reads {1, 1}.
    std::vector<std::pair<int, int>> rows;
};

// A block joins the row before it only if it is a tile, is flagged inline and follows another
// tile. In tile, inline chart, inline tile, the chart is no tile and the last tile follows a
// chart, so the flags change nothing and three rows result.
TEST(NotebookGridLayout, BuildsRowsFromFlagsOfTiles)
{
    const RowCase cases[] = {
        {"no blocks", {}, {}},
        {"an inline first block still starts a row", {tile(true), tile(true)}, {{0, 1}}},
        {"three tiles form one row", {tile(), tile(true), tile(true)}, {{0, 2}}},
        {"an unflagged tile starts a row", {tile(), tile(true), tile(), tile(true)}, {{0, 1}, {2, 3}}},
        {"a full-width block flagged inline starts its own row",
         {tile(), block(BlockKind::chart, 300, true), tile(true)},
         {{0, 0}, {1, 1}, {2, 2}}},
        {"a tile flagged inline after a query starts a row",
         {block(BlockKind::query, 200), tile(true), tile(true)},
         {{0, 0}, {1, 2}}},
        {"text blocks each take a row", {block(BlockKind::text, 80), block(BlockKind::text, 80, true)}, {{0, 0}, {1, 1}}},
    };
    for (const RowCase &c : cases) {
        std::vector<std::pair<int, int>> rows;
        for (const NotebookRowInfo &row : NotebookGridLayout::buildRows(c.blocks))
            rows.emplace_back(row.startIndex, row.endIndex);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

struct FrameCase {
    const char *name;
    std::vector<NotebookLayoutBlock> blocks;
    std::vector<QRectF> frames;
    // Full scrollable height: 32 above the first row, the rows with 48 between them, and 32 below
    // the last. With no blocks just the two insets remain, which gives 64.
    double contentHeight;
};

// Full-width cards add 41 points of chrome to the block's height, after raising that height to the
// floor of its kind. A chart of 100 is raised to 280 and becomes 321, while one of 500 becomes
// 541. Text has a floor of 80 (121 with chrome) and a query 200 (241). Tiles stand 12 apart, so
// the second starts at 20 + 240 + 12 = 272.
TEST(NotebookGridLayout, PlacesItemsByKind)
{
    // Width 1000: content width 960 between the 20-point insets.
    const FrameCase cases[] = {
        {"empty notebook", {}, {}, 64},
        {"three tiles in a row",
         {tile(), tile(true), tile(true)},
         {{20, 32, 240, 169}, {272, 32, 240, 169}, {524, 32, 240, 169}},
         32 + 169 + 32},
        {"chart below its floor", {block(BlockKind::chart, 100)}, {{20, 32, 960, 321}}, 32 + 321 + 32},
        {"chart above its floor", {block(BlockKind::chart, 500)}, {{20, 32, 960, 541}}, 32 + 541 + 32},
        {"text and query floors",
         {block(BlockKind::text, 10), block(BlockKind::query, 10)},
         {{20, 32, 960, 121}, {20, 32 + 121 + 48, 960, 241}},
         32 + 121 + 48 + 241 + 32},
        {"a tile keeps its size whatever its height",
         {{BlockKind::singleValue, 900, false}, block(BlockKind::text, 200)},
         {{20, 32, 240, 169}, {20, 32 + 169 + 48, 960, 241}},
         32 + 169 + 48 + 241 + 32},
    };
    for (const FrameCase &c : cases) {
        NotebookGridLayout layout;
        layout.prepare(c.blocks, 1000);
        EXPECT_EQ(layout.itemFrames(), c.frames) << c.name;
        EXPECT_EQ(layout.contentSize(), QSizeF(1000, c.contentHeight)) << c.name;
        // Without a requested gap or bar both frames are empty optionals, not zero-sized
        // rectangles.
        EXPECT_FALSE(layout.insertGapFrame()) << c.name;
        EXPECT_FALSE(layout.insertBarFrame()) << c.name;
    }
}

// Infinity is treated like NaN here and falls to the kind's minimum; it is not cut to the tallest
// height as a huge finite number is. Either value left in the sums would spoil the position of
// each row below and the content height.
TEST(NotebookGridLayout, AStoredHeightThatIsNoNumberLaysOutAsTheLeast)
{
    NotebookGridLayout layout;
    layout.prepare({block(BlockKind::chart, std::numeric_limits<double>::infinity()),
                    block(BlockKind::query, std::numeric_limits<double>::quiet_NaN())},
                   1000);
    const double chart = NotebookGridLayout::minimumBlockHeight(BlockKind::chart) + NotebookGridLayout::chromeAbove
        + NotebookGridLayout::chromeBelow;
    const double query = NotebookGridLayout::minimumBlockHeight(BlockKind::query) + NotebookGridLayout::chromeAbove
        + NotebookGridLayout::chromeBelow;
    EXPECT_EQ(layout.itemFrames(), (std::vector<QRectF>{{20, 32, 960, chart}, {20, 32 + chart + 48, 960, query}}));
}

// Both heights are finite, yet their sum of 2.6e308 exceeds what a double can hold. Each block
// therefore has to be limited before the row positions are added up, or the content height would
// become infinite.
TEST(NotebookGridLayout, StoredHeightsPastAnyScreenLayOutAtTheTallestABlockTakes)
{
    NotebookGridLayout layout;
    layout.prepare({block(BlockKind::chart, 1.3e308), block(BlockKind::query, 1.3e308)}, 1000);
    const double tallest = block_layout::largestHeight + NotebookGridLayout::chromeAbove + NotebookGridLayout::chromeBelow;
    EXPECT_EQ(layout.itemFrames(), (std::vector<QRectF>{{20, 32, 960, tallest}, {20, 32 + tallest + 48, 960, tallest}}));
    EXPECT_EQ(layout.contentSize(), QSizeF(1000, 32 + 2 * tallest + 48 + 32));
}

// The row frame is 760 wide (800 less two insets of 20), although its two tiles cover just 240 +
// 12 + 240 = 492. The query row is 300 + 41 = 341 high.
TEST(NotebookGridLayout, RowFramesSpanTheContentWidthAtTheTallestItem)
{
    NotebookGridLayout layout;
    layout.prepare({tile(), tile(true), block(BlockKind::query, 300)}, 800);
    ASSERT_EQ(layout.rows().size(), 2u);
    EXPECT_EQ(layout.rows()[0], (NotebookRowInfo{0, 1, QRectF(20, 32, 760, 169)}));
    EXPECT_EQ(layout.rows()[1], (NotebookRowInfo{2, 2, QRectF(20, 32 + 169 + 48, 760, 341)}));
    // The result is an optional, so row 0 is a real answer and differs from the empty result for
    // item 3, which is past the end.
    EXPECT_EQ(layout.rowIndexOfItem(1), 0);
    EXPECT_EQ(layout.rowIndexOfItem(2), 1);
    EXPECT_FALSE(layout.rowIndexOfItem(3));
}

// An open gap is 60 high and brings its own spacing of 48, so the rows from the gap on move down
// by 108. With the gap at row 1, it starts at 32 + 141 + 48 = 221 and the second row moves from
// 221 to 329. An index equal to the row count opens the gap below the last row.
TEST(NotebookGridLayout, OpensTheDragGapBeforeARow)
{
    const std::vector<NotebookLayoutBlock> blocks{block(BlockKind::text, 100), block(BlockKind::text, 100)};
    NotebookGridLayout closed;
    closed.prepare(blocks, 1000);
    struct GapCase {
        int gapRow;
        QRectF gap;
        double secondRowTop;
    };
    const GapCase cases[] = {
        {0, {20, 32, 960, 60}, 32 + 108 + 141 + 48},
        {1, {20, 32 + 141 + 48, 960, 60}, 32 + 141 + 48 + 108},
        {2, {20, 32 + 141 + 48 + 141 + 48, 960, 60}, 32 + 141 + 48},
    };
    for (const GapCase &c : cases) {
        NotebookGridLayout layout;
        // The index must be set before prepare, which works out the frames from it.
        layout.insertRowGapBeforeIndex = c.gapRow;
        layout.prepare(blocks, 1000);
        EXPECT_EQ(layout.insertGapFrame(), c.gap) << c.gapRow;
        EXPECT_EQ(layout.rows()[1].frame.top(), c.secondRowTop) << c.gapRow;
        // The page grows by the same 108 wherever the gap opens, even after the last row, where no
        // row moves.
        EXPECT_EQ(layout.contentSize().height(), closed.contentSize().height() + 108) << c.gapRow;
    }
}

// The bar fills the space between the visible cards, which is larger than the 48 between row
// frames: a full-width card leaves 12 free at its bottom and 29 at its top, a tile leaves 16 at
// its top and nothing at its bottom. Two text rows thus give 12 + 48 + 29 = 89, a chart above
// tiles 12 + 48 + 16 = 76, and two tile rows 48 + 16 = 64.
TEST(NotebookGridLayout, MakesRoomForTheInsertBar)
{
    struct BarCase {
        const char *name;
        std::vector<NotebookLayoutBlock> blocks;
        int barRow;
        std::optional<QRectF> bar;
        // How far the row after the bar moves compared with a layout without a bar. It is 0 where
        // the existing space is enough; before the first row the bar takes 60 from the top edge,
        // so that row moves from 32 to 60.
        double pushedBy;
    };
    const double chartRow = 32 + 321;
    const BarCase cases[] = {
        {"chart row above tiles", {block(BlockKind::chart, 0), tile()}, 1, QRectF(20, chartRow + 48 - 48 - 12, 960, 76), 0},
        {"between two tile rows", {tile(), tile()}, 1, QRectF(20, 32 + 169, 960, 64), 0},
        {"between two text rows",
         {block(BlockKind::text, 0), block(BlockKind::text, 0)},
         1,
         QRectF(20, 32 + 121 - 12, 960, 89),
         0},
        {"before the first row", {block(BlockKind::text, 0)}, 0, QRectF(20, 0, 960, 60), 60 - 32},
        {"after the last row gives no room", {block(BlockKind::text, 0)}, 1, std::nullopt, 0},
    };
    for (const BarCase &c : cases) {
        NotebookGridLayout plain;
        plain.prepare(c.blocks, 1000);
        NotebookGridLayout layout;
        layout.insertBarBeforeRowIndex = c.barRow;
        layout.prepare(c.blocks, 1000);
        EXPECT_EQ(layout.insertBarFrame(), c.bar) << c.name;
        // A bar index after the last row names no row, so the comparison falls back to the last
        // one, which must not have moved.
        const int row = std::min(c.barRow, static_cast<int>(plain.rows().size()) - 1);
        EXPECT_EQ(layout.rows()[row].frame.top() - plain.rows()[row].frame.top(), c.pushedBy) << c.name;
    }
}

// Two tile rows offer 64 points, so a bar of 100 lacks 36. The second row moves down by exactly
// that, from 249 to 285, and the bar keeps its full height.
TEST(NotebookGridLayout, ABarWiderThanTheSpacingPushesTheRowDown)
{
    NotebookGridLayout layout;
    layout.insertBarHeight = 100;
    layout.insertBarBeforeRowIndex = 1;
    layout.prepare({tile(), tile()}, 1000);
    EXPECT_EQ(layout.insertBarFrame(), QRectF(20, 32 + 169, 960, 100));
    EXPECT_EQ(layout.rows()[1].frame.top(), 32 + 169 + 48 + (100 - 64));
}

// A band carries the row it inserts before and the index of that row's first block. The two differ
// once a row holds several blocks: row 3 starts at block 4, because the tiles 2 and 3 share row 2.
TEST(NotebookGridLayout, InsertionBandsReachFromCardToCard)
{
    NotebookGridLayout layout;
    // Rows: chart (0), chart (1), tiles (2, 3), tile (4).
    layout.prepare({block(BlockKind::chart, 0), block(BlockKind::chart, 0), tile(), tile(true), tile()}, 1000);
    const double chartBottom = 32 + 321;
    const double secondChartTop = chartBottom + 48;
    const double tilesTop = secondChartTop + 321 + 48;
    const double lastTop = tilesTop + 169 + 48;
    const std::vector<NotebookInsertionBand> expected{
        {0, 0, 0, 32},
        {1, 1, chartBottom - 12, secondChartTop + 29},
        {2, 2, secondChartTop + 321 - 12, tilesTop + 16},
        {3, 4, tilesTop + 169, lastTop + 16},
    };
    EXPECT_EQ(layout.insertionBands(), expected);
    EXPECT_EQ(expected[1].bottom - expected[1].top, 89);
    EXPECT_EQ(expected[3].bottom - expected[3].top, 64);
    // Each band between rows is the room the insert bar gets there.
    for (int gap = 1; gap < 4; ++gap) {
        // Row 0 is left out of this comparison, since its band ends at 32 while a bar there takes
        // 60 and pushes the row down.
        NotebookGridLayout open;
        open.insertBarBeforeRowIndex = gap;
        open.prepare({block(BlockKind::chart, 0), block(BlockKind::chart, 0), tile(), tile(true), tile()}, 1000);
        EXPECT_EQ(open.insertBarFrame()->top(), expected[static_cast<size_t>(gap)].top) << gap;
        EXPECT_EQ(open.insertBarFrame()->bottom(), expected[static_cast<size_t>(gap)].bottom) << gap;
    }
    NotebookGridLayout empty;
    empty.prepare({}, 1000);
    EXPECT_TRUE(empty.insertionBands().empty());
}

// Row tops lie at 32, 221, 410 and so on. The rectangle from 150 to 450 cuts the first row, which
// ends at 173, holds the second and reaches into the third, so partial overlap counts. The last
// row ends at 1874, well above 5000.
TEST(NotebookGridLayout, FindsItemsInARectangle)
{
    NotebookGridLayout layout;
    std::vector<NotebookLayoutBlock> blocks;
    for (int index = 0; index < 10; ++index)
        blocks.push_back(block(BlockKind::text, 100)); // rows of 141 every 189 points
    layout.prepare(blocks, 1000);
    EXPECT_EQ(layout.itemsInRect(QRectF(0, 0, 1000, 30)), std::vector<int>{});
    EXPECT_EQ(layout.itemsInRect(QRectF(0, 0, 1000, 40)), std::vector<int>{0});
    EXPECT_EQ(layout.itemsInRect(QRectF(0, 150, 1000, 300)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(layout.itemsInRect(QRectF(0, 5000, 1000, 200)), std::vector<int>{});
    EXPECT_EQ(layout.itemFrame(9), layout.itemFrames()[9]);
    // Indexes on either side of the valid range give an empty optional, so callers can pass an
    // unchecked index.
    EXPECT_FALSE(layout.itemFrame(10));
    EXPECT_FALSE(layout.itemFrame(-1));
}

} // namespace
