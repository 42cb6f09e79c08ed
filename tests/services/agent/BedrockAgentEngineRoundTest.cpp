#include "services/agent/BedrockAgentEngine.h"

#include "../ai/AITestRig.h"

#include "model/Connection.h"
#include "services/agent/AgentTexts.h"
#include "services/agent/AgentToolDefinitions.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadRoundResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

BedrockGLMChatMessage glmMessage(BedrockGLMChatMessage::Role role, QString content)
{
    BedrockGLMChatMessage made;
    made.role = role;
    made.content = std::move(content);
    return made;
}

std::shared_ptr<Connection> connection(DatabaseType type, const QString &name, const QString &keychainId)
{
    auto made = std::make_shared<Connection>(type, std::nullopt, name, ConnectionColor::blue);
    made->setKeychainId(keychainId);
    return made;
}

QStringList toolNames(const nlohmann::ordered_json &body)
{
    QStringList names;
    for (const auto &tool : body["tools"])
        names.append(QString::fromStdString(tool["name"].get<std::string>()));
    return names;
}

class BedrockAgentEngineRound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRoundResources(); }

    AgentRoundResult round(const QList<BedrockGLMChatMessage> &messages, const AgentConnections &connections,
                           const AgentSurface &surface, std::optional<QString> summary = std::nullopt)
    {
        auto outcome = run(engine.runAgentRound(messages, connections, surface, std::move(summary),
                                                [this](const QString &piece) { texts.append(piece); },
                                                [this](const QString &piece) { thoughts.append(piece); },
                                                std::make_shared<AgentStop>()));
        EXPECT_FALSE(outcome.error) << outcome.errorText().toStdString();
        return outcome.value.value_or(AgentRoundResult{});
    }
    nlohmann::ordered_json lastBody() { return AITestRig::bodyOf(rig.aws.modelRequests().last()); }

    AITestRig rig;
    BedrockAgentEngine engine{&rig.bedrock, nullptr, nullptr, nullptr, {}};
    QStringList texts;
    QStringList thoughts;
};

TEST_F(BedrockAgentEngineRound, RequestCarriesTheSurfacesSystemTextToolsAndThinking)
{
    const AgentConnections connections{connection(DatabaseType::postgres, "Prod", "k1"),
                                       connection(DatabaseType::convex, "C", "cx")};
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({"Hel", "lo"})));
    const AgentRoundResult result =
        round({glmMessage(BedrockGLMChatMessage::Role::user, "hi there")}, connections, AgentSurface::notebook({}), "Earlier.");
    EXPECT_EQ(result.text, "Hello");
    EXPECT_EQ(texts, (QStringList{"Hel", "lo"}));

    const RecordedHttpRequest request = rig.aws.modelRequests().value(0);
    EXPECT_EQ(request.path(), "/model/global.anthropic.claude-sonnet-4-6/invoke-with-response-stream");
    const auto body = AITestRig::bodyOf(request);
    EXPECT_EQ(body["max_tokens"], 64000);
    EXPECT_EQ(body["thinking"], nlohmann::ordered_json::parse(R"({"type":"adaptive"})"));
    EXPECT_EQ(body["anthropic_beta"], nlohmann::ordered_json::parse(R"(["interleaved-thinking-2025-05-14"])"));
    EXPECT_EQ(body["anthropic_version"], "bedrock-2023-05-31");
    ASSERT_EQ(body["system"].size(), 1u);
    EXPECT_EQ(body["system"][0]["type"], "text");
    EXPECT_EQ(QString::fromStdString(body["system"][0]["text"].get<std::string>()),
              agent_text::buildAgentSystemPrompt(connections, {}, QStringLiteral("Earlier."), {}));
    EXPECT_FALSE(body.dump().find("cache_control") != std::string::npos) << "nothing is marked for caching";
    QStringList expected;
    for (const BedrockGLMToolDefinition &tool : agent_tools::notebookToolDefinitions(connections))
        expected.append(tool.name);
    EXPECT_EQ(toolNames(body), expected);
    EXPECT_EQ(expected.size(), 16);
    EXPECT_EQ(body["messages"].size(), 1u);
}

