#pragma once

// The stored form of an assistant turn: answer text with thinking and tool-call elements inline.
// Element bodies and tool names are escaped, so reasoning or a label holding "<" or
// "</thinking>" never reads as markup; the chat panel decodes them for display.

#include "model/StreamingPart.h"
#include "model/chat/AgentMessage.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace agent_markup {

// "&" and "<" escaped; with quote, also the double quote and ">" (for attribute values).
QString escaped(const QString &text, bool quote = false);
// Undoes escaped().
QString decoded(const QString &text);

// Whole seconds from the start to now, truncated, at least 1; 1 without a start.
qint64 reasoningDuration(const std::optional<QDateTime> &start, const QDateTime &now);
QString thinkingElement(const QString &reasoning, qint64 durationSeconds);
// The name and display text made one line (every line break a space), then escaped. A call the
// Stop ended also keeps the tool's result, which the model reads in the next turn's history.
QString toolCallElement(const QString &toolName, const QString &displayText,
                        const std::optional<QString> &result = std::nullopt);
// The text with each line break (a CR LF pair counting as one) made a space.
QString oneLine(const QString &text);

// A text part as it is, a reasoning part as a thinking element timed from the start, a tool
// call as its element.
QString serializeStreamingPart(const StreamingPart &part, const std::optional<QDateTime> &reasoningStart,
                               const QDateTime &now);
// A stopped turn as stored: the serializations of its parts, one after the other, each element
// on a line of its own; a tool call with a result among results (by call id) keeps it.
QString serializeStreamingParts(const QList<StreamingPart> &parts, const std::optional<QDateTime> &reasoningStart,
                                const QDateTime &now, const QHash<QString, QString> &results = {});
// The text without its elements (each with the line feeds after it).
QString stripStoredMarkup(const QString &text);
// An assistant's stored text as the model reads it: each tool result kept in a call's element on
// a line of its own ("Result of NAME: RESULT"), the elements themselves removed.
QString modelText(const QString &text);
// A message's text as counted and summarised: what the model reads, trimmed at both ends.
QString plainText(AgentMessageRole role, const QString &content);

} // namespace agent_markup
