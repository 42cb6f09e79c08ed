#include "model/CodingError.h"
#include "model/ai/AnthropicMessages.h"

#include <gtest/gtest.h>

namespace {

using Json = anthropic::Json;

TEST(AnthropicMessages, RequestLeavesOutAbsentFields)
{
    BedrockAnthropicRequest request{QStringLiteral("bedrock-2023-05-31"), std::nullopt, 100, {}, {}, {}, std::nullopt};
    const Json json = request.toJson();
    EXPECT_EQ(json["tools"], Json::array());
    EXPECT_FALSE(json.contains("thinking"));
    EXPECT_FALSE(json.contains("anthropic_beta"));
    EXPECT_EQ(BedrockAnthropicRequest::fromJson(json), request);

    EXPECT_EQ(ThinkingConfig::adaptive().toJson(), Json::parse(R"({"type":"adaptive"})"));
    EXPECT_EQ(ThinkingConfig::enabled(2048).toJson(), Json::parse(R"({"type":"enabled","budget_tokens":2048})"));
    EXPECT_EQ(ThinkingConfig::fromJson(Json::parse(R"({"type":"disabled","budget_tokens":0})")), ThinkingConfig::enabled(0));
    EXPECT_THROW(ThinkingConfig::fromJson(Json::parse(R"({"type":"disabled"})")), DecodingError);
}

TEST(AnthropicMessages, ContentBlocksReadAndWrite)
{
    const auto thinking = ContentBlock::fromJson(Json::parse(R"({"type":"thinking","thinking":"t","signature":null})"));
    EXPECT_EQ(thinking.toJson(), Json::parse(R"({"type":"thinking","thinking":"t","signature":""})"));

    const auto text = AnthropicMessage::fromJson(Json::parse(R"({"role":"user","content":"hi"})"));
    EXPECT_EQ(std::get<QString>(text.content), "hi");
    const auto blocks = AnthropicMessage::fromJson(Json::parse(R"({"role":"assistant","content":[{"type":"text","text":"a"}]})"));
    ASSERT_EQ(std::get<QList<ContentBlock>>(blocks.content).size(), 1);
    EXPECT_THROW(AnthropicMessage::fromJson(Json::parse(R"({"role":"user","content":5})")), DecodingError);
    EXPECT_THROW(AnthropicMessage::fromJson(Json::parse(R"({"role":"system","content":"x"})")), DecodingError);
    EXPECT_THROW(ContentBlock::fromJson(Json::parse(R"({"type":"tool_result","tool_use_id":"1","content":[]})")),
                 DecodingError);
    try {
        ContentBlock::fromJson(Json::parse(R"({"type":"image"})"));
        FAIL();
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.description(), "Unknown content block type: image");
    }

    const ContentBlock result{ContentBlock::ToolResult{QStringLiteral("id1"), QStringLiteral("rows"), std::nullopt}};
    EXPECT_EQ(result.toJson(), Json::parse(R"({"type":"tool_result","tool_use_id":"id1","content":"rows"})"));
    EXPECT_EQ(ContentBlock::fromJson(result.toJson()), result);
}

TEST(AnthropicMessages, ResponseKeepsWhatItKnowsAndSkipsTheRest)
{
    const auto response = BedrockAnthropicResponse::fromJson(Json::parse(R"({
        "id":"m","type":"message","role":"assistant","stop_reason":null,"extra":1,
        "content":[{"type":"server_tool_use","id":"x"},
                   {"type":"redacted_thinking","data":"opaque"},
                   {"type":"tool_use","id":"t1","name":"run","input":{"q":"select","n":3}}],
        "usage":{"input_tokens":4,"output_tokens":2}})"));
    EXPECT_FALSE(response.stopReason);
    ASSERT_EQ(response.content.size(), 2);
    EXPECT_EQ(std::get<ResponseContentBlock::RedactedThinking>(response.content[0].value).data, "opaque");
    const auto &tool = std::get<ResponseContentBlock::ToolUse>(response.content[1].value);
    EXPECT_EQ(tool.input.value("q").toString(), "select");
    EXPECT_EQ(tool.input.value("n").metaType().id(), QMetaType::LongLong);
    EXPECT_FALSE(response.usage->cacheReadInputTokens);
    EXPECT_FALSE(response.toJson()["usage"].contains("cache_read_input_tokens"));
    EXPECT_EQ(BedrockAnthropicResponse::fromJson(response.toJson()), response);

    EXPECT_THROW(BedrockAnthropicResponse::fromJson(Json::parse(
                     R"({"id":"m","type":"message","role":"assistant","content":[],"usage":{"input_tokens":4}})")),
                 DecodingError);
}

} // namespace
