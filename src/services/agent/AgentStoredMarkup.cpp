/*
 * Writes the parts of an assistant turn as text with inline elements, and reads that text back in
 * the form the model gets. Writing goes from a part through oneLine and escaped into an element;
 * reading finds the elements with regular expressions and decodes the attributes it keeps. The two
 * sides depend on each other: the patterns rely on the escaping, the attribute order and the line
 * feed that the writers produce. A change to an element's shape has to be made on both sides.
 */
#include "services/agent/AgentStoredMarkup.h"

#include <QRegularExpression>

#include <variant>

namespace agent_markup {

QString escaped(const QString &text, bool quote)
{
    QString result;
    result.reserve(text.size());
    // Each source character is handled once, so the "&" of an entity just written is not escaped
    // again. A ">" stays as it is in element bodies, where the patterns stop only at "<", but
    // inside an attribute it would end the opening tag early.
    for (const QChar c : text) {
        if (c == u'&')
            result += QStringLiteral("&amp;");
        else if (c == u'<')
            result += QStringLiteral("&lt;");
        else if (quote && c == u'"')
            result += QStringLiteral("&quot;");
        else if (quote && c == u'>')
            result += QStringLiteral("&gt;");
        else
            result += c;
    }
    return result;
}

QString decoded(const QString &text)
{
    static const std::pair<QString, QChar> entities[] = {
        {QStringLiteral("&amp;"), u'&'},
        {QStringLiteral("&lt;"), u'<'},
        {QStringLiteral("&gt;"), u'>'},
        {QStringLiteral("&quot;"), u'"'},
    };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    // A single pass from left to right, so nothing is decoded twice: "&amp;lt;" gives "&", the
    // position moves on by 5, and "lt;" is copied, which leaves "&lt;". An "&" that starts none of
    // the four entities is copied as it is.
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == u'&') {
            for (const auto &[entity, character] : entities) {
                if (QStringView(text).mid(i).startsWith(entity)) {
                    result += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text[i++];
    }
    return result;
}

qint64 reasoningDuration(const std::optional<QDateTime> &start, const QDateTime &now)
{
    if (!start)
        return 1;
    // Integer division drops the fraction: 2500 ms give 2 and 400 ms give 0, raised to 1. A start
    // later than now also gives 1.
    return std::max<qint64>(1, start->msecsTo(now) / 1000);
}

QString thinkingElement(const QString &reasoning, qint64 durationSeconds)
{
    return QStringLiteral("<thinking duration=\"") + QString::number(durationSeconds) + QStringLiteral("\">\n")
        + escaped(reasoning) + QStringLiteral("\n</thinking>\n");
}

QString oneLine(const QString &text)
{
    QString line = text;
    // Has to come before the loop, which would otherwise turn the pair into two spaces.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        if (u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return line;
}

QString toolCallElement(const QString &toolName, const QString &displayText, const std::optional<QString> &result)
{
    // The chat reads an element from one line; a label from the model's text may hold breaks.
    QString element = QStringLiteral("<tool_call name=\"") + escaped(oneLine(toolName), true) + u'"';
    // The result must directly follow the name, since modelText's pattern expects that order. An
    // empty result is still written, as an empty attribute.
    if (result)
        element += QStringLiteral(" result=\"") + escaped(oneLine(*result), true) + u'"';
    return element + u'>' + escaped(oneLine(displayText)) + QStringLiteral("</tool_call>\n");
}

QString serializeStreamingPart(const StreamingPart &part, const std::optional<QDateTime> &reasoningStart,
                               const QDateTime &now)
{
    if (const auto *text = part.asText())
        return text->text;
    if (const auto *thinking = part.asThinking())
        return thinkingElement(thinking->text, reasoningDuration(reasoningStart, now));
    // Whatever is neither text nor thinking is taken for a tool call without a check, so a new
    // kind of part needs its own branch above this line.
    const auto *call = part.asToolCall();
    return toolCallElement(call->name, call->displayText);
}

QString serializeStreamingParts(const QList<StreamingPart> &parts, const std::optional<QDateTime> &reasoningStart,
                                const QDateTime &now, const QHash<QString, QString> &results)
{
    QString text;
    for (const StreamingPart &part : parts) {
        // An element is read only where it starts a line.
        if (!part.asText() && !text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        const auto *call = part.asToolCall();
        // Only calls found in results get the result attribute; the others take the plain path
        // below.
        if (call && results.contains(call->id))
            text += toolCallElement(call->name, call->displayText, results.value(call->id));
        else
            text += serializeStreamingPart(part, reasoningStart, now);
    }
    return text;
}

QString stripStoredMarkup(const QString &text)
{
    // The body may not contain "<", which holds because toolCallElement escapes it. The thinking
    // pattern does span lines and stops at the first closing tag, which escaped reasoning cannot
    // contain.
    static const QRegularExpression toolCallPattern(QStringLiteral("<tool_call[^>]*>[^<]*</tool_call>\\n*"));
    static const QRegularExpression thinkingPattern(QStringLiteral("<thinking[^>]*>[\\s\\S]*?</thinking>\\n*"));
    QString result = text;
    result.remove(toolCallPattern);
    result.remove(thinkingPattern);
    return result;
}

QString modelText(const QString &text)
{
    // Matches only calls that kept a result. Those without one stay in the text until
    // stripStoredMarkup removes them.
    static const QRegularExpression resultPattern(
        QStringLiteral("<tool_call name=\"([^\"]*)\" result=\"([^\"]*)\">[^<]*</tool_call>\\n*"));
    QString result;
    qsizetype from = 0;
    for (auto it = resultPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the answer text between the previous match and this one. A call named "run" with
        // the result "3 rows" then becomes the line "Result of run: 3 rows".
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += QStringLiteral("Result of ") + decoded(match.captured(1)) + QStringLiteral(": ")
            + decoded(match.captured(2)) + u'\n';
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return stripStoredMarkup(result);
}

QString plainText(AgentMessageRole role, const QString &content)
{
    // A user's text is not searched for elements, so tags the user typed stay in it.
    if (role == AgentMessageRole::user)
        return content.trimmed();
    return modelText(content).trimmed();
}

} // namespace agent_markup
