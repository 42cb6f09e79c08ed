#pragma once

#include "model/StreamingPart.h"
#include "model/ai/BedrockGLMChat.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// What the running turn has shown so far: its text, reasoning and tool calls in stream order, and
// when the reasoning in progress began. Signals fire only on real changes. Main thread.
class AgentStreamingParts : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit AgentStreamingParts(Clock now, QObject *parent = nullptr);

    const QList<StreamingPart> &parts() const { return m_parts; }
    std::optional<QDateTime> reasoningStartTime() const { return m_reasoningStartTime; }

    void setParts(QList<StreamingPart> parts);
    // A piece joins the text or reasoning part it continues, or starts one.
    void appendText(const QString &piece);
    void appendThinking(const QString &piece);
    void announceToolCall(StreamingPart::ToolCall call);
    void completeToolCall(const QString &id, const QString &displayText);
    // The stored form of the round's reasoning; each block ends the reasoning in progress.
    QString thinkingMarkup(const QList<ResponseContentBlock> &responseContent);
    // The parts as the stored answer would hold them.
    QString serialized() const;

signals:
    void partsChanged();
    void reasoningStartTimeChanged();

private:
    void setReasoningStartTime(const std::optional<QDateTime> &time);

    Clock m_now;
    QList<StreamingPart> m_parts;
    std::optional<QDateTime> m_reasoningStartTime;
};
