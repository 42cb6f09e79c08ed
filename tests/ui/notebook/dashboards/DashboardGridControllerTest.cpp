/*
 * Drives DashboardGridController through synthetic mouse input and posted notifications, and
 * checks cards, layout frames and stored blocks against each other. Tests build a DashboardFixture
 * from an arrangement string, act on it, then compare shown() for the cards and saved() for the
 * store. Where a check follows the act without settle(), the effect is expected within the same
 * call; where settle() comes between, it is expected on a later turn of the event loop. Geometry
 * is compared through toAlignedRect(), because frames can be fractional while widgets sit on whole
 * pixels.
 */
#include "ui/notebook/dashboards/DashboardFixture.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"

#include <QScopeGuard>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using DropKind = DashboardDropIntent::Kind;

QPointF centreOf(const QRectF &rect) { return rect.center(); }

// In the order of the cards, so frames(d)[i] belongs to cardAt(i). The index counts on through the
// rows: in "A:0.5 B:0.5|C", C is 2.
const QList<QRectF> &frames(const DashboardFixture &dashboard) { return dashboard.grid->gridLayout().frames(); }

TEST(DashboardGrid, ShowsTheDashboardBlocksOnceOnScreenWithAWidth)
{
    DashboardFixture dashboard("A|B C");
    DashboardFixture::settle();
    EXPECT_TRUE(dashboard.grid->cards().isEmpty()) << "nothing is built off screen";
    EXPECT_TRUE(dashboard.grid->needsReloadOnVisible());
    // Added while hidden, so the first build has to pick up a change made after the load.
    dashboard.data->document().addBlock(NotebookBlockKind::text, QStringLiteral("test"));
    DashboardFixture::settle();
    EXPECT_TRUE(dashboard.grid->cards().isEmpty());

    dashboard.show();
    EXPECT_FALSE(dashboard.grid->needsReloadOnVisible());
    ASSERT_EQ(dashboard.grid->cards().size(), 4);
    EXPECT_EQ(dashboard.shown(), "A|B C|") << "the added block comes last, untitled";
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(QRectF(dashboard.grid->cardAt(index)->geometry()), frames(dashboard)[index].toAlignedRect());
    // The height is rounded up so that a fractional content height is not cut off at the bottom.
    EXPECT_EQ(dashboard.grid->gridView()->height(), int(std::ceil(dashboard.grid->gridLayout().contentSize().height())));
}

TEST(DashboardGrid, AnEmptyDashboardIsOnlyItsInsets)
{
    DashboardFixture dashboard("");
    dashboard.show();
    EXPECT_TRUE(dashboard.grid->cards().isEmpty());
    // 8 above the first row and 32 below the last, with no row between them.
    EXPECT_EQ(dashboard.grid->gridView()->height(), 40);
}

TEST(DashboardGrid, HidingABlockReloadsWithTheSameCardsForTheOthers)
{
    DashboardFixture dashboard("A|B|C");
    dashboard.show();
    // Kept as a raw pointer to show that the reload reuses the card instead of building a new one
    // for the same block.
    DashboardBaseItem *c = dashboard.card("C");
    dashboard.data->document().toggleDashboardVisibility(dashboard.block("A"));
    EXPECT_EQ(dashboard.grid->cards().size(), 3) << "the reload comes on a later turn";
    DashboardFixture::settle();
    EXPECT_EQ(dashboard.shown(), "B|C");
    EXPECT_EQ(dashboard.card("C"), c) << "a block keeps its card";
}

