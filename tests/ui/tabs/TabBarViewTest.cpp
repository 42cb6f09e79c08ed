/*
 * Drives a real tab strip in a live window and checks its geometry, selection, scrolling,
 * dragging, shortcuts, accessibility and painting. Most tests fill a TabsInstance with tabs, wrap
 * it in a StripWindow, act through the model, callbacks, notifications or synthetic events, and
 * then compare strip state with model state. Layout, scrolling and rebuilding may finish after the
 * call that caused them, so settle() or settleAnimations() usually stands between an action and
 * its checks. Expected positions are exact numbers built on 182-point tabs placed 186 points apart
 * from x = 10.
 */
#include "ui/tabs/TabStripTestSupport.h"


#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/tabs/DraggableTab.h"
#include "ui/tabs/TabBarView.h"
#include "ui/tabs/TabButtonView.h"
#include "support/RenderFolder.h"
#include "support/SyntheticInput.h"
#include "model/DatabaseTab.h"
#include "services/ApplicationEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// One strip across the top of a window of its own, with a key receiver below it.
struct StripWindow {
    // Builds the window in the order the tests depend on: strip and receiver first, then
    // activation, then focus. Shortcuts act only in the active window, so a key sent to the
    // receiver before activation would prove nothing.
    explicit StripWindow(ConnectionInstance *instance, int width = 1000) : viewModel(nullptr)
    {
        window.resize(width, 120);
        // The window is the parent of both the strip and the receiver, so it deletes them; the raw
        // pointers below own nothing and are valid only while the StripWindow lives.
        strip = new TabBarView(instance, &viewModel, *instance->environment().notifications, &window);
        strip->setGeometry(0, 0, width, 44);
        receiver = new KeyReceiver(&window);
        receiver->setGeometry(0, 60, width, 40);
        receiver->setFocusPolicy(Qt::StrongFocus);
        activate(&window);
        receiver->setFocus();
        settle();
    }
    // Finds a tab by its position in the row. The views are kept in a hash keyed by id, whose
    // iteration order is unspecified, so the index stored in each view is compared. Returns null
    // when no view has that index.
    DraggableTab *view(int index) const
    {
        for (DraggableTab *candidate : strip->tabViews())
            if (candidate->tabIndex == index)
                return candidate;
        return nullptr;
    }
    // Dereferences the result of view() unchecked, so the index must belong to an existing tab.
    // The cast gives null if the hosted view is of another class.
    TabButtonView *button(int index) const { return qobject_cast<TabButtonView *>(view(index)->hostedView()); }
    // Waits out the layout and scroll animations.
    void settleAnimations() const { ASSERT_TRUE(waitForAnimations(&window)); }

    // Declared before the window because members are destroyed in reverse: the window and its
    // child strip, which was given this object's address, go first.
    AppViewModel viewModel;
    QWidget window;
    TabBarView *strip = nullptr;
    KeyReceiver *receiver = nullptr;
};

TEST(TabBarView, ThreeTabsSitSideBySideWithTheNewTabButtonAfterThem)
{
    TabsInstance tabs;
    tabs.openTabs(3);
    tabs.instance->selectTab(1);
    StripWindow page(tabs.instance);
    settle();
    // Each tab is 182 wide with a gap of 4, so the left edges step by 186: 10, 196, 382.
    const int xs[] = {10, 196, 382};
    for (int i = 0; i < 3; ++i) {
        const QRect frame = page.view(i)->geometry();
        EXPECT_EQ(frame.x(), xs[i]) << i;
        EXPECT_EQ(frame.width(), 182);
        EXPECT_EQ(frame.height(), i == 1 ? 40 : 38) << "the selected tab stands taller";
        // QRect::bottom() is y + height - 1, so 1 is added to get the true lower edge. Both tab
        // heights end on the same line, and the selected tab's 2 extra points go upwards.
        EXPECT_EQ(frame.bottom() + 1, page.strip->tabsContainer()->height() - 3) << "3 points above the row's bottom";
        EXPECT_EQ(page.view(i)->accessibleName(), QStringLiteral("t%1").arg(i));
    }
    EXPECT_TRUE(page.strip->isNewTabButtonInline());
    // The last tab ends at 382 + 182 = 564, and the button follows 6 points later at 570. The
    // constant is measured from the scroll view's left edge, hence the sum checked next.
    EXPECT_EQ(page.strip->newTabInlineConstant(), 570);
    EXPECT_EQ(page.strip->newTabButton()->x(), page.strip->scrollView()->x() + 570);
    EXPECT_FALSE(page.strip->isScrollable());
    EXPECT_FALSE(page.strip->fadeMaskStops().has_value());
    // The row is at least as wide as the visible area; 624 matters only when the scroll view is
    // narrower than that.
    EXPECT_EQ(page.strip->tabsContainer()->width(), std::max(page.strip->scrollView()->width(), 624));
    EXPECT_EQ(page.strip->newTabButton()->accessibleName(), QStringLiteral("New Tab"));
    EXPECT_EQ(page.strip->sidebarToggleButton()->accessibleName(), QStringLiteral("Toggle Row Details"));
    // Reached with Tab, not taken by a click.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(page.strip->newTabButton()),
                                    static_cast<QAbstractButton *>(page.strip->sidebarToggleButton()),
                                    static_cast<QAbstractButton *>(page.strip->prevButton())})
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->accessibleName().toStdString();
    EXPECT_TRUE(page.strip->prevButton()->isEnabled());
    EXPECT_TRUE(page.strip->nextButton()->isEnabled());
}

