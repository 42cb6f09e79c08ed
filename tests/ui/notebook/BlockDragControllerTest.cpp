/*
 * Checks block dragging without sending mouse events: the tests hand pointer positions straight to
 * a BlockDragController and read back the geometry it works out. A drag runs from beginDrag
 * through updateDrag to endDrag, and the snapshot exists only in between. Auto-scroll is a
 * separate path that needs no beginDrag here: updateAutoScroll sets the speed from the pointer's
 * place in the viewport, and performAutoScrollStep, called by the test itself, moves the scroll
 * bar. Titles, symbols, scroll speed and column previews come from static functions, so those
 * tests need no controller.
 */
#include "model/notebook/NotebookBlock.h"
#include "ui/notebook/BlockDragController.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(BlockDragController, ACompactSnapshotKeepsItsPlaceBesideThePointer)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    BlockDragController drag;
    // With no source frame the snapshot is 180 by 36, 4 to the right of the pointer and centred on
    // it vertically: 100 + 4 = 104 and 200 - 18 = 182.
    drag.beginDrag(3, block, QPointF(100, 200));
    EXPECT_TRUE(drag.isDragging());
    EXPECT_EQ(drag.dragSourceIndex(), 3);
    EXPECT_EQ(drag.snapshotRect(), QRectF(104, 182, 180, 36));
    EXPECT_EQ(drag.snapshotTitle(), QStringLiteral("Single Value"));
    EXPECT_EQ(drag.snapshotSymbol(), QStringLiteral("numbers.rectangle"));
    drag.updateDrag(QPointF(150, 260));
    EXPECT_EQ(drag.snapshotRect(), QRectF(154, 242, 180, 36));
    EXPECT_EQ(drag.lastDragPoint(), QPointF(150, 260));
    drag.endDrag();
    EXPECT_FALSE(drag.isDragging());
    EXPECT_FALSE(drag.snapshotRect());
    EXPECT_FALSE(drag.dragSourceIndex());
    EXPECT_EQ(drag.lastDragPoint(), QPointF());
    // A second end must be harmless and leave the controller idle.
    drag.endDrag();
    EXPECT_FALSE(drag.isDragging());
    // Without a drag, moves are ignored and record nothing.
    drag.updateDrag(QPointF(5, 5));
    EXPECT_EQ(drag.lastDragPoint(), QPointF());
}

TEST(BlockDragController, ASourceFrameSnapshotKeepsTheGrabbedSpot)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
    block.setTitle(QStringLiteral("Revenue"));
    BlockDragController drag;
    // The grab lies (30, 10) inside the frame, and that offset is kept: moving the pointer to (30,
    // 10) puts the frame's corner at (0, 0).
    drag.beginDrag(0, block, QPointF(130, 210), QRectF(100, 200, 240, 150));
    EXPECT_EQ(drag.snapshotRect(), QRectF(100, 200, 240, 150));
    EXPECT_EQ(drag.snapshotTitle(), QStringLiteral("Revenue"));
    drag.updateDrag(QPointF(30, 10));
    EXPECT_EQ(drag.snapshotRect(), QRectF(0, 0, 240, 150));
}

TEST(BlockDragController, NamesEachKindWhenTheTitleIsEmpty)
{
    const std::tuple<NotebookBlockKind, const char *, const char *> cases[] = {
        {NotebookBlockKind::chart, "Chart", "chart.bar.fill"},
        {NotebookBlockKind::text, "Text", "doc.text.fill"},
        {NotebookBlockKind::singleValue, "Single Value", "numbers.rectangle"},
        {NotebookBlockKind::query, "Query", "terminal"},
    };
    for (const auto &[kind, title, symbol] : cases) {
        EXPECT_EQ(BlockDragController::fallbackTitle(kind), QString::fromUtf8(title));
        EXPECT_EQ(BlockDragController::symbolFor(kind), QString::fromUtf8(symbol));
    }
}

