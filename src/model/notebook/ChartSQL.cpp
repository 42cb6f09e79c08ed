/*
 * Builds the pieces of SQL text that depend on the dialect: quoted names, text literals and
 * case-insensitive matches. It also decides whether a filter value is a date expression that may
 * stand in SQL without quotes. Literals are appended to a growing statement by appendLiteral,
 * which picks one of three spellings and leaves the copying to appendQuoted or
 * appendUpperHexLiteral. The date check splits the value into tokens and reads them against a
 * small fixed grammar; whatever does not fit completely is refused.
 */
#include "model/notebook/ChartSQL.h"

#include "model/LikePattern.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace chart_sql {

SQLDialect dialectFor(DatabaseType type)
{
    switch (type) {
    case DatabaseType::mysql:
        return SQLDialect::mysql;
    case DatabaseType::sqlite:
        return SQLDialect::sqlite;
    case DatabaseType::convex:
    case DatabaseType::supabase:
    case DatabaseType::postgres:
    case DatabaseType::mongodb:
        break;
    }
    return SQLDialect::postgres;
}

QString quoteIdentifier(const QString &name, SQLDialect dialect)
{
    // The name is quoted as one identifier and not split at dots: public.orders becomes
    // "public.orders", a single name. A MySQL name a`b becomes `a``b`.
    const QChar quote = dialect == SQLDialect::mysql ? QLatin1Char('`') : QLatin1Char('"');
    QString escaped = name;
    escaped.replace(quote, QString(2, quote));
    return quote + escaped + quote;
}

void appendQuoted(QString &out, QStringView text, QChar quote, QChar doubled, QLatin1StringView prefix)
{
    // When doubled equals quote, the character is counted once, since it is one and the same; the
    // 2 in the sum below stands for the enclosing quotes.
    const qsizetype extra = text.count(quote) + (doubled == quote ? 0 : text.count(doubled));
    // Grows by half at least, so a statement of many values is not moved once per value.
    const qsizetype needed = out.size() + prefix.size() + text.size() + extra + 2;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.size() + out.size() / 2));
    out += prefix;
    out += quote;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == quote || c == doubled) {
            // Copies up to and including the special character, then restarts the next run at that
            // same character, so it is written twice. For it's, the first run is it' and the last
            // is 's, giving it''s.
            out += text.mid(from, at + 1 - from);
            from = at;
        }
    }
    out += text.mid(from);
    out += quote;
}

void appendUpperHexLiteral(QString &out, QByteArrayView bytes, QLatin1StringView prefix)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    // Two digits per byte, plus three for the X and the two quotes. The code below must fill
    // exactly this many characters.
    out.resize(start + prefix.size() + 2 * bytes.size() + 3);
    // Taken after the resize, which may move the buffer.
    QChar *at = out.data() + start;
    for (const char c : prefix)
        *at++ = QLatin1Char(c);
    *at++ = u'X';
    *at++ = u'\'';
    // The uchar cast matters because char may be signed: a byte such as 0xC3 would otherwise give
    // a negative index into digits.
    for (const char byte : bytes) {
        *at++ = QLatin1Char(digits[uchar(byte) >> 4]);
        *at++ = QLatin1Char(digits[uchar(byte) & 0xf]);
    }
    *at = u'\'';
}

void appendLiteral(QString &out, const QString &text, SQLDialect dialect)
{
    // The text a\b becomes E'a\\b' for PostgreSQL, _utf8mb4 X'615C62' for MySQL and 'a\b' for
    // SQLite, where a backslash has no special meaning in a string.
    const bool backslash = text.contains(QLatin1Char('\\'));
    if (dialect == SQLDialect::mysql && (backslash || text.contains(QChar(0))))
        appendUpperHexLiteral(out, text.toUtf8(), QLatin1StringView("_utf8mb4 "));
    // An E'' string reads its backslashes the same under either standard_conforming_strings.
    else if (dialect == SQLDialect::postgres && backslash)
        appendQuoted(out, text, u'\'', u'\\', QLatin1StringView("E"));
    else
        appendQuoted(out, text, u'\'', u'\'', QLatin1StringView());
}

QString quoteLiteral(const QString &text, SQLDialect dialect)
{
    QString literal;
    appendLiteral(literal, text, dialect);
    return literal;
}

QString containsPattern(const QString &text)
{
    // The outer percent signs are added after the text is escaped, so they alone act as wildcards.
    // The pattern needs the ESCAPE clause that caseInsensitiveLike adds.
    return QLatin1Char('%') + like_pattern::literalText(text) + QLatin1Char('%');
}

QString caseInsensitiveLike(const QString &expression, const QString &pattern, SQLDialect dialect)
{
    const QString escape = like_pattern::escapeClause();
    if (dialect == SQLDialect::postgres)
        return expression + QStringLiteral(" ILIKE ") + quoteLiteral(pattern, dialect) + escape;
    // Both sides are lowered so that they compare alike. The expression is inserted as given, so
    // the caller must have quoted it; the pattern is quoted here.
    return QStringLiteral("LOWER(") + expression + QStringLiteral(") LIKE LOWER(") + quoteLiteral(pattern, dialect)
        + QLatin1Char(')') + escape;
}