// Calls the drag callbacks directly, without mouse events, so each pair of lifted tab and
// insertion index can be checked against exact positions. The order is begin, pulled out, ended.
TEST(TabBarView, DragLayoutCollapsesTheLiftedTabAndOpensAGap)
{
    struct Case {
        int dragged;
        // Counts slots in the original order, with the lifted tab still included. For four tabs it
        // runs from 0, before the first, to 4, after the last, so tab 1 has two indexes that mean
        // its own place: 1 and 2.
        int insertion;
        std::vector<int> xs; // -1: collapsed
        int inlineConstant;
    };
    // With tab 0 lifted and insertion 3, tabs 1 and 2 close up to 10 and 196, a 186-point gap
    // opens at 382, and tab 3 stays at 568. The new-tab button stays at 568 + 182 + 6 = 756. The
    // sum written out in the second row comes to 756 as well, since there the gap follows the last
    // tab.
    const Case cases[] = {
        {0, 3, {-1, 10, 196, 568}, 756},
        {0, 4, {-1, 10, 196, 382}, 10 + 186 + 186 + 182 + 186 + 6},
        {1, 1, {10, 196, 382, 568}, 756}, // its own slot: nothing moves
        {1, 2, {10, 196, 382, 568}, 756},
        {3, 0, {192, 378, 564, -1}, 756}, // the last tab's gap is 182 wide
    };
    // Every case builds its own tabs and window, so no drag state or renamed tab carries over to
    // the next one.
    for (const Case &c : cases) {
        TabsInstance tabs;
        tabs.openTabs(4);
        StripWindow page(tabs.instance);
        DraggableTab *dragged = page.view(c.dragged);
        dragged->onDragBegin();
        dragged->onDragPulledOut(c.dragged, c.insertion);
        page.settleAnimations();
        for (int i = 0; i < 4; ++i) {
            // A collapsed tab has no meaningful x, so only its transparency is checked.
            if (c.xs[size_t(i)] < 0) {
                EXPECT_EQ(page.view(i)->alpha(), 0) << "collapsed " << i;
                continue;
            }
            EXPECT_EQ(page.view(i)->x(), c.xs[size_t(i)]) << c.dragged << "->" << c.insertion << " tab " << i;
            // Over its own slot the lifted tab keeps its x but is still invisible, because the
            // space it leaves is itself the gap.
            EXPECT_EQ(page.view(i)->alpha(), i == c.dragged ? 0 : 1) << i;
        }
        EXPECT_EQ(page.strip->newTabInlineConstant(), c.inlineConstant) << c.dragged << "->" << c.insertion;
        // A rebuild asked for during the drag is dropped.
        tabs.instance->tabs()[2]->setName(QStringLiteral("renamed"));
        settle();
        // The model already holds the new name, but the button still shows the old one, which
        // proves that the strip did not rebuild under the running drag.
        EXPECT_EQ(page.button(2)->title(), QStringLiteral("t2"));
        // Ends the drag without a drop. The views must come back visible even though no reorder
        // took place.
        dragged->onDragEnded(false);
        settle();
        EXPECT_FALSE(page.strip->isDragActive());
        EXPECT_EQ(page.view(c.dragged)->alpha(), 1) << "back in its slot";
    }
}

