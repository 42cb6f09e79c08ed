/*
 * Checks that document tab shortcuts pressed on the strip of window tabs act on the connection
 * whose window is shown, and on nothing of that connection once the home window is shown. The
 * fixture puts both windows in one group, activates it and opens three query tabs. The test then
 * sends keys to the strip and reads the results from the connection instance, draining queued
 * events before it looks.
 */
#include "support/ShellTestFixture.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"

#include "app/WindowTabGroup.h"
#include "model/DatabaseTab.h"

#include <gtest/gtest.h>

namespace {

// A connection window beside the home window in one group, so the group shows its strip of window
// tabs; the keys of the document tabs reach the window shown from the strip as from its own views.
class WindowStripKeys : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        home = WindowController::showOrOpenHomeWindow(environment, interface);
        instance = openInstance(QStringLiteral("Shop"));
        connection = WindowController::openWindowTab(environment, interface, TabType::connection(instance->id()), instance);
        group = connection->existingWindow()->tabGroup();
        // Both windows must share one group, or there would be no common strip to test. A failed
        // ASSERT here ends SetUp, and the test body is then not run.
        ASSERT_EQ(group, home->existingWindow()->tabGroup());
        group->show();
        group->activateWindow();
        QApplication::setActiveWindow(group);
        // Activation may arrive later through the event loop, so it is awaited; the strip can't
        // take keyboard focus in an inactive window.
        ASSERT_TRUE(waitUntil([this] { return group->isActiveWindow(); }));
        ASSERT_EQ(group->currentWindow(), connection->existingWindow());
        // Three tabs give the indexes 0 to 2 that the test's table counts on.
        for (int i = 0; i < 3; ++i)
            instance->openQueryEditorTab();
        runQueuedEvents();
    }
    // Gives -1 when the selected tab is not in the list.
    int selectedIndex() const { return int(instance->tabs().indexOf(instance->selectedTab())); }

    WindowController *home = nullptr;
    WindowController *connection = nullptr;
    ConnectionInstance *instance = nullptr;
    WindowTabGroup *group = nullptr;
};

TEST_F(WindowStripKeys, TheTabKeysWorkWhileTheWindowTabStripHasTheFocus)
{
    WindowTabStrip *strip = group->strip();
    ASSERT_TRUE(strip->isVisible());
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([strip] { return strip->hasFocus(); }));
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The rows are steps of one sequence, each starting from the state the last one left:
    // selection goes 0, 1, 0, 2, then Ctrl+T makes a fourth tab at index 3. Reordering or removing
    // a row changes what later rows must expect.
    const struct {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int tabsAfter;
        int selectedAfter;
    } cases[] = {
        {"Ctrl+1 selects the first tab", Qt::Key_1, ctrl, 3, 0},
        {"Ctrl+Shift+] the next", Qt::Key_BraceRight, ctrlShift, 3, 1},
        {"Ctrl+Shift+[ the one before", Qt::Key_BraceLeft, ctrlShift, 3, 0},
        {"Ctrl+3 the third", Qt::Key_3, ctrl, 3, 2},
        {"Ctrl+T opens a query tab", Qt::Key_T, ctrl, 4, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticInput::pressShortcut(strip, c.key, c.modifiers);
        runQueuedEvents();
        EXPECT_EQ(int(instance->tabs().size()), c.tabsAfter);
        EXPECT_EQ(selectedIndex(), c.selectedAfter);
        EXPECT_EQ(group->currentWindow(), connection->existingWindow()) << "the window shown stays";
    }
    EXPECT_EQ(instance->selectedTab()->type(), DatabaseTab::TabType::sqlEditor);

    // With the home window shown, the strip's keys are not the connection's.
    group->setCurrentWindow(home->existingWindow());
    // Lets the window switch settle before the strip is focused again, as the switch may move the
    // focus.
    runQueuedEvents();
    strip->setFocus(Qt::TabFocusReason);
    SyntheticInput::pressShortcut(strip, Qt::Key_T, ctrl);
    runQueuedEvents();
    // Still the 4 tabs left by the table; a Ctrl+T that reached the connection would make 5.
    EXPECT_EQ(int(instance->tabs().size()), 4);
}

} // namespace