TEST(DashboardGrid, PublishedViewingOrPreviewShowsReadOnlyCards)
{
    struct Case {
        bool viewing, previewing, readOnly;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "viewing " << c.viewing << " previewing " << c.previewing);
        DashboardFixture dashboard("A:0.5 B:0.5|C", NotebookBlockKind::query);
        dashboard.show();
        // Set after show(), so the switch has to reach cards that already exist.
        dashboard.data->tabState().setViewingPublished(c.viewing);
        dashboard.data->tabState().setPublishPreviewing(c.previewing);
        DashboardFixture::settle();
        for (DashboardBaseItem *card : dashboard.grid->cards()) {
            EXPECT_EQ(card->isPublished(), c.readOnly);
            EXPECT_EQ(card->dragHandle()->isVisibleTo(card), !c.readOnly);
            EXPECT_EQ(card->widthResizeHandle()->isVisibleTo(card), !c.readOnly);
        }
        // Read-only rows stand apart without strips; editable cards touch, with room for them.
        const QList<QRectF> &laid = frames(dashboard);
        EXPECT_EQ(laid[1].left() - laid[0].right(), c.readOnly ? 12 : 0);
        // C is held over the middle of A. In the read-only cases the press goes to a hidden grip,
        // and the drag still must not start.
        dashboard.drag("C", {centreOf(laid[0])}, false);
        EXPECT_EQ(dashboard.grid->dragController()->isDragging(), !c.readOnly);
        DashboardDragHandle *grip = dashboard.card("C")->dragHandle();
        SyntheticInput::mouseRelease(grip, Qt::LeftButton, {}, dashboard.local(grip, centreOf(laid[0])).toPoint());
        DashboardFixture::settle();
        // The middle of A counts as its right half, so C lands between A and B; it takes a share
        // of 0.2 while the others keep 0.5.
        EXPECT_EQ(dashboard.saved(), c.readOnly ? "A:0.5 B:0.5|C" : "A:0.5 C:0.2 B:0.5")
            << "a published dashboard is not rearranged";
    }
}

