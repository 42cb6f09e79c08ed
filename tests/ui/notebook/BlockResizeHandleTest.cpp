/*
 * Sends synthetic mouse, hover and key events to a BlockResizeHandle and records what its
 * callbacks report. A press starts a drag, each move reports its distance along the handle's axis,
 * and the release ends it. The indicator fades with the pointer's presence, which is why that test
 * waits between events.
 */
#include "ui/notebook/BlockResizeHandle.h"

#include <QApplication>
#include <QMouseEvent>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

// Takes a position in the handle's own coordinates, which may lie outside it. The left button is
// passed as held, not as newly pressed, as in a real move during a drag.
void dragTo(QWidget *handle, QPointF to)
{
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
}

TEST(BlockResizeHandle, ReportsEachMoveFromThePreviousOne)
{
    struct DragCase {
        BlockResizeHandle::Axis axis;
        std::vector<QPointF> moves;
        std::vector<double> deltas;
    };
    // Distances count from the press at (50, 6), then from the last move: 6 to 10 to 16 reports 4
    // and 6, not 4 and 10. Movement across the axis is ignored, so (60, 40) on a width handle
    // still reports 10.
    const DragCase cases[] = {
        {BlockResizeHandle::Axis::height, {{50, 16}}, {10}},
        {BlockResizeHandle::Axis::height, {{50, -4}}, {-10}},
        {BlockResizeHandle::Axis::height, {{50, 10}, {50, 16}}, {4, 6}},
        {BlockResizeHandle::Axis::width, {{60, 6}}, {10}},
        {BlockResizeHandle::Axis::width, {{60, 40}}, {10}},
    };
    for (const DragCase &c : cases) {
        std::vector<double> deltas;
        std::vector<bool> states;
        BlockResizeHandle handle([&](double delta) { deltas.push_back(delta); }, c.axis);
        handle.onDragStateChanged = [&](bool dragging) { states.push_back(dragging); };
        handle.resize(100, 12);
        handle.show();
        SyntheticInput::mousePress(&handle, Qt::LeftButton, {}, QPoint(50, 6));
        for (QPointF move : c.moves)
            dragTo(&handle, move);
        SyntheticInput::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(50, 6));
        EXPECT_EQ(deltas, c.deltas);
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(states, (std::vector<bool>{true, false}));
    }
}

TEST(BlockResizeHandle, TheIndicatorStaysThroughADrag)
{
    BlockResizeHandle handle([](double) {});
    handle.resize(100, 12);
    handle.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), handle.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&handle, &enter);
    // Gives the fade time to finish before the opacity is read.
    SyntheticInput::wait(250);
    EXPECT_EQ(handle.indicatorOpacity(), 1);
    SyntheticInput::mousePress(&handle, Qt::LeftButton, {}, QPoint(50, 6));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&handle, &leave);
    SyntheticInput::wait(250);
    EXPECT_EQ(handle.indicatorOpacity(), 1) << "leaving during a drag keeps it";
    SyntheticInput::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(50, 80));
    SyntheticInput::wait(250);
    EXPECT_EQ(handle.indicatorOpacity(), 0) << "released outside, it fades";
}

TEST(BlockResizeHandle, ArrowKeysResizeAndEndAtOnce)
{
    std::vector<double> deltas;
    int ended = 0;
    BlockResizeHandle handle([&](double delta) { deltas.push_back(delta); });
    handle.onDragStateChanged = [&](bool dragging) { ended += dragging ? 0 : 1; };
    SyntheticInput::keyClick(&handle, Qt::Key_Down);
    SyntheticInput::keyClick(&handle, Qt::Key_Up);
    // Left does not lie on the height axis, so it adds neither a delta nor an end: two deltas and
    // two ends remain.
    SyntheticInput::keyClick(&handle, Qt::Key_Left);
    EXPECT_EQ(deltas, (std::vector<double>{10, -10}));
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(handle.accessibleName(), QStringLiteral("Resize height"));
}

} // namespace
