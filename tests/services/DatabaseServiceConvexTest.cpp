#include "support/ConvexTestDeployment.h"
#include "platform/NotificationCenter.h"
#include "support/ScriptedHttpServer.h"
#include "support/ServicesTestSupport.h"
#include "support/WaitUntil.h"

#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString pageFunction = QStringLiteral("_system/frontend/paginatedTableDocuments");

// A database service whose Convex driver talks to loopback fakes of a deployment and the management API.
struct DatabaseServiceConvex : testing::Test {
    void SetUp() override
    {
        management.enqueue(ScriptedHttpResponse::json(200, R"([{"name":"127","createTime":1,"deploymentType":"prod","projectId":7}])"));
        service.setDriverFactory([this](DatabaseType) {
            return std::make_unique<ConvexDriver>(deployment.endpoints(management.url().toString()));
        });
        connection = makeConnection(DatabaseType::convex, QString());
        ASSERT_TRUE(connection->setPassword(keychain, ConvexTestDeployment::standardText()));
        awaitTask(service.connect(connection));
    }

    ScriptedHttpServer management;
    ConvexTestDeployment deployment;
    KeychainHelper keychain{std::make_shared<InMemoryKeychainBackend>()};
    AnalyticsService analytics;
    NotificationCenter notifications;
    DatabaseService service{keychain, analytics, notifications};
    std::shared_ptr<Connection> connection;
};

} // namespace

TEST_F(DatabaseServiceConvex, WritesTheTextBackAndRefreshesTheDeployments)
{
    const std::optional<QString> text = awaitTask(service.convexAccessTokenWithMetadata());
    ASSERT_TRUE(text);
    const ConvexAccessToken parsed = ConvexConnectionText::parseAccessToken(*text);
    EXPECT_EQ(parsed.deployKey, "prod:secret");
    ASSERT_TRUE(parsed.metadata && parsed.metadata->deployments);
    EXPECT_EQ(parsed.metadata->deployments->size(), 2);

    const QList<DatabaseWrapper> refreshed = awaitTask(service.refreshConvexDeployments());
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0].name, "Production");
    EXPECT_EQ(management.requests().size(), 1);
    const ConvexAccessToken after = ConvexConnectionText::parseAccessToken(*awaitTask(service.convexAccessTokenWithMetadata()));
    EXPECT_EQ(after.metadata->deployments->first().deploymentId, "127");
    EXPECT_EQ(service.currentDeploymentURL(), QStringLiteral("http://127.0.0.1:%1").arg(deployment.fake.port()));

    awaitTask(service.disconnect());
    EXPECT_EQ(awaitTask(service.convexAccessTokenWithMetadata()), std::nullopt);
    EXPECT_EQ(failureOf(service.refreshConvexDeployments()), "No active database connection");
}

TEST_F(DatabaseServiceConvex, FilterTextTypesValuesByTheReadSchema)
{
    const QList<FilterCondition> conditions{FilterCondition::make(FilterConjunction::whereClause, "likes", FilterOperator::equals, "3"),
                                            FilterCondition::make(FilterConjunction::and_, "body", FilterOperator::equals, "3/4")};
    // Before the table's schema is read, the text decides.
    EXPECT_EQ(service.filterText(conditions, "messages", std::nullopt),
              R"({"clauses":[{"enabled":true,"field":"likes","id":"filter_0","op":"eq","value":3},)"
              R"({"enabled":true,"field":"body","id":"filter_1","op":"eq","value":"3/4"}]})");
    awaitTask(service.fetchTableSchema("messages", std::nullopt));
    const QList<FilterCondition> typed{FilterCondition::make(FilterConjunction::whereClause, "body", FilterOperator::equals, "3")};
    EXPECT_EQ(service.filterText(typed, "messages", std::nullopt),
              R"({"clauses":[{"enabled":true,"field":"body","id":"filter_0","op":"eq","value":"3"}]})");
    EXPECT_EQ(service.filterText({}, "messages", std::nullopt), "");
}

TEST_F(DatabaseServiceConvex, CancellingASubscriptionStopsTheDeploymentsPushes)
{
    deployment.functions[pageFunction] = [](const QJsonObject &) {
        return ConvexDeploymentFake::Answer::ok(QJsonObject{{"page", QJsonArray()}, {"continueCursor", "c"}});
    };
    std::atomic_int pages = 0;
    const QUuid id = QUuid::createUuid();
    awaitTask(service.subscribeToTable(id, "messages", std::nullopt, std::nullopt, std::nullopt, false, 1,
                                       [&pages](const QueryResult &) { ++pages; }, {}));
    ASSERT_TRUE(waitUntil([&] { return pages == 1; }));
    EXPECT_EQ(deployment.fake.liveQueryCount(pageFunction), 1);
    service.cancelSubscription(id);
    EXPECT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 0; }));
    EXPECT_TRUE(service.activeSubscriptionKeys().isEmpty());

    // Disconnecting ends the others with the client.
    awaitTask(service.subscribeToTable(QUuid::createUuid(), "messages", std::nullopt, std::nullopt, std::nullopt, false, 1, {}, {}));
    ASSERT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 1; }));
    awaitTask(service.disconnect());
    EXPECT_TRUE(service.activeSubscriptionKeys().isEmpty());
}
