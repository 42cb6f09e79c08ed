#pragma once

#include "model/ai/BedrockGLMChat.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>

// Splits a server-sent-event body into lines as its bytes arrive (line feed, carriage return, or
// both), UTF-8 decoded; a line is handed on only once its break has arrived.
class ServerSentEventLineSplitter {
public:
    using LineHandler = std::function<bool(const QString &)>; // false stops the reading

    explicit ServerSentEventLineSplitter(LineHandler onLine) : m_onLine(std::move(onLine)) { }

    // False once the handler asked to stop.
    bool feed(const QByteArray &bytes);
    // The last line, when the body ends without a break after it.
    bool finish();

private:
    bool emitLine();

    LineHandler m_onLine;
    QByteArray m_pending;
    bool m_skipLineFeed = false; // the previous piece ended on a carriage return
    bool m_stopped = false;
};

// The state of one streamed GLM answer: answer text, reasoning and tool calls by index.
class GLMStreamAssembler {
public:
    using TextHandler = std::function<void(const QString &)>;

    struct StreamingToolCall {
        QString id;
        QString type;
        QString name;
        QString arguments;
    };

    explicit GLMStreamAssembler(TextHandler onText) : m_onText(std::move(onText)) { }

    // One line of the stream; false when it was "data: [DONE]". Unreadable events are skipped.
    bool parseServerSentEvent(const QString &line);
    BedrockGLMChatResult result() const;

    const std::map<qint64, StreamingToolCall> &toolCalls() const { return m_toolCalls; }

private:
    TextHandler m_onText;
    QString m_text;
    QString m_reasoning;
    std::map<qint64, StreamingToolCall> m_toolCalls;
};
