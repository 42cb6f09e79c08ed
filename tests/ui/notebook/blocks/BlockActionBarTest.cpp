/*
 * Drives the action bar of a block card and its buttons with synthetic mouse and key events. A
 * Clicks object supplies the callbacks and counts what they receive, so a test shows the bar, acts
 * on a button and then reads the counters. Covered are the bar's width for each set of visible
 * buttons, the routing of clicks, a press dragged away, keyboard use, the dashboard toggle's
 * wording and the loading and forced hover states of a single button.
 */
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"

#include <QApplication>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

// The callbacks capture this object by address, so it has to be declared before the bar and stay
// in place while the bar can still call them.
struct Clicks {
    int run = 0;
    int dashboard = 0;
    int menu = 0;
    int config = 0;
    QWidget *menuAnchor = nullptr;
    QWidget *configAnchor = nullptr;

    BlockActionBar::Callbacks callbacks(bool withMenu)
    {
        // The third callback, for the menu, starts as null and is filled in only on request; a bar
        // without it builds no menu button.
        BlockActionBar::Callbacks result{[this] { ++run; }, [this] { ++dashboard; }, nullptr,
                                         [this](QWidget *anchor) {
                                             ++config;
                                             configAnchor = anchor;
                                         }};
        if (withMenu)
            result.onMenu = [this](QWidget *anchor) {
                ++menu;
                menuAnchor = anchor;
            };
        return result;
    }
};

TEST(BlockActionBar, IsAsWideAsItsVisibleButtons)
{
    struct WidthCase {
        const char *name;
        bool withMenu;
        bool run;
        bool config;
        int width;
    };
    // The dashboard button shows in every case. Two visible buttons take 60, and each further one
    // adds 26, which gives 86 for three and 112 for four.
    const WidthCase cases[] = {
        {"chart: dashboard, run, more", true, true, false, 86},
        {"single value: all four", true, true, true, 112},
        {"text: dashboard and more", true, false, false, 60},
        {"dashboard card: no more", false, true, false, 60},
    };
    for (const WidthCase &c : cases) {
        Clicks clicks;
        BlockActionBar bar(clicks.callbacks(c.withMenu));
        bar.runButton()->setVisible(c.run);
        bar.configButton()->setVisible(c.config);
        bar.show();
        QApplication::processEvents();
        EXPECT_EQ(bar.sizeHint(), QSize(c.width, 26)) << c.name;
        // Without a menu callback the button must be absent, not merely hidden.
        EXPECT_EQ(bar.menuButton() != nullptr, c.withMenu) << c.name;
    }
}

TEST(BlockActionBar, EachButtonReportsOnlyItsOwnClick)
{
    Clicks clicks;
    BlockActionBar bar(clicks.callbacks(true));
    // Shown by hand because this test clicks all four buttons.
    bar.configButton()->show();
    bar.show();
    QApplication::processEvents();
    SyntheticInput::mouseClick(bar.runButton(), Qt::LeftButton);
    // Comparing the four counters together also catches a click that reaches a second callback.
    EXPECT_EQ(std::tie(clicks.run, clicks.dashboard, clicks.menu, clicks.config), std::make_tuple(1, 0, 0, 0));
    SyntheticInput::mouseClick(bar.dashboardButton(), Qt::LeftButton);
    SyntheticInput::mouseClick(bar.menuButton(), Qt::LeftButton);
    SyntheticInput::mouseClick(bar.configButton(), Qt::LeftButton);
    EXPECT_EQ(std::tie(clicks.run, clicks.dashboard, clicks.menu, clicks.config), std::make_tuple(1, 1, 1, 1));
    EXPECT_EQ(clicks.menuAnchor, bar.menuButton());
    EXPECT_EQ(clicks.configAnchor, bar.configButton());
}

TEST(BlockActionBar, APressDraggedOutClicksNothing)
{
    Clicks clicks;
    BlockActionBar bar(clicks.callbacks(true));
    bar.show();
    QApplication::processEvents();
    BlockActionButton *run = bar.runButton();
    SyntheticInput::mousePress(run, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(run->isHighlighted());
    // The release lands well outside the button, so the press is dropped. The pair after it proves
    // that a dropped press does not block the next click, and that moving by one pixel still
    // counts as one.
    SyntheticInput::mouseRelease(run, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(clicks.run, 0);
    SyntheticInput::mousePress(run, Qt::LeftButton, {}, QPoint(5, 5));
    SyntheticInput::mouseRelease(run, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(clicks.run, 1);
}

TEST(BlockActionBar, WorksFromTheKeyboard)
{
    Clicks clicks;
    BlockActionBar bar(clicks.callbacks(true));
    bar.show();
    QApplication::processEvents();
    for (BlockActionButton *button : {bar.dashboardButton(), bar.runButton(), bar.menuButton()}) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    }
    SyntheticInput::keyClick(bar.runButton(), Qt::Key_Space);
    SyntheticInput::keyClick(bar.menuButton(), Qt::Key_Return);
    // The counters can be read only after this wait, because a key press does not click at once.
    SyntheticInput::wait(300); // animateClick releases after a moment
    EXPECT_EQ(clicks.run, 1);
    EXPECT_EQ(clicks.menu, 1);
}

TEST(BlockActionBar, TheDashboardToggleNamesWhatAClickDoes)
{
    Clicks clicks;
    BlockActionBar bar(clicks.callbacks(true));
    // The argument says whether the block is hidden now, while the name tells what a click would
    // do: false gives "Hide from Dashboard".
    bar.updateDashboardButton(false);
    EXPECT_EQ(bar.dashboardButton()->symbolName(), QStringLiteral("square.grid.2x2.fill"));
    EXPECT_EQ(bar.dashboardButton()->accessibleName(), QStringLiteral("Hide from Dashboard"));
    bar.updateDashboardButton(true);
    EXPECT_EQ(bar.dashboardButton()->symbolName(), QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(bar.dashboardButton()->accessibleName(), QStringLiteral("Show in Dashboard"));
}

TEST(BlockActionButton, LoadingSwapsTheSymbolForASpinnerOnce)
{
    BlockActionButton button(QStringLiteral("play.fill"), 10, QStringLiteral("Run"));
    button.setLoading(true);
    // Loading is a state and not a count: after two calls with true, a single false must stop the
    // spinner.
    button.setLoading(true);
    EXPECT_TRUE(button.isSpinnerRunning());
    button.setLoading(false);
    EXPECT_FALSE(button.isSpinnerRunning());
    // Forced hover highlights the button with no pointer over it, and releasing it must clear the
    // highlight.
    button.setForceHover(true);
    EXPECT_TRUE(button.isHighlighted());
    button.setForceHover(false);
    EXPECT_FALSE(button.isHighlighted());
}

} // namespace