TEST(TabBarView, ScrollingMovesTheNewTabButtonAndFadesTheEdges)
{
    TabsInstance tabs;
    tabs.openTabs(8);
    tabs.instance->selectTab(0);
    StripWindow page(tabs.instance, 900);
    settle();
    page.settleAnimations();
    ASSERT_TRUE(page.strip->isScrollable());
    EXPECT_FALSE(page.strip->isNewTabButtonInline());
    const QRect toggle = page.strip->sidebarToggleButton()->geometry();
    // QRect::right() is x + width - 1, so adding 1 gives the edge itself. When the row scrolls,
    // the new-tab button leaves the row and is pinned 4 points left of the sidebar toggle, while
    // the row ends 48 points left of it.
    EXPECT_EQ(page.strip->newTabButton()->geometry().right() + 1, toggle.x() - 4);
    EXPECT_EQ(page.strip->scrollView()->geometry().right() + 1, toggle.x() - 48);
    QScrollBar *bar = page.strip->scrollView()->horizontalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    // Fade stops are fractions of the scroll view's width, so a 10-point fade is 10 / width. They
    // must be worked out again whenever that width changes.
    const qreal fade = 10.0 / page.strip->scrollView()->width();
    ASSERT_TRUE(page.strip->fadeMaskStops());
    // At the left end nothing is hidden on that side, so the first stop is 0 and only the right
    // edge fades.
    EXPECT_DOUBLE_EQ(page.strip->fadeMaskStops()->first, 0);
    EXPECT_DOUBLE_EQ(page.strip->fadeMaskStops()->second, 1 - fade);

    // Selecting the last tab reveals it 12 points inside the usable width, then both edges fade.
    const int visible = page.strip->scrollView()->width();
    tabs.instance->selectTab(7);
    page.settleAnimations();
    const QRect last = page.view(7)->geometry();
    // Tab geometry is in row coordinates and does not change with scrolling. With the usual step,
    // tab 7 starts at 10 + 7 * 186 = 1312 and ends at 1494; adding 12 gives 1506. If 700 points
    // were visible, the value would be 1506 - 688 = 818, capped at the bar's maximum. The width
    // from before the scroll is used.
    EXPECT_EQ(bar->value(), std::min(last.right() + 1 + 12 - (visible - 12), bar->maximum()));
    EXPECT_EQ(page.strip->scrollView()->width(), visible - 10) << "scrolled: the row starts 10 points later";
    ASSERT_TRUE(page.strip->fadeMaskStops());
    // The width is read afresh here because the scroll view has just become 10 points narrower;
    // the earlier fraction no longer fits.
    EXPECT_DOUBLE_EQ(page.strip->fadeMaskStops()->first, 10.0 / page.strip->scrollView()->width());
    // Back to the first: its left edge 12 points inside, never below 0.
    tabs.instance->selectTab(0);
    page.settleAnimations();
    // Tab 0 starts at 10, so a margin of 12 would ask for -2, which is held at 0.
    EXPECT_EQ(bar->value(), 0);

    // The wheel moves the row by its horizontal delta only.
    const QPoint centre = page.strip->scrollView()->viewport()->rect().center();
    // The bar stands at its left end, so the delta is negative: if the vertical part were used by
    // mistake, the value would rise above 0 and show it. A positive delta would be hidden by the
    // lower limit.
    QWheelEvent vertical(centre, page.strip->scrollView()->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -240),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.strip->scrollView()->viewport(), &vertical);
    EXPECT_EQ(bar->value(), 0);
    // The vertical part is kept the same as before, so the movement that follows can come only
    // from the horizontal part.
    QWheelEvent horizontal(centre, page.strip->scrollView()->viewport()->mapToGlobal(centre), QPoint(), QPoint(-240, -240),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.strip->scrollView()->viewport(), &horizontal);
    EXPECT_GT(bar->value(), 0);
}

// The tab row is one keyboard stop, a tab list: Left and Right step through the tabs, each a page
// tab that a screen reader can press.
TEST(TabBarView, TheTabRowIsAStopWhoseArrowsStepThroughTheTabs)
{
    TabsInstance tabs;
    tabs.openTabs(3);
    tabs.instance->selectTab(0);
    StripWindow page(tabs.instance);
    QWidget *row = page.strip->tabsContainer();
    EXPECT_EQ(row->focusPolicy(), Qt::TabFocus);
    // The roles are read from Qt's accessibility interfaces, as a screen reader would see them:
    // the container is the list, and each draggable view is a tab in it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::PageTabList);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.view(1))->role(), QAccessible::PageTab);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(page.button(1))->text(QAccessible::Name).isEmpty())
        << "the tab carries the name, not the drawing inside it as well";
    // The arrows are plain keys handled by the row itself, so it needs the focus, which
    // StripWindow gave to the receiver. The Ctrl+Alt shortcuts tested further down work from the
    // receiver instead.
    row->setFocus();
    SyntheticInput::keyClick(row, Qt::Key_Right);
    settle();
    EXPECT_EQ(tabs.selectedIndex(), 1);
    SyntheticInput::keyClick(row, Qt::Key_Right);
    settle();
    EXPECT_EQ(tabs.selectedIndex(), 2);
    SyntheticInput::keyClick(row, Qt::Key_Left);
    settle();
    EXPECT_EQ(tabs.selectedIndex(), 1);
    // Uses the accessible press action and no mouse event, so selection must also work through
    // this path. Tab 1 is selected at this point, which makes the change to 0 visible.
    QAccessible::queryAccessibleInterface(page.view(0))->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(tabs.selectedIndex(), 0) << "a screen reader's press selects the tab";
}

