/*
 * Checks that an InterfaceState keeps its appearance, tooltips, window list and grid column widths
 * to the windows attached to its environment. A widget finds its environment through the window it
 * belongs to, and every lookup in these tests starts from a widget in that way. The first test
 * runs two states side by side and changes one while watching the other. The other two cover
 * widgets outside any environment, which follow the application, and the row-stripe setting, which
 * reaches grids only after the state has been told to follow it.
 */
#include "app/InterfaceState.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowTabGroup.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableListViewController.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/grid/CustomTableView.h"
#include "ui/kit/SystemColors.h"
#include "ui/grid/GridTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace grid_test;

namespace {

// A grid of the "orders" table in the window.
std::unique_ptr<TableListViewController> ordersGrid(QWidget *window, NotificationCenter &notifications)
{
    // One row with two columns is enough, as the tests look only at column widths and stripes. The
    // caller owns the grid, and each test keeps the window alive longer than the grid.
    TableListViewController::Configuration configuration;
    configuration.tableName = QStringLiteral("orders");
    TableListViewController::State state;
    state.queryResult = result({{"id", "integer"}, {"total", "numeric"}}, {{integer(1), integer(20)}});
    return std::make_unique<TableListViewController>(std::move(configuration), state, notifications, window);
}

int totalWidth(const TableListViewController &grid)
{
    // The section is found by the column's identifier, so the helper does not depend on where the
    // header places "total".
    DataGridController *coordinator = grid.coordinator();
    return coordinator->headerView()->sectionSize(coordinator->columnIdentifiers().indexOf("total"));
}

// Two environments side by side: the widgets of each window reach their own appearance,
// tooltips, windows and grid columns, and what one does never shows in the other.
TEST(InterfaceState, TwoEnvironmentsSideBySideShareNothing)
{
    // Taken before any state exists, to prove at the end of the lookups that no mode set below
    // reached the application's palette.
    const QColor applicationWindow = QApplication::palette().color(QPalette::Window);
    NotificationCenter firstNotifications;
    NotificationCenter secondNotifications;
    InterfaceState first{firstNotifications, AppearanceService::Scope::environment};
    InterfaceState second{secondNotifications, AppearanceService::Scope::environment};
    // Both modes are set before anyone observes, so these two changes do not show up in the list
    // of changes heard.
    first.appearance.setMode(AppearanceMode::dark);
    second.appearance.setMode(AppearanceMode::light);
    // Each appearance tells its own environment's views of its changes, and no other.
    QStringList heard;
    QObject listener;
    firstNotifications.observe(&listener, AppNotification::appAppearanceDidChange,
                               [&heard](const QVariantMap &) { heard.append("first"); });
    secondNotifications.observe(&listener, AppNotification::appAppearanceDidChange,
                                [&heard](const QVariantMap &) { heard.append("second"); });
    // The second state goes from light to dark, a real change. Its own observer must hear it
    // exactly once and the first one not at all.
    second.appearance.setMode(AppearanceMode::dark);
    EXPECT_EQ(heard, QStringList{"second"});
    // Back to light, so that the two environments differ again for the dark and light checks
    // below.
    second.appearance.setMode(AppearanceMode::light);

    QWidget firstWindow;
    QWidget secondWindow;
    first.environment().attach(&firstWindow);
    second.environment().attach(&secondWindow);
    auto *inFirst = new QWidget(&firstWindow);
    // A dialog is a window of its own; it reaches the environment of the window it belongs to.
    auto *dialogOfSecond = new QDialog(&secondWindow);
    auto *inDialog = new QWidget(dialogOfSecond);
    QWidget outside;

    EXPECT_EQ(InterfaceEnvironment::of(inFirst), &first.environment());
    EXPECT_EQ(InterfaceEnvironment::of(inDialog), &second.environment());
    // A window that was never attached has no environment, and the lookup says so with null
    // instead of falling back to one of the two states.
    EXPECT_EQ(InterfaceEnvironment::of(&outside), nullptr);
    EXPECT_TRUE(AppearanceService::isDarkFor(inFirst));
    EXPECT_FALSE(AppearanceService::isDarkFor(inDialog));
    // The expected colours are asked for by an explicit dark flag, true for the first window and
    // false for the second, so the check does not lean on the lookup it tests.
    EXPECT_EQ(SystemColors::current(SystemColor::label, inFirst), SystemColors::color(SystemColor::label, true));
    EXPECT_EQ(SystemColors::current(SystemColor::label, inDialog), SystemColors::color(SystemColor::label, false));
    EXPECT_EQ(TooltipCoordinator::of(inFirst), &first.tooltips);
    EXPECT_EQ(TooltipCoordinator::of(inDialog), &second.tooltips);
    EXPECT_EQ(TooltipCoordinator::of(&outside), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), applicationWindow)
        << "an environment's own appearance leaves the application alone";

