#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <array>

// The colours of a statement shown for approval: keywords and numbers by word, then strings and
// line comments in one left-to-right scan, so that two hyphens inside a string start no comment.
// No dialect is known; double-quoted identifiers and block comments keep the text colour.
namespace StatementHighlighting {

enum class Token { text, keyword, number, string, comment };

struct TokenRange {
    int start = 0;
    int length = 0;
    Token token = Token::text;
    friend bool operator==(const TokenRange &, const TokenRange &) = default;
};

// Consecutive ranges covering the whole text (UTF-16 units), neighbours of one token merged.
QList<TokenRange> tokenRanges(const QString &text);
// The monospaced font of the statement.
QFont statementFont();
// The format of each token in the editor's standard light or dark theme colours, each with the
// statement font; made once and shared by every range of its token.
class TokenFormats {
public:
    explicit TokenFormats(bool dark);
    const QTextCharFormat &of(Token token) const { return m_formats[size_t(token)]; }

private:
    std::array<QTextCharFormat, 5> m_formats;
};

// The ranges in the editor's standard light or dark theme colours, each with the statement font.
QList<QTextLayout::FormatRange> highlightStatement(const QString &text, bool dark);

} // namespace StatementHighlighting
