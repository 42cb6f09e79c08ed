#include "support/ShellTestFixture.h"

#include "app/WindowToolbar.h"

#include <QMenu>
#include <QToolButton>

namespace {

using EnvironmentMenu = ShellTest;

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Refreshing awaits the instance's database list; whether the list comes or fails, the menu
// is rebuilt and the window stays alive, as many times as it is asked.
TEST_F(EnvironmentMenu, RefreshWithoutADriverRebuildsTheMenu)
{
    ConnectionInstance *convex = openInstance(QStringLiteral("Cvx"), DatabaseType::convex);
    WindowController *window = WindowController::openWindowTab(environment, TabType::connection(convex->id()), convex);
    QToolButton *environment = window->toolbar()->environmentButton();
    ASSERT_NE(environment, nullptr);
    for (int round = 0; round < 20; ++round) {
        ASSERT_NE(environment->menu(), nullptr);
        QMenu *before = environment->menu();
        QAction *refresh = actionNamed(before, QStringLiteral("Refresh"));
        ASSERT_NE(refresh, nullptr);
        refresh->trigger();
        EXPECT_TRUE(waitUntil([&] { return !window->isRefreshingDeployments; }));
        ASSERT_NE(environment->menu(), nullptr);
        EXPECT_NE(actionNamed(environment->menu(), QStringLiteral("Refresh")), nullptr);
        EXPECT_EQ(environment->text(), QStringLiteral("Select Environment"));
    }
}

} // namespace
