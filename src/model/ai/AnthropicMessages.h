/*
 * Plain value types that mirror the JSON, each able to write itself and to be rebuilt from a
 * parsed value. A request owns its system blocks, messages and tools, and a message owns its
 * content blocks; a response owns a separate kind of block, because answers have no tool results
 * or cache markers and give tool input as an untyped tree. Where a value can take one of several
 * shapes, a variant holds exactly one of them. The types compare by value, and their optionals
 * separate an absent member from an empty or zero one.
 */
#pragma once

// The Anthropic Messages bodies exchanged with Bedrock: request, content blocks and response.

#include "model/ai/JSONValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace anthropic {
using Json = nlohmann::ordered_json;
}

struct CacheControl {
    QString type;
    // Left out of the JSON when unset, in which case the service applies its own default lifetime.
    std::optional<QString> ttl;

    anthropic::Json toJson() const;
    // The path is where this value sits in the enclosing document and is used only in errors. It
    // stays empty when the value is itself the root.
    static CacheControl fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const CacheControl &, const CacheControl &) = default;
};

struct SystemContentBlock {
    // Preset for blocks built in code. Because it is the first field, a braced list must still
    // give it before the text.
    QString type = QStringLiteral("text");
    QString text;
    std::optional<CacheControl> cacheControl;

    anthropic::Json toJson() const;
    static SystemContentBlock fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const SystemContentBlock &, const SystemContentBlock &) = default;
};

struct AnthropicToolDefinition {
    QString name;
    QString description;
    // The JSON Schema that describes the tool's arguments, written as the "input_schema" object.
    JSONValue::Object inputSchema;
    std::optional<CacheControl> cacheControl;

    anthropic::Json toJson() const;
    static AnthropicToolDefinition fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const AnthropicToolDefinition &, const AnthropicToolDefinition &) = default;
};

// A block of a message the system sends.
struct ContentBlock {
    struct Text {
        QString text;
        std::optional<CacheControl> cacheControl;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Thinking {
        QString thinking;
        // Empty if the decoded block had none. It goes with the thinking text it was issued for,
        // so the two should be passed on together and unchanged.
        QString signature;
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    // Reasoning the service encrypted; sent back unchanged.
    struct RedactedThinking {
        QString data;
        friend bool operator==(const RedactedThinking &, const RedactedThinking &) = default;
    };
    struct ToolUse {
        // Links the call to its answer: the matching ToolResult carries the same value in
        // toolUseId.
        QString id;
        QString name;
        JSONValue::Object input;
        friend bool operator==(const ToolUse &, const ToolUse &) = default;
    };
    struct ToolResult {
        QString toolUseId;
        QString content;
        std::optional<CacheControl> cacheControl;
        friend bool operator==(const ToolResult &, const ToolResult &) = default;
    };
    // A default-constructed block is an empty Text, the first case. Adding a case means extending
    // both toJson and fromJson.
    std::variant<Text, Thinking, RedactedThinking, ToolUse, ToolResult> value;

    anthropic::Json toJson() const;
    // Throws DecodingError "Unknown content block type: <type>".
    static ContentBlock fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const ContentBlock &, const ContentBlock &) = default;
};

struct AnthropicMessage {
    // There is no system role: system text travels in the request's own list, and tool results are
    // sent as blocks of a user message.
    enum class Role { user, assistant };
    Role role = Role::user;
    // A plain text, or blocks.
    std::variant<QString, QList<ContentBlock>> content;

    anthropic::Json toJson() const;
    static AnthropicMessage fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const AnthropicMessage &, const AnthropicMessage &) = default;
};

struct ThinkingConfig {
    enum class Kind { enabled, adaptive };
    Kind kind = Kind::adaptive;
    // Takes part in comparison for both kinds, so an adaptive value with a leftover budget differs
    // from adaptive() although both give the same JSON. Building values through the two functions
    // below avoids this.
    qint64 budgetTokens = 0; // enabled only

    static ThinkingConfig enabled(qint64 budget) { return {Kind::enabled, budget}; }
    static ThinkingConfig adaptive() { return {Kind::adaptive, 0}; }

    anthropic::Json toJson() const;
    static ThinkingConfig fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const ThinkingConfig &, const ThinkingConfig &) = default;
};

struct BedrockAnthropicRequest {
    QString anthropicVersion;
    // Unset omits the key, while an empty list sends an empty array.
    std::optional<QStringList> anthropicBeta;
    // Written as it stands, so the caller has to set it: the default of 0 is not replaced by a
    // usable limit.
    qint64 maxTokens = 0;
    QList<SystemContentBlock> system;
    QList<AnthropicMessage> messages;
    QList<AnthropicToolDefinition> tools;
    // Unset sends no thinking configuration at all, which is not the same as the adaptive kind.
    std::optional<ThinkingConfig> thinking;

    // Throws JSONValueEncodingError for a non-finite number in a schema or input.
    anthropic::Json toJson() const;
    static BedrockAnthropicRequest fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const BedrockAnthropicRequest &, const BedrockAnthropicRequest &) = default;
};

// A block of a model's answer.
struct ResponseContentBlock {
    struct Text {
        QString text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Thinking {
        QString thinking;
        QString signature;
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    struct RedactedThinking {
        // Opaque text to be carried as it is; nothing here can read it.
        QString data;
        friend bool operator==(const RedactedThinking &, const RedactedThinking &) = default;
    };
    struct ToolUse {
        QString id;
        QString name;
        QVariantMap input; // the untyped tree, read by key by the tool handlers
        friend bool operator==(const ToolUse &, const ToolUse &) = default;
    };
    // Cases are matched by type, not by index, when encoding, and the last branch there stands for
    // ToolUse.
    std::variant<Text, Thinking, RedactedThinking, ToolUse> value;

    anthropic::Json toJson() const;
    // Throws DecodingError "Unknown response block type: <type>"; a response skips such blocks.
    static ResponseContentBlock fromJson(const anthropic::Json &json, const QStringList &path = {});
    // Whether a block's type is one this reader knows.
    static bool isKnownType(const QString &type);
    friend bool operator==(const ResponseContentBlock &, const ResponseContentBlock &) = default;
};

struct BedrockAnthropicResponse {
    struct Usage {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        // Unset means the service gave no figure, while 0 means it reported none; code that adds
        // up totals has to choose a value for the unset case.
        std::optional<qint64> cacheCreationInputTokens;
        std::optional<qint64> cacheReadInputTokens;
        friend bool operator==(const Usage &, const Usage &) = default;
    };
    QString id;
    QString type;
    QString role;
    // Keeps the order of the answer. Since unknown blocks are skipped, positions here can differ
    // from those in the JSON, and the list can be empty even if the answer had blocks.
    QList<ResponseContentBlock> content;
    std::optional<QString> stopReason;
    std::optional<Usage> usage;

    // Writes only what was decoded, so skipped blocks and unrecognised members do not reappear.
    anthropic::Json toJson() const;
    // Blocks of an unknown type are skipped rather than failing the whole answer.
    static BedrockAnthropicResponse fromJson(const anthropic::Json &json, const QStringList &path = {});
    friend bool operator==(const BedrockAnthropicResponse &, const BedrockAnthropicResponse &) = default;
};
