#include "services/agent/StatementClassification.h"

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

const QStringList &readOnlyLeadingKeywords()
{
    static const QStringList words{QStringLiteral("SELECT"), QStringLiteral("WITH"),     QStringLiteral("EXPLAIN"),
                                   QStringLiteral("SHOW"),   QStringLiteral("DESCRIBE"), QStringLiteral("DESC")};
    return words;
}

const QStringList &wordsForbiddenInReads()
{
    static const QStringList words = QStringLiteral("INSERT UPDATE DELETE DROP ALTER TRUNCATE CREATE REPLACE MERGE UPSERT "
                                                    "GRANT REVOKE ATTACH DETACH VACUUM REINDEX PRAGMA")
                                         .split(QLatin1Char(' '));
    return words;
}

const QStringList &riskyWriteWords()
{
    static const QStringList words = QStringLiteral("DROP ALTER TRUNCATE CREATE REPLACE MERGE UPSERT GRANT REVOKE ATTACH "
                                                    "DETACH VACUUM REINDEX PRAGMA WITH")
                                         .split(QLatin1Char(' '));
    return words;
}

bool isIdentifierCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The end (one past) of a quoted run that opens at `from` with `quote`; a doubled quote stays
// inside, and so does a quote after a backslash where backslashes escape. Unterminated: the end.
qsizetype quotedEnd(const QString &text, qsizetype from, QChar quote, bool backslashEscapes)
{
    qsizetype i = from + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == quote) {
            if (i + 1 < text.size() && text.at(i + 1) == quote)
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return text.size();
}

// The end of a block comment opening at `from`; PostgreSQL nests them.
qsizetype blockCommentEnd(const QString &text, qsizetype from, bool nested)
{
    int depth = 1;
    qsizetype i = from + 2;
    while (i < text.size()) {
        if (nested && text.mid(i, 2) == QLatin1String("/*")) {
            ++depth;
            i += 2;
        } else if (text.mid(i, 2) == QLatin1String("*/")) {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

// The end of a PostgreSQL dollar-quoted string opening at `from`, or -1 when no tag opens there.
qsizetype dollarQuoteEnd(const QString &text, qsizetype from)
{
    static const QRegularExpression tag(QStringLiteral("\\$([\\p{L}_][\\p{L}\\p{N}_]*)?\\$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch opening =
        tag.match(text, from, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!opening.hasMatch())
        return -1;
    const QString delimiter = opening.captured(0);
    const qsizetype close = text.indexOf(delimiter, from + delimiter.size());
    return close < 0 ? text.size() : close + delimiter.size();
}

} // namespace

QString stripLeadingComments(const QString &statement)
{
    qsizetype i = 0;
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
    while (text.endsWith(QLatin1Char(';'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return !text.contains(QLatin1Char(';'));
}

bool isReadOnlyStatement(const QString &statement)
{
    static const QRegularExpression forbidden = wordPattern(wordsForbiddenInReads());
    return readOnlyLeadingKeywords().contains(leadingKeyword(statement)) && isSingleStatement(statement)
        && !mayHoldWord(forbidden, statement.toUpper());
}

QString codeOnly(const QString &statement, LexicalDialect dialect)
{
    const bool mysql = dialect == LexicalDialect::mysql;
    const bool postgres = dialect == LexicalDialect::postgres;
    QString out;
    out.reserve(statement.size());
    qsizetype i = 0;
    const qsizetype n = statement.size();
    const auto at = [&](qsizetype index) { return index < n ? statement.at(index) : QChar(); };
    while (i < n) {
        const QChar c = statement.at(i);
        qsizetype end = -1;
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')
            // MySQL reads "--" as a comment only before a space or a control character.
            && (!mysql || i + 2 >= n || at(i + 2).isSpace() || at(i + 2).category() == QChar::Other_Control)) {
            const qsizetype lineBreak = lineBreakFrom(statement, i + 2);
            end = lineBreak < 0 ? n : lineBreak;
        } else if (mysql && c == QLatin1Char('#')) {
            const qsizetype lineBreak = lineBreakFrom(statement, i + 1);
            end = lineBreak < 0 ? n : lineBreak;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const bool executable = mysql && (at(i + 2) == QLatin1Char('!') || (at(i + 2) == QLatin1Char('M') && at(i + 3) == QLatin1Char('!')));
            if (executable) {
                // The server runs what the comment holds: only its opening goes.
                out += QLatin1Char(' ');
                i += at(i + 2) == QLatin1Char('!') ? 3 : 4;
                continue;
            }
            end = blockCommentEnd(statement, i, postgres);
        } else if (c == QLatin1Char('\'')) {
            // PostgreSQL's E'...' strings take backslash escapes, its plain strings do not.
            const bool escapeString = postgres && i > 0 && (at(i - 1) == QLatin1Char('E') || at(i - 1) == QLatin1Char('e'))
                && (i < 2 || !isIdentifierCharacter(at(i - 2)));
            end = quotedEnd(statement, i, c, mysql || escapeString);
        } else if (c == QLatin1Char('"')) {
            end = quotedEnd(statement, i, c, mysql);
        } else if (c == QLatin1Char('`') && !postgres) {
            end = quotedEnd(statement, i, c, false);
        } else if (c == QLatin1Char('[') && dialect == LexicalDialect::sqlite) {
            const qsizetype close = statement.indexOf(QLatin1Char(']'), i + 1);
            end = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('$') && postgres && (i == 0 || !isIdentifierCharacter(at(i - 1)))) {
            end = dollarQuoteEnd(statement, i);
        }
        if (end < 0) {
            out += c;
            ++i;
        } else {
            out += QLatin1Char(' ');
            i = end;
        }
    }
    return out;
}

bool classifyWriteStatement(const QString &statement)
{
    static const QStringList writeKeywords{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    static const QRegularExpression where = wordPattern({QStringLiteral("WHERE")});
    static const QRegularExpression risky = wordPattern(riskyWriteWords());
    // Each engine lexes quotes and comments its own way; a statement read as routine by one
    // dialect could hide a second statement or a risky word from another.
    for (const LexicalDialect dialect : {LexicalDialect::postgres, LexicalDialect::mysql, LexicalDialect::sqlite}) {
        const QString code = codeOnly(statement, dialect);
        const QString keyword = leadingKeyword(code);
        if (!writeKeywords.contains(keyword) || !isSingleStatement(code))
            return false;
        const QString upper = code.toUpper();
        if (keyword != QLatin1String("INSERT") && !(where.isValid() && where.match(upper).hasMatch()))
            return false;
        if (mayHoldWord(risky, upper))
            return false;
    }
    return true;
}

} // namespace agent_statements
