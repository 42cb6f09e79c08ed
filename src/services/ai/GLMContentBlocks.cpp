/*
 * Turns one GLM message into content blocks in a fixed order: reasoning, then text, then one tool
 * use per call in the order of the list. Missing or empty reasoning and text give no block.
 */
#include "services/ai/GLMContentBlocks.h"

#include "model/CodingError.h"
#include "model/ai/JSONValue.h"

QList<ResponseContentBlock> glmContentBlocks(const BedrockGLMChatMessage &message)
{
    QList<ResponseContentBlock> blocks;
    if (message.reasoningContent && !message.reasoningContent->isEmpty())
        blocks.append({ResponseContentBlock::Thinking{*message.reasoningContent, QString()}});
    if (message.content && !message.content->isEmpty())
        blocks.append({ResponseContentBlock::Text{*message.content}});
    for (const BedrockGLMToolCall &call : message.toolCalls.value_or(QList<BedrockGLMToolCall>())) {
        QVariantMap input;
        const QByteArray arguments = call.arguments.toUtf8();
        // Parsing with exceptions switched off returns a discarded value for broken JSON. That is
        // not an object, so the call keeps an empty input, just as for an array or a number.
        const JSONValue::Json parsed =
            JSONValue::Json::parse(arguments.constData(), arguments.constData() + arguments.size(), nullptr, false);
        if (parsed.is_object()) {
            try {
                input = JSONValue::toAny(JSONValue::objectFromJson(parsed));
            } catch (const DecodingError &) {
                input.clear(); // unreadable arguments give an empty input; the call stays
            }
        }
        blocks.append({ResponseContentBlock::ToolUse{call.id, call.name, input}});
    }
    return blocks;
}
