/*
 * Collects the stream of a running turn into a list of parts and signals each change. Pieces of
 * the same kind are merged into the last part, so a new part begins only when the kind changes or
 * a tool call comes between. The reasoning start time is set when a thinking part begins and
 * cleared once thinkingMarkup has written the block.
 */
#include "services/agent/AgentStreamingParts.h"

#include "services/agent/AgentStoredMarkup.h"

AgentStreamingParts::AgentStreamingParts(Clock now, QObject *parent) : QObject(parent), m_now(std::move(now)) {}

void AgentStreamingParts::setParts(QList<StreamingPart> parts)
{
    if (m_parts == parts)
        return;
    m_parts = std::move(parts);
    emit partsChanged();
}

void AgentStreamingParts::appendText(const QString &piece)
{
    if (!m_parts.isEmpty()) {
        if (const auto *last = m_parts.last().asText()) {
            // The joined text is built before the assignment replaces the part that `last` points
            // into.
            m_parts.last() = StreamingPart::text(last->text + piece);
            emit partsChanged();
            return;
        }
    }
    m_parts.append(StreamingPart::text(piece));
    emit partsChanged();
}

void AgentStreamingParts::appendThinking(const QString &piece)
{
    if (!m_parts.isEmpty()) {
        if (const auto *last = m_parts.last().asThinking()) {
            m_parts.last() = StreamingPart::thinking(last->text + piece);
            emit partsChanged();
            return;
        }
    }
    // Set before partsChanged goes out, so a listener that reacts to the new part already reads
    // its start time. Later pieces of the same part keep this time.
    setReasoningStartTime(m_now());
    m_parts.append(StreamingPart::thinking(piece));
    emit partsChanged();
}

void AgentStreamingParts::announceToolCall(StreamingPart::ToolCall call)
{
    m_parts.append(StreamingPart::toolCall(std::move(call)));
    emit partsChanged();
}

void AgentStreamingParts::completeToolCall(const QString &id, const QString &displayText)
{
    // Searched from the end, so the latest call wins if an id occurs twice. An unknown id changes
    // nothing and sends no signal.
    for (qsizetype i = m_parts.size() - 1; i >= 0; --i) {
        const auto *call = m_parts[i].asToolCall();
        if (!call || call->id != id)
            continue;
        // A copy, because `call` points into the element that is overwritten below.
        StreamingPart::ToolCall completed = *call;
        completed.displayText = displayText;
        completed.isComplete = true;
        m_parts[i] = StreamingPart::toolCall(std::move(completed));
        emit partsChanged();
        return;
    }
}

QString AgentStreamingParts::thinkingMarkup(const QList<ResponseContentBlock> &responseContent)
{
    QString markup;
    for (const auto &block : responseContent) {
        const auto *thinking = std::get_if<ResponseContentBlock::Thinking>(&block.value);
        if (!thinking)
            continue;
        markup += agent_markup::thinkingElement(thinking->thinking,
                                                agent_markup::reasoningDuration(m_reasoningStartTime, m_now()));
        // Cleared after the first block, so a second thinking block in the same response has no
        // start time and gets a duration of 1.
        setReasoningStartTime(std::nullopt);
    }
    return markup;
}

QString AgentStreamingParts::serialized() const
{
    return agent_markup::serializeStreamingParts(m_parts, m_reasoningStartTime, m_now());
}

void AgentStreamingParts::setReasoningStartTime(const std::optional<QDateTime> &time)
{
    if (m_reasoningStartTime == time)
        return;
    m_reasoningStartTime = time;
    emit reasoningStartTimeChanged();
}
