/*
 * Holds one streamed piece as exactly one of three kinds: thinking, answer text or a tool call.
 * The static factories build a part, and the as-accessors give a pointer to the content of the
 * kind asked for, or null.
 */
#pragma once

#include <QString>

#include <optional>
#include <variant>

// One piece of an AI answer while it streams in.
class StreamingPart {
public:
    struct Thinking {
        QString text;
    };
    struct Text {
        QString text;
    };
    struct ToolCall {
        QString id;
        QString name;
        QString displayText;
        // None and an empty name count as different in the comparison.
        std::optional<QString> iconName;
        bool isComplete = false;
        qint64 round = 0;
    };
    using Storage = std::variant<Thinking, Text, ToolCall>;

    static StreamingPart thinking(const QString &text) { return StreamingPart(Thinking{text}); }
    static StreamingPart text(const QString &text) { return StreamingPart(Text{text}); }
    static StreamingPart toolCall(ToolCall call) { return StreamingPart(std::move(call)); }

    const Storage &storage() const { return m_storage; }
    // Points into this part, so it must not be used after the part is destroyed or assigned
    // another value.
    const Thinking *asThinking() const { return std::get_if<Thinking>(&m_storage); }
    const Text *asText() const { return std::get_if<Text>(&m_storage); }
    const ToolCall *asToolCall() const { return std::get_if<ToolCall>(&m_storage); }

    friend bool operator==(const StreamingPart &a, const StreamingPart &b);
    friend bool operator!=(const StreamingPart &a, const StreamingPart &b) { return !(a == b); }

private:
    // Private, so outside code goes through the factories, which name the kind.
    explicit StreamingPart(Storage storage) : m_storage(std::move(storage)) { }
    Storage m_storage;
};
