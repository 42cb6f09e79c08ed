/*
 * Checks that the prompts built for a table and for quick actions contain the component, columns,
 * indexes and table names the deployment reports.
 */
#include "ConvexDriverTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverStatements, PromptsCarryTheTableContext)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/indexes"] = [](const QJsonObject &) {
        return Answer::ok(QJsonArray{QJsonObject{{"name", "by_creation"}, {"fields", QJsonArray{"_creationTime"}}}});
    };
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"1", "messages"}}); };
    auto driver = deployment.connectedDriver();
    const QString prompt = driver->naturalLanguageQueryPrompt("messages", std::nullopt);
    // With no component given, the prompt names the root one, "app".
    EXPECT_TRUE(prompt.contains("<current_component>\napp\n"));
    EXPECT_TRUE(prompt.contains("- author: id, required [FK]\n"));
    EXPECT_TRUE(prompt.contains("- likes: float64, optional\n"));
    EXPECT_TRUE(prompt.contains("- by_creation: _creationTime\n"));
    // Pins how often the table name occurs, so a change to the prompt's wording that adds or
    // removes a mention must change this number too.
    EXPECT_EQ(prompt.count("messages"), 10);
    EXPECT_TRUE(driver->quickActionPrompt().contains("<available_tables>\n- messages\n</available_tables>"));
}

} // namespace
