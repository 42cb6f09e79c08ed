#pragma once

#include "model/DatabaseType.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/language/EditorMessage.h"

#include <QLocale>
#include <QString>

#include <optional>

class QueryFormatters;

// The text rules of the query editor, apart from the view so they can be checked alone. Offsets
// are UTF-16 code units, as the code editor reports selections.
namespace SQLEditorText {

// The text of the first selection; empty when there is none, it is empty or it runs past the end.
QString selectedText(const QString &text, const CodeEditorTypes::Position &position);
// The zero-based line of the first selection's start.
int currentLineIndex(const QString &text, const CodeEditorTypes::Position &position);
// The selection trimmed, or the whole text trimmed when the selection is blank.
QString textToRun(const QString &text, const CodeEditorTypes::Position &position);

// "" before a run; "Executed in 12ms" or "1,234 rows returned in 12ms" in the locale's digits for
// the last successful run; "Failed after 12ms" while the newest run is a failed one, given the
// seconds it took.
QString statusText(double lastExecutionTime, qint64 lastRowCount, std::optional<double> failedRunSeconds = std::nullopt,
                   const QLocale &locale = QLocale());

// The server's message with its first letter upper-cased; the rest stays as it came.
QString errorHeadline(const QString &message);

struct ErrorPointer {
    QString context;
    QString caret;
};
// The lines around the error and a caret under the character the position names. The server's
// position counts from 1 (PostgreSQL's error cursor), so the caret column is position - 1 - line start.
ErrorPointer errorContext(qint64 position, const QString &query);

// What the editor formats and the AI fix compares: the formatter for the kind, with the standard settings.
QString formatForKind(QueryFormatters &formatters, const QString &text, DatabaseType type);

// The failed statement and the suggestion merged line by line (blank lines dropped).
QString inlineDiffText(QueryFormatters &formatters, const QString &failed, const std::optional<QString> &suggestion,
                       DatabaseType type);
// Error marks on the failed lines, live marks on the suggested ones, over the merged text.
LocatedMessages inlineDiffMessages(QueryFormatters &formatters, const QString &failed,
                                   const std::optional<QString> &suggestion, const QString &mergedText, DatabaseType type);

struct Replacement {
    QString text;
    std::optional<CodeEditorTypes::Position> position; // none: the position stays
};
// The suggestion written over the executed range of the saved text, or the whole text when that
// range no longer fits.
Replacement replaceExecutedQuery(const QString &savedText, const CodeEditorTypes::Position &executedPosition,
                                 const QString &suggestion);

} // namespace SQLEditorText
