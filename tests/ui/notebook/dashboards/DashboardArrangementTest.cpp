/*
 * Checks the arithmetic behind dragging and resizing dashboard cards, without any card widgets.
 * Short strings stand for dashboards: a bar separates rows, a space separates cards, and the
 * number after a colon is a card's share of the row width. arrangement turns such a string into
 * blocks, laidOut places them on a grid 1000 wide, and describe turns the changed blocks back into
 * a string for comparison. KeptOrder stands in for the notebook during drops, so the moves that
 * commitDrop asks for really reorder a list.
 */
#include "ui/notebook/dashboards/DashboardArrangement.h"

#include "model/notebook/NotebookBlock.h"

#include "support/QStringPrinting.h"
#include "ui/notebook/dashboards/DashboardTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace dashboard_arrangement;
using dashboard_test::arrangement;
using dashboard_test::Blocks;
using dashboard_test::describe;

// The order as the notebook keeps it: the insertion position is counted before the move.
struct KeptOrder {
    Blocks blocks;
    QList<std::pair<int, int>> moves;

    // Both functions capture this, so the KeptOrder has to outlive the DashboardOrder and stay in
    // place. The list handed out holds pointers to the blocks, so a width written through it shows
    // in the kept list too.
    DashboardOrder order()
    {
        return {[this] { return blocks; },
                [this](int from, int to) {
                    moves.append({from, to});
                    // A target equal to the size is valid and means the end of the list.
                    if (from < 0 || from == to || from >= blocks.size() || to < 0 || to > blocks.size())
                        return;
                    const auto moved = blocks.takeAt(from);
                    // Taking the block out shifts later positions down by one. Moving 0 to 3 in A
                    // B C leaves B C and inserts at 2, giving B C A; moving 2 to 0 needs no
                    // correction and gives C A B.
                    blocks.insert(std::min<qsizetype>(from < to ? to - 1 : to, blocks.size()), moved);
                }};
    }
};

DashboardGridLayout laidOut(const Blocks &blocks, std::optional<int> gap = std::nullopt)
{
    DashboardGridLayout layout;
    // The gap has to be set before prepare(), which works out the frames; its index is the row it
    // opens above.
    layout.insertRowGapBeforeIndex = gap;
    layout.prepare(1000, DashboardGridLayout::cardsOf(blocks), false);
    return layout;
}

TEST(DashboardArrangement, TheIntentUnderThePointer)
{
    // Text cards are 121 high: row 0 spans 8 to 129, row 1 177 to 298; B starts at x 500.
    const Blocks blocks = arrangement("A:0.5 B:0.5|C");
    const DashboardGridLayout layout = laidOut(blocks);
    const int a = 0, c = 2;
    // The point at y 150 falls between 129 and 177, hence row 1; y 400 is past 298, hence row 2, a
    // new last row. C is alone in row 1, so a new row on either side of it would change nothing
    // and there is no intent, while above the first row it gets row 0.
    const struct {
        const char *name;
        int source;
        QPointF point;
        std::optional<DashboardDropIntent> intent;
    } cases[] = {
        {"far above the first row", c, {100, -100}, DashboardDropIntent::insertRow(0)},
        {"in the band above the first row", c, {100, 0}, DashboardDropIntent::insertRow(0)},
        {"between two rows", a, {100, 150}, DashboardDropIntent::insertRow(1)},
        {"below the last row", a, {100, 400}, DashboardDropIntent::insertRow(2)},
        {"on a card of another row", c, {600, 50}, DashboardDropIntent::insertInRow(0, 1)},
        {"left of every card of the row, nearest edge wins", c, {5, 50}, DashboardDropIntent::insertInRow(0, 0)},
        {"over its own card within its row: the neighbour", a, {100, 50}, DashboardDropIntent::insertInRow(0, 1)},
        {"alone in its row, just above it", c, {100, 170}, std::nullopt},
        {"alone in its row, below it", c, {100, 400}, std::nullopt},
        {"alone in its row, on itself", c, {100, 200}, std::nullopt},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(dropIntent(item.point, item.source, layout), item.intent);
    }

    // An open gap takes the pointer within half a line above and below it.
    const DashboardGridLayout opened = laidOut(blocks, 1);
    ASSERT_TRUE(opened.insertGapFrame());
    // The test points lie 20 outside the gap's frame and still mean the gap's own row. A shares
    // its row with B, so a row of its own is a real move.
    const QRectF gap = *opened.insertGapFrame();
    EXPECT_EQ(dropIntent({100, gap.top() - 20}, a, opened), DashboardDropIntent::insertRow(1));
    EXPECT_EQ(dropIntent({100, gap.bottom() + 20}, a, opened), DashboardDropIntent::insertRow(1));
    EXPECT_EQ(dropIntent({100, 400}, a, DashboardGridLayout()), std::nullopt) << "no rows, no intent";
}