TEST(BlockDragController, ScrollsFasterDeeperIntoAnEdgeZone)
{
    struct DeltaCase {
        double distanceFromTop;
        double height;
        double delta;
    };
    // The speed grows over the last 90 before either edge, as 36 * depth / 90. At 9 from the top
    // the depth is 81, giving -32.4; at 555 of 600 it is 45, giving 18. Beyond the edge it keeps
    // growing, so -45 gives -54.
    const DeltaCase cases[] = {
        {9, 600, -32.4}, {89.5, 600, -0.2}, {0, 600, -36}, {-45, 600, -54}, {300, 600, 0},
        {600, 600, 36},  {555, 600, 18},    {120, 150, 36 * 60.0 / 90},     {50, 150, -16},
    };
    for (const DeltaCase &c : cases)
        EXPECT_NEAR(BlockDragController::autoScrollDeltaFor(c.distanceFromTop, c.height), c.delta, 1e-9)
            << c.distanceFromTop << " in " << c.height;
}

TEST(BlockDragController, AutoScrollStaysWithinTheDocument)
{
    QScrollArea area;
    area.resize(300, 300);
    auto *content = new QWidget;
    content->setFixedSize(280, 1000);
    area.setWidget(content);
    area.show();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    BlockDragController drag;
    int ticks = 0;
    const double viewport = area.viewport()->height();

    // One above the bottom edge gives about 35.6 a step, so 100 steps go far past the end of the
    // range. The bar must stop at its maximum while the callback still runs on each step.
    drag.updateAutoScroll(&area, QPointF(10, viewport - 1), [&] { ++ticks; });
    EXPECT_TRUE(drag.isAutoScrolling());
    for (int step = 0; step < 100; ++step)
        drag.performAutoScrollStep();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(ticks, 100);

    drag.updateAutoScroll(&area, QPointF(10, 0), [] {});
    for (int step = 0; step < 100; ++step)
        drag.performAutoScrollStep();
    EXPECT_EQ(bar->value(), 0);

    // Half a point a step is not worth a step.
    drag.updateAutoScroll(&area, QPointF(10, 89.5), [] {});
    // The pointer is 0.5 inside the zone, which works out at -0.2 a step. The call also has to
    // stop the scrolling started above, so the delta reads 0.
    EXPECT_FALSE(drag.isAutoScrolling());
    EXPECT_EQ(drag.autoScrollDelta(), 0);
}

TEST(BlockDragController, DivisionPreviewsShareTheRowWidth)
{
    struct PreviewCase {
        std::vector<BlockDragController::DivisionColumn> columns;
        std::vector<double> widths;
    };
    // Fractions adding up to more than 1 are scaled down: 0.75 and 0.5 become 0.6 and 0.4. The
    // widths then fit 12 set aside per column and added back, so 0.6 * 576 + 12 = 357.6. Fractions
    // below 1 in total are not stretched, and two quarters cover only 312.
    const PreviewCase cases[] = {
        {{{0.5, false}, {0.5, true}}, {300, 300}},
        {{{0.75, false}, {0.5, true}}, {357.6, 242.4}},
        {{{0.25, true}, {0.25, false}}, {156, 156}},
        {{}, {}},
    };
    for (const PreviewCase &c : cases) {
        const auto previews = BlockDragController::divisionPreviews(c.columns, QRectF(10, 20, 600, 100), 0, 0);
        ASSERT_EQ(previews.size(), c.widths.size());
        // Previews touch: each starts where the one before it ended, counted from the row's left
        // edge at 10.
        double x = 10;
        for (size_t index = 0; index < previews.size(); ++index) {
            EXPECT_NEAR(previews[index].rect.width(), c.widths[index], 1e-9) << index;
            EXPECT_NEAR(previews[index].rect.left(), x, 1e-9) << index;
            EXPECT_EQ(previews[index].rect.top(), 20);
            EXPECT_EQ(previews[index].isInsertionTarget, c.columns[index].isInsertionTarget);
            x += c.widths[index];
        }
    }
    // The insets come off both sides: 600 - 2 * 4 = 592 and 100 - 2 * 0.75 = 98.5.
    const auto inset = BlockDragController::divisionPreviews({{1, true}}, QRectF(0, 0, 600, 100), 4, 0.75);
    EXPECT_EQ(inset.front().rect, QRectF(4, 0.75, 592, 98.5));
}

} // namespace
