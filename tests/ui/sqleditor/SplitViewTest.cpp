/*
 * Checks the split view from its arithmetic up to a live widget. The static functions are tried
 * first with plain numbers: sizes and fractions go in, rectangles, fractions or texts come out.
 * The widget test then gives the view a getter and a setter over one local fraction, so mouse,
 * accessibility and key input all show up as changes to that variable, each step starting from the
 * value the last one left. The JSON form of the direction is checked separately at the end.
 */
#include "ui/sqleditor/SplitView.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Increments of 1 by 1 snap the divider to whole points, which expected values such as 239 and 399
// rely on.
SplitView::Settings settings(SplitViewDirection direction, QSizeF increments = {1, 1})
{
    SplitView::Settings s;
    s.direction = direction;
    s.resizeIncrements = increments;
    return s;
}

} // namespace

// The first pane gets its fraction of the extent less half the line, rounded down to the
// increment: 0.4 of 600 is 240, less 0.5 is 239.5, so 239. The second pane starts half a point
// later, at 239.5, and takes the remaining 360.5. With increments of 10, 399.5 drops to 390 and
// the second pane gains the difference.
TEST(SplitView, Layout)
{
    struct Case {
        const char *name;
        SplitView::Settings settings;
        QSizeF size;
        double split;
        QRectF first, second;
        QPointF divider;
    };
    const Case cases[] = {
        {"vertical 0.4", settings(SplitViewDirection::vertical), {800, 600}, 0.4, {0, 0, 800, 239}, {0, 239.5, 800, 360.5},
         {400, 239}},
        {"horizontal 0.5", settings(SplitViewDirection::horizontal), {800, 600}, 0.5, {0, 0, 399, 600},
         {399.5, 0, 400.5, 600}, {399, 300}},
        {"increments of 10", settings(SplitViewDirection::horizontal, {10, 10}), {800, 600}, 0.5, {0, 0, 390, 600},
         {390.5, 0, 409.5, 600}, {390, 300}},
        // Guards: a fraction below half the line, and one that is not a number.
        {"negative extent", settings(SplitViewDirection::vertical), {800, 600}, 0.0, {0, 0, 800, 0}, {0, 0.5, 800, 599.5},
         {400, 0}},
        {"not finite", settings(SplitViewDirection::vertical), {800, 600}, std::numeric_limits<double>::quiet_NaN(),
         {0, 0, 800, 0}, {0, 0.5, 800, 599.5}, {400, 0}},
    };
    // A mismatch does not end the loop, so the name is what tells which row failed.
    for (const Case &c : cases) {
        const SplitView::Layout layout = SplitView::layout(c.settings, c.size, c.split);
        EXPECT_EQ(layout.first, c.first) << c.name;
        EXPECT_EQ(layout.second, c.second) << c.name;
        EXPECT_EQ(layout.dividerCentre, c.divider) << c.name;
    }
}

TEST(SplitView, DragAndAccessibleSteps)
{
    const SplitView::Settings vertical = settings(SplitViewDirection::vertical);
    // Drags are held 40 points from either end: a y of 20 gives 40 of 600, and 590 gives 560.
    EXPECT_DOUBLE_EQ(*SplitView::dragSplit(vertical, {800, 600}, {0, 20}), 40.0 / 600);
    EXPECT_DOUBLE_EQ(*SplitView::dragSplit(vertical, {800, 600}, {0, 590}), 560.0 / 600);
    EXPECT_DOUBLE_EQ(*SplitView::dragSplit(vertical, {800, 600}, {0, 300}), 0.5);
    // Without height there is nothing to divide by, so the result is empty. The checks above
    // dereference theirs and so need a real extent.
    EXPECT_EQ(SplitView::dragSplit(vertical, {800, 0}, {0, 10}), std::nullopt);
    // A step is 0.025, but 0.89 + 0.025 = 0.915 is cut to 0.9.
    EXPECT_DOUBLE_EQ(SplitView::incremented(0.89), 0.9);
    EXPECT_DOUBLE_EQ(SplitView::decremented(0.125), 0.1);
    EXPECT_EQ(SplitView::accessibleValue(0.5), QStringLiteral("50%"));
    // 50.5 percent reads as 50%, not 51%.
    EXPECT_EQ(SplitView::accessibleValue(0.505), QStringLiteral("50%"));
    EXPECT_EQ(SplitView::accessibleValue(std::numeric_limits<double>::infinity()), QStringLiteral("0%"));

    // The widget: labels, a drag shorter than 10 points changes nothing, a longer one moves.
    double split = 0.4;
    auto *top = new QWidget;
    auto *bottom = new QWidget;
    // Both lambdas hold split by reference, so it is declared before the view and outlives it.
    SplitView view(top, bottom, vertical, [&] { return split; }, [&](double s) { split = s; });
    view.resize(800, 600);
    view.show();
    // Lets pending layout work run before the top pane's height is read below.
    QApplication::processEvents();
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Vertical split view"));
    EXPECT_EQ(top->accessibleName(), QStringLiteral("Top pane"));
    EXPECT_EQ(bottom->accessibleName(), QStringLiteral("Bottom pane"));
    EXPECT_EQ(view.divider()->accessibleName(), QStringLiteral("Vertical split divider"));
    EXPECT_EQ(view.divider()->accessibleDescription(), QStringLiteral("Drag to resize the top and bottom panes"));
    EXPECT_EQ(view.divider()->cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(top->height(), 239);
    QWidget *divider = view.divider();
    const QPoint centre = divider->rect().center();
    // sendEvent delivers before it returns, so split can be checked right after each call. The
    // buttons argument is the state after the event, hence none for the release.
    const auto send = [divider](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(divider->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    send(QEvent::MouseMove, centre + QPoint(0, 5), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(split, 0.4);
    // The divider sits at about 239, so 61 points down lands near 300, half of 600. The tolerance
    // of 0.01 is 6 points, which leaves room for whole-pixel positions.
    send(QEvent::MouseMove, centre + QPoint(0, 61), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre + QPoint(0, 61), Qt::NoButton);
    EXPECT_NEAR(split, 300.0 / 600, 0.01);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(divider);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Value), SplitView::accessibleValue(split));
    // The step of 0.025 is larger than the tolerance, so an action that did nothing would fail the
    // next check.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(split, 0.525, 0.01);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(divider, &up);
    EXPECT_NEAR(split, 0.5, 0.01);
}

TEST(SplitView, CodedDirection)
{
    for (SplitViewDirection direction : {SplitViewDirection::horizontal, SplitViewDirection::vertical})
        EXPECT_EQ(splitViewDirectionFromJson(splitViewDirectionToJson(direction)), direction);
    EXPECT_EQ(splitViewDirectionToJson(SplitViewDirection::vertical).dump(), R"({"vertical":{}})");
    // Two keys, an unknown key and no key are all refused with the same message. ADD_FAILURE is
    // reached only when nothing was thrown.
    for (const char *text : {R"({"horizontal":{},"vertical":{}})", R"({"diagonal":{}})", R"({})"}) {
        try {
            splitViewDirectionFromJson(nlohmann::ordered_json::parse(text));
            ADD_FAILURE() << text;
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("Invalid number of keys found, expected one.")) << text;
        }
    }
}
