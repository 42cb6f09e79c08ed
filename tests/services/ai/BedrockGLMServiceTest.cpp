/*
 * Pins down how BedrockGLMService talks to the model: the JSON it sends, how it reads whole and
 * streamed answers, and the error text for each kind of bad reply. The tests queue answers on the
 * rig's fake server, run a call to its end and inspect the recorded request. The last two tests
 * call the parsing code directly and need no server.
 */
#include "AITestRig.h"

#include "model/CodingError.h"
#include "services/ai/GLMContentBlocks.h"

#include <gtest/gtest.h>

namespace {

using Role = BedrockGLMChatMessage::Role;
using Json = nlohmann::ordered_json;

// Sets the role and content only, so tool calls, reasoning and the rest stay at their defaults
// until a test fills them in.
BedrockGLMChatMessage message(Role role, std::optional<QString> content)
{
    BedrockGLMChatMessage result;
    result.role = role;
    result.content = std::move(content);
    return result;
}

TEST(BedrockGLMService, ChatBodyAndAnswer)
{
    AITestRig rig;
    rig.aws.enqueueModelAnswer(ai_fakes::glmToolCall("call_1", "get_table_schema", R"({"table_name":"users"})", "C"));
    BedrockGLMChatMessage assistant = message(Role::assistant, QStringLiteral("x"));
    // An empty list differs from an unset one: it is sent as [], while the unset reasoning content
    // is left out of the message.
    assistant.toolCalls = QList<BedrockGLMToolCall>{};
    BedrockGLMChatMessage tool = message(Role::tool, QStringLiteral("result"));
    tool.toolCallId = QStringLiteral("c0");
    tool.name = QStringLiteral("get_table_schema");
    const BedrockGLMToolDefinition definition{"get_table_schema", "Reads a schema",
                                              {{QStringLiteral("type"), "object"}}};
    const auto outcome = run(rig.glm.chat({message(Role::user, std::nullopt), assistant, tool}, QStringLiteral("SYS"),
                                          {definition}, 4096, QStringLiteral("zai.glm-4.7"), 0.2, true));
    ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();

    const RecordedHttpRequest request = rig.aws.modelRequests().value(0);
    EXPECT_EQ(request.path(), "/openai/v1/chat/completions");
    EXPECT_EQ(request.header("Accept"), "application/json");
    const Json body = AITestRig::bodyOf(request);
    // The system prompt is put in front as message 0, so the caller's own messages start at index
    // 1.
    EXPECT_EQ(body["messages"][0], Json::parse(R"({"role":"system","content":"SYS"})"));
    // Missing content is sent as an explicit null; the key is not dropped.
    EXPECT_TRUE(body["messages"][1]["content"].is_null());
    EXPECT_EQ(body["messages"][2]["tool_calls"], Json::array());
    EXPECT_FALSE(body["messages"][2].contains("reasoning_content"));
    EXPECT_EQ(body["messages"][3], Json::parse(R"({"role":"tool","content":"result","tool_call_id":"c0","name":"get_table_schema"})"));
    EXPECT_EQ(body["tools"][0], Json::parse(R"({"type":"function","function":{"name":"get_table_schema",
                                               "description":"Reads a schema","parameters":{"type":"object"}}})"));
    EXPECT_EQ(body["thinking"], Json::parse(R"({"type":"disabled"})"));
    EXPECT_EQ(body["stream"], false);
    EXPECT_EQ(body["temperature"], 0.2);
    EXPECT_EQ(body["max_tokens"], 4096);
    EXPECT_EQ(body["model"], "zai.glm-4.7");

    const auto &result = *outcome.value;
    EXPECT_EQ(result.assistantMessage.toolCalls->value(0),
              (BedrockGLMToolCall{"call_1", "get_table_schema", R"({"table_name":"users"})"}));
    // The answer's text "C" is the first block and the tool call the second, with its argument
    // string parsed into named values.
    ASSERT_EQ(result.content.size(), 2);
    EXPECT_EQ(std::get<ResponseContentBlock::ToolUse>(result.content[1].value).input.value("table_name"), "users");
}

