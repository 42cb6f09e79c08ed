#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The light SQL reading behind completion: tokens, the tables a statement names, the qualifier
// before a dot and the prefix being typed. No grammar: a flat token list of one statement.
struct SQLToken {
    QString rawText;
    QString normalizedText;
    bool isWord = false;
};

struct TableReference {
    QString tableName;
    std::optional<QString> schemaName;
    std::optional<QString> alias;
    bool operator==(const TableReference &) const = default;
};

// What completion needs to know about the statement before the prefix.
struct StatementFacts {
    QList<TableReference> references;
    std::optional<QString> lastTableKeyword; // "from", "join", "update" or "into"
    std::optional<QString> governingClauseWord;
};

namespace SQLCompletionParsing {

const QSet<QString> &tableContextKeywords();
const QSet<QString> &sqlClauseKeywords();

// Walks grapheme clusters: whitespace is skipped, "." is a token, quoted names ("", ``, [])
// run to their closing character or the end, words are letters, numbers, "_" and "$".
QList<SQLToken> tokenize(const QString &text);
// One layer of "", `` or [] removed after trimming.
QString unquote(const QString &name);
QList<TableReference> tableReferences(const QList<SQLToken> &tokens, const std::optional<QString> &defaultSchema);
StatementFacts statementFacts(const QString &statement, const std::optional<QString> &defaultSchema);

// "$", "_", or a letter, mark or digit; a surrogate unit is none of them.
bool isIdentifierUnit(QChar unit);
// The identifier run that ends at the location: its start and length.
std::pair<qint64, qint64> prefixRange(const QString &text, qint64 location);
// The text before the prefix, after its last ";".
QString statementBefore(const QString &text, qint64 prefixStart);
// The name before a "." that ends right before the prefix (spaces allowed before the dot).
std::optional<QString> qualifierBeforeDot(const QString &text, qint64 prefixStart);

} // namespace SQLCompletionParsing
