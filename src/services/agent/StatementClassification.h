#pragma once

#include <QString>

// Textual tests of the statements the agent sends to be written: whether a write is routine enough
// to run without asking. They look at words and semicolons. What may run as a read is the
// engines' read rule (drivers/ReadOnlyQueryRule.h).
namespace agent_statements {

// The statement from its first character that is neither white space nor inside a leading "--"
// or "/* */" comment; empty when nothing else follows.
QString stripLeadingComments(const QString &statement);
// The run of letters and "_" after the leading comments, upper-cased (empty when none).
QString leadingKeyword(const QString &statement);
// Trailing semicolons and white space removed, no ";" is left anywhere in the text.
bool isSingleStatement(const QString &statement);
// A single INSERT, or an UPDATE or DELETE with WHERE, with none of the risky words. The words and
// semicolons are read in the code only: comments, quoted strings and quoted names are taken out
// first, as each SQL dialect the agent talks to would read them, and the statement is routine only
// when every reading finds it so.
bool classifyWriteStatement(const QString &statement);

} // namespace agent_statements
