/*
 * Checks BedrockService against the fake AWS server: the signed requests it builds, the event
 * stream it decodes, its error texts, and the conversions between the chat form and the Anthropic
 * form. Most tests queue an answer, run the call to its end and then look at the outcome and the
 * recorded request. The server verifies signatures itself and counts those it rejects. The
 * conversion test calls static methods and needs no server.
 */
#include "AITestRig.h"

#include <gtest/gtest.h>

namespace {

QList<AnthropicMessage> hello()
{
    return {AnthropicMessage{AnthropicMessage::Role::user, QStringLiteral("hello")}};
}

const QList<SystemContentBlock> systemText{{QStringLiteral("text"), QStringLiteral("be brief"), std::nullopt}};
const QString modelId = QStringLiteral("global.anthropic.claude-sonnet-4-6");

TEST(BedrockService, InvokeSendsASignedRequestAndReadsTheAnswer)
{
    AITestRig rig;
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockText(QStringLiteral("Hi there")));
    const auto outcome = run(rig.bedrock.invoke(hello(), systemText, {}, 1200, modelId));
    ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
    EXPECT_EQ(std::get<ResponseContentBlock::Text>(outcome.value->content[0].value).text, "Hi there");

    const RecordedHttpRequest request = rig.aws.modelRequests().value(0);
    EXPECT_EQ(request.path(), "/model/global.anthropic.claude-sonnet-4-6/invoke");
    EXPECT_EQ(request.header("Accept"), "application/json");
    const auto body = AITestRig::bodyOf(request);
    // An empty tool list is sent as an empty array, whereas the thinking settings, which invoke()
    // isn't given, are left out.
    EXPECT_EQ(body["tools"], nlohmann::ordered_json::array());
    EXPECT_FALSE(body.contains("thinking"));
    EXPECT_FALSE(body.contains("anthropic_beta"));
    EXPECT_EQ(body["anthropic_version"], "bedrock-2023-05-31");
    // A zero here means the fake server accepted the signature, model path and body included.
    EXPECT_EQ(rig.aws.rejectedSignatures(), 0);
}

TEST(BedrockService, StreamHandsOutPiecesInOrderFromAByteAtATimeBody)
{
    AITestRig rig;
    // The tool input comes in two fragments, {"sql": and "select 1"}, neither of which is valid
    // JSON alone. They have to be joined before parsing, and a one-byte piece size also splits
    // every frame.
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(
        ai_fakes::bedrockToolRoundStreamBody(QStringLiteral("plan"), QStringLiteral("sig"), QStringLiteral("toolu_1"),
                                             QStringLiteral("run_query"), {QStringLiteral("{\"sql\":"), QStringLiteral("\"select 1\"}")}) ,
        1));
    QStringList thinking;
    const auto outcome = run(rig.bedrock.invokeWithResponseStream(
        hello(), systemText, {}, 64000, ThinkingConfig::adaptive(), modelId, [](const QString &) {},
        [&thinking](const QString &piece) { thinking.append(piece); }));
    ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
    EXPECT_EQ(thinking, QStringList{"plan"});

    const RecordedHttpRequest request = rig.aws.modelRequests().value(0);
    EXPECT_EQ(request.path(), "/model/global.anthropic.claude-sonnet-4-6/invoke-with-response-stream");
    // Unlike invoke(), the streaming request sets no Accept header.
    EXPECT_TRUE(request.header("Accept").isEmpty());
    const auto body = AITestRig::bodyOf(request);
    EXPECT_EQ(body["thinking"], nlohmann::ordered_json::parse(R"({"type":"adaptive"})"));
    // The beta flag goes along with the thinking settings; the plain invoke() request above has
    // neither.
    EXPECT_EQ(body["anthropic_beta"], nlohmann::ordered_json::parse(R"(["interleaved-thinking-2025-05-14"])"));

    // The signed thinking goes back before the tool call in the next request of the turn.
    const BedrockGLMChatResult result = BedrockService::makeChatResult(*outcome.value);
    const AnthropicMessage back = BedrockService::makeAnthropicMessage(result.assistantMessage);
    const auto &blocks = std::get<QList<ContentBlock>>(back.content);
    // Just the thinking and the tool call: the answer had no text, and no empty text block is made
    // for it.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(std::get<ContentBlock::Thinking>(blocks[0].value), (ContentBlock::Thinking{"plan", "sig"}));
    const auto &toolUse = std::get<ContentBlock::ToolUse>(blocks[1].value);
    EXPECT_EQ(toolUse.id, "toolu_1");
    // Shows that the two fragments were joined and parsed into one value.
    EXPECT_EQ(toolUse.input.at("sql"), JSONValue("select 1"));
    EXPECT_EQ(result.stopReason, "tool_use");
    EXPECT_EQ(result.tokenUsage, (BedrockTokenUsage{12, 80, 0, 0}));
}

