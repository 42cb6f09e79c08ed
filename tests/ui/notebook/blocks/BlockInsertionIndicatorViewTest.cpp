/*
 * Tests the band between blocks that reveals a plus pill on hover or keyboard focus and reports
 * the pill's rectangle when activated. Enter and leave events are sent directly to the widget, so
 * hover does not depend on where the real pointer is.
 */
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"

#include <QApplication>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

TEST(BlockInsertionIndicatorView, OnlyAHoveredBandOpensTheBar)
{
    BlockInsertionIndicatorView band;
    band.resize(800, 88);
    band.show();
    std::vector<QRect> taps;
    band.onPlusTapped = [&](QRect pill) { taps.push_back(pill); };

    // This click hits the middle, where the pill would be, so it is the missing hover and not the
    // position that makes it fail.
    SyntheticInput::mouseClick(&band, Qt::LeftButton, {}, QPoint(400, 40));
    EXPECT_TRUE(taps.empty()) << "a band not hovered ignores the release";

    enter(&band);
    EXPECT_TRUE(band.isHovering());
    EXPECT_EQ(band.targetOpacity(), 1);
    // Far left of the centred pill: the whole hovered band takes the click, yet the callback still
    // receives the pill's rectangle.
    SyntheticInput::mouseClick(&band, Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], band.pillRect());
    EXPECT_EQ(taps[0].height(), 26);
    EXPECT_EQ(taps[0].center().x(), band.rect().center().x());
    EXPECT_EQ(taps[0].center().y(), band.rect().center().y());

    leave(&band);
    EXPECT_FALSE(band.isHovering());
    EXPECT_EQ(band.targetOpacity(), 0);
}

TEST(BlockInsertionIndicatorView, WorksFromTheKeyboard)
{
    BlockInsertionIndicatorView band;
    band.resize(800, 64);
    band.show();
    // A widget gets keyboard focus only in an active window.
    band.activateWindow();
    int taps = 0;
    band.onPlusTapped = [&](QRect) { ++taps; };
    band.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(band.targetOpacity(), 1) << "focus shows the pill";
    SyntheticInput::keyClick(&band, Qt::Key_Return);
    SyntheticInput::keyClick(&band, Qt::Key_Space);
    // Return and Space count once each, with no hover involved.
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(band.accessibleName(), QStringLiteral("Add new"));
    EXPECT_TRUE(band.focusPolicy() & Qt::TabFocus);
}

} // namespace