TEST(TabBarView, ButtonsStepSelectAndClose)
{
    TabsInstance tabs;
    tabs.openTabs(1);
    StripWindow page(tabs.instance);
    EXPECT_FALSE(page.strip->prevButton()->isEnabled()) << "a single selected tab";
    EXPECT_FALSE(page.strip->nextButton()->isEnabled());
    // Adds two more tabs to the first, making three: t0, t1 and t2.
    tabs.openTabs(2);
    tabs.instance->setSelectedTab(nullptr);
    settle();
    EXPECT_TRUE(page.strip->prevButton()->isEnabled()) << "no selection: both enabled";
    EXPECT_TRUE(page.strip->nextButton()->isEnabled());
    // With no selection, stepping counts from the first tab. Previous therefore has nowhere to go
    // and leaves the selection empty, while next, clicked below, lands on index 1 and not on 0.
    page.strip->prevButton()->click();
    EXPECT_EQ(tabs.instance->selectedTab(), nullptr) << "previous of the first does nothing";
    page.strip->nextButton()->click();
    EXPECT_EQ(tabs.selectedIndex(), 1);

    // A click selects; the close button closes only its own tab.
    sendMouse(page.button(0), QEvent::MouseButtonPress, QPoint(60, 18), Qt::LeftButton);
    // The last argument is the set of buttons still held, which is none after a release.
    sendMouse(page.button(0), QEvent::MouseButtonRelease, QPoint(60, 18), Qt::NoButton);
    EXPECT_EQ(tabs.selectedIndex(), 0);
    // Tab 2 is closed while tab 0 is selected, so the check tells closing a tab by its own button
    // apart from closing the selected one.
    page.button(2)->closeButton()->click();
    settle();
    EXPECT_EQ(tabs.names(), (QStringList{"t0", "t1"}));
    EXPECT_EQ(page.strip->tabViews().size(), 2);
    page.strip->newTabButton()->click();
    settle();
    EXPECT_EQ(tabs.instance->tabs().size(), 3);
    // The new tab is both appended and selected, and it is a query editor.
    EXPECT_EQ(tabs.instance->selectedTab()->type(), DatabaseTab::TabType::sqlEditor);

    int toggles = 0;
    // The toggle button does not change a sidebar directly; it posts a notification. Counting the
    // posts shows that one click sends exactly one.
    tabs.app.notifications.observe(&page.window, AppNotification::toggleRightSidebar,
                                   [&toggles](const QVariantMap &) { ++toggles; });
    page.strip->sidebarToggleButton()->click();
    EXPECT_EQ(toggles, 1);
}

