/*
 * Checks two readings of the same SQL text. codeOnly returns a statement with quoted pieces and
 * comments blanked out, while codeTokens splits it into tokens that keep literals and names but
 * drop comments. Both follow a dialect, and codeTokens also takes two settings for strings. The
 * tests are tables: one row is one statement under one reading, and tokenText turns a token list
 * into a string so that a row can state its expectation as plain text.
 */
#include "drivers/sql/SQLCodeReading.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace sql;

struct CodeCase {
    const char *statement;
    LexicalDialect dialect;
    // A quoted piece or comment shrinks to one blank and the text around it stays, so "a 'b' c"
    // becomes "a", three blanks and "c": two of its own and one for the string. The newline that
    // ends a line comment is kept.
    const char *code;
};

TEST(SQLCodeReading, CodeOnlyReadsEachDialectsQuotesAndComments)
{
    const CodeCase cases[] = {
        {"a 'b''c' d", LexicalDialect::postgres, "a   d"},
        {"a 'b\\' c", LexicalDialect::postgres, "a   c"},
        {"a E'b\\' c' d", LexicalDialect::postgres, "a E  d"},
        {"a 'b\\' c' d", LexicalDialect::mysql, "a   d"},
        {"a \"b\"\"c\" d", LexicalDialect::sqlite, "a   d"},
        {"a $tag$ x $ y $tag$ b", LexicalDialect::postgres, "a   b"},
        {"a$b$ c", LexicalDialect::postgres, "a$b$ c"},
        {"a $$ x $$ b", LexicalDialect::mysql, "a $$ x $$ b"},
        {"a `b` c", LexicalDialect::mysql, "a   c"},
        {"a `b` c", LexicalDialect::postgres, "a `b` c"},
        {"a [b] c", LexicalDialect::sqlite, "a   c"},
        {"a /* b /* c */ d */ e", LexicalDialect::postgres, "a   e"},
        {"a /* b /* c */ d */ e", LexicalDialect::sqlite, "a   d */ e"},
        {"a --b\nc", LexicalDialect::postgres, "a  \nc"},
        {"a --b\nc", LexicalDialect::mysql, "a --b\nc"},
        {"a -- b\nc", LexicalDialect::mysql, "a  \nc"},
        {"a # b\nc", LexicalDialect::mysql, "a  \nc"},
        {"a # b\nc", LexicalDialect::postgres, "a # b\nc"},
        {"a /*!50000 b */ c", LexicalDialect::mysql, "a  50000 b */ c"},
        // An executable comment's closing is code, never the opening of another comment.
        {"a /*! b */* c */", LexicalDialect::mysql, "a   b */* c */"},
        // Inside an executable comment a line comment ends where the server may end the comment.
        {"a /*! # b */ c", LexicalDialect::mysql, "a    */ c"},
    };
    // The dialect goes into the message because the statement alone does not identify a row.
    for (const CodeCase &c : cases)
        EXPECT_EQ(codeOnly(QString::fromUtf8(c.statement), c.dialect), QString::fromUtf8(c.code))
            << c.statement << " as dialect " << int(c.dialect);
}

// Tokens as "kind:text", joined by spaces: w word, n name, l literal, d number, s symbol, e a name
// with Unicode escapes.
QString tokenText(const QString &statement, const LexicalReading &reading)
{
    QStringList parts;
    for (const CodeToken &token : codeTokens(statement, reading)) {
        const char *kind = "s";
        switch (token.kind) {
        case CodeToken::Kind::word: kind = "w"; break;
        // The flag is read for quoted names only, and the escapes stay undecoded: d\0061ta is
        // expected as written.
        case CodeToken::Kind::quotedName: kind = token.escapedName ? "e" : "n"; break;
        case CodeToken::Kind::literal: kind = "l"; break;
        case CodeToken::Kind::number: kind = "d"; break;
        case CodeToken::Kind::symbol: kind = "s"; break;
        }
        // Names arrive without their quotes and with doubled ones made single, so "a""b" gives
        // a"b, while literals keep their quotes as typed.
        parts.append(QString::fromLatin1(kind) + u':' + token.text);
    }
    return parts.join(u' ');
}

struct TokenCase {
    const char *statement;
    LexicalReading reading;
    const char *tokens;
};

