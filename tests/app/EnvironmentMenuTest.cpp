/*
 * Triggers Refresh in the environment menu of a Convex window and checks what it leaves behind,
 * first without a connected driver and then against local test servers. The first test repeats the
 * refresh to show that the button keeps a usable menu. The second connects a driver and reads the
 * outcome from the keychain and from the instance's database list. Both reach the action through
 * its text, in the menu the button holds at that moment.
 */
#include "support/ShellTestFixture.h"

#include "drivers/convex/ConvexDriver.h"
#include "platform/KeychainHelper.h"
#include "support/ConvexTestDeployment.h"
#include "support/ScriptedHttpServer.h"
#include "support/ServicesTestSupport.h"

#include "app/WindowToolbar.h"
#include "services/DatabaseService.h"

#include <QMenu>
#include <QToolButton>

namespace {

using EnvironmentMenu = ShellTest;

QAction *actionNamed(QMenu *menu, const QString &text)
{
    // Looks at the menu's own actions, not inside submenus, and takes the first whose text matches
    // exactly. The result is null if there is none.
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
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(convex->id()), convex);
    // From here on the name means the button and hides the fixture's environment, which the call
    // above still needed.
    QToolButton *environment = window->toolbar()->environmentButton();
    ASSERT_NE(environment, nullptr);
    for (int round = 0; round < 20; ++round) {
        ASSERT_NE(environment->menu(), nullptr);
        // Fetched again in every round, because the menu of an earlier round may have been
        // replaced by the refresh.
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

// A refresh lists the project's deployments again and stores the connection text with them.
TEST_F(EnvironmentMenu, RefreshStoresTheRefreshedDeploymentsInTheConnectionText)
{
    ConvexTestDeployment deployment;
    ScriptedHttpServer management;
    management.enqueue(ScriptedHttpResponse::json(
        200, R"([{"name":"127","createTime":1,"deploymentType":"prod","projectId":7},{"name":"127","createTime":2,"deploymentType":"preview","projectId":7,"previewIdentifier":"pr-9"}])"));
    auto connection = saveConnection(QStringLiteral("Cvx"), DatabaseType::convex, QString());
    // The stored text starts with one deployment, Dev, so finding two later proves that the
    // refresh wrote them.
    ASSERT_TRUE(connection->setPassword(app.keychain, ConvexTestDeployment::connectionText({ConvexTestDeployment::deployment("Dev", "dev")})));
    ConnectionInstance *convex = createInstance(connection);
    // The factory has to be in place before connect(). It captures both servers by reference, so
    // they are declared ahead of the connection and must last until the disconnect at the end.
    convex->databaseService()->setDriverFactory(
        [&](DatabaseType) { return std::make_unique<ConvexDriver>(deployment.endpoints(management.url().toString())); });
    auto connecting = convex->connect();
    ASSERT_TRUE(waitUntil([&] { return convex->connectionStatus() == ConnectionStatus::connected; }, 10000));
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(convex->id()), convex);
    QAction *refresh = actionNamed(window->toolbar()->environmentButton()->menu(), QStringLiteral("Refresh"));
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();
    ASSERT_TRUE(waitUntil([&] {
        // Parsed anew on each poll. Until the refresh has stored its result the old text is still
        // there, so the metadata and its deployments are tested before their size is read.
        const ConvexAccessToken stored = ConvexConnectionText::parseAccessToken(app.keychain.get(connection->keychainId()).value_or(QString()));
        return stored.metadata && stored.metadata->deployments && stored.metadata->deployments->size() == 2;
    }));
    EXPECT_FALSE(window->isRefreshingDeployments);
    QStringList names;
    for (const DatabaseWrapper &database : convex->databases())
        names.append(database.name);
    // The preview takes its name from previewIdentifier and comes first, although the server
    // listed the production deployment ahead of it.
    EXPECT_EQ(names, (QStringList{"Preview: pr-9", "Production"}));
    // The driver's sync client ends with the session while its deployment still answers, not
    // on the driver's worker while the program exits.
    awaitTask(convex->databaseService()->disconnect());
}

} // namespace