// A card joining another row takes the width left over, 1 - 0.3 - 0.3 = 0.4, or a fifth when
// nothing is left. The cards already there keep their shares, so a full row then adds up to 1.2.
TEST(DashboardArrangement, ADropWritesRowsFractionsAndOrder)
{
    // dropX picks the side of the hovered card in another row: B spans 500 to 1000, so 900 is on
    // its right and C goes after it, while 30 is on A's left and C goes before it. Within its own
    // row the card simply takes the target's place, even with dropX 0.
    const struct {
        const char *name;
        const char *before;
        int source;
        DashboardDropIntent intent;
        double dropX;
        const char *after;
    } cases[] = {
        {"a new first row", "A:0.5 B:0.5|C", 2, DashboardDropIntent::insertRow(0), 0, "C|A:0.5 B:0.5"},
        {"a row's first card leaves: the next one starts the row", "A:0.5 B:0.5|C", 0, DashboardDropIntent::insertRow(2), 0,
         "B:0.5|C|A:0.5"},
        {"the middle card out of a row of three", "A B C|D", 1, DashboardDropIntent::insertRow(2), 0, "A C|D|B"},
        {"within its own row, past its neighbours", "A B C", 0, DashboardDropIntent::insertInRow(0, 2), 0, "B C A"},
        {"within its own row, to the front", "A B C", 2, DashboardDropIntent::insertInRow(0, 0), 0, "C A B"},
        {"into a full row: a fifth of it, on the hovered card's right", "A:0.5 B:0.5|C", 2,
         DashboardDropIntent::insertInRow(0, 1), 900, "A:0.5 B:0.5 C:0.2"},
        {"into a row with room: what is left", "A:0.3 B:0.3|C", 2, DashboardDropIntent::insertInRow(0, 0), 400,
         "A:0.3 C:0.4 B:0.3"},
        {"before the first card of another row", "A:0.5 B:0.5|C", 2, DashboardDropIntent::insertInRow(0, 0), 30,
         "C:0.2 A:0.5 B:0.5"},
        {"a row index past the rows changes nothing", "A|B", 1, DashboardDropIntent::insertInRow(5, 0), 0, "A|B"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        KeptOrder kept{arrangement(item.before), {}};
        // The layout shows the order before the drop, so an intent's row number counts the rows as
        // they stood then: insertRow(2) on two rows means below both.
        const DashboardGridLayout layout = laidOut(kept.blocks);
        commitDrop(item.intent, item.source, layout, item.dropX, kept.order());
        EXPECT_EQ(describe(kept.blocks), item.after);
    }
}

// The step is dx over the row width, 100 / 1000 = 0.1, and what a card gains the others give from
// their room above the minimum. With A 0.4, B 0.4 and C 0.2, B has 0.2 to give and C none, so B
// pays it all. The minimum is 0.2 at width 1000, but 200 / 800 = 0.25 at width 800.
TEST(DashboardArrangement, AWidthStepSharesTheRowDownToTheMinimum)
{
    // Six cards at 0.2 already exceed the row. The five others cannot go lower and leave A
    // nothing, so A stays at its minimum instead of shrinking to zero. A row width of 0 gives no
    // share to compute.
    const struct {
        const char *name;
        const char *before;
        double dx;
        double rowWidth;
        const char *after;
    } cases[] = {
        {"widening takes from the neighbour", "A:0.5 B:0.5", 100, 1000, "A:0.6 B:0.4"},
        {"neighbours at the minimum stay; the card is capped", "A:0.6 B:0.2 C:0.2", 100, 1000, "A:0.6 B:0.2 C:0.2"},
        {"others give way in proportion to their room", "A:0.4 B:0.4 C:0.2", 100, 1000, "A:0.5 B:0.3 C:0.2"},
        {"shrinking never widens the neighbours", "A:0.5 B:0.5", -100, 1000, "A:0.4 B:0.5"},
        {"alone: at most the whole row", "A:0.9", 200, 1000, "A"},
        {"alone: at least a fifth", "A:0.3", -500, 1000, "A:0.2"},
        {"a narrow row's minimum is 200 points", "A:0.3", -100, 800, "A:0.25"},
        {"an over-full row the others cannot ease keeps the minimum", "A:0.2 B:0.2 C:0.2 D:0.2 E:0.2 F:0.2", 10, 1000,
         "A:0.2 B:0.2 C:0.2 D:0.2 E:0.2 F:0.2"},
        {"no width, no change", "A:0.5 B:0.5", 100, 0, "A:0.5 B:0.5"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const Blocks blocks = arrangement(item.before);
        resizeWidth(*blocks[0], item.dx, item.rowWidth, blocks);
        EXPECT_EQ(describe(blocks), item.after);
    }
    // A block not on the dashboard is left as it is.
    const Blocks shown = arrangement("A:0.5 B:0.5");
    const Blocks stranger = arrangement("X:0.5");
    // The stranger has a usable step and width, but no place in the list passed with it, so
    // neither side may change.
    resizeWidth(*stranger[0], 100, 1000, shown);
    EXPECT_EQ(describe(stranger), "X:0.5");
    EXPECT_EQ(describe(shown), "A:0.5 B:0.5");
}

TEST(DashboardArrangement, RowsOfABlockAndNoOpDrops)
{
    // Block indices run across the rows: A and B are 0 and 1, C is 2, and D, E and F are 3 to 5.
    const Blocks blocks = arrangement("A B|C|D E F");
    const auto titles = [](const Blocks &list) {
        QStringList names;
        for (const auto &block : list)
            names.append(block->title());
        return names.join(u' ');
    };
    EXPECT_EQ(titles(rowBlocks(0, blocks)), "A B");
    EXPECT_EQ(titles(rowBlocks(2, blocks)), "C");
    EXPECT_EQ(titles(rowBlocks(4, blocks)), "D E F");
    // An index past the last block gives an empty row.
    EXPECT_EQ(titles(rowBlocks(9, blocks)), "");

    const DashboardGridLayout layout = laidOut(blocks);
    EXPECT_EQ(rowIndexContaining(4, layout.rows()), 2);
    EXPECT_EQ(rowIndexContaining(6, layout.rows()), std::nullopt);
    // C is alone in row 1, so a new row directly above or below it puts it back where it was; only
    // row 0 moves it.
    EXPECT_TRUE(isNoOpDrop(DashboardDropIntent::insertRow(1), 2, layout.rows()));
    EXPECT_TRUE(isNoOpDrop(DashboardDropIntent::insertRow(2), 2, layout.rows()));
    EXPECT_FALSE(isNoOpDrop(DashboardDropIntent::insertRow(0), 2, layout.rows()));
    // Here the drop turns "A B|C" into "B|A|C", which is a change.
    EXPECT_FALSE(isNoOpDrop(DashboardDropIntent::insertRow(1), 0, layout.rows())) << "A shares its row";
    // The second number is a block index over the whole dashboard, not a place within the row: 4
    // is E, dropped on itself.
    EXPECT_TRUE(isNoOpDrop(DashboardDropIntent::insertInRow(2, 4), 4, layout.rows()));
}

} // namespace
