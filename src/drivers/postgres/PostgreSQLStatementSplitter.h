#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace postgres {

// How a session reads a plain '...' string: with standard_conforming_strings on a backslash in it is
// itself, with it off the backslash escapes the next character. E'...' strings always take escapes;
// B'', X'' and U&'' strings and dollar quotes never do.
enum class QuoteReading { standard, backslashEscapes };

// One statement of a text.
struct TextStatement {
    QString text;         // trimmed, without its semicolon
    qsizetype end = 0;    // where its piece of the text ends, past its semicolon
    bool innerSemicolons = false; // a semicolon of its code stays in it (a BEGIN ATOMIC body, a rule's actions)
    // The first backslash of its code with the name after it: no SQL holds one there, psql reads
    // one as its own command (\restrict); empty where none.
    QString psqlCommand;

    bool operator==(const TextStatement &) const = default;
};

// Cuts statement text at the semicolons that end a statement, as the server reads the text under the
// reading: not inside quotes, dollar quotes or comments, nor inside parentheses (a rule's list of
// actions) or a CREATE FUNCTION or PROCEDURE's BEGIN ATOMIC ... END body. Pieces holding only blanks
// and comments are dropped.
QList<TextStatement> statementsOf(const QString &text, QuoteReading reading);

// The statements' texts alone.
QStringList splitStatements(const QString &text, QuoteReading reading = QuoteReading::standard);

} // namespace postgres
