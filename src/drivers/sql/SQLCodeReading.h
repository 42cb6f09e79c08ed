#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>

// How a SQL engine reads a statement's quotes and comments, and the code that is left: what the
// tests of a statement's kind look at, since a word inside a literal or a comment is no code while
// a MySQL executable comment ("/*!...*/") is.

namespace sql {

// The SQL dialects whose lexical rules a statement is read by.
enum class LexicalDialect { postgres, mysql, sqlite };

// One way an engine may read quotes. Some of it is a session setting (MySQL's
// NO_BACKSLASH_ESCAPES and ANSI_QUOTES, PostgreSQL's standard_conforming_strings), so a test that
// must not be fooled reads a statement every way its engine may.
struct LexicalReading {
    LexicalDialect dialect = LexicalDialect::postgres;
    // '...' strings (and MySQL's "..." strings) take backslash escapes; PostgreSQL's E'...' always do.
    bool backslashEscapes = false;
    // MySQL: "..." is a string (the default) rather than a quoted name (ANSI_QUOTES).
    bool doubleQuotedStrings = false;

    bool operator==(const LexicalReading &) const = default;
};

// Every reading of the dialect.
QList<LexicalReading> readingsOf(LexicalDialect dialect);
// How the engine reads quotes unless a session setting says otherwise.
LexicalReading defaultReading(LexicalDialect dialect);

struct CodeToken {
    enum class Kind {
        word,       // a run of letters, digits, "_" and "$" that starts with a letter or "_"
        quotedName, // a name between quotes, text without them
        literal,    // a quoted string or a dollar-quoted body; text is as written, quotes and all
        number,     // a run of digits
        symbol,     // one other character
    };
    Kind kind = Kind::symbol;
    QString text;
    // A PostgreSQL name written with Unicode escapes (U&"..."), whose text is not decoded.
    bool escapedName = false;
    // Nothing (no space, comment or quote) stands between it and the token before: "<" "=" is
    // "<=" only then.
    bool adjoinsPrevious = false;
    // Where it stands in the statement, quotes included: [start, end).
    qsizetype start = 0;
    qsizetype end = 0;

    bool isWord(QLatin1StringView upperWord) const;
    bool isSymbol(QChar c) const { return kind == Kind::symbol && text.size() == 1 && text.at(0) == c; }
};

// The statement's tokens as the reading sees them: comments go, literals are one token each, and
// the text of a MySQL executable comment is read as code.
QList<CodeToken> codeTokens(const QString &statement, const LexicalReading &reading);
// The same tokens one at a time, for a text too large to hold them all at once.
void readCodeTokens(const QString &statement, const LexicalReading &reading,
                    const std::function<void(const CodeToken &)> &onToken);

// The tokens of each top-level argument of the call whose "(" is at open.
QList<QList<CodeToken>> callArguments(const QList<CodeToken> &tokens, qsizetype open);

// The statement with its comments, quoted strings and quoted names replaced by one space each, as
// the dialect's default reading sees them. MySQL's executable comments stay, without their opening.
QString codeOnly(const QString &statement, LexicalDialect dialect);

// A set of the words, for the tables of keywords and names the statement readers look words up in.
QSet<QString> wordSet(std::initializer_list<const char *> words);

} // namespace sql
