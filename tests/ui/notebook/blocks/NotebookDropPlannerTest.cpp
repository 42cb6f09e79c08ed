/*
 * Checks how a pointer position becomes a block move, on one fixed canvas of four rows.
 * dropIntent() turns a point into a row or tile target, planDrop() turns that target into a new
 * block order with inline flags, and NotebookDropFeedback::make() turns it into the shapes to
 * draw. The expected numbers are written out by hand from the fixture's geometry, so a change in
 * layout metrics shows first in the fixture's own test and then throughout the tables.
 */
#include "ui/notebook/blocks/NotebookDropFeedback.h"
#include "ui/notebook/blocks/NotebookDropPlanner.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <gtest/gtest.h>

namespace {

using BlockKind = NotebookBlockKind;
using namespace NotebookDropPlanner;

// Rows at width 1000: query Q (0) 32..273; tiles T1 T2 T3 (1..3) 321..490 at x 20, 272, 524;
// tile T4 (4) 538..707; chart C (5) 755..1076.
struct Canvas {
    std::vector<NotebookDropBlock> blocks;
    NotebookGridLayout layout;

    Canvas()
    {
        const std::pair<BlockKind, bool> shape[] = {{BlockKind::query, false},      {BlockKind::singleValue, false},
                                               {BlockKind::singleValue, true}, {BlockKind::singleValue, true},
                                               {BlockKind::singleValue, false}, {BlockKind::chart, false}};
        for (const auto &[kind, inlineFlag] : shape)
            blocks.push_back({QUuid::createUuid(), kind, inlineFlag});
        relayout();
    }
    void relayout()
    {
        // prepare() runs again on the same layout object, so a gap index set beforehand stays in
        // force. Call this after changing blocks or the gap, before reading rows. Blocks other
        // than tiles pass height 0 and still get full rows.
        std::vector<NotebookLayoutBlock> layoutBlocks;
        for (const NotebookDropBlock &block : blocks)
            layoutBlocks.push_back({block.kind, block.kind == BlockKind::singleValue ? 120.0 : 0.0, block.notebookInline});
        layout.prepare(layoutBlocks, 1000);
    }
};

// Indices into the fixture's original order. Once a plan's result replaces the blocks, they no
// longer name the same ones.
constexpr int Q = 0, T1 = 1, T2 = 2, T3 = 3, T4 = 4, C = 5;

TEST(NotebookDropPlanner, TheCanvasFixtureHasTheRowsTheTablesAssume)
{
    const Canvas canvas;
    ASSERT_EQ(canvas.layout.rows().size(), 4u);
    // Rows lie 48 apart: the query row ends at 32 + 241 = 273, so the tiles start at 321 and end
    // at 321 + 169 = 490.
    EXPECT_EQ(canvas.layout.rows()[1].frame, QRectF(20, 321, 960, 169));
    EXPECT_EQ(canvas.layout.rows()[3].frame, QRectF(20, 755, 960, 321));
}

TEST(NotebookDropPlanner, TargetsUnderThePointer)
{
    struct IntentCase {
        const char *name;
        int dragged;
        QPointF point;
        // Empty where a drop would leave the block in its place.
        std::optional<NotebookDropIntent> intent;
    };
    // Half of the 48 point spacing belongs to each neighbouring row: between 273 and 321 the
    // middle is 297, so y 300 counts towards row 1. Over the tile row the halves part at 405.5,
    // which sends a chart at 350 before it and one at 450 after it. At x 265 the pointer is 5 from
    // T1's edge and 7 from T2's, so T1 wins.
    const IntentCase cases[] = {
        {"the spacing above its own single row", T4, {100, 520}, std::nullopt},
        {"the spacing below its own single row", T4, {100, 720}, std::nullopt},
        {"over its own tile", T2, {300, 400}, std::nullopt},
        {"a tile over a tile row joins at the tile under the pointer", T4, {100, 400}, NotebookInsertInRow{1, T1}},
        {"a tile over the second tile", T4, {300, 400}, NotebookInsertInRow{1, T2}},
        {"between two tiles the nearer edge wins", T4, {265, 400}, NotebookInsertInRow{1, T1}},
        {"right of the last tile", T4, {900, 400}, NotebookInsertInRow{1, T3}},
        {"a chart over the upper half of a tile row", C, {300, 350}, NotebookInsertRow{1}},
        {"a chart over the lower half of a tile row", C, {300, 450}, NotebookInsertRow{2}},
        {"a tile over the upper half of a query row", T4, {300, 100}, NotebookInsertRow{0}},
        {"a tile over the lower half of a query row", T4, {300, 200}, NotebookInsertRow{1}},
        {"the half spacing above the first row", C, {300, 10}, NotebookInsertRow{0}},
        {"above the first row", C, {300, 2}, NotebookInsertRow{0}},
        {"the first row's own block above it", Q, {300, 2}, std::nullopt},
        {"below the last row", Q, {300, 2000}, NotebookInsertRow{4}},
        {"the lower half of the spacing", C, {300, 300}, NotebookInsertRow{1}},
        {"its own single row's lower spacing", Q, {300, 300}, std::nullopt},
        {"a tile from a shared row onto its own row's gap", T1, {300, 300}, NotebookInsertRow{1}},
    };
    const Canvas canvas;
    for (const IntentCase &c : cases)
        EXPECT_EQ(dropIntent(canvas.layout, canvas.blocks, c.point, c.dragged), c.intent) << c.name;
}

TEST(NotebookDropPlanner, AnOpenGapCatchesThePointerAroundIt)
{
    Canvas canvas;
    canvas.layout.insertRowGapBeforeIndex = 2;
    canvas.relayout();
    const QRectF gap = *canvas.layout.insertGapFrame();
    for (const double y : {gap.top() - 20, gap.center().y(), gap.bottom() + 20})
        EXPECT_EQ(dropIntent(canvas.layout, canvas.blocks, {300, y}, C), NotebookDropIntent(NotebookInsertRow{2})) << y;
    // T4 is alone in row 2, so a new row before row 2 would put it back where it is.
    EXPECT_EQ(dropIntent(canvas.layout, canvas.blocks, {300, gap.center().y()}, T4), std::nullopt);
}

struct PlanCase {
    const char *name;
    int source;
    NotebookDropIntent intent;
    // Decides the side of the target tile when a block joins another row; the cases that make a
    // new row pass 0.
    double pointerX;
    // A slot in the old order, counted with the source still in place. Moving T1 to slot 4 leaves
    // it at index 3, and slot 6 is past the last block.
    int targetPosition;
    // The fixture's blocks in their new order, with the inline flags they end with.
    std::vector<std::pair<int, bool>> result;
};

TEST(NotebookDropPlanner, PlansTheMoveAndTheRowFlags)
{
    // T2 spans 272 to 512 with its centre at 392, so T4 at x 400 goes after it, into slot 3. A
    // row's first tile has a false flag, so when T1 leaves, T2's flag is cleared, and when T4
    // heads the row, T1's is set. T4 joining after T3 keeps its index 4, and the changed flag
    // alone makes it a plan.
    const PlanCase cases[] = {
        {"the head of a shared row leaves for a row of its own",
         T1, NotebookInsertRow{2}, 0, 4,
         {{Q, false}, {T2, false}, {T3, true}, {T1, false}, {T4, false}, {C, false}}},
        {"the first of three tiles onto the third",
         T1, NotebookInsertInRow{1, T3}, 600, 4,
         {{Q, false}, {T2, false}, {T3, true}, {T1, true}, {T4, false}, {C, false}}},
        {"the third of three tiles onto the first heads the row",
         T3, NotebookInsertInRow{1, T1}, 100, 1,
         {{Q, false}, {T3, false}, {T1, true}, {T2, true}, {T4, false}, {C, false}}},
        {"a tile left of a row's first tile heads it",
         T4, NotebookInsertInRow{1, T1}, 50, 1,
         {{Q, false}, {T4, false}, {T1, true}, {T2, true}, {T3, true}, {C, false}}},
        {"a tile right of a tile's centre goes after it",
         T4, NotebookInsertInRow{1, T2}, 400, 3,
         {{Q, false}, {T1, false}, {T2, true}, {T4, true}, {T3, true}, {C, false}}},
        {"a tile right of the last tile's centre only joins the row",
         T4, NotebookInsertInRow{1, T3}, 700, 4,
         {{Q, false}, {T1, false}, {T2, true}, {T3, true}, {T4, true}, {C, false}}},
        {"a chart to the top",
         C, NotebookInsertRow{0}, 0, 0,
         {{C, false}, {Q, false}, {T1, false}, {T2, true}, {T3, true}, {T4, false}}},
        {"a query below the last row",
         Q, NotebookInsertRow{4}, 0, 6,
         {{T1, false}, {T2, true}, {T3, true}, {T4, false}, {C, false}, {Q, false}}},
        {"a middle tile leaves its row, which keeps its head",
         T2, NotebookInsertRow{3}, 0, 5,
         {{Q, false}, {T1, false}, {T3, true}, {T4, false}, {T2, false}, {C, false}}},
    };
    const Canvas canvas;
    for (const PlanCase &c : cases) {
        const std::optional<NotebookDropPlan> plan = planDrop(canvas.layout, canvas.blocks, c.source, c.intent, c.pointerX);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->sourceIndex, c.source) << c.name;
        EXPECT_EQ(plan->targetPosition, c.targetPosition) << c.name;
        std::vector<NotebookDropBlock> expected;
        for (const auto &[index, inlineFlag] : c.result) {
            // Copied from the fixture, so the expected block keeps its id and kind and takes just
            // the flag from the table.
            NotebookDropBlock block = canvas.blocks[static_cast<size_t>(index)];
            block.notebookInline = inlineFlag;
            expected.push_back(block);
        }
        EXPECT_EQ(plan->result, expected) << c.name;
    }
}