TEST(BedrockService, FailuresReachTheCaller)
{
    AITestRig rig;
    rig.aws.enqueueModelAnswer(ai_fakes::error(400, R"({"message":"bad input"})"));
    // The server's body is passed on unchanged after the status, JSON and all.
    EXPECT_EQ(run(rig.bedrock.invoke(hello(), {}, {}, 10, modelId)).errorText(),
              R"(Bedrock HTTP 400: {"message":"bad input"})");
    // The first call takes this good answer so that the 403 meets the streaming call. An invoke
    // that succeeds reports no error text.
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockText(QStringLiteral("x")));
    rig.aws.enqueueModelAnswer(ai_fakes::error(403, R"({"message":"denied"})"));
    EXPECT_TRUE(run(rig.bedrock.invoke(hello(), {}, {}, 10, modelId)).errorText().isEmpty());
    EXPECT_EQ(run(rig.bedrock.invokeWithResponseStream(hello(), {}, {}, 10, std::nullopt, modelId, {}, {})).errorText(),
              R"(Bedrock HTTP 403: {"message":"denied"})");

    ScriptedHttpResponse created = ai_fakes::bedrockText(QStringLiteral("x"));
    // The body is a valid answer, but a status other than the expected 200 is still reported as a
    // failure.
    created.status = 201;
    rig.aws.enqueueModelAnswer(created);
    EXPECT_TRUE(run(rig.bedrock.invoke(hello(), {}, {}, 10, modelId)).errorText().startsWith("Bedrock HTTP 201: "));

    // A mid-stream exception and a cut body are failures, not short answers.
    rig.aws.enqueueModelAnswer(ai_fakes::bedrockStream(
        ai_fakes::anthropicEventFrame(R"({"type":"message_start","message":{"id":"m"}})") +
        ai_fakes::exceptionFrame(QStringLiteral("throttlingException"), QStringLiteral("Too many tokens"))));
    // The HTTP status was already a success when the exception frame arrived, so the error has to
    // come from the stream itself. Its text joins the exception's type and message.
    EXPECT_EQ(run(rig.bedrock.invokeWithResponseStream(hello(), {}, {}, 10, std::nullopt, modelId, {}, {})).errorText(),
              "Bedrock stream error: throttlingException: Too many tokens");
    ScriptedHttpResponse cut = ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({QStringLiteral("a")}));
    // Dropping the last five bytes leaves the final frame incomplete. The test checks just that an
    // error is reported, not its wording.
    cut.cutAfter = cut.body.size() - 5;
    rig.aws.enqueueModelAnswer(cut);
    EXPECT_FALSE(run(rig.bedrock.invokeWithResponseStream(hello(), {}, {}, 10, std::nullopt, modelId, {}, {})).errorText().isEmpty());
}