TEST(SQLCodeReading, TokensAreTheCodeAsEachReadingSeesIt)
{
    // The two flags are backslashEscapes and doubleQuotedStrings, in that order. They decide 'a\'
    // INTO x -- ': with escapes the backslash takes the second quote and the literal runs to the
    // last one; without them it ends there, INTO and x are words and the rest is a comment.
    const LexicalReading postgres{LexicalDialect::postgres, false, false};
    const LexicalReading postgresLegacyStrings{LexicalDialect::postgres, true, false};
    const LexicalReading mysql{LexicalDialect::mysql, true, true};
    const LexicalReading mysqlNoBackslash{LexicalDialect::mysql, false, true};
    const LexicalReading mysqlAnsiQuotes{LexicalDialect::mysql, true, false};
    const LexicalReading sqlite{LexicalDialect::sqlite, false, false};
    const TokenCase cases[] = {
        {"SELECT 1 INTO/**/OUTFILE 'x'", mysql, "w:SELECT d:1 w:INTO w:OUTFILE l:'x'"},
        {"SELECT 1 INTO #c\nOUTFILE", mysql, "w:SELECT d:1 w:INTO w:OUTFILE"},
        {"SELECT 1 /*!50000INTO OUTFILE 'x'*/", mysql, "w:SELECT d:1 d:50000 w:INTO w:OUTFILE l:'x' s:* s:/"},
        {"SELECT 1 /*!50000INTO OUTFILE 'x'*/", postgres, "w:SELECT d:1"},
        {"SELECT 1 /*M!100000 INTO*/", mysql, "w:SELECT d:1 d:100000 w:INTO s:* s:/"},
        {"SELECT \"a\"\"b\", `c``d`", mysqlAnsiQuotes, "w:SELECT n:a\"b s:, n:c`d"},
        {"SELECT \"a\"\"b\", `c``d`", mysql, "w:SELECT l:\"a\"\"b\" s:, n:c`d"},
        {"SELECT [x y] FROM t", sqlite, "w:SELECT n:x y w:FROM w:t"},
        {"SELECT U&\"d\\0061ta\", u&\"x\"", postgres, "w:SELECT w:U s:& e:d\\0061ta s:, w:u s:& e:x"},
        {"SELECT $q$ ; $q$, a$b$", postgres, "w:SELECT l:$q$ ; $q$ s:, w:a$b$"},
        // One string, or a string and code, as the server's settings have it.
        {"SELECT 'a\\' INTO x -- '", postgres, "w:SELECT l:'a\\' w:INTO w:x"},
        {"SELECT 'a\\' INTO x -- '", postgresLegacyStrings, "w:SELECT l:'a\\' INTO x -- '"},
        {"SELECT 'a\\' INTO x -- '", mysql, "w:SELECT l:'a\\' INTO x -- '"},
        {"SELECT 'a\\' INTO x -- '", mysqlNoBackslash, "w:SELECT l:'a\\' w:INTO w:x"},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(tokenText(QString::fromUtf8(c.statement), c.reading), QString::fromUtf8(c.tokens))
            << c.statement << " as dialect " << int(c.reading.dialect) << ", escapes " << c.reading.backslashEscapes
            << ", double-quoted strings " << c.reading.doubleQuotedStrings;
}

// The tokens with a space before each that does not touch the one before it: "<=" is one
// operator only when nothing stands between its characters.
TEST(SQLCodeReading, TokensTellWhichTouchTheOneBefore)
{
    // A comment or newline leaves no token but still parts its neighbours. A literal counts as
    // touching neither side, so x'y'=z is expected with a blank before and after 'y'.
    const struct {
        const char *statement;
        const char *tokens;
    } cases[] = {
        {"a<=b", "a<=b"},
        {"a < = b", "a < = b"},
        {"a</**/=b", "a< =b"},
        {"a<\n=b", "a< =b"},
        {"x'y'=z", "x 'y' =z"},
    };
    for (const auto &c : cases) {
        QString joined;
        // The first token has nothing before it, so the isEmpty test keeps a leading blank out
        // whatever its flag says.
        for (const CodeToken &token : codeTokens(QString::fromUtf8(c.statement), {LexicalDialect::postgres, false, false}))
            joined += (token.adjoinsPrevious || joined.isEmpty() ? QString() : QStringLiteral(" ")) + token.text;
        EXPECT_EQ(joined.toStdString(), c.tokens) << c.statement;
    }
}

} // namespace
