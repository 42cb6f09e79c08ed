/*
 * These are the text rules behind the query editor: which part of the text a run takes, how a
 * status or an error is worded, and how a failed statement and its suggested replacement are
 * merged and marked. Nothing here keeps state; the formatters come in as an argument. The two
 * inline diff functions belong together, because both walk the same merge through mergeLines(),
 * one to build the text and the other to place marks on its lines. Where text is read or replaced,
 * a range that does not fit it is ignored.
 */
#include "ui/sqleditor/SQLEditorText.h"

#include "services/formatters/JSFormatter.h"
#include "services/formatters/QueryFormatters.h"
#include "services/formatters/SQLFormatter.h"
#include "ui/kit/RunStatusText.h"

#include <algorithm>

namespace SQLEditorText {

QString selectedText(const QString &text, const CodeEditorTypes::Position &position)
{
    if (position.selections.empty())
        return {};
    const CharacterRange range = position.selections.front();
    // A bare caret has length 0 and ends here. A range past the end is refused as a whole, because
    // mid() would cut it short and a run would then get part of a statement.
    if (range.length < 1 || range.location < 0 || range.location + range.length > text.size())
        return {};
    return text.mid(range.location, range.length);
}

int currentLineIndex(const QString &text, const CodeEditorTypes::Position &position)
{
    if (position.selections.empty())
        return 0;
    const qint64 location = std::clamp<qint64>(position.selections.front().location, 0, text.size());
    return int(QStringView(text).left(location).count(QLatin1Char('\n')));
}

QString textToRun(const QString &text, const CodeEditorTypes::Position &position)
{
    const QString selection = selectedText(text, position).trimmed();
    return selection.isEmpty() ? text.trimmed() : selection;
}

QString statusText(double lastExecutionTime, qint64 lastRowCount, std::optional<double> failedRunSeconds,
                   const QLocale &locale)
{
    // A failure is tested first, so it hides the time and row count of an earlier success that the
    // caller passes along.
    if (failedRunSeconds)
        return RunStatusText::text(true, failedRunSeconds, std::nullopt, locale);
    // A run without rows says only that it ran.
    return RunStatusText::text(false, lastExecutionTime, lastRowCount < 1 ? std::nullopt : std::optional(lastRowCount),
                               locale);
}

QString errorHeadline(const QString &message)
{
    if (message.isEmpty())
        return message;
    return message.left(1).toUpper() + message.mid(1);
}

ErrorPointer errorContext(qint64 position, const QString &query)
{
    const qint64 index = position - 1; // the server counts from 1
    const QStringList lines = query.split(QLatin1Char('\n'));
    qint64 start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 length = lines[i].size();
        // The + 1 counts the newline as part of its line. Position 0 gives index -1, which matches
        // the first line and is clamped to column 0.
        if (start + length + 1 > index) {
            QStringList context;
            for (qsizetype j = std::max<qsizetype>(0, i - 2); j < std::min<qsizetype>(lines.size(), i + 3); ++j)
                context.append(lines[j]);
            return {context.join(QLatin1Char('\n')), QString(std::max<qint64>(0, index - start), QLatin1Char(' ')) +
                                                         QLatin1Char('^')};
        }
        start += length + 1;
    }
    // The index lies past the last line, so the whole query becomes the context.
    return {query, QString(std::max<qint64>(0, index), QLatin1Char(' ')) + QLatin1Char('^')};
}

QString formatForKind(QueryFormatters &formatters, const QString &text, DatabaseType type)
{
    switch (type) {
    case DatabaseType::mongodb:
    case DatabaseType::convex:
        return formatters.javaScript().format(text, 2, false, 2);
    case DatabaseType::postgres:
    case DatabaseType::supabase:
        // Supabase is PostgreSQL: the sqlite dialect would break operators such as ?|.
        return formatters.sql().format(text, SQLFormatter::Dialect::postgresql);
    case DatabaseType::mysql:
        return formatters.sql().format(text, SQLFormatter::Dialect::mysql);
    case DatabaseType::sqlite:
        break;
    }
    return formatters.sql().format(text, SQLFormatter::Dialect::sqlite);
}

namespace {

QStringList normalisedLines(QueryFormatters &formatters, const QString &text, DatabaseType type)
{
    // Both sides pass through the same formatter, so a difference in layout alone is no change.
    const QString trimmed = text.trimmed();
    return (trimmed.isEmpty() ? text : formatForKind(formatters, trimmed, type)).split(QLatin1Char('\n'));
}

// Calls onLine(line, isFailedSide, changed) for every non-empty line of the merge, in order.
template <typename OnLine>
void mergeLines(const QStringList &failed, const QStringList &suggested, OnLine onLine)
{
    // Lines are paired by index, not aligned: [A, B] against [X, A, B] yields A, X, B, A, B, all
    // changed.
    const qsizetype count = std::max(failed.size(), suggested.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString a = i < failed.size() ? failed[i] : QString();
        const QString b = i < suggested.size() ? suggested[i] : QString();
        if (a == b) {
            if (!a.isEmpty())
                onLine(a, true, false);
            continue;
        }
        if (!a.isEmpty())
            onLine(a, true, true);
        if (!b.isEmpty())
            onLine(b, false, true);
    }
}

} // namespace

QString inlineDiffText(QueryFormatters &formatters, const QString &failed, const std::optional<QString> &suggestion,
                       DatabaseType type)
{
    if (!suggestion)
        return failed;
    QStringList merged;
    mergeLines(normalisedLines(formatters, failed, type), normalisedLines(formatters, *suggestion, type),
               [&merged](const QString &line, bool, bool) { merged.append(line); });
    return merged.join(QLatin1Char('\n'));
}

LocatedMessages inlineDiffMessages(QueryFormatters &formatters, const QString &failed,
                                   const std::optional<QString> &suggestion, const QString &mergedText, DatabaseType type)
{
    LocatedMessages marks;
    if (!suggestion)
        return marks;
    const QStringList editorLines = mergedText.split(QLatin1Char('\n'));
    // The line number in the merged text. It advances once per call, as inlineDiffText() appends
    // once per call, so the marks fit only if both get the same statement, suggestion and type.
    qint64 k = 0;
    mergeLines(normalisedLines(formatters, failed, type), normalisedLines(formatters, *suggestion, type),
               [&](const QString &, bool isFailedSide, bool changed) {
                   if (k >= editorLines.size())
                       return;
                   if (changed) {
                       EditorMessage message;
                       message.category = isFailedSide ? MessageCategory::error : MessageCategory::live;
                       message.length = editorLines[k].size();
                       marks.push_back({{k, 0}, message});
                   }
                   ++k;
               });
    return marks;
}

Replacement replaceExecutedQuery(const QString &savedText, const CodeEditorTypes::Position &executedPosition,
                                 const QString &suggestion)
{
    if (executedPosition.selections.empty())
        return {suggestion, std::nullopt};
    const CharacterRange range = executedPosition.selections.front();
    if (range.length < 1 || range.location < 0 || range.location + range.length > savedText.size())
        return {suggestion, std::nullopt};
    // Range {10, 7} of "SELECT 1; SELEC 2" replaced by "SELECT 2" gives "SELECT 1; SELECT 2" with
    // {10, 8} selected, so running again takes just the new statement.
    QString text = savedText;
    text.replace(range.location, range.length, suggestion);
    CodeEditorTypes::Position position;
    position.selections = {CharacterRange{range.location, qint64(suggestion.size())}};
    position.verticalScrollPosition = executedPosition.verticalScrollPosition;
    return {text, position};
}

} // namespace SQLEditorText