TEST(BedrockService, WrongSignatureAndMissingCredentialsSendNoModelAnswer)
{
    AITestRig rig;
    // Loads the credentials while the old secret is in force. After the change below, the client
    // still signs with the old one and the server refuses it.
    ASSERT_FALSE(run(rig.credentials.getCredentials()).error);
    rig.aws.secretAccessKey = QStringLiteral("another secret"); // what the fake now checks against
    EXPECT_TRUE(run(rig.bedrock.invoke(hello(), {}, {}, 10, modelId)).errorText().startsWith("Bedrock HTTP 403: "));
    EXPECT_EQ(rig.aws.rejectedSignatures(), 1);

    // A fresh rig holds no credentials yet, so the invoke has to fetch them and meets the STS
    // failure before it can sign anything.
    AITestRig failing;
    failing.aws.stsStatus = 403;
    EXPECT_TRUE(run(failing.bedrock.invoke(hello(), {}, {}, 10, modelId))
                    .errorText()
                    .startsWith("Cognito error: AssumeRoleWithWebIdentity failed: "));
    // The credential error ends the call: no model request goes out.
    EXPECT_EQ(failing.aws.count("Model"), 0);
}

TEST(BedrockService, ConversionsBetweenChatAndAnthropicForms)
{
    using Role = BedrockGLMChatMessage::Role;
    // With empty text and no tool calls the content is a plain empty string, not a list holding an
    // empty block.
    BedrockGLMChatMessage assistant{Role::assistant, QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(BedrockService::makeAnthropicMessage(assistant).content, (std::variant<QString, QList<ContentBlock>>(QString())));

    assistant.content = QStringLiteral("Looking");
    // The text and the two calls make three blocks. The arguments "[1]" are valid JSON but not an
    // object, so that call's input ends up empty.
    assistant.toolCalls = QList<BedrockGLMToolCall>{{"a", "list_tables", R"({"schema":"public"})"}, {"b", "run_query", "[1]"}};
    const auto blocks = std::get<QList<ContentBlock>>(BedrockService::makeAnthropicMessage(assistant).content);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(std::holds_alternative<ContentBlock::Text>(blocks[0].value));
    EXPECT_TRUE(std::get<ContentBlock::ToolUse>(blocks[2].value).input.empty());

    // A system message in the chat list is converted to the user role with its text unchanged.
    const BedrockGLMChatMessage system{Role::system, QStringLiteral("rules"), {}, {}, {}, {}, {}};
    EXPECT_EQ(BedrockService::makeAnthropicMessage(system),
              (AnthropicMessage{AnthropicMessage::Role::user, QStringLiteral("rules")}));
    // A tool message without a call id still converts, with an empty id in the result block.
    const BedrockGLMChatMessage tool{Role::tool, QStringLiteral("3 rows"), {}, {}, std::nullopt, QStringLiteral("run_query"), {}};
    EXPECT_EQ(std::get<ContentBlock::ToolResult>(std::get<QList<ContentBlock>>(BedrockService::makeAnthropicMessage(tool).content)[0].value)
                  .toolUseId,
              "");

    BedrockAnthropicResponse response{"m", "message", "assistant", {}, std::nullopt, std::nullopt};
    // The tool call sits between two texts on purpose: the texts are joined to "AB" across it,
    // while the block list keeps all four in order.
    response.content = {{ResponseContentBlock::Thinking{"think", "s"}}, {ResponseContentBlock::Text{"A"}},
                        {ResponseContentBlock::ToolUse{"t", "run_query", {{"n", qint64(2)}}}},
                        {ResponseContentBlock::Text{"B"}}};
    const auto result = BedrockService::makeChatResult(response);
    EXPECT_EQ(result.assistantMessage.content, "AB");
    EXPECT_EQ(result.assistantMessage.reasoningContent, "think");
    // The parsed input is written back as compact JSON text, the form in which the chat side
    // carries arguments.
    EXPECT_EQ(result.assistantMessage.toolCalls->value(0).arguments, R"({"n":2})");
    EXPECT_EQ(result.content.size(), 4);
    // A response without usage leaves the token counts unset rather than reporting zeros.
    EXPECT_FALSE(result.tokenUsage);
}

} // namespace
