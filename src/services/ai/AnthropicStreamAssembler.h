#pragma once

#include "model/ai/AnthropicMessages.h"
#include "services/ai/EventStreamDecoder.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

// Builds a streamed Bedrock answer from its event-stream body: decodes each event, hands text
// and reasoning pieces to the callbacks at once, and assembles the same response the whole-body
// call gives. Fails with BedrockError::streamError on an exception or error frame, on a body
// that ends inside a frame, and on one that ends before the message stopped.
class AnthropicStreamAssembler {
public:
    using TextHandler = std::function<void(const QString &)>;

    AnthropicStreamAssembler(TextHandler onText, TextHandler onThinking);

    void feed(const QByteArray &bytes) { m_decoder.feed(bytes); }
    void feed(const char *data, qsizetype size) { m_decoder.feed(data, size); }
    // Whether the bytes fed so far end inside a frame.
    bool hasPartialFrame() const { return m_decoder.hasPartialFrame(); }
    // At the end of the body.
    BedrockAnthropicResponse finish();
    // Sees each message as it is decoded, before it is handled.
    void observeMessages(EventStreamDecoder::MessageHandler observer) { m_observer = std::move(observer); }

    struct ThinkingEntry {
        QString thinking;
        QString signature;
    };
    struct ToolEntry {
        QString id;
        QString name;
        QString inputJson;
    };
    static QList<ResponseContentBlock> buildContentBlocks(const std::map<qint64, QString> &textBlocks,
                                                          const std::map<qint64, ThinkingEntry> &thinkingBlocks,
                                                          const std::map<qint64, ToolEntry> &toolBlocks,
                                                          const std::map<qint64, QString> &redactedBlocks = {});

private:
    void handleMessage(const EventStreamMessage &message);
    void handleEvent(const anthropic::Json &event);

    EventStreamDecoder::MessageHandler m_observer;
    EventStreamDecoder m_decoder;
    TextHandler m_onText;
    TextHandler m_onThinking;

    std::map<qint64, QString> m_textBlocks;
    std::map<qint64, ThinkingEntry> m_thinkingBlocks;
    std::map<qint64, ToolEntry> m_toolBlocks;
    std::map<qint64, QString> m_redactedBlocks;
    QString m_messageId;
    QString m_role = QStringLiteral("assistant");
    std::optional<QString> m_stopReason;
    qint64 m_inputTokens = 0;
    qint64 m_outputTokens = 0;
    std::optional<qint64> m_cacheCreationTokens;
    std::optional<qint64> m_cacheReadTokens;
    bool m_messageStopped = false;
};
