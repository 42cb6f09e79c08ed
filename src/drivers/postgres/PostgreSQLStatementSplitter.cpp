#include "drivers/postgres/PostgreSQLStatementSplitter.h"

#include <optional>
#include <utility>

namespace postgres {

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}
// The server reads every character past ASCII as a letter of a name.
bool startsName(char16_t c)
{
    return isAsciiLetter(c) || c == '_' || c >= 0x80;
}
bool continuesName(char16_t c)
{
    return startsName(c) || isDigit(c) || c == '$';
}
bool continuesDollarTag(char16_t c)
{
    return startsName(c) || isDigit(c);
}
bool isNewline(char16_t c)
{
    return c == '\n' || c == '\r';
}
bool isHorizontalSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}
bool isSpace(char16_t c)
{
    return isHorizontalSpace(c) || isNewline(c);
}

class StatementCutter {
public:
    StatementCutter(const QString &text, QuoteReading reading) : m_text(text), m_n(text.size()), m_reading(reading) { }

    QList<TextStatement> run()
    {
        qsizetype i = 0;
        while (i < m_n) {
            const char16_t c = at(i);
            if (isSpace(c)) {
                ++i;
            } else if (c == '-' && at(i + 1) == '-') {
                i = lineEnd(i);
            } else if (c == '/' && at(i + 1) == '*') {
                i = blockCommentEnd(i);
            } else if (c == ';') {
                ++i;
                if (m_parens == 0 && m_bodies == 0)
                    finish(i, true);
                else
                    m_innerSemicolons = true;
            } else {
                m_hasCode = true;
                i = afterToken(i);
            }
        }
        finish(m_n, false);
        return m_statements;
    }

private:
    // How the server reads a quoted string's backslashes and doubled quotes.
    enum class Quote { plain, escapes, bits, unicode };

    char16_t at(qsizetype i) const { return i < m_n ? m_text.at(i).unicode() : 0; }

    // Past the code token that starts at i, noting what it opens or closes.
    qsizetype afterToken(qsizetype i)
    {
        const char16_t c = at(i);
        const bool wasBegin = std::exchange(m_afterBegin, false);
        if (startsName(c)) {
            qsizetype end = i + 1;
            while (end < m_n && continuesName(at(end)))
                ++end;
            // One letter right before a quote says how the string reads.
            if (end == i + 1 && at(end) == '\'') {
                switch (c) {
                case 'E':
                case 'e': return stringEnd(end, Quote::escapes);
                case 'B':
                case 'b':
                case 'X':
                case 'x': return stringEnd(end, Quote::bits);
                default: break;
                }
            }
            if (end == i + 1 && (c == 'U' || c == 'u') && at(end) == '&') {
                if (at(end + 1) == '\'')
                    return stringEnd(end + 1, Quote::unicode);
                if (at(end + 1) == '"')
                    return quotedNameEnd(end + 1);
            }
            noteWord(QStringView(m_text).mid(i, end - i), wasBegin);
            return end;
        }
        if (isDigit(c)) {
            qsizetype end = i + 1;
            while (end < m_n && isDigit(at(end)))
                ++end;
            return end;
        }
        switch (c) {
        case '\'': return stringEnd(i, m_reading == QuoteReading::backslashEscapes ? Quote::escapes : Quote::plain);
        case '"': return quotedNameEnd(i);
        case '$': return dollarQuoteEnd(i);
        case '(': ++m_parens; break;
        case ')':
            if (m_parens > 0)
                --m_parens;
            break;
        case '\\':
            if (m_psqlCommand.isEmpty()) {
                qsizetype end = i + 1;
                while (end < m_n && !isSpace(at(end)) && end - i < 32)
                    ++end;
                m_psqlCommand = m_text.mid(i, end - i);
            }
            break;
        default: break;
        }
        return i + 1;
    }

    // A function's or procedure's BEGIN ATOMIC body ends at its END, the END of each CASE inside
    // it aside.
    void noteWord(QStringView word, bool afterBegin)
    {
        const auto is = [&](const char *upper) { return word.compare(QLatin1StringView(upper), Qt::CaseInsensitive) == 0; };
        if (m_words < 4) {
            m_leading[m_words++] = word.toString().toUpper();
            const auto routine = [](const QString &w) { return w == QLatin1StringView("FUNCTION") || w == QLatin1StringView("PROCEDURE"); };
            if (m_leading[0] == QLatin1StringView("CREATE")
                && ((m_words == 2 && routine(m_leading[1]))
                    || (m_words == 4 && m_leading[1] == QLatin1StringView("OR") && m_leading[2] == QLatin1StringView("REPLACE")
                        && routine(m_leading[3]))))
                m_createsRoutine = true;
        }
        if (!m_createsRoutine)
            return;
        if (is("BEGIN")) {
            m_afterBegin = true;
        } else if (is("ATOMIC") && afterBegin) {
            ++m_bodies;
        } else if (m_bodies > 0 && is("CASE")) {
            ++m_bodies;
        } else if (m_bodies > 0 && is("END")) {
            --m_bodies;
        }
    }

