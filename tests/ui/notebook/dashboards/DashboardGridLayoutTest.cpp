/*
 * Checks DashboardGridLayout as plain arithmetic, without a widget: a test prepares a pass from a
 * width and a list of cards, then compares frames, rows, gap and content size with numbers worked
 * out by hand. Frames and queries come from the last prepare(), so the gap index is set before it.
 * The sums share a few lengths: 20 at each side, 8 above, 32 below, 48 between rows, 29 for the
 * header and 12 for the strips of an editable card.
 */
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include "model/notebook/BlockLayoutValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Card = DashboardGridLayout::Card;
using BlockKind = NotebookBlockKind;

// Takes the fraction before the inline flag, the other way round from Card itself. A height of 0
// is below the minimum, so the card gets its kind's least height.
Card card(BlockKind kind, double fraction, bool isInline = false, double height = 0)
{
    return {kind, isInline, fraction, height};
}

// For failure messages: positions and heights are cut to whole numbers, widths keep their
// decimals.
std::string framesText(const DashboardGridLayout &layout)
{
    std::string text;
    for (const QRectF &frame : layout.frames())
        text += "(" + std::to_string(int(frame.x())) + "," + std::to_string(int(frame.y())) + " " + std::to_string(frame.width())
            + "x" + std::to_string(int(frame.height())) + ")";
    return text;
}

