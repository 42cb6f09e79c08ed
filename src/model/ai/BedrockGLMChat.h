#pragma once

// The conversation, tool-call and result values of the whole AI layer.

#include "model/ai/AnthropicMessages.h"
#include "model/ai/BedrockGLMToolDefinition.h"
#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

struct BedrockGLMToolCall {
    QString id;
    QString name;
    QString arguments; // the argument object's JSON text exactly as the model wrote it

    friend bool operator==(const BedrockGLMToolCall &, const BedrockGLMToolCall &) = default;
};

struct BedrockGLMChatMessage {
    enum class Role { system, user, assistant, tool };

    Role role = Role::user;
    std::optional<QString> content;
    std::optional<QString> reasoningContent;
    std::optional<QList<BedrockGLMToolCall>> toolCalls; // empty and absent are distinct
    std::optional<QString> toolCallId;
    std::optional<QString> name;
    // An assistant's signed thinking and redacted thinking blocks, in answer order: the messages
    // interface wants them back with the tool calls of the same turn.
    QList<ResponseContentBlock> thinkingBlocks;

    friend bool operator==(const BedrockGLMChatMessage &, const BedrockGLMChatMessage &) = default;
};

template <>
struct EnumRawValues<BedrockGLMChatMessage::Role> {
    static constexpr std::array table{
        std::pair{BedrockGLMChatMessage::Role::system, std::string_view{"system"}},
        std::pair{BedrockGLMChatMessage::Role::user, std::string_view{"user"}},
        std::pair{BedrockGLMChatMessage::Role::assistant, std::string_view{"assistant"}},
        std::pair{BedrockGLMChatMessage::Role::tool, std::string_view{"tool"}},
    };
};

struct BedrockTokenUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheCreationInputTokens = 0;
    qint64 cacheReadInputTokens = 0;

    friend bool operator==(const BedrockTokenUsage &, const BedrockTokenUsage &) = default;
};

struct BedrockGLMChatResult {
    BedrockGLMChatMessage assistantMessage;
    QList<ResponseContentBlock> content;
    std::optional<QString> stopReason;
    std::optional<BedrockTokenUsage> tokenUsage;

    friend bool operator==(const BedrockGLMChatResult &, const BedrockGLMChatResult &) = default;
};
