#include "ui/kit/PassthroughScrollView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TEST(PassthroughScrollView, ScrollsOnlyWhenEnabledAndTheContentOverflowsByMoreThanOnePoint)
{
    const struct {
        bool enabled;
        int extraHeight; // content height beyond the visible area
        bool scrollsItself;
    } cases[] = {
        {true, 40, true},  {true, 2, true},   {true, 1, false},
        {true, 0, false},  {true, -20, false}, {false, 40, false},
    };
    for (const auto &c : cases) {
        QWidget parent;
        parent.resize(200, 200);
        auto *view = new PassthroughScrollView(&parent);
        EXPECT_TRUE(view->isScrollingEnabled());
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(0, 0, 120, 60);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        content->setFixedSize(120, 60 + c.extraHeight);
        view->setWidget(content);
        view->setScrollingEnabled(c.enabled);
        parent.show();
        ASSERT_EQ(view->viewport()->height(), 60);

        // Scrolled to the end first, so a wheel up has room to move whenever there is overflow.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const int before = view->verticalScrollBar()->value();
        const QPointF at(30, 30);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);

        const bool scrolled = view->verticalScrollBar()->value() != before;
        EXPECT_EQ(scrolled, c.scrollsItself) << c.enabled << " " << c.extraHeight;
        // An ignored wheel event travels on to the parent (for the system's own events).
        EXPECT_EQ(wheel.isAccepted(), c.scrollsItself) << c.enabled << " " << c.extraHeight;
    }
}

} // namespace