TEST(DashboardGridLayout, FramesFollowFractionsKindsAndTheReadOnlyState)
{
    const double chart = 280 + 29; // content minimum and the header above it
    // At width 1000 a row has 960. Editable cards take 12 apiece for a strip and share the rest:
    // in a row of two, 0.5 gives 12 + 936 * 0.5 = 480 and 0.25 gives 246. Read-only cards share
    // what the gaps of 12 between them leave: 948 * 0.5 = 474, the second starting at 20 + 474 +
    // 12 = 506. Shares adding up to more than one are scaled first, so 0.75 and 0.75 become
    // halves.
    const struct Case {
        const char *name;
        // Fractions that are zero, negative or NaN count as a full row, and infinite or NaN
        // heights as the minimum. A height of 1.3e308 is finite, but two of them add up to
        // infinity, so a height has to be limited before rows are stacked.
        QList<Card> cards;
        bool readOnly;
        QList<QRectF> frames;
        // First and last card index of a row, both inclusive; {0, 0} is a row of one.
        QList<std::pair<int, int>> rows;
    } cases[] = {
        {"two halves fill the row exactly",
         {card(BlockKind::chart, 0.5), card(BlockKind::chart, 0.5, true)},
         false,
         {{20, 8, 480, chart + 12}, {500, 8, 480, chart + 12}},
         {{0, 1}}},
        {"a row summing under one leaves room on the right",
         {card(BlockKind::chart, 0.5), card(BlockKind::chart, 0.25, true)},
         false,
         {{20, 8, 480, chart + 12}, {500, 8, 246, chart + 12}},
         {{0, 1}}},
        {"an over-full row is scaled to fit",
         {card(BlockKind::chart, 0.75), card(BlockKind::chart, 0.75, true)},
         false,
         {{20, 8, 480, chart + 12}, {500, 8, 480, chart + 12}},
         {{0, 1}}},
        {"a lone card keeps its own fraction, read-only",
         {card(BlockKind::chart, 0.25)},
         true,
         {{20, 8, 240, chart}},
         {{0, 0}}},
        {"a lone card keeps its own fraction, editable",
         {card(BlockKind::chart, 0.25)},
         false,
         {{20, 8, 12 + 948 * 0.25, chart + 12}},
         {{0, 0}}},
        {"read-only cards stand apart",
         {card(BlockKind::text, 0.5), card(BlockKind::query, 0.5, true)},
         true,
         {{20, 8, 474, 80 + 29}, {506, 8, 474, 200 + 29}},
         {{0, 1}}},
        {"the first card starts a row even when inline; heights below the minimum are raised",
         {card(BlockKind::singleValue, 1, true, 50), card(BlockKind::text, 1, false, 500)},
         false,
         {{20, 8, 960, 120 + 29 + 12}, {20, 8 + 161 + 48, 960, 500 + 29 + 12}},
         {{0, 0}, {1, 1}}},
        // Damaged stored values lay out as a full row and the kind's least height.
        {"a lone card with a fraction above one keeps to its row",
         {card(BlockKind::chart, 3)},
         false,
         {{20, 8, 960, chart + 12}},
         {{0, 0}}},
        {"fractions that are no share at all, and heights that are no number",
         {card(BlockKind::chart, -0.5, false, std::numeric_limits<double>::infinity()),
          card(BlockKind::chart, std::numeric_limits<double>::quiet_NaN(), false, std::numeric_limits<double>::quiet_NaN()),
          card(BlockKind::chart, 0, false, -1e308)},
         false,
         {{20, 8, 960, chart + 12}, {20, 8 + chart + 12 + 48, 960, chart + 12},
          {20, 8 + 2 * (chart + 12 + 48), 960, chart + 12}},
         {{0, 0}, {1, 1}, {2, 2}}},
        {"heights past any screen lay out at the tallest a card takes",
         {card(BlockKind::chart, 1, false, 1.3e308), card(BlockKind::query, 1, false, 1.3e308)},
         false,
         {{20, 8, 960, block_layout::largestHeight + 29 + 12},
          {20, 8 + block_layout::largestHeight + 29 + 12 + 48, 960, block_layout::largestHeight + 29 + 12}},
         {{0, 0}, {1, 1}}},
        {"three in a row",
         {card(BlockKind::chart, 0.2), card(BlockKind::chart, 0.2, true), card(BlockKind::chart, 0.2, true)},
         false,
         {{20, 8, 12 + 924 * 0.2, chart + 12}, {20 + 12 + 924 * 0.2, 8, 12 + 924 * 0.2, chart + 12},
          {20 + 2 * (12 + 924 * 0.2), 8, 12 + 924 * 0.2, chart + 12}},
         {{0, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardGridLayout layout;
        layout.prepare(1000, c.cards, c.readOnly);
        EXPECT_EQ(layout.frames(), c.frames) << framesText(layout);
        // Stops here on a wrong count, as the loop indexes both lists.
        ASSERT_EQ(layout.rows().size(), c.rows.size());
        for (qsizetype row = 0; row < c.rows.size(); ++row) {
            EXPECT_EQ(layout.rows()[row].startIndex, c.rows[row].first);
            EXPECT_EQ(layout.rows()[row].endIndex, c.rows[row].second);
            EXPECT_EQ(layout.rows()[row].frame.width(), 960) << "a row is as wide as the room, whatever its cards use";
        }
        const QRectF &last = layout.frames().last();
        EXPECT_EQ(layout.contentSize(), QSizeF(1000, last.bottom() + 32));
    }
}

TEST(DashboardGridLayout, TheInsertGapOpensBeforeARowOrAfterTheLast)
{
    const QList<Card> cards{card(BlockKind::text, 1), card(BlockKind::text, 1)};
    const double cardHeight = 80 + 29 + 12;
    // The gap is 60 high and brings another 48 of spacing, 108 in all. Gap 0 and gap 1 both push
    // the second row from 177 to 285; gap 2 opens below it at 346 and leaves it at 177.
    const struct {
        std::optional<int> gap;
        std::optional<QRectF> gapFrame;
        double secondRowTop;
        double extraHeight;
    } cases[] = {
        {std::nullopt, std::nullopt, 8 + cardHeight + 48, 0},
        {0, QRectF(20, 8, 960, 60), 8 + 108 + cardHeight + 48, 108},
        {1, QRectF(20, 8 + cardHeight + 48, 960, 60), 8 + cardHeight + 48 + 108, 108},
        {2, QRectF(20, 8 + 2 * (cardHeight + 48), 960, 60), 8 + cardHeight + 48, 108},
        {3, std::nullopt, 8 + cardHeight + 48, 0}, // beyond the rows: no gap
    };
    DashboardGridLayout plain;
    plain.prepare(1000, cards, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gap.value_or(-1));
        DashboardGridLayout layout;
        layout.insertRowGapBeforeIndex = c.gap;
        layout.prepare(1000, cards, false);
        EXPECT_EQ(layout.insertGapFrame(), c.gapFrame);
        EXPECT_EQ(layout.rows()[1].frame.top(), c.secondRowTop);
        EXPECT_EQ(layout.contentSize().height(), plain.contentSize().height() + c.extraHeight);
    }

    // No cards: only the insets, and no gap even when one is asked for.
    DashboardGridLayout empty;
    empty.insertRowGapBeforeIndex = 0;
    empty.prepare(700, {}, false);
    EXPECT_EQ(empty.contentSize(), QSizeF(700, 40));
    EXPECT_TRUE(empty.rows().isEmpty());
    EXPECT_FALSE(empty.insertGapFrame());
    EXPECT_FALSE(empty.frameOf(0));
}

TEST(DashboardGridLayout, QueriesReadThePassOnlyAWidthChangeAsksForAnother)
{
    DashboardGridLayout layout;
    // No pass has been made yet, so there is nothing to reuse.
    EXPECT_TRUE(layout.needsPrepareFor(800));
    layout.prepare(800, {card(BlockKind::chart, 1), card(BlockKind::text, 1)}, false);
    EXPECT_FALSE(layout.needsPrepareFor(800)) << "scrolling and height changes keep the pass";
    EXPECT_TRUE(layout.needsPrepareFor(801));
    EXPECT_EQ(layout.rowContentWidth(), 760);
    // The first card starts at 8, so an area 10 high just reaches it; the second starts at 8 + 321
    // + 48 = 377.
    EXPECT_EQ(layout.itemsIn(QRectF(0, 0, 800, 10)), QList<int>{0});
    EXPECT_EQ(layout.itemsIn(QRectF(0, 0, 800, 2000)), (QList<int>{0, 1}));
    // An index past either end gives no frame instead of reading outside the list.
    EXPECT_FALSE(layout.frameOf(2));
    EXPECT_FALSE(layout.frameOf(-1));
}

} // namespace