TEST_F(BedrockAgentEngineRound, SmallTalkSendsNeitherThinkingNorTheBetaFlag)
{
    struct Case {
        QList<BedrockGLMChatMessage> messages;
        bool thinking;
    };
    BedrockGLMChatMessage toolResult = glmMessage(BedrockGLMChatMessage::Role::tool, "3 rows");
    toolResult.toolCallId = QStringLiteral("toolu_1");
    const Case cases[] = {
        {{glmMessage(BedrockGLMChatMessage::Role::user, " HI ")}, false},
        {{glmMessage(BedrockGLMChatMessage::Role::user, "hi there")}, true},
        {{glmMessage(BedrockGLMChatMessage::Role::user, "count rows"), toolResult, glmMessage(BedrockGLMChatMessage::Role::user, "thanks")},
         true},
    };
    for (const Case &c : cases) {
        rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({"ok"})));
        round(c.messages, {}, AgentSurface::table(std::nullopt));
        const auto body = lastBody();
        EXPECT_EQ(body.contains("thinking"), c.thinking);
        EXPECT_EQ(body.contains("anthropic_beta"), c.thinking);
    }
}

TEST_F(BedrockAgentEngineRound, TableSurfaceOffersWritesAndTabsOnlyWithTheirHandlers)
{
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({"a"})));
    round({glmMessage(BedrockGLMChatMessage::Role::user, "what is here")}, {}, AgentSurface::table(std::nullopt));
    EXPECT_EQ(toolNames(lastBody()), (QStringList{"list_tables", "list_databases", "get_table_schema", "run_query"}));
    EXPECT_TRUE(QString::fromStdString(lastBody()["system"][0]["text"].get<std::string>())
                    .contains("<write_access>\nData modification is disabled"));

    engine.setWriteApprovalHandler([](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> { co_return true; });
    engine.setOnOpenQueryTab([](const QString &, const std::optional<QString> &, const std::optional<QString> &) {
        return std::optional<QString>();
    });
    engine.setWriteApprovalMode(AgentWriteApprovalMode::autoApprove);
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({"b"})));
    round({glmMessage(BedrockGLMChatMessage::Role::user, "what is here")}, {}, AgentSurface::table(std::nullopt));
    EXPECT_EQ(toolNames(lastBody()),
              (QStringList{"list_tables", "list_databases", "get_table_schema", "run_query", "run_write_query", "open_query_tab"}));
    EXPECT_EQ(QString::fromStdString(lastBody()["system"][0]["text"].get<std::string>()),
              agent_text::buildAgentContext({}, std::nullopt, std::nullopt, true, AgentWriteApprovalMode::autoApprove, {}));
}

TEST_F(BedrockAgentEngineRound, ResultKeepsTheAnswersBlocksInOrder)
{
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockToolRoundStreamBody(
        "plan", "sig", "toolu_1", "run_query", {"{\"query\":", "\"select 1\"}"})));
    const AgentRoundResult result = round({glmMessage(BedrockGLMChatMessage::Role::user, "count")}, {}, AgentSurface::notebook({}));
    EXPECT_TRUE(result.text.isEmpty());
    ASSERT_EQ(result.toolCalls.size(), 1);
    EXPECT_EQ(result.toolCalls[0], (AgentToolCall{"toolu_1", "run_query", QVariantMap{{"query", "select 1"}}}));
    ASSERT_EQ(result.responseContent.size(), 2);
    EXPECT_TRUE(std::holds_alternative<ResponseContentBlock::Thinking>(result.responseContent[0].value));
    EXPECT_EQ(thoughts, QStringList{"plan"});
    EXPECT_EQ(result.assistantMessage.toolCalls.value_or(QList<BedrockGLMToolCall>{}).size(), 1);
    EXPECT_TRUE(result.tokenUsage.has_value());
}

TEST_F(BedrockAgentEngineRound, ModelErrorsReachTheTurnAndAStoppedTurnSendsNothing)
{
    rig.aws.enqueueModelAnswer(ai_fakes::error(403, R"({"glmMessage":"denied"})"));
    auto failed = run(engine.runAgentRound({glmMessage(BedrockGLMChatMessage::Role::user, "x")}, {}, AgentSurface::notebook({}),
                                           std::nullopt, {}, {}, std::make_shared<AgentStop>()));
    EXPECT_EQ(failed.errorText(), R"(Bedrock HTTP 403: {"glmMessage":"denied"})");

    const int sent = rig.aws.count("Model");
    auto stop = std::make_shared<AgentStop>();
    stop->stop();
    auto stopped = run(engine.runAgentRound({glmMessage(BedrockGLMChatMessage::Role::user, "x")}, {}, AgentSurface::notebook({}),
                                            std::nullopt, {}, {}, stop));
    EXPECT_TRUE(stopped.error);
    EXPECT_EQ(rig.aws.count("Model"), sent);
}

} // namespace