    // Past the closing quote of the string whose opening quote is at open, and of the strings that
    // continue it (the server joins strings that only whitespace holding a line break separates,
    // and reads them alike).
    qsizetype stringEnd(qsizetype open, Quote quote) const
    {
        qsizetype i = open + 1;
        for (;;) {
            while (i < m_n) {
                const char16_t c = at(i);
                if (quote == Quote::escapes && c == '\\') {
                    i += 2;
                    continue;
                }
                if (c == '\'') {
                    if (quote != Quote::bits && at(i + 1) == '\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i >= m_n)
                return m_n;
            const std::optional<qsizetype> next = continuation(i + 1);
            if (!next)
                return i + 1;
            i = *next + 1;
        }
    }

    // The opening quote of a string that continues the one closed before from, if any.
    std::optional<qsizetype> continuation(qsizetype from) const
    {
        qsizetype i = from;
        while (i < m_n && isHorizontalSpace(at(i)))
            ++i;
        if (at(i) == '-' && at(i + 1) == '-')
            i = lineEnd(i);
        if (i >= m_n || !isNewline(at(i)))
            return std::nullopt;
        for (++i; i < m_n;) {
            if (isSpace(at(i))) {
                ++i;
            } else if (at(i) == '-' && at(i + 1) == '-') {
                i = lineEnd(i);
                if (i >= m_n)
                    return std::nullopt;
            } else {
                break;
            }
        }
        if (at(i) == '\'')
            return i;
        return std::nullopt;
    }

    qsizetype quotedNameEnd(qsizetype open) const
    {
        for (qsizetype i = open + 1; i < m_n; ++i) {
            if (at(i) == '"') {
                if (at(i + 1) != '"')
                    return i + 1;
                ++i;
            }
        }
        return m_n;
    }

    // $$ or $tag$ opens a dollar quote, which its own tag closes; any other $ is a sign of its own
    // ($1). A name holding a $ never gets here: it is read whole.
    qsizetype dollarQuoteEnd(qsizetype i) const
    {
        qsizetype j = i + 1;
        if (startsName(at(j))) {
            while (j < m_n && continuesDollarTag(at(j)))
                ++j;
        }
        if (at(j) != '$')
            return i + 1;
        const QStringView tag = QStringView(m_text).mid(i, j - i + 1);
        const qsizetype close = m_text.indexOf(tag, j + 1);
        return close < 0 ? m_n : close + tag.size();
    }

    // The line break that ends the line comment at i (not past it).
    qsizetype lineEnd(qsizetype i) const
    {
        while (i < m_n && !isNewline(at(i)))
            ++i;
        return i;
    }

    // Block comments nest.
    qsizetype blockCommentEnd(qsizetype i) const
    {
        int depth = 0;
        while (i < m_n) {
            if (at(i) == '/' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (at(i) == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return m_n;
    }

    // The statement's piece ends at end, past its semicolon where one ends it.
    void finish(qsizetype end, bool semicolon)
    {
        if (m_hasCode) {
            // Only the server's own blanks are trimmed: a wider space (U+3000) is code to it.
            qsizetype from = m_start;
            qsizetype to = end - (semicolon ? 1 : 0);
            while (from < to && isSpace(at(from)))
                ++from;
            while (to > from && isSpace(at(to - 1)))
                --to;
            const QString piece = m_text.mid(from, to - from);
            m_statements.append(
                TextStatement{.text = piece, .end = end, .innerSemicolons = m_innerSemicolons, .psqlCommand = m_psqlCommand});
        }
        m_start = end;
        m_hasCode = false;
        m_innerSemicolons = false;
        m_psqlCommand.clear();
        m_parens = 0;
        m_bodies = 0;
        m_words = 0;
        m_createsRoutine = false;
        m_afterBegin = false;
    }

    const QString &m_text;
    const qsizetype m_n;
    const QuoteReading m_reading;
    QList<TextStatement> m_statements;

    // The statement being read.
    qsizetype m_start = 0;
    bool m_hasCode = false;
    bool m_innerSemicolons = false;
    QString m_psqlCommand;
    int m_parens = 0;
    int m_bodies = 0; // BEGIN ATOMIC bodies and the CASEs in them, open
    QString m_leading[4];
    int m_words = 0;
    bool m_createsRoutine = false;
    bool m_afterBegin = false;
};

} // namespace

QList<TextStatement> statementsOf(const QString &text, QuoteReading reading)
{
    return StatementCutter(text, reading).run();
}

QStringList splitStatements(const QString &text, QuoteReading reading)
{
    QStringList texts;
    for (const TextStatement &statement : statementsOf(text, reading))
        texts.append(statement.text);
    return texts;
}

} // namespace postgres
