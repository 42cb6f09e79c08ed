/*
 * Checks the life of a Convex connection against a fake deployment: choosing a deployment from the
 * connection text, authenticating, switching, reconnecting and disconnecting. The fake records
 * admin keys, connections and function calls, and the tests compare these with the state the
 * driver reports. Admin keys may arrive after the call that caused them, so tests that expect one
 * wait for it.
 */
#include "ConvexDriverTestSupport.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverConnect, ChoosesTheDevelopmentDeploymentAndAuthenticatesWithTheKey)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    ASSERT_TRUE(driver->selectedDeployment());
    EXPECT_EQ(driver->selectedDeployment()->name, "Development (Cloud)");
    EXPECT_EQ(driver->currentEnvironment(), QStringLiteral("http://127.0.0.1:%1").arg(deployment.fake.port()));
    EXPECT_EQ(driver->serverVersion(), std::make_pair(QStringLiteral("1.29.0"), DatabaseType::convex));
    ASSERT_TRUE(waitUntil([&] { return !deployment.fake.adminKeys().isEmpty(); }));
    // The key is sent whole, with its `prod:` part, although the development deployment was
    // chosen.
    EXPECT_EQ(deployment.fake.adminKeys().first(), "prod:secret");
    const QList<DatabaseWrapper> listed = driver->listDatabases();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, "Development (Cloud)");
    EXPECT_EQ(listed[1].deploymentType, QStringLiteral("prod"));
    EXPECT_EQ(driver->listDatabasesWithMetadata().size(), 2);

    // The written-back text connects to the same deployments, here with a target.
    const std::optional<QString> text = driver->accessTokenWithMetadata();
    ASSERT_TRUE(text);
    auto again = std::make_unique<ConvexDriver>(deployment.endpoints());
    // The fragment's `target` picks the deployment by name and overrides the default choice of
    // development; the extra `x` parameter does no harm.
    EXPECT_EQ(again->connect(*text + "#target=Production&x=1").name, "Production");
    EXPECT_EQ(again->listDatabases()[0].deploymentUrl, listed[0].deploymentUrl);
    // A target in other letter case matches nothing: the first deployment.
    EXPECT_EQ(again->connect(*text + "#target=production").name, "Development (Cloud)");
}

TEST(ConvexDriverConnect, RefusesTextsItCannotUseAndHostsThatAreNoDeployment)
{
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints());
    EXPECT_EQ(failureMessage([&] { driver.connect(QString()); }), "Access token is required for Convex connection");
    // A bare key is not enough: the text must also carry the project metadata.
    EXPECT_EQ(failureMessage([&] { driver.connect(QStringLiteral("prod:key")); }),
              "Embedded Convex token metadata missing. Please re-authorize and try again.");
    EXPECT_EQ(driver.accessTokenWithMetadata(), std::nullopt) << "no project id yet";
    EXPECT_EQ(failureMessage([&] { driver.listDatabases(); }), "Not connected to Convex");
    // A host label that would send the key elsewhere is refused before any connection.
    for (const QString &label : {QStringLiteral("evil.example.com/x"), QStringLiteral("UPPER"), QStringLiteral("a@b")}) {
        const QString text = ConvexTestDeployment::connectionText({ConvexTestDeployment::deployment("Bad", "dev", label)});
        EXPECT_TRUE(failureMessage([&] { driver.connect(text); }).contains("no valid Convex address")) << label.toStdString();
    }
    // Zero connections show that the refusals came before the key could leave the program.
    EXPECT_EQ(deployment.fake.connectionCount(), 0);
    EXPECT_TRUE(deployment.fake.adminKeys().isEmpty());
}

TEST(ConvexDriverConnect, SwitchesDeploymentsByNameAndForgetsTheOldDeploymentsState)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 10); };
    auto driver = deployment.connectedDriver();
    // Reads pages 1 and 2 so that the driver holds cursors of the first deployment before the
    // switch.
    driver->findDocuments("messages", std::nullopt, {}, 0, 2, std::nullopt, true);
    driver->findDocuments("messages", std::nullopt, {}, 2, 2, std::nullopt, true);

    EXPECT_EQ(failureMessage([&] { driver->selectDatabase("Staging"); }), "Deployment 'Staging' not found");
    // A failed switch leaves the selected deployment as it was.
    EXPECT_EQ(driver->selectedDeployment()->name, "Development (Cloud)");
    driver->selectDatabase("Production");
    EXPECT_EQ(driver->selectedDeployment()->name, "Production");
    // The second key shows that the switch authenticated again with the newly selected deployment.
    ASSERT_TRUE(waitUntil([&] { return deployment.fake.adminKeys().size() == 2; }));
    // The deployment's own name selects it too; titles are only shown.
    driver->selectDatabase("127");
    EXPECT_EQ(driver->selectedDeployment()->deploymentType, QStringLiteral("dev"));

    // Cursors of the old deployment are gone: page 2 is reached by reading page 1 again.
    deployment.fake.clearCalls();
    driver->findDocuments("messages", std::nullopt, {}, 2, 2, std::nullopt, true);
    const auto pages = deployment.fake.calls(pageFunction);
    // Skipping 2 with a page size of 2 needs a cursor. Without a stored one the driver first asks
    // with a null cursor, gets "2" from `numberedPage` (0 + 2) and sends that for the wanted page.
    // A single call here would mean an old cursor was reused.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].args.value("paginationOpts")["cursor"].isNull());
    EXPECT_EQ(pages[1].args.value("paginationOpts")["cursor"].toString(), "2");
}

TEST(ConvexDriverConnect, ReconnectRebuildsTheTextWithItsMetadata)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    driver->selectDatabase("Production");
    driver->testConnection();
    // `testConnection` reconnects with the selection kept; a plain connect would have returned to
    // the development deployment.
    EXPECT_EQ(driver->selectedDeployment()->name, "Production");
    EXPECT_EQ(driver->listDatabases().size(), 2);
    driver->disconnect();
    // Disconnecting drops the token, so there is nothing left to reconnect with.
    EXPECT_EQ(failureMessage([&] { driver->testConnection(); }), "No access token available for reconnection");
    EXPECT_EQ(failureMessage([&] { driver->ping(QString()); }), "Driver does not support this");
    EXPECT_EQ(failureMessage([&] { driver->createTable("t"); }), "Collection management not yet implemented for Convex");
}

} // namespace