TEST(NotebookDropPlanner, ADropThatChangesNothingPlansNothing)
{
    const Canvas canvas;
    // Q already has the first row to itself and C the last, so neither move changes anything.
    EXPECT_FALSE(planDrop(canvas.layout, canvas.blocks, Q, NotebookInsertRow{0}, 0));
    EXPECT_FALSE(planDrop(canvas.layout, canvas.blocks, C, NotebookInsertRow{4}, 0));
    // Rows run from 0 to 3 and blocks from 0 to 5; indices outside these give no plan.
    EXPECT_FALSE(planDrop(canvas.layout, canvas.blocks, T4, NotebookInsertInRow{9, T1}, 0)) << "a vanished row";
    EXPECT_FALSE(planDrop(canvas.layout, canvas.blocks, 6, NotebookInsertRow{0}, 0)) << "a stale source";
    EXPECT_FALSE(planDrop(canvas.layout, canvas.blocks, -1, NotebookInsertRow{0}, 0));
}

TEST(NotebookDropPlanner, TheResultLaysOutAsPlanned)
{
    // Moving the block as the data controller does and laying the result out gives the rows the plan meant.
    Canvas canvas;
    const std::optional<NotebookDropPlan> plan = planDrop(canvas.layout, canvas.blocks, T1, NotebookInsertRow{2}, 0);
    ASSERT_TRUE(plan);
    canvas.blocks = plan->result;
    canvas.relayout();
    // Both ends are inclusive. The new order is Q, T2, T3, T1, T4, C; T1 and T4 are tiles side by
    // side but keep separate rows because both flags are false.
    std::vector<std::pair<int, int>> rows;
    for (const NotebookRowInfo &row : canvas.layout.rows())
        rows.emplace_back(row.startIndex, row.endIndex);
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {3, 3}, {4, 4}, {5, 5}}));
}

