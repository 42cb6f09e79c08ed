#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// Quick Look's handling of JSON values: shown pretty-printed with sorted keys, saved compact. Both
// keep every number's digits and every string's escapes as typed; only whitespace between tokens
// and (for display) the order of object members change. Anything that is not a JSON object or
// array, or does not parse, stays as it is.
namespace QuickLookJsonFormatting {

bool looksLikeJSONContainer(const QString &text);
QString formatForDisplay(const QString &text);
QString formatForSave(const QString &text);

enum class TokenKind { key, string, number, literal, colon, punctuation };
struct TokenRange {
    qsizetype start = 0;
    qsizetype length = 0;
    TokenKind kind = TokenKind::punctuation;
};
// The colouring scan: runs on broken or partial JSON too, token by token.
QList<TokenRange> highlightJSON(const QString &text);
qsizetype scanJSONStringEnd(const QString &text, qsizetype start);
std::optional<qsizetype> scanJSONNumber(const QString &text, qsizetype start);
std::optional<qsizetype> scanJSONLiteral(const QString &text, qsizetype start);
std::optional<QChar> nextNonWhitespaceCharacter(const QString &text, qsizetype start);

} // namespace QuickLookJsonFormatting