    // A column widened in one environment's grid is remembered there only.
    {
        const auto widened = ordersGrid(&firstWindow, firstNotifications);
        const int standard = totalWidth(*widened);
        DataGridController *coordinator = widened->coordinator();
        // Resizing the section is what a drag of the column edge ends in. Adding 90 to the
        // measured width keeps the result different from the standard one whatever that is: 100
        // would become 190.
        coordinator->headerView()->resizeSection(coordinator->columnIdentifiers().indexOf("total"), standard + 90);
        EXPECT_EQ(first.gridColumns.width(coordinator->autosaveKey(), "total"), standard + 90);
        // There must be no entry at all. A stored standard width would look the same on screen but
        // would mean that the second state had been written to.
        EXPECT_EQ(second.gridColumns.width(coordinator->autosaveKey(), "total"), std::nullopt);
        // A new grid of the same table opens at the remembered width while the widened one is
        // still alive, so the width is stored at the resize and not when a grid closes.
        EXPECT_EQ(totalWidth(*ordersGrid(&firstWindow, firstNotifications)), standard + 90)
            << "grids of one table share the width";
        EXPECT_EQ(totalWidth(*ordersGrid(&secondWindow, secondNotifications)), standard);
    }

    // Each window list holds its own windows, numbered on its own.
    auto *firstFrame = new WindowTabGroup(first.environment());
    auto *secondFrame = new WindowTabGroup(second.environment());
    // The page is handed the window list directly, while its environment comes only from the frame
    // it is added to below.
    auto *firstPage = new TitlebarTabsWindow(first.windows, new QWidget);
    auto *secondPage = new TitlebarTabsWindow(second.windows, new QWidget);
    firstFrame->addWindow(firstPage);
    secondFrame->addWindow(secondPage);
    EXPECT_EQ(first.windows.windows(), QList<TitlebarTabsWindow *>{firstPage});
    EXPECT_EQ(second.windows.windows(), QList<TitlebarTabsWindow *>{secondPage});
    // Equal numbers show that each list counts for itself; one counter for the whole program would
    // give the second page a higher number.
    EXPECT_EQ(firstPage->windowNumber(), secondPage->windowNumber());
    EXPECT_EQ(InterfaceEnvironment::of(firstPage), &first.environment()) << "a frame carries its environment";
    firstFrame->closeAllWindows();
    secondFrame->closeAllWindows();
    // Runs the deletions that closing put off with deleteLater now, while both states still exist.
    // Left for later, the windows would outlive the lists and environments they were made with.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Outside every environment a widget follows the application's own appearance.
TEST(InterfaceState, WidgetsOutsideEveryEnvironmentFollowTheApplication)
{
    QWidget outside;
    NotificationCenter notifications;
    // Made without a scope, this state sets the appearance of the application itself, which the
    // two widgets checked below fall back to.
    InterfaceState application{notifications};
    // Both modes are tried, so an answer that never changes cannot pass.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        application.appearance.setMode(mode);
        EXPECT_EQ(AppearanceService::isDarkFor(&outside), mode == AppearanceMode::dark);
        // Null takes the same path as a widget without an environment and must not be
        // dereferenced.
        EXPECT_EQ(AppearanceService::isDarkFor(nullptr), mode == AppearanceMode::dark);
    }
}

// A state that follows the row-stripe setting hands it to the grids of its windows.
TEST(InterfaceState, GridsFollowTheRowStripesTheStateFollows)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    // Written before the state follows the setting and opposite to the default of an environment,
    // so the checks before and after followRowColors() can tell the two apart.
    defaults.set(AlternatingRowColors::settingKey, false);
    NotificationCenter notifications;
    InterfaceState state{notifications, AppearanceService::Scope::environment};
    QWidget window;
    state.environment().attach(&window);
    const auto grid = ordersGrid(&window, notifications);
    CustomTableView *table = grid->coordinator()->tableView();
    EXPECT_TRUE(AlternatingRowColors::enabledFor(table)) << "no setting followed yet";
    EXPECT_TRUE(grid->coordinator()->showsGridLines());

    // Following takes over the stored value at once: the existing grid changes without a new write
    // to the setting. The grid lines go off together with the stripes.
    state.followRowColors(defaults, notifications);
    EXPECT_FALSE(AlternatingRowColors::enabledFor(table));
    EXPECT_FALSE(grid->coordinator()->showsGridLines());
    int reloads = 0;
    // Observed only from here on, so that anything posted while the state began to follow the
    // setting is not counted.
    notifications.observe(&window, AppNotification::tableReloadData, [&reloads](const QVariantMap &) { ++reloads; });
    defaults.set(AlternatingRowColors::settingKey, true);
    EXPECT_TRUE(AlternatingRowColors::enabledFor(table));
    // Nothing waits between the write and this check, so the reload has to be posted during set(),
    // and exactly once.
    EXPECT_EQ(reloads, 1);
}
} // namespace