// Runs each key against a fresh strip and checks three results: whether the key was consumed,
// which tab is selected, and how many tabs remain. A key that is not consumed must reach the
// receiver, so that other handlers can still use it.
TEST(TabBarView, EveryShortcutByKeyStateAndWhetherItIsConsumed)
{
    struct Case {
        const char *what;
        int tabs;
        int selected; // -1: none
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        // Besides -1 there is the value -2, which means that the selection is not checked. The
        // close case uses it and checks only the number of tabs.
        int selectedAfter; // -1: none
        int tabsAfter;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Digits count from 1, so Ctrl+2 selects index 1. Ctrl+9 with three tabs is still consumed
    // although it selects nothing, whereas Ctrl+0 passes through. The bracket cases use the brace
    // key codes, because Shift turns the bracket into a brace before the key arrives.
    const Case cases[] = {
        {"next", 3, 0, Qt::Key_Right, ctrlAlt, true, 1, 3},
        {"next on the last: no wrap", 3, 2, Qt::Key_Right, ctrlAlt, true, 2, 3},
        {"previous", 3, 2, Qt::Key_Left, ctrlAlt, true, 1, 3},
        {"previous on the first", 3, 0, Qt::Key_Left, ctrlAlt, true, 0, 3},
        {"next, none selected: from the first", 3, -1, Qt::Key_Right, ctrlAlt, true, 1, 3},
        {"shift bracket next", 3, 0, Qt::Key_BraceRight, ctrlShift, true, 1, 3},
        {"shift bracket previous", 3, 1, Qt::Key_BraceLeft, ctrlShift, true, 0, 3},
        {"ctrl 2", 3, 0, Qt::Key_2, ctrl, true, 1, 3},
        {"ctrl 9 past the last: consumed, nothing", 3, 0, Qt::Key_9, ctrl, true, 0, 3},
        {"ctrl 0 passes", 3, 0, Qt::Key_0, ctrl, false, 0, 3},
        {"ctrl t", 2, 0, Qt::Key_T, ctrl, true, 2, 3},
        {"ctrl w closes the selected tab", 3, 1, Qt::Key_W, ctrl, true, -2, 2},
        {"ctrl w without a selection passes", 2, -1, Qt::Key_W, ctrl, false, -1, 2},
        {"ctrl shift w passes", 2, 0, Qt::Key_W, ctrlShift, false, 0, 2},
        {"alt right alone passes", 3, 0, Qt::Key_Right, Qt::AltModifier, false, 0, 3},
        {"plain t passes", 3, 0, Qt::Key_T, Qt::NoModifier, false, 0, 3},
    };
    for (const Case &c : cases) {
        TabsInstance tabs;
        tabs.openTabs(c.tabs);
        // Opening tabs may leave one selected, so the state without a selection has to be set
        // explicitly.
        if (c.selected < 0)
            tabs.instance->setSelectedTab(nullptr);
        else
            tabs.instance->selectTab(c.selected);
        StripWindow page(tabs.instance);
        // The key goes to the receiver below the strip, not to the strip, so a consumed key shows
        // that the strip catches shortcuts while the focus is elsewhere in its window.
        EXPECT_EQ(keyConsumed(page.receiver, c.key, c.modifiers), c.consumed) << c.what;
        settle();
        if (c.selectedAfter != -2) {
            EXPECT_EQ(tabs.selectedIndex(), c.selectedAfter) << c.what;
        }
        EXPECT_EQ(int(tabs.instance->tabs().size()), c.tabsAfter) << c.what;
    }
}

TEST(TabBarView, KeysActOnlyInTheActiveWindow)
{
    TabsInstance tabs;
    tabs.openTabs(3);
    tabs.instance->selectTab(0);
    // Built first and so no longer active once the second window is activated. The order of the
    // two declarations decides which strip may react.
    StripWindow first(tabs.instance);
    TabsInstance others;
    others.openTabs(3);
    others.instance->selectTab(0);
    StripWindow second(others.instance);
    // A precondition, not the subject of the test: without an active second window, the refusals
    // below could have another cause.
    ASSERT_TRUE(second.window.isActiveWindow());
    // The key is sent into the inactive window: no strip takes it.
    EXPECT_FALSE(keyConsumed(first.receiver, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_EQ(others.selectedIndex(), 0);
    EXPECT_TRUE(keyConsumed(second.receiver, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(others.selectedIndex(), 1);
    EXPECT_EQ(tabs.selectedIndex(), 0);
}

// Drags tab `index` of the page from its centre by the given horizontal steps, then releases.
void drag(StripWindow &page, int index, const QList<int> &steps, bool release = true)
{
    // With release set to false the drag is left running, and the caller has to send the release
    // to page.view(index), as the tests below do.
    TabButtonView *button = page.button(index);
    // The centre of an unselected tab, 182 / 2 by 38 / 2. Starting there makes the pointer's
    // travel equal to the travel of the tab's middle.
    const QPoint start(91, 19);
    sendMouse(button, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Qt keeps sending to the pressed widget until the release, wherever the pointer is.
    DraggableTab *grabber = page.view(index);
    // The starting point is fixed in window coordinates before anything moves, so it stays valid
    // when the layout shifts the tab.
    const QPoint origin = grabber->mapTo(&page.window, QPoint(0, 0)) + start;
    int x = 0;
    for (int step : steps) {
        // Steps add up. The list {4, 20, -22} puts the pointer at offsets 4, 24 and 2 from the
        // start.
        x += step;
        // Converted again for every move, because the lifted tab's own position can change between
        // steps and a stored local point would then mean another place in the window.
        const QPoint local = grabber->mapFrom(&page.window, origin + QPoint(x, 0));
        sendMouse(grabber, QEvent::MouseMove, local, Qt::LeftButton, Qt::NoButton);
    }
    if (release)
        sendMouse(grabber, QEvent::MouseButtonRelease, grabber->mapFrom(&page.window, origin + QPoint(x, 0)), Qt::NoButton);
}

// Walks through the stages of a drag in turn: too short to count, started but not lifted, lifted
// and dropped elsewhere, and lifted but put back. The stages share one window, so the order left
// by one is the start of the next.
TEST(TabBarView, AWholeDragByMouseEvents)
{
    TabsInstance tabs;
    tabs.openTabs(3);
    tabs.instance->selectTab(2);
    StripWindow page(tabs.instance);

    // Exactly 3 points is no drag: the release selects.
    drag(page, 0, {3});
    EXPECT_FALSE(page.strip->isDragActive());
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_EQ(tabs.names(), (QStringList{"t0", "t1", "t2"}));

    // Past 3 points the drag starts and selects the tab; 12 points more do not lift it yet.
    tabs.instance->selectTab(2);
    settle();
    // The 4-point step passes the threshold and starts the drag; the next 12 bring the total to
    // 16, which is still short of the lift.
    drag(page, 1, {4, 12}, false);
    EXPECT_TRUE(page.strip->isDragActive());
    EXPECT_EQ(tabs.selectedIndex(), 1);
    EXPECT_FALSE(page.view(1)->hasBeenPulledOut());
    EXPECT_EQ(page.strip->findChild<QLabel *>(QStringLiteral("TabDragPanel")), nullptr);
    DraggableTab *grabber = page.view(1);
    // The local point is the start at 91 plus the 16 points travelled, so the release happens
    // where the pointer already is.
    sendMouse(grabber, QEvent::MouseButtonRelease, QPoint(91 + 16, 19), Qt::NoButton);
    EXPECT_FALSE(page.strip->isDragActive()) << "released before the lift: no reorder";
    EXPECT_EQ(tabs.names(), (QStringList{"t0", "t1", "t2"}));

    // Lifted and carried past the last tab's middle: it drops last.
    drag(page, 0, {4, 20}, false);
    // Looked up by index again after the earlier stages; the rest of this drag must go to the view
    // that took the press.
    grabber = page.view(0);
    ASSERT_TRUE(grabber->hasBeenPulledOut());
    auto *panel = page.strip->findChild<QLabel *>(QStringLiteral("TabDragPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 182 + 20) << "the picture keeps 10 points each side";
    EXPECT_EQ(grabber->alpha(), 0);
    const int panelY = panel->y();
    // Point 150 in tab 2 lies right of its middle at 91, so the drop belongs after it. The point
    // is converted into the lifted tab's coordinates, since that view receives the events.
    const QPoint beyond = grabber->mapFrom(&page.window, QPoint(page.view(2)->mapTo(&page.window, QPoint(150, 30))));
    sendMouse(grabber, QEvent::MouseMove, beyond + QPoint(0, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(panel->y(), panelY) << "the picture keeps the tab's height";
    // Index 3 means after the last of three tabs. Once t0 is taken out of its old place, the order
    // is t1, t2, t0.
    EXPECT_EQ(page.strip->dropInsertionIndex(), 3);
    sendMouse(grabber, QEvent::MouseButtonRelease, beyond, Qt::NoButton);
    settle();
    EXPECT_EQ(tabs.names(), (QStringList{"t1", "t2", "t0"}));
    EXPECT_EQ(tabs.instance->selectedTab()->name(), QStringLiteral("t0"));
    EXPECT_FALSE(page.strip->isDragActive());
    // The picture may outlive the drop for a moment, so its removal is awaited for up to 500 ms
    // and not expected at once.
    EXPECT_TRUE(waitUntil([&] { return page.strip->findChild<QLabel *>(QStringLiteral("TabDragPanel")) == nullptr; }, 500));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page.view(i)->alpha(), 1);

    // Lifted and released over its own slot: the order stays.
    drag(page, 1, {4, 20, -22});
    settle();
    EXPECT_EQ(tabs.names(), (QStringList{"t1", "t2", "t0"}));
}

// Checks scrolling that continues while the pointer stands still. One move near the edge starts
// it, and only a later move away from the edge stops it.
TEST(TabBarView, DraggingNearTheEdgeScrollsTheRow)
{
    TabsInstance tabs;
    tabs.openTabs(8);
    tabs.instance->selectTab(0);
    StripWindow page(tabs.instance, 800);
    page.settleAnimations();
    ASSERT_TRUE(page.strip->isScrollable());
    QScrollBar *bar = page.strip->scrollView()->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // Lift tab 0 and hold the pointer 20 points inside the row's right edge.
    drag(page, 0, {4, 20}, false);
    DraggableTab *grabber = page.view(0);
    QWidget *viewport = page.strip->scrollView()->viewport();
    // Expressed through the viewport, so the distance to the visible edge is 20 whatever the
    // scroll position, and then converted for the view that receives the events.
    const QPoint nearEdge = grabber->mapFrom(viewport, QPoint(viewport->width() - 20, 20));
    sendMouse(grabber, QEvent::MouseMove, nearEdge, Qt::LeftButton, Qt::NoButton);
    // More than 16 points takes at least three steps of about 8, so a single jump on the move
    // itself would not pass.
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 16; }, 2000)) << "about 8 points every 16 ms";
    // Back to the middle: it stops.
    sendMouse(grabber, QEvent::MouseMove, grabber->mapFrom(viewport, QPoint(viewport->width() / 2, 20)), Qt::LeftButton,
              Qt::NoButton);
    // Read directly after the move and before any timer runs, so even one late tick would show as
    // a difference.
    const int stopped = bar->value();
    runTimersStartedWithin(3 * 16); // a running scroll would have ticked twice by then
    EXPECT_EQ(bar->value(), stopped);
    auto *panel = page.strip->findChild<QLabel *>(QStringLiteral("TabDragPanel"));
    ASSERT_NE(panel, nullptr);
    sendMouse(grabber, QEvent::MouseMove, grabber->mapFrom(viewport, QPoint(viewport->width() + 300, 20)), Qt::LeftButton,
              Qt::NoButton);
    // The picture is a child of the strip, not of the scrolled row, so its position is converted
    // before it is compared with the viewport's width. The pointer is 300 points past the edge
    // here.
    const QPoint panelInViewport = viewport->mapFrom(page.strip, panel->pos());
    EXPECT_LE(panelInViewport.x(), viewport->width() - 182) << "the picture stays inside the row";
    sendMouse(grabber, QEvent::MouseButtonRelease, grabber->mapFrom(viewport, QPoint(viewport->width() / 2, 20)),
              Qt::NoButton);
    settle();
    // The exact drop slot depends on how far the timer scrolled, so only the departure from the
    // first place is checked.
    EXPECT_NE(tabs.names().first(), QStringLiteral("t0")) << "dropped further along the row";
}

TEST(TabBarView, TwoStripsInTwoWindowsKeepTheirOwnDrags)
{
    TabsInstance left;
    left.openTabs(3);
    TabsInstance right;
    right.openTabs(3);
    StripWindow first(left.instance);
    StripWindow second(right.instance);
    second.window.move(first.window.x(), first.window.y() + 300);
    settle();
    // The pointer starts at 10 + 91 = 101 and travels 224 points to 325. That lies between the
    // middles of tab 1 at 287 and tab 2 at 473, so t0 lands between them. This window is not the
    // active one; unlike shortcuts, a drag does not need that.
    drag(first, 0, {4, 20, 200});
    settle();
    EXPECT_EQ(left.names(), (QStringList{"t1", "t0", "t2"}));
    EXPECT_EQ(right.names(), (QStringList{"t0", "t1", "t2"}));
    // From 473 the pointer travels 404 points left to 69, before the middle of tab 0 at 101, so t2
    // becomes the first.
    drag(second, 2, {-4, -20, -380});
    settle();
    EXPECT_EQ(right.names(), (QStringList{"t2", "t0", "t1"}));
    EXPECT_EQ(left.names(), (QStringList{"t1", "t0", "t2"}));
}

TEST(TabButtonView, RefreshesOnlyWhenSomethingVisibleChanged)
{
    TabsInstance tabs;
    tabs.openTabs(2);
    StripWindow page(tabs.instance);
    TabButtonView *button = page.button(0);
    const int before = button->refreshCount();
    // A different tab object with the same visible state. The refresh has to be decided by what is
    // shown, not by which object is passed.
    DatabaseTab other(QStringLiteral("t0"), DatabaseTab::TabType::sqlEditor);
    button->update(&other, false, DatabaseType::mongodb);
    EXPECT_EQ(button->refreshCount(), before) << "same selection, name and mark";
    tabs.instance->tabs()[0]->setHasSchemaDeviation(true);
    settle();
    EXPECT_TRUE(page.button(0)->showsDeviationMark());
    EXPECT_EQ(page.button(0)->title(), QStringLiteral("t0")) << "the mark is not part of the title";
    tabs.instance->tabs()[0]->setName(QStringLiteral("a rather long table name that cannot fit in a tab of this width"));
    settle();
    // The title is shortened in the middle: the start "a r" and the end "dth" survive around the
    // ellipsis character U+2026, so names that differ only at the end can still be told apart.
    const QString shown = page.button(0)->displayedTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a r"))) << shown;
    EXPECT_TRUE(shown.endsWith(QStringLiteral("dth"))) << shown;
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown;
    EXPECT_EQ(page.view(0)->snapshotTitle, QStringLiteral("t0")) << "the drag title stays as made";
}

TEST(TabButtonView, HoverShowsTheCloseButtonExceptDuringADrag)
{
    TabsInstance tabs;
    tabs.openTabs(2);
    StripWindow page(tabs.instance);
    TabButtonView *button = page.button(0);
    // The enter event is built and sent by hand, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), button->mapToGlobal(QPointF(20, 10)));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    EXPECT_FALSE(button->closeButton()->isHidden());
    // Starting a drag must also clear a hover that is already showing, not just refuse new ones.
    button->setDragActive(true);
    EXPECT_FALSE(button->isHovering());
    EXPECT_TRUE(button->closeButton()->isHidden());
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(button->isHovering()) << "nothing shows while a drag runs";
    button->setDragActive(false);
    // After the drag a new enter event is sent, and hovering is checked only after it.
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    EXPECT_EQ(button->closeButton()->accessibleName(), QStringLiteral("Close tab"));
}

TEST(TabBarView, TheLeadingInsetFollowsItsOwnWindowsSidebar)
{
    TabsInstance tabs;
    tabs.openTabs(2);
    StripWindow page(tabs.instance);
    QWidget elsewhere;
    // Posts the sidebar notification for a chosen window, with the collapsing flag left out when
    // it is empty. The parameter is a QObject pointer so that every window is stored in the
    // variant under the same type.
    auto post = [&tabs](QObject *window, std::optional<bool> collapsing) {
        QVariantMap info{{AppNotification::Key::object, QVariant::fromValue(window)}};
        if (collapsing)
            info.insert(AppNotification::Key::isCollapsing, *collapsing);
        tabs.app.notifications.post(AppNotification::sidebarAnimationWillStart, info);
    };
    post(&page.window, true);
    // A collapsing sidebar moves the strip's first button to 150; an expanding one brings the
    // inset back to 8.
    EXPECT_EQ(page.strip->leadingInset(), 150);
    EXPECT_EQ(page.strip->prevButton()->x(), 150);
    EXPECT_FALSE(page.strip->isSidebarVisible());
    // Carries the opposite flag for a window that is not the strip's. If the strip ignored the
    // sender, the inset would drop to 8 here.
    post(&elsewhere, false);
    EXPECT_EQ(page.strip->leadingInset(), 150) << "another window's sidebar";
    post(&page.window, std::nullopt);
    EXPECT_EQ(page.strip->leadingInset(), 8) << "no flag reads as expanding";
    EXPECT_TRUE(page.strip->isSidebarVisible());
}

TEST(TabBarView, AnAppearanceChangeRecoloursWithoutRebuilding)
{
    TabsInstance tabs;
    // Light first: the service announces changes only after its first appearance was applied.
    AppearanceService appearance{AppearanceService::Scope::application, tabs.app.notifications};
    appearance.setMode(AppearanceMode::light);
    tabs.openTabs(2);
    StripWindow page(tabs.instance);
    // A copy by value, so it still holds the old pointers when the strip's own hash changes. The
    // comparison at the end covers both ids and view addresses, so a rebuilt view would fail it.
    const QHash<QUuid, DraggableTab *> before = page.strip->tabViews();
    const int refreshes = page.button(0)->refreshCount();
    appearance.setMode(AppearanceMode::dark);
    settle();
    EXPECT_GT(page.button(0)->refreshCount(), refreshes);
    EXPECT_EQ(page.strip->tabViews(), before) << "the same tab views";
}

// A strip drawn after a live switch is the strip a fresh start in that appearance draws.
TEST(TabBarView, ALiveSwitchDrawsAsAFreshStart)
{
    // Draws the strip's 900 by 44 area into an image. Animations and pending events are finished
    // first, since a half-finished state would make two otherwise equal strips differ.
    const auto render = [](StripWindow &page) {
        page.settleAnimations();
        settle();
        QImage image(900, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(page.window.palette().color(QPalette::Window));
        page.window.render(&image, QPoint(), QRegion(0, 0, 900, 44));
        return image;
    };
    // Both directions are tried, because a colour kept from the old appearance could go unnoticed
    // in one of them.
    for (bool toDark : {true, false}) {
        QImage fresh;
        {
            // The reference strip lives in its own scope, so its window is gone before the
            // switched one is built and cannot take activation or focus from it.
            TabsInstance tabs;
            AppearanceService appearance{AppearanceService::Scope::application, tabs.app.notifications};
            appearance.setMode(toDark ? AppearanceMode::dark : AppearanceMode::light);
            tabs.openTabs(3);
            tabs.instance->selectTab(1);
            StripWindow page(tabs.instance, 900);
            page.window.setAutoFillBackground(true);
            fresh = render(page);
        }
        TabsInstance tabs;
        // Declared after the tabs and before the page, so it is destroyed after the strip but
        // before the notification center it was given.
        AppearanceService appearance{AppearanceService::Scope::application, tabs.app.notifications};
        appearance.setMode(toDark ? AppearanceMode::light : AppearanceMode::dark);
        tabs.openTabs(3);
        tabs.instance->selectTab(1);
        StripWindow page(tabs.instance, 900);
        page.window.setAutoFillBackground(true);
        // The image is thrown away. Drawing once in the old appearance makes sure that whatever
        // painting sets up exists before the switch.
        render(page);
        appearance.setMode(toDark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage switched = render(page);
        EXPECT_EQ(switched, fresh) << (toDark ? "light to dark" : "dark to light");
        // The check above does not stop the test on failure, so both images can be saved here for
        // comparison by eye.
        if (switched != fresh) {
            const QString folder = renderFolder();
            switched.save(folder + (toDark ? QStringLiteral("/tabstrip-switched-dark.png") : QStringLiteral("/tabstrip-switched-light.png")));
            fresh.save(folder + (toDark ? QStringLiteral("/tabstrip-fresh-dark.png") : QStringLiteral("/tabstrip-fresh-light.png")));
        }
    }
}

TEST(TabBarView, RendersHoveredSelectedAndScrolledInLightAndDark)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        // Set before the page is built, so the strip is created in this appearance. The service
        // uses a notification center of its own, separate from the one belonging to the tabs.
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        TabsInstance tabs;
        tabs.openTabs(7);
        tabs.instance->tabs()[1]->setHasSchemaDeviation(true);
        tabs.instance->selectTab(5);
        StripWindow page(tabs.instance, 900);
        page.window.setAutoFillBackground(true);
        page.settleAnimations();
        // Hovers tab 4, which is not selected, so the picture shows a hovered tab beside the
        // selected tab 5.
        QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), page.button(4)->mapToGlobal(QPointF(20, 10)));
        QApplication::sendEvent(page.button(4), &enter);
        settle();
        // Rendered into a filled picture: grab() leaves the fade's compositing undefined offscreen.
        QImage image(900, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(page.window.palette().color(QPalette::Window));
        page.window.render(&image, QPoint(), QRegion(0, 0, 900, 44));
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/tabstrip-dark.png") : QStringLiteral("/tabstrip-light.png"))));
        // The selected tab's fill differs from the strip behind it.
        const QPoint inSelected = page.view(5)->mapTo(&page.window, QPoint(150, 30));
        // Two points above the top of tab 6, which is not selected and so stands lower, leaving
        // only the strip's background at that spot.
        const QPoint behind = page.view(6)->mapTo(&page.window, QPoint(150, -2));
        EXPECT_NE(image.pixel(inSelected), image.pixel(behind)) << dark;
        EXPECT_TRUE(page.strip->isScrollable());
    }
}

} // namespace
