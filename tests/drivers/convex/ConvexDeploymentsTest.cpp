/*
 * Checks how the driver gets its deployments from the management API when the connection text
 * lists none. A scripted server stands for that API and hands out the responses queued with
 * `enqueue`, so a response must be queued before the call that consumes it. The tests cover the
 * request sent, the names given to the deployments, the texts made from failed answers and the
 * handling of a redirect.
 */
#include "ConvexDriverTestSupport.h"

#include "support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverConnect, ListsDeploymentsFromTheManagementApiWithoutFollowingRedirects)
{
    ScriptedHttpServer management;
    ScriptedHttpServer elsewhere;
    const QByteArray listing = R"([{"name":"127","createTime":1,"deploymentType":"prod","projectId":7},
                                   {"name":"127","createTime":2,"deploymentType":"preview","projectId":7,"previewIdentifier":null},
                                   {"name":"127","createTime":3,"deploymentType":"dev","projectId":7}])";
    management.enqueue(ScriptedHttpResponse::json(200, listing));
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints(management.url().toString()));
    // The empty deployment list in the text is what makes the driver ask the management API.
    const DatabaseWrapper chosen = driver.connect(ConvexTestDeployment::connectionText({}));
    EXPECT_EQ(chosen.name, "Development (Cloud)");
    ASSERT_EQ(management.requests().size(), 1);
    // The project id in the path is the 7 of the connection text, and the whole key is sent as the
    // bearer token.
    EXPECT_EQ(management.requests()[0].path(), "/v1/projects/7/list_deployments");
    EXPECT_EQ(management.requests()[0].header("Authorization"), "Bearer prod:secret");
    QStringList names;
    for (const DatabaseWrapper &listed : driver.listDatabases())
        names.append(listed.name);
    // The preview has a null identifier, hence "Unknown" in its name.
    EXPECT_EQ(names, (QStringList{"Development (Cloud)", "Preview: Unknown", "Production"}));

    management.enqueue(ScriptedHttpResponse::json(401, R"({"message":"nope"})"));
    // The server's own "nope" is replaced by the fixed text for status 401.
    EXPECT_EQ(failureMessage([&] { driver.refreshDeployments(); }), "Authentication failed: Invalid or expired access token");
}

TEST(ConvexDriverConnect, ManagementErrorsBecomeTheirTexts)
{
    ScriptedHttpServer management;
    ScriptedHttpServer elsewhere;
    ConvexTestDeployment deployment;
    ConvexDriver driver(deployment.endpoints(management.url().toString()));
    const struct {
        ScriptedHttpResponse response;
        QString message;
    } cases[] = {
        {ScriptedHttpResponse::json(401, "{}"), "Authentication failed: Invalid or expired access token"},
        {ScriptedHttpResponse::json(403, "{}"), "Authentication failed: Insufficient permissions"},
        {ScriptedHttpResponse::json(404, "{}"), "API error: Resource not found"},
        {ScriptedHttpResponse::json(500, R"({"detail":"boom"})"), R"(API error: boom. Response: {"detail":"boom"})"},
        {ScriptedHttpResponse::json(500, R"({"message":5,"error":"bad"})"), R"(API error: bad. Response: {"message":5,"error":"bad"})"},
        {ScriptedHttpResponse::json(502, ""), "API error: HTTP 502. Response: "},
        {ScriptedHttpResponse::json(200, ""), "Invalid response: Empty response received"},
        {ScriptedHttpResponse::json(200, R"({"status":"error"})"), "API error: Unknown error occurred"},
    };
    // One driver serves all cases, so a failed connect must leave it able to connect again.
    for (const auto &c : cases) {
        management.enqueue(c.response);
        EXPECT_EQ(failureMessage([&] { driver.connect(ConvexTestDeployment::connectionText({})); }), c.message);
    }
    // A redirect carries the key nowhere.
    ScriptedHttpResponse redirect = ScriptedHttpResponse::text(302, "");
    // The target is a second server that records its requests; had the driver followed the
    // redirect, a request would show up there.
    redirect.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/v1/projects/7/list_deployments"});
    management.enqueue(redirect);
    EXPECT_FALSE(failureMessage([&] { driver.connect(ConvexTestDeployment::connectionText({})); }).isEmpty());
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
