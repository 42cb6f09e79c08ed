/*
 * Sorts SQL writes into routine and not routine by their text alone, without parsing them.
 * classifyWriteStatement gets the code-only text from sql::codeOnly for each dialect in turn, then
 * tests its first keyword, its semicolons and its words; the first failed test ends it with false.
 * Doubt counts against the statement, and the only things kept between calls are constant patterns
 * and word lists.
 */
#include "services/agent/StatementClassification.h"

#include "drivers/sql/SQLCodeReading.h"

#include <QRegularExpression>
#include <QStringList>

namespace agent_statements {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

qsizetype lineBreakFrom(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (isLineBreak(text.at(i)))
            return i;
    return -1;
}

// "\b(WORD|WORD...)\b" for the upper-cased text; Unicode letters and digits are word characters.
QRegularExpression wordPattern(const QStringList &words)
{
    return QRegularExpression(QStringLiteral("\\b(") + words.join(QLatin1Char('|')) + QStringLiteral(")\\b"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// A pattern that does not compile cannot clear the text.
bool mayHoldWord(const QRegularExpression &pattern, const QString &upperText)
{
    return !pattern.isValid() || pattern.match(upperText).hasMatch();
}

const QStringList &riskyWriteWords()
{
    // Matched as whole words anywhere in the code, so UPDATE t SET a = REPLACE(a, b, c) WHERE id =
    // 1 is not routine, while a column named created_at does not count as CREATE.
    static const QStringList words = QStringLiteral("DROP ALTER TRUNCATE CREATE REPLACE MERGE UPSERT GRANT REVOKE ATTACH "
                                                    "DETACH VACUUM REINDEX PRAGMA WITH")
                                         .split(QLatin1Char(' '));
    return words;
}

} // namespace

QString stripLeadingComments(const QString &statement)
{
    qsizetype i = 0;
    // Loops because white space and comments can alternate. For "-- a", a line feed and "UPDATE
    // t", the break is at index 4, i becomes 5, and the next pass returns "UPDATE t".
    for (;;) {
        while (i < statement.size() && statement.at(i).isSpace())
            ++i;
        if (statement.mid(i, 2) == QLatin1String("--")) {
            const qsizetype lineBreak = lineBreakFrom(statement, i + 2);
            if (lineBreak < 0)
                return {};
            i = lineBreak + 1;
        } else if (statement.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype close = statement.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                return {};
            i = close + 2;
        } else {
            return statement.mid(i);
        }
    }
}

QString leadingKeyword(const QString &statement)
{
    static const QRegularExpression word(QStringLiteral("^[\\p{L}_]+"), QRegularExpression::UseUnicodePropertiesOption);
    return word.match(stripLeadingComments(statement)).captured(0).toUpper();
}

bool isSingleStatement(const QString &statement)
{
    QString text = statement.trimmed();
    // Chops and trims in turn, so "DELETE FROM t ; ;" ends as "DELETE FROM t". Text holding only
    // semicolons becomes empty and passes, which is why the caller tests the keyword too.
    while (text.endsWith(QLatin1Char(';'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return !text.contains(QLatin1Char(';'));
}

bool classifyWriteStatement(const QString &statement)
{
    static const QStringList writeKeywords{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    static const QRegularExpression where = wordPattern({QStringLiteral("WHERE")});
    static const QRegularExpression risky = wordPattern(riskyWriteWords());
    // Each engine lexes quotes and comments its own way; a statement read as routine by one
    // dialect could hide a second statement or a risky word from another.
    using sql::LexicalDialect;
    for (const LexicalDialect dialect : {LexicalDialect::postgres, LexicalDialect::mysql, LexicalDialect::sqlite}) {
        const QString code = sql::codeOnly(statement, dialect);
        const QString keyword = leadingKeyword(code);
        if (!writeKeywords.contains(keyword) || !isSingleStatement(code))
            return false;
        const QString upper = code.toUpper();
        // INSERT needs no WHERE. If the pattern failed to compile, UPDATE and DELETE are refused
        // rather than let through.
        if (keyword != QLatin1String("INSERT") && !(where.isValid() && where.match(upper).hasMatch()))
            return false;
        if (mayHoldWord(risky, upper))
            return false;
    }
    return true;
}

} // namespace agent_statements