// Each drop is on disk at once, the row flags written after the reorder included.
TEST(DashboardGrid, ADropRearrangesTheCardsAndSavesEveryField)
{
    // The target is a function because the frames exist only once the dashboard is shown. In the
    // results a newcomer to a row is given 0.2, while a card changing places within its row, or
    // moving to a row of its own, keeps its share, as A:0.5 does below C.
    struct Case {
        const char *layout;
        const char *dragged;
        std::function<QPointF(const DashboardFixture &)> target;
        const char *after;
    } cases[] = {
        // Above the first row: a row of its own there.
        {"A|B|C", "C", [](const DashboardFixture &d) { return QPointF(100, frames(d)[0].top() - 4); }, "C|A|B"},
        // The right half of a card of another row: beside it.
        {"A|B|C", "C", [](const DashboardFixture &d) { return QPointF(frames(d)[0].left() + frames(d)[0].width() * 0.75, frames(d)[0].center().y()); },
         "A C:0.2|B"},
        // Onto the other card of its own row: the two change places and stay a row.
        {"A:0.5 B:0.5|C", "A", [](const DashboardFixture &d) { return centreOf(frames(d)[1]); }, "B:0.5 A:0.5|C"},
        // The first card of a row leaving it hands the row to the next.
        {"A:0.5 B:0.5|C", "A", [](const DashboardFixture &d) { return QPointF(100, frames(d)[2].bottom() + 30); },
         "B:0.5|C|A:0.5"},
        // Before the first card of another row: it leads that row.
        {"A|B:0.5 C:0.3", "A", [](const DashboardFixture &d) { return QPointF(frames(d)[1].left() + 10, frames(d)[1].center().y()); },
         "A:0.2 B:0.5 C:0.3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " dragging " << c.dragged);
        DashboardFixture dashboard(c.layout);
        dashboard.show();
        // Worked out before the press: a gap opening during the drag shifts the frames, and the
        // pointer must still go to the point chosen from the resting layout.
        const QPointF target = c.target(dashboard);
        dashboard.drag(c.dragged, {target + QPointF(1, 1), target});
        EXPECT_FALSE(dashboard.grid->dragController()->isDragging());
        // Checked straight after the release, with no turn of the event loop: the store and the
        // order of the cards change at once, and the geometry follows.
        EXPECT_EQ(dashboard.saved(), c.after);
        EXPECT_EQ(dashboard.shown(), c.after);
        // The glide takes its time on the clock, and a busy machine's event loop turns late.
        const auto glided = [&] {
            for (int index = 0; index < dashboard.grid->cards().size(); ++index)
                if (QRectF(dashboard.grid->cardAt(index)->geometry()) != frames(dashboard)[index].toAlignedRect())
                    return false;
            return true;
        };
        // The result is not checked here; if time runs out, the loop below names the cards that
        // are off.
        waitUntil(glided, 10000);
        for (int index = 0; index < dashboard.grid->cards().size(); ++index)
            EXPECT_EQ(QRectF(dashboard.grid->cardAt(index)->geometry()), frames(dashboard)[index].toAlignedRect())
                << "card " << index << " glided to its frame";
    }
}

TEST(DashboardGrid, TheDragShowsItsTargetAndLeavesNothingBehind)
{
    DashboardFixture dashboard("A:0.5 B:0.5|C");
    dashboard.show();
    // Copied, not referenced, since the layout's frames shift when the gap opens.
    const QRectF lone = frames(dashboard)[2];
    DashboardBaseItem *b = dashboard.card("B");
    dashboard.drag("B", {centreOf(lone)}, false);
    EXPECT_TRUE(b->isDragFaded());
    EXPECT_TRUE(b->dragHandle()->isVisible()) << "the grip keeps the drag";
    EXPECT_EQ(dashboard.grid->dragOverlay()->geometry(), dashboard.grid->gridView()->rect()) << "the visuals cover the grid";
    // Rows count from zero, so row 1 is the one holding C.
    EXPECT_EQ(dashboard.grid->currentDropIntent(), DashboardDropIntent::insertInRow(1, 2));
    const NotebookDropFeedback &joining = dashboard.grid->dragOverlay()->feedback();
    EXPECT_TRUE(joining.dimRect);
    ASSERT_EQ(joining.divisions.size(), 2u) << "the row's card and the newcomer";
    EXPECT_EQ(std::count_if(joining.divisions.begin(), joining.divisions.end(),
                            [](const auto &column) { return column.isInsertionTarget; }),
              1);
    EXPECT_TRUE(dashboard.grid->dragController()->snapshotRect());

    // Below the last row: the gap opens there and is outlined.
    dashboard.moveDrag(b->dragHandle(), {QPointF(100, lone.bottom() + 20)});
    // Two rows give insert positions 0 to 2, and 2 is the place after the last.
    EXPECT_EQ(dashboard.grid->currentDropIntent(), DashboardDropIntent::insertRow(2));
    EXPECT_EQ(dashboard.grid->gridLayout().insertRowGapBeforeIndex, 2);
    const NotebookDropFeedback &gap = dashboard.grid->dragOverlay()->feedback();
    EXPECT_FALSE(gap.dimRect);
    ASSERT_EQ(gap.outlines.size(), 1u);
    EXPECT_EQ(gap.outlines[0].style, NotebookDropFeedback::Style::gap);

    // Another button cancels: everything is put back.
    SyntheticInput::mousePress(b->dragHandle(), Qt::RightButton);
    // The left button is still down here, so the cancel comes from the second press and not from a
    // release.
    EXPECT_FALSE(dashboard.grid->dragController()->isDragging());
    EXPECT_FALSE(dashboard.grid->currentDropIntent());
    EXPECT_FALSE(dashboard.grid->gridLayout().insertRowGapBeforeIndex);
    EXPECT_FALSE(b->isDragFaded());
    EXPECT_FALSE(dashboard.grid->dragOverlay()->feedback().dimRect);
    EXPECT_TRUE(dashboard.grid->dragOverlay()->feedback().outlines.empty());
    EXPECT_EQ(dashboard.saved(), "A:0.5 B:0.5|C");

    // A lone card over the band above its own row would change nothing: no target, and its drop moves nothing.
    dashboard.drag("C", {QPointF(100, lone.top() - 10)});
    EXPECT_FALSE(dashboard.grid->gridLayout().insertRowGapBeforeIndex);
    EXPECT_EQ(dashboard.saved(), "A:0.5 B:0.5|C");
}

// The list changing under a drag is shown once the drag ends, and the drop moves nothing.
TEST(DashboardGrid, AChangeDuringADragWaitsAndTheDropMovesNothing)
{
    struct Case {
        const char *name;
        std::function<void(DashboardFixture &)> change;
        const char *after;
    } cases[] = {
        // Without the guard the drag's stale index would move C to the top.
        {"hidden", [](DashboardFixture &d) { d.data->document().toggleDashboardVisibility(d.block("A")); }, "B|C"},
        {"added", [](DashboardFixture &d) { d.data->document().addBlock(NotebookBlockKind::text, QStringLiteral("test")); }, "A|B|C|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardFixture dashboard("A|B|C");
        dashboard.show();
        const QPointF top(100, frames(dashboard)[0].top() - 4);
        dashboard.drag("B", {top}, false);
        // The drag needs a target before the list changes, otherwise a drop that moves nothing
        // would prove nothing.
        ASSERT_TRUE(dashboard.grid->currentDropIntent());
        c.change(dashboard);
        DashboardFixture::settle();
        // Still A, B and C: a reload would have left two cards in the first case and four in the
        // second.
        EXPECT_EQ(dashboard.grid->cards().size(), 3) << "no reload during the drag";
        SyntheticInput::mouseRelease(dashboard.card("B")->dragHandle(), Qt::LeftButton, {},
                                     dashboard.local(dashboard.card("B")->dragHandle(), top).toPoint());
        DashboardFixture::settle();
        EXPECT_EQ(dashboard.saved(), c.after);
        EXPECT_EQ(dashboard.shown(), c.after) << "the change is shown after the drag";
    }
}

// A strip's drag moves the layout at every step and is saved once, when it ends.
TEST(DashboardGrid, AResizeFollowsThePointerAndIsSavedAtItsEnd)
{
    struct Case {
        const char *layout;
        bool width;
        double by;
        const char *during;
        std::function<void(DashboardFixture &)> check;
    } cases[] = {
        {"A:0.5 B:0.5", true, 100, "A:0.5 B:0.5",
         [](DashboardFixture &d) {
             // The width strip moves share from B to A: in a row of 1000, 100 pixels make 0.6 and
             // 0.4, and the sum stays 1.
             const double row = d.grid->gridLayout().rowContentWidth();
             EXPECT_NEAR(d.block("A")->blockWidthFraction(), 0.5 + 100 / row, 1e-9);
             EXPECT_NEAR(d.block("B")->blockWidthFraction(), 0.5 - 100 / row, 1e-9);
         }},
        {"A", false, 150, "A",
         [](DashboardFixture &d) { EXPECT_DOUBLE_EQ(d.block("A")->blockHeight(), 80 + 150); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        // A stored height of 80 gives the height case a known start, so 150 pixels end at 230.
        DashboardFixture dashboard(c.layout, NotebookBlockKind::text, [](NotebookBlock &block) { block.setBlockHeight(80); });
        dashboard.show();
        DashboardBaseItem *a = dashboard.card("A");
        BlockResizeHandle *strip = c.width ? a->widthResizeHandle() : a->resizeHandle();
        const QRectF before = frames(dashboard)[0];
        const QPoint start = strip->rect().center();
        // The start is held in global coordinates because the strip travels with the edge it
        // resizes; the same local point would drift from step to step.
        const QPointF global = strip->mapToGlobal(QPointF(start));
        SyntheticInput::mousePress(strip, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            const QPointF to = global + (c.width ? QPointF(c.by * step / 4, 0) : QPointF(0, c.by * step / 4));
            SyntheticInput::mouseDrag(strip, strip->mapFromGlobal(to));
        }
        const QRectF after = frames(dashboard)[0];
        // An editable card in a row of two is 12 + (row - 24) * fraction wide. A fraction grown by
        // 100 / row thus widens the frame by 100 * (1 - 24 / row), which is 97.6 in a row of 1000.
        // Height has no such share and grows by the full 150.
        EXPECT_NEAR(c.width ? after.width() - before.width() : after.height() - before.height(),
                         c.width ? 100 * (1 - 24.0 / dashboard.grid->gridLayout().rowContentWidth()) : 150,
            1e-6)
            << "the layout followed each step";
        EXPECT_EQ(QRectF(a->geometry()), after.toAlignedRect());
        EXPECT_TRUE(a->isResizing());
        EXPECT_EQ(dashboard.saved(), c.during) << "nothing is written during the gesture";
        // Released back at the starting point, yet the checks expect the full travel: the last
        // drag step sets the result, not the place of the release.
        SyntheticInput::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFromGlobal(global).toPoint());
        EXPECT_FALSE(a->isResizing());
        c.check(dashboard);
        const auto stored = NotebookStore(*dashboard.app.store).blocks(dashboard.notebook->id());
        // The values in memory were checked above; this shows that the store holds the same ones.
        for (const auto &block : stored) {
            EXPECT_DOUBLE_EQ(block->blockWidthFraction(), dashboard.block(block->title())->blockWidthFraction());
            EXPECT_DOUBLE_EQ(block->blockHeight(), dashboard.block(block->title())->blockHeight());
        }
    }
}

// Only the grid's own window freezes it; while frozen a new width keeps the old columns.
TEST(DashboardGrid, AFreezeOfItsOwnWindowKeepsTheColumnsUntilTheUnfreeze)
{
    // A null object matches a grid that has no window itself, as the last two cases show.
    struct Case {
        const char *name;
        bool inWindow;
        std::function<QObject *(DashboardFixture &, QObject &other)> object;
        bool freezes;
    } cases[] = {
        {"own page", true, [](DashboardFixture &d, QObject &) -> QObject * { return d.page; }, true},
        {"another window", true, [](DashboardFixture &, QObject &other) { return &other; }, false},
        {"no window object, in a window", true, [](DashboardFixture &, QObject &) -> QObject * { return nullptr; }, false},
        {"no window object, in none", false, [](DashboardFixture &, QObject &) -> QObject * { return nullptr; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardFixture dashboard("A:0.5 B:0.5");
        QWidget otherWindow;
        // Without a parent the grid has no window page above it; it also loses its owner.
        if (!c.inWindow)
            dashboard.grid->setParent(nullptr);
        const auto post = [&](const QString &name) {
            dashboard.app.notifications.post(
                name, {{AppNotification::Key::object, QVariant::fromValue(c.object(dashboard, otherWindow))}});
        };
        post(AppNotification::notebookChartFreeze);
        EXPECT_EQ(dashboard.grid->isLayoutFrozen(), c.freezes);
        post(AppNotification::notebookChartUnfreeze);
        EXPECT_FALSE(dashboard.grid->isLayoutFrozen());
        // The page no longer owns the grid, so it is deleted by hand, and before the fixture's
        // models that it was given.
        if (!c.inWindow)
            delete dashboard.grid;
    }

    DashboardFixture dashboard("A:0.5 B:0.5");
    dashboard.show();
    const QRect wide = dashboard.card("B")->geometry();
    dashboard.app.notifications.post(AppNotification::notebookChartFreeze,
                                     {{AppNotification::Key::object, QVariant::fromValue<QObject *>(dashboard.page)}});
    // The grid shrinks while the page keeps its size; the settle that follows gives a layout pass
    // time to happen if the freeze let one through.
    dashboard.grid->resize(700, dashboard.grid->height());
    DashboardFixture::settle();
    EXPECT_EQ(dashboard.card("B")->geometry(), wide) << "frozen";
    dashboard.app.notifications.post(AppNotification::notebookChartUnfreeze,
                                     {{AppNotification::Key::object, QVariant::fromValue<QObject *>(dashboard.page)}});
    // No settle after the unfreeze: the layout for the new width is made while the notification is
    // posted.
    EXPECT_LT(dashboard.card("B")->geometry().right(), 700);
    EXPECT_EQ(QRectF(dashboard.card("B")->geometry()), frames(dashboard)[1].toAlignedRect());
}

TEST(DashboardGrid, ScrollingReportsItsOffsetLaterAndRechecksTheHover)
{
    // Six rows at the least text height need 8 + 6 * 121 + 5 * 48 + 32 = 1006, well over the 400
    // of the window, so there is room to scroll.
    DashboardFixture dashboard("A|B|C|D|E|F", NotebookBlockKind::text, {}, {700, 400});
    QList<double> offsets;
    dashboard.grid->onScrollOffsetChanged = [&](double offset) { offsets.append(offset); };
    dashboard.show();
    const QRectF first = frames(dashboard)[0];
    // Scrolling by the distance between two row tops puts B where A was, under an unmoved pointer.
    const double step = frames(dashboard)[1].top() - first.top();
    // The pointer goes back where it was, so no later test finds it resting over its views.
    const QPoint restingPointer = QCursor::pos();
    const auto putBack = qScopeGuard([&] { QCursor::setPos(restingPointer); });
    QCursor::setPos(dashboard.grid->gridView()->mapToGlobal(first.center().toPoint()));
    // Moving the cursor need not deliver an event to the card at once, so the hover is asked for
    // directly.
    dashboard.card("A")->syncHoverWithMouse();
    ASSERT_TRUE(dashboard.card("A")->isHovered());

    // Drops whatever was reported while the dashboard was being shown.
    offsets.clear();
    dashboard.grid->verticalScrollBar()->setValue(int(step));
    EXPECT_TRUE(offsets.isEmpty()) << "reported on a later turn";
    EXPECT_FALSE(dashboard.card("A")->isHovered());
    EXPECT_TRUE(dashboard.card("B")->isHovered()) << "the card now under the resting pointer";
    DashboardFixture::settle();
    // One report for one scroll, carrying the final offset.
    EXPECT_EQ(offsets, QList<double>{step});
}

} // namespace