namespace {

// A recursive-descent reader of the date-expression grammar over lower-cased text.
class DateExpressionReader {
public:
    explicit DateExpressionReader(const QString &text)
    {
        // Expects trimmed, lower-cased text. A string token can hold neither a quote nor a
        // backslash, so it ends where the SQL string ends.
        static const QRegularExpression token(
            QStringLiteral(R"(\s*([a-z_]+|[0-9]+(?:\.[0-9]+)?|'[a-z0-9 :+\-._/]*'|[(),+\-]))"));
        qsizetype at = 0;
        while (at < text.size()) {
            // Anchoring makes an unexpected character end the reading as invalid instead of being
            // skipped: now(); fails at the semicolon.
            const auto match = token.match(text, at, QRegularExpression::NormalMatch,
                                           QRegularExpression::AnchorAtOffsetMatchOption);
            if (!match.hasMatch()) {
                m_valid = false;
                return;
            }
            m_tokens.append(match.captured(1));
            at = match.capturedEnd(0);
        }
    }

    // Reads a term and at most one offset, and may run once per reader because m_at is not reset.
    // For now() - interval '7 days' the position goes from 3 after the term to 4 after the sign
    // and 6 at the end, the token count. Leftover tokens make the value no date expression.
    bool readWhole()
    {
        if (!m_valid || !readTerm())
            return false;
        if (peek() == u"+" || peek() == u"-") {
            ++m_at;
            if (!readInterval())
                return false;
        }
        return m_at == m_tokens.size();
    }

private:
    // Past the end this gives an empty string, which equals no token, so the readers need no
    // bounds checks.
    QString peek() const { return m_at < m_tokens.size() ? m_tokens[m_at] : QString(); }
    bool accept(const QString &expected)
    {
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }
    static bool isNumber(const QString &token) { return !token.isEmpty() && token.front().isDigit(); }
    static bool isString(const QString &token) { return token.startsWith(QLatin1Char('\'')); }
    static bool isUnit(const QString &token)
    {
        static const QSet<QString> units{
            QStringLiteral("year"),   QStringLiteral("years"),   QStringLiteral("quarter"), QStringLiteral("quarters"),
            QStringLiteral("month"),  QStringLiteral("months"),  QStringLiteral("week"),    QStringLiteral("weeks"),
            QStringLiteral("day"),    QStringLiteral("days"),    QStringLiteral("hour"),    QStringLiteral("hours"),
            QStringLiteral("minute"), QStringLiteral("minutes"), QStringLiteral("second"),  QStringLiteral("seconds"),
            QStringLiteral("dow"),    QStringLiteral("doy"),     QStringLiteral("epoch"),
        };
        return units.contains(token);
    }

    // Reads a bare keyword or a call from the fixed lists. A lone number, a string or a column
    // name is no term, so such a value ends up quoted. The listed functions need at least one
    // argument.
    bool readTerm()
    {
        const QString name = peek();
        if (name == u"current_date" || name == u"current_timestamp") {
            ++m_at;
            return true;
        }
        static const QSet<QString> functions{QStringLiteral("date"),     QStringLiteral("datetime"),
                                             QStringLiteral("date_sub"), QStringLiteral("date_add"),
                                             QStringLiteral("age"),      QStringLiteral("make_date")};
        if (name == u"now" || name == u"curdate") {
            ++m_at;
            return accept(QStringLiteral("(")) && accept(QStringLiteral(")"));
        }
        if (name == u"extract") {
            ++m_at;
            if (!accept(QStringLiteral("(")) || !isUnit(peek()))
                return false;
            ++m_at;
            return accept(QStringLiteral("from")) && readArgument() && accept(QStringLiteral(")"));
        }
        if (!functions.contains(name))
            return false;
        ++m_at;
        if (!accept(QStringLiteral("(")) || !readArgument())
            return false;
        while (accept(QStringLiteral(",")))
            if (!readArgument())
                return false;
        return accept(QStringLiteral(")"));
    }

    // The sign of a number is a token of its own, hence the separate case. Calls may nest, as in
    // date(now(), '-7 days'), but an offset is read only at the outermost level: date(now() -
    // interval 1 day) is refused.
    bool readArgument()
    {
        const QString token = peek();
        if (isNumber(token) || isString(token)) {
            ++m_at;
            return true;
        }
        if (token == u"-" || token == u"+") {
            ++m_at;
            if (!isNumber(peek()))
                return false;
            ++m_at;
            return true;
        }
        if (token == u"interval")
            return readInterval();
        return readTerm();
    }

    // "interval '7 days'" or "interval 7 day".
    bool readInterval()
    {
        if (!accept(QStringLiteral("interval")))
            return false;
        const QString token = peek();
        if (isString(token)) {
            // One number and one unit only: '1 day 2 hours' does not match. A minus sign is
            // accepted inside the quotes but not in the unquoted form.
            static const QRegularExpression amount(QStringLiteral(R"(^'\s*-?[0-9]+(?:\.[0-9]+)?\s*([a-z]+)\s*'$)"));
            const auto match = amount.match(token);
            if (!match.hasMatch() || !isUnit(match.captured(1)))
                return false;
            ++m_at;
            return true;
        }
        if (!isNumber(token))
            return false;
        ++m_at;
        if (!isUnit(peek()))
            return false;
        ++m_at;
        return true;
    }

    QStringList m_tokens;
    qsizetype m_at = 0;
    bool m_valid = true;
};

} // namespace

bool isDateExpressionValue(const QString &value)
{
    // Only this copy is trimmed and lowered; the caller still holds the value as typed. 2024-01-01
    // is refused, since it starts with a number, and so becomes a quoted literal.
    const QString text = value.trimmed().toLower();
    if (text.isEmpty())
        return false;
    return DateExpressionReader(text).readWhole();
}

} // namespace chart_sql