TEST(NotebookDropPlanner, MovedPositionFollowsTheDataControllersRule)
{
    // Each triple is source, slot and final index. Taking the block out shifts later slots down by
    // one, so 0 to slot 3 ends at 2, while slots 2 and 3 both leave block 2 in place.
    const int cases[][3] = {{0, 3, 2}, {3, 0, 0}, {2, 2, 2}, {2, 3, 2}, {4, 6, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(movedPosition(c[0], c[1]), c[2]) << c[0] << " to " << c[1];
}

TEST(NotebookDropPlanner, DivisionFractionsShareTheRow)
{
    struct FractionCase {
        int tiles;
        int offset;
        std::vector<double> fractions;
    };
    // The new column sits at the offset. Here it takes 1 / (tiles + 2) of the row and the tiles
    // split the rest evenly: with two tiles, 0.25 and twice 0.375.
    const FractionCase cases[] = {
        {2, 2, {0.375, 0.375, 0.25}},
        {2, 0, {0.25, 0.375, 0.375}},
        {1, 1, {2.0 / 3, 1.0 / 3}},
        {3, 1, {1.0 / 3.75, 0.25 / 1.25, 1.0 / 3.75, 1.0 / 3.75}},
    };
    for (const FractionCase &c : cases) {
        const std::vector<double> fractions = divisionFractions(c.tiles, c.offset);
        ASSERT_EQ(fractions.size(), c.fractions.size()) << c.tiles;
        for (size_t index = 0; index < fractions.size(); ++index)
            EXPECT_NEAR(fractions[index], c.fractions[index], 1e-12) << c.tiles << " at " << index;
    }
}

TEST(NotebookDropFeedback, ShowsTheGapTheRowAndItsTiles)
{
    using Style = NotebookDropFeedback::Style;
    Canvas canvas;
    EXPECT_EQ(NotebookDropFeedback::make(canvas.layout, canvas.blocks, std::nullopt, T4, 0).outlines.size(), 0u);

    // A tile reordered within its row: the row is dimmed, its other tiles and the target outlined.
    const NotebookDropFeedback within =
        NotebookDropFeedback::make(canvas.layout, canvas.blocks, NotebookInsertInRow{1, T3}, T1, 600);
    // The dimmed area covers the cards, not the whole 960 wide row: from T1's left at 20 to T3's
    // right at 764, starting 29 below the row's top.
    EXPECT_EQ(within.dimRect, QRectF(20, 321 + 29, 744, 140));
    EXPECT_FALSE(within.gapRow);
    const auto grown = [](QRectF card) { return card.adjusted(-0.5, -0.5, 0.5, 0.5); };
    // The order counts in this comparison. T1 is the source and gets no outline; T3 appears twice,
    // as a neighbour and then as the target.
    EXPECT_EQ(within.outlines, (std::vector<NotebookDropFeedback::Outline>{
                                   {grown(QRectF(272, 350, 240, 140)), Style::neighbour},
                                   {grown(QRectF(524, 350, 240, 140)), Style::neighbour},
                                   {grown(QRectF(524, 350, 240, 140)), Style::target},
                               }));
    EXPECT_TRUE(within.divisions.empty());

    // A tile from elsewhere right of the second tile's centre: four columns, the third marked.
    const NotebookDropFeedback joining =
        NotebookDropFeedback::make(canvas.layout, canvas.blocks, NotebookInsertInRow{1, T2}, T4, 400);
    ASSERT_EQ(joining.divisions.size(), 4u);
    EXPECT_TRUE(joining.outlines.empty());
    for (size_t index = 0; index < 4; ++index)
        EXPECT_EQ(joining.divisions[index].isInsertionTarget, index == 2) << index;
    EXPECT_NEAR(joining.divisions[0].rect.left(), 24, 1e-9);
    EXPECT_NEAR(joining.divisions[0].rect.top(), 350.75, 1e-9);
    // Four columns take 12 points each off the 960, leaving 912 to share. A tile's column gets 912
    // / 3.75 + 12 = 255.2, less 4 on either side, so 247.2.
    EXPECT_NEAR(joining.divisions[0].rect.width(), (960 - 48) / 3.75 + 12 - 8, 1e-9);
    EXPECT_NEAR(joining.divisions[2].rect.width(), (960 - 48) * 0.2 + 12 - 8, 1e-9);
    // Left of that centre the new column comes before it.
    const NotebookDropFeedback before =
        NotebookDropFeedback::make(canvas.layout, canvas.blocks, NotebookInsertInRow{1, T2}, T4, 300);
    // 300 is left of T2's centre at 392, so the new column is the second.
    EXPECT_TRUE(before.divisions[1].isInsertionTarget);

    // A new row: the layout's open gap is outlined.
    canvas.layout.insertRowGapBeforeIndex = 3;
    canvas.relayout();
    const NotebookDropFeedback gap = NotebookDropFeedback::make(canvas.layout, canvas.blocks, NotebookInsertRow{3}, T1, 0);
    EXPECT_EQ(gap.gapRow, 3);
    ASSERT_EQ(gap.outlines.size(), 1u);
    EXPECT_EQ(gap.outlines[0].rect, canvas.layout.insertGapFrame()->adjusted(0.75, 0.75, -0.75, -0.75));
    EXPECT_EQ(gap.outlines[0].style, Style::gap);
    EXPECT_FALSE(gap.dimRect);

    const NotebookDropFeedback stale = NotebookDropFeedback::make(canvas.layout, canvas.blocks, NotebookInsertInRow{9, T1}, T4, 0);
    EXPECT_FALSE(stale.dimRect);
    EXPECT_TRUE(stale.outlines.empty() && stale.divisions.empty());
}

TEST(NotebookDropFeedback, CardsLeaveOutTheirChrome)
{
    const Canvas canvas;
    // A query loses 41 points of its 241: 29 above the card and 12 below. A tile loses just the 29
    // above, 169 - 29 = 140.
    EXPECT_EQ(NotebookDropFeedback::cardFrame(canvas.layout, canvas.blocks, Q), QRectF(20, 32 + 29, 960, 241 - 41));
    EXPECT_EQ(NotebookDropFeedback::cardFrame(canvas.layout, canvas.blocks, T4), QRectF(20, 538 + 29, 240, 140));
    EXPECT_EQ(NotebookDropFeedback::rowCardFrame(canvas.layout, canvas.blocks, 1), QRectF(20, 350, 744, 140));
}

} // namespace
