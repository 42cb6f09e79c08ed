/*
 * Checks that a grip reports each drag gesture as one beginning and one ending, where the ending
 * is either a drop or a cancellation. A Scene puts the grip beside another widget, and its
 * Recorder turns the grip's callbacks into a list of words that each case compares. The
 * closed-hand cursor is an application-wide override, so the tests also check that it is gone once
 * the gesture is over.
 */
#include "ui/notebook/DashboardDragHandle.h"

#include <QApplication>
#include "support/SyntheticInput.h"
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The callbacks capture this recorder by address, so it has to stay in place while the grip can
// still report.
struct Recorder {
    std::vector<std::string> calls;
    void attach(DashboardDragHandle &handle)
    {
        handle.onDragBegan = [this](QPointF) { calls.push_back("began"); };
        handle.onDragMoved = [this](QPointF) { calls.push_back("moved"); };
        handle.onDragEnded = [this](QPointF) { calls.push_back("ended"); };
        handle.onDragCancelled = [this] { calls.push_back("cancelled"); };
    }
};

// The window owns both widgets as their Qt parent, so nothing here deletes them. The second widget
// receives the events that happen away from the grip.
struct Scene {
    QWidget window;
    DashboardDragHandle *handle = new DashboardDragHandle(&window);
    QWidget *other = new QWidget(&window);
    Recorder recorder;
    Scene()
    {
        window.resize(200, 100);
        handle->setGeometry(2, 2, 14, 14);
        other->setGeometry(50, 0, 150, 100);
        recorder.attach(*handle);
        window.show();
    }
    void press() { SyntheticInput::mousePress(handle, Qt::LeftButton, {}, QPoint(7, 7)); }
    void move(QPoint to)
    {
        QMouseEvent event(QEvent::MouseMove, to, handle->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &event);
    }
    // The point (90, 40) lies outside the 14 by 14 grip, so the end has to be reported wherever
    // the button comes up.
    void release() { SyntheticInput::mouseRelease(handle, Qt::LeftButton, {}, QPoint(90, 40)); }
};

TEST(DashboardDragHandle, ReportsEachGestureOnce)
{
    struct GestureCase {
        const char *name;
        std::function<void(Scene &)> gesture;
        std::vector<std::string> calls;
    };
    const GestureCase cases[] = {
        {"press and release", [](Scene &s) { s.press(); s.release(); }, {"began", "ended"}},
        {"press, drag far away, release",
         [](Scene &s) { s.press(); s.move({120, 80}); s.move({300, 300}); s.release(); },
         {"began", "moved", "moved", "ended"}},
        {"a second press while dragging",
         [](Scene &s) { s.press(); s.press(); s.release(); },
         {"began", "ended"}},
        {"the right button cancels",
         [](Scene &s) {
             s.press();
             // The press goes to the other widget, so the grip has to notice it from outside its
             // own events. The left release that follows must not add an end to the cancelled
             // drag.
             SyntheticInput::mousePress(s.other, Qt::RightButton, {}, QPoint(5, 5));
             s.release();
         },
         {"began", "cancelled"}},
        {"a wheel turn elsewhere cancels",
         [](Scene &s) {
             s.press();
             QWheelEvent wheel(QPointF(5, 5), s.other->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                               Qt::LeftButton, {}, Qt::NoScrollPhase, false);
             // The first turn cancels; the second finds no drag and must report nothing.
             QApplication::sendEvent(s.other, &wheel);
             QApplication::sendEvent(s.other, &wheel);
         },
         {"began", "cancelled"}},
        {"hiding the grip cancels once",
         [](Scene &s) { s.press(); s.handle->hide(); s.handle->show(); s.handle->hide(); },
         {"began", "cancelled"}},
        {"hiding without a drag reports nothing", [](Scene &s) { s.handle->hide(); }, {}},
    };
    for (const GestureCase &c : cases) {
        // A new scene for each case keeps calls and drag state from carrying over.
        Scene scene;
        c.gesture(scene);
        EXPECT_EQ(scene.recorder.calls, c.calls) << c.name;
        EXPECT_FALSE(scene.handle->isDragging()) << c.name;
        // An override left behind would outlive the scene and reach the next case.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
    }
}

TEST(DashboardDragHandle, ShowsTheClosedHandOnlyWhileDragging)
{
    Scene scene;
    EXPECT_EQ(scene.handle->cursor().shape(), Qt::OpenHandCursor);
    scene.press();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    scene.release();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(scene.handle->accessibleName(), QStringLiteral("Drag to reorder"));
}

} // namespace