TEST(BedrockGLMService, ErrorsOfTheExchange)
{
    AITestRig rig;
    // The body is a good answer, so the status alone makes this call fail: 201 is not accepted in
    // place of 200.
    ScriptedHttpResponse created = ai_fakes::glmText(QStringLiteral("x"));
    created.status = 201;
    rig.aws.enqueueModelAnswer(created);
    // These two bytes aren't valid UTF-8, so the error says "Unknown error" instead of showing
    // them.
    rig.aws.enqueueModelAnswer(ai_fakes::error(500, "\xff\xfe"));
    rig.aws.enqueueModelAnswer(ScriptedHttpResponse::json(200, R"({"choices":[]})"));
    rig.aws.enqueueModelAnswer(ai_fakes::error(429, "one\ntwo\r\nthree"));
    // Each call uses up the next queued answer, so the checks below have to keep the order of the
    // queue.
    auto chat = [&rig] {
        return run(rig.glm.chat({message(Role::user, QStringLiteral("q"))}, {}, {}, 10, QStringLiteral("m"), 0.2, false));
    };
    EXPECT_TRUE(chat().errorText().startsWith("Bedrock GLM request failed with HTTP 201: {"));
    EXPECT_EQ(chat().errorText(), "Bedrock GLM request failed with HTTP 500: Unknown error");
    EXPECT_EQ(chat().errorText(), "Bedrock GLM returned no assistant message.");
    // The streaming call reports HTTP errors in the same form. Line breaks are removed, not
    // replaced by spaces, which is why the words run together.
    EXPECT_EQ(run(rig.glm.streamChat({message(Role::user, QStringLiteral("q"))}, {}, {}, 10, QStringLiteral("m"), 0.2,
                                     false, {}))
                  .errorText(),
              "Bedrock GLM request failed with HTTP 429: onetwothree");
}

TEST(BedrockGLMService, StreamedAnswerComesInPieces)
{
    AITestRig rig;
    ScriptedHttpResponse stream = ai_fakes::glmStream({QStringLiteral("SELECT "), QStringLiteral("1;")});
    // Three bytes at a time splits the events in the middle, yet the callback must still get one
    // piece per event, not one per network read.
    stream.pieceSize = 3;
    rig.aws.enqueueModelAnswer(stream);
    QStringList pieces;
    const auto outcome = run(rig.glm.streamChat({message(Role::user, QStringLiteral("q"))}, {}, {}, 10,
                                                QStringLiteral("m"), 0.2, false,
                                                [&pieces](const QString &piece) { pieces.append(piece); }));
    ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
    EXPECT_EQ(pieces, (QStringList{"SELECT ", "1;"}));
    EXPECT_EQ(outcome.value->assistantMessage.content, "SELECT 1;");
    const RecordedHttpRequest request = rig.aws.modelRequests().value(0);
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(AITestRig::bodyOf(request)["stream"], true);
    // With no tools the key is left out altogether.
    EXPECT_FALSE(AITestRig::bodyOf(request).contains("tools"));
}

TEST(BedrockGLMService, AnAnswerWithANumberTooLargeToHoldDoesNotRead)
{
    try {
        // The number is beyond the range of a double. Although the message itself is fine, the
        // whole answer is refused, and the parser's failure surfaces as a DecodingError.
        BedrockGLMService::parseChatCompletion(R"({"choices":[{"message":{"content":"x"}}],"usage":{"n":1e99999}})");
        ADD_FAILURE() << "the answer read";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.description(), "The data couldn't be read because it isn't in the correct format.");
    }
}

TEST(BedrockGLMService, ContentBlocksOfAMessage)
{
    BedrockGLMChatMessage assistant = message(Role::assistant, QStringLiteral("C"));
    assistant.reasoningContent = QStringLiteral("R");
    // Neither an empty string nor an array is a JSON object, so both calls get an empty input
    // instead of raising an error.
    assistant.toolCalls = QList<BedrockGLMToolCall>{{"1", "a", ""}, {"2", "b", "[1]"}};
    const auto blocks = glmContentBlocks(assistant);
    // One reasoning block, one text block and two tool calls, in that order. The reasoning gets an
    // empty signature because the message carries none.
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(std::get<ResponseContentBlock::Thinking>(blocks[0].value), (ResponseContentBlock::Thinking{"R", ""}));
    EXPECT_TRUE(std::get<ResponseContentBlock::ToolUse>(blocks[2].value).input.isEmpty());
    EXPECT_TRUE(std::get<ResponseContentBlock::ToolUse>(blocks[3].value).input.isEmpty());
}

} // namespace
