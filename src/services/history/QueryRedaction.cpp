#include "services/history/QueryRedaction.h"

#include "drivers/ReadOnlyQueryRule.h"
#include "drivers/sql/SQLCodeReading.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <deque>

namespace {

using sql::CodeToken;
using TokenKind = sql::CodeToken::Kind;

const QString redactedValue = QStringLiteral("[REDACTED]");

// [start, end) of the text to hide.
struct Span {
    qsizetype start;
    qsizetype end;
};

// The text with each span replaced; spans that overlap are hidden as one.
QString withSpansHidden(const QString &text, QList<Span> spans, const QString &replacement)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < spans.size();) {
        Span hidden = spans.at(i);
        for (++i; i < spans.size() && spans.at(i).start < hidden.end; ++i)
            hidden.end = std::max(hidden.end, spans.at(i).end);
        out += QStringView(text).mid(copied, hidden.start - copied);
        out += replacement;
        copied = hidden.end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Credentials inside a URL, "(://[^:]+:)[^@]+(@)" read in one pass: the user runs to the first
// colon and the password to the next at-sign. Once no at-sign follows, none of the later URLs
// has one either, so the text is read once whatever it holds.
QList<Span> urlPasswords(const QString &text)
{
    QList<Span> spans;
    qsizetype from = 0;
    for (;;) {
        const qsizetype scheme = text.indexOf(QLatin1StringView("://"), from);
        if (scheme < 0)
            break;
        const qsizetype colon = text.indexOf(u':', scheme + 3);
        if (colon < 0)
            break;
        if (colon == scheme + 3) {
            from = scheme + 1;
            continue;
        }
        const qsizetype at = text.indexOf(u'@', colon + 1);
        if (at < 0)
            break;
        if (at == colon + 1) {
            from = scheme + 1;
            continue;
        }
        spans.append({colon + 1, at});
        from = at + 1;
    }
    return spans;
}

// The password rules read the statement as its engine does: PASSWORD is a keyword only in code,
// and only a password clause's value goes, never a name, string or comment that holds the word.
// They hide
// - the engines' clauses: PASSWORD 'x' (roles, user mappings, servers), PASSWORD('x') and
//   OLD_PASSWORD('x'), IDENTIFIED [WITH|VIA plugin] BY|USING|AS 'x' with MariaDB's
//   OR plugin USING 'x', MySQL's REPLACE 'old', and SET PASSWORD [FOR user] = 'x';
// - a value given to a name that ends in password or pwd, quoted or not: password = 'x',
//   "password" = 'x', `password` = x, {password: "x"};
// - inside strings and comments, the plain "password=x" of connection strings and settings.
class PasswordClauseReader {
public:
    PasswordClauseReader(const QString &text, const QList<qsizetype> &mentions, bool doubleQuotedValues)
        : m_text(text), m_mentions(mentions), m_doubleQuotedValues(doubleQuotedValues)
    {
    }

    void take(const CodeToken &token)
    {
        readGap(m_read, token.start);
        m_read = token.end;
        m_window.push_back(token);
        if (m_window.size() > windowSize)
            m_window.pop_front();
        const CodeToken &newest = back(0);
        if (m_deferredValue) {
            // password = PASSWORD('x') hides only what the call is given.
            if (!newest.isSymbol(u'('))
                hidePlainValue(*m_deferredValue);
            m_deferredValue.reset();
        }
        if (isQuotedValue(newest))
            takeQuotedValue();
        else if (followsAssignment(1)) {
            if (isPasswordFunction(newest))
                m_deferredValue = newest.start;
            else
                hidePlainValue(newest.start);
        }
        if (newest.isSymbol(u';')) {
            m_identified = false;
            m_setPasswordPending = false;
            m_setPasswordEquals = -1;
        } else if (newest.isWord(QLatin1StringView("IDENTIFIED"))) {
            m_identified = true;
        } else if (newest.isWord(QLatin1StringView("PASSWORD")) && has(1) && back(1).isWord(QLatin1StringView("SET"))) {
            m_setPasswordPending = true;
        } else if (newest.isSymbol(u'=') && m_setPasswordPending) {
            m_setPasswordEquals = newest.start;
            m_setPasswordPending = false;
        }
    }

    QList<Span> finish()
    {
        readGap(m_read, m_text.size());
        if (m_deferredValue)
            hidePlainValue(*m_deferredValue);
        return m_spans;
    }

private:
    // The longest look back: IDENTIFIED WITH plugin BY U&'x'.
    static constexpr size_t windowSize = 8;

    bool has(qsizetype back) const { return qsizetype(m_window.size()) > back; }
    // The token that many before the newest.
    const CodeToken &back(qsizetype count) const { return m_window.at(m_window.size() - 1 - count); }

    static bool isPasswordFunction(const CodeToken &token)
    {
        return token.isWord(QLatin1StringView("PASSWORD")) || token.isWord(QLatin1StringView("OLD_PASSWORD"));
    }

    bool isQuotedValue(const CodeToken &token) const
    {
        // MySQL under ANSI_QUOTES reads "x" as a name where its default reads a string.
        return token.kind == TokenKind::literal ||
               (m_doubleQuotedValues && token.kind == TokenKind::quotedName && m_text.at(token.start) == u'"');
    }

    // A name that ends in password or pwd: a word, a quoted name, or a double-quoted string where
    // it may be one (MySQL's names under ANSI_QUOTES, a document's keys).
    bool isPasswordName(const CodeToken &token) const
    {
        QStringView name;
        if (token.kind == TokenKind::word || token.kind == TokenKind::quotedName)
            name = token.text;
        else if (token.kind == TokenKind::literal && m_text.at(token.start) == u'"')
            name = interior(token);
        else
            return false;
        return name.endsWith(QLatin1StringView("password"), Qt::CaseInsensitive) ||
               name.endsWith(QLatin1StringView("pwd"), Qt::CaseInsensitive);
    }

    // The token that many back ends an assignment to a password name: "name =", "name :" or
    // "name :=" ("::" is a cast).
    bool followsAssignment(qsizetype at) const
    {
        if (!has(at + 1))
            return false;
        const CodeToken &separator = back(at);
        if (separator.isSymbol(u'=')) {
            const CodeToken &before = back(at + 1);
            if (isPasswordName(before))
                return true;
            return before.isSymbol(u':') && before.end == separator.start && has(at + 2) && isPasswordName(back(at + 2));
        }
        if (separator.isSymbol(u':')) {
            const CodeToken &after = back(at - 1);
            if (after.start == separator.end && (after.isSymbol(u':') || after.isSymbol(u'=')))
                return false;
            return isPasswordName(back(at + 1));
        }
        return false;
    }

    // The newest token is a quoted string: a secret when a password clause or assignment gives it.
    void takeQuotedValue()
    {
        const CodeToken &value = back(0);
        qsizetype before = 1;
        qsizetype start = value.start;
        // A prefix written against the quote: E'', N'', X'', B'', _charset'', U&''.
        if (has(before) && back(before).end == value.start) {
            const CodeToken &prefix = back(before);
            static const QSet<QString> prefixes = sql::wordSet({"E", "N", "X", "B"});
            if (prefix.kind == TokenKind::word && (prefixes.contains(prefix.text.toUpper()) || prefix.text.startsWith(u'_'))) {
                start = prefix.start;
                ++before;
            } else if (prefix.isSymbol(u'&') && has(before + 1) && back(before + 1).isWord(QLatin1StringView("U")) &&
                       back(before + 1).end == prefix.start) {
                start = back(before + 1).start;
                before += 2;
            }
        }
        if (isClauseValueAfter(before))
            m_spans.append({start, value.end});
        else if (value.kind == TokenKind::literal)
            readString(value);
    }

    bool isClauseValueAfter(qsizetype at) const
    {
        if (!has(at))
            return false;
        const CodeToken &before = back(at);
        if (isPasswordFunction(before))
            return true;
        if (before.isSymbol(u'(') && has(at + 1) && isPasswordFunction(back(at + 1)))
            return true;
        const bool using_ = before.isWord(QLatin1StringView("USING"));
        if (using_ || before.isWord(QLatin1StringView("BY")) || before.isWord(QLatin1StringView("AS"))) {
            if (has(at + 1) && back(at + 1).isWord(QLatin1StringView("IDENTIFIED")))
                return true;
            if (has(at + 3) &&
                (back(at + 2).isWord(QLatin1StringView("WITH")) || back(at + 2).isWord(QLatin1StringView("VIA"))) &&
                back(at + 3).isWord(QLatin1StringView("IDENTIFIED")))
                return true;
            if (using_ && m_identified && has(at + 2) && back(at + 2).isWord(QLatin1StringView("OR")))
                return true;
        }
        if (before.isWord(QLatin1StringView("REPLACE")) && m_identified)
            return true;
        if (before.isSymbol(u'=') && before.start == m_setPasswordEquals)
            return true;
        return followsAssignment(at);
    }

    // An unquoted value runs to a quote, a semicolon or a blank.
    void hidePlainValue(qsizetype from)
    {
        qsizetype end = from;
        while (end < m_text.size()) {
            const QChar c = m_text.at(end);
            if (c == u'\'' || c == u'"' || c == u';' || c.isSpace())
                break;
            ++end;
        }
        if (end > from)
            m_spans.append({from, end});
    }

    static QStringView interiorOf(const QString &text, qsizetype start, qsizetype end)
    {
        const QStringView written = QStringView(text).mid(start, end - start);
        if (written.startsWith(u'$')) {
            const qsizetype tag = written.indexOf(u'$', 1) + 1;
            return written.mid(tag, std::max<qsizetype>(0, written.size() - 2 * tag));
        }
        const bool closed = written.size() >= 2 && written.back() == written.front();
        return written.mid(1, written.size() - (closed ? 2 : 1));
    }
    QStringView interior(const CodeToken &token) const { return interiorOf(m_text, token.start, token.end); }

    bool mentioned(qsizetype start, qsizetype end) const
    {
        const auto mention = std::lower_bound(m_mentions.begin(), m_mentions.end(), start);
        return mention != m_mentions.end() && *mention < end;
    }

    // The blanks and comments between tokens.
    void readGap(qsizetype start, qsizetype end)
    {
        if (mentioned(start, end))
            hidePlainAssignments(QStringView(m_text).mid(start, end - start));
    }

    void readString(const CodeToken &token)
    {
        if (mentioned(token.start, token.end))
            hidePlainAssignments(interior(token));
    }

    // The plain "password=x" of a connection string or a comment; the quotes around x may be its own.
    void hidePlainAssignments(QStringView region)
    {
        if (region.isEmpty())
            return;
        static const QRegularExpression assignment(QStringLiteral(R"(((?:password|pwd)\s*[=:]\s*)['"]?[^'";\s]+['"]?)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const qsizetype offset = region.data() - m_text.constData();
        const QString searched = region.toString();
        for (QRegularExpressionMatchIterator it = assignment.globalMatch(searched); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            m_spans.append({offset + match.capturedEnd(1), offset + match.capturedEnd(0)});
        }
    }

    const QString &m_text;
    const QList<qsizetype> &m_mentions;
    const bool m_doubleQuotedValues;
    std::deque<CodeToken> m_window;
    qsizetype m_read = 0;
    std::optional<qsizetype> m_deferredValue;
    bool m_identified = false;
    bool m_setPasswordPending = false;
    qsizetype m_setPasswordEquals = -1;
    QList<Span> m_spans;
};

// Where the text holds one of the words the pattern lists, in order.
QList<qsizetype> mentionsOf(const QString &text, const QRegularExpression &words)
{
    QList<qsizetype> found;
    for (QRegularExpressionMatchIterator it = words.globalMatch(text); it.hasNext();)
        found.append(it.next().capturedStart());
    return found;
}

QList<Span> passwordClauses(const QString &text, DatabaseType databaseType)
{
    static const QRegularExpression clauseWords(QStringLiteral("password|pwd|identified"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QList<qsizetype> mentions =
        mentionsOf(text, clauseWords);
    if (mentions.isEmpty())
        return {};
    // Documents and functions of the other engines quote strings as MySQL does by default.
    const sql::LexicalDialect dialect = lexicalDialectOf(databaseType).value_or(sql::LexicalDialect::mysql);
    // The readings differ only where a backslash stands; then every reading the session may
    // have is read, and what any of them finds is hidden.
    const QList<sql::LexicalReading> readings =
        text.contains(u'\\') ? sql::readingsOf(dialect) : QList<sql::LexicalReading>{sql::defaultReading(dialect)};
    QList<Span> spans;
    for (const sql::LexicalReading &reading : readings) {
        PasswordClauseReader reader(text, mentions, dialect == sql::LexicalDialect::mysql);
        sql::readCodeTokens(text, reading, [&reader](const CodeToken &token) { reader.take(token); });
        spans += reader.finish();
    }
    return spans;
}

// Where a pattern matches, left to right. One pass over the text: a match at each of many offsets
// would check the whole text's encoding each time.
QList<Span> matchesOf(const QRegularExpression &expression, const QString &text)
{
    QList<Span> found;
    for (QRegularExpressionMatchIterator it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.append({match.capturedStart(), match.capturedEnd()});
    }
    return found;
}

// PEM private-key blocks, each from its begin marker through the nearest end marker after it.
QList<Span> privateKeys(const QString &text)
{
    static const QRegularExpression opening(QStringLiteral(R"(-----BEGIN\s+(?:RSA\s+)?PRIVATE\s+KEY-----)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closing(QStringLiteral(R"(-----END\s+(?:RSA\s+)?PRIVATE\s+KEY-----)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QList<Span> ends = matchesOf(closing, text);
    QList<Span> spans;
    qsizetype from = 0;
    for (const Span &begins : matchesOf(opening, text)) {
        if (begins.start < from)
            continue;
        const auto end = std::lower_bound(ends.begin(), ends.end(), begins.end,
                                          [](const Span &span, qsizetype at) { return span.start < at; });
        // Once a block has no end, none after it has one either.
        if (end == ends.end())
            break;
        spans.append({begins.start, end->end});
        from = end->end;
    }
    return spans;
}

// The place after "\s*VALUES\s*(" read from at, or -1.
qsizetype afterValuesOpening(const QString &text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (QStringView(text).mid(at, 6).compare(QLatin1StringView("VALUES"), Qt::CaseInsensitive) != 0)
        return -1;
    at += 6;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at < text.size() && text.at(at) == u'(' ? at + 1 : -1;
}

// The values of an insert into credential columns, as
// "(INSERT\s+INTO\s+\S+\s*\([^)]*(?:password|secret|token|api_key|credentials)[^)]*\)\s*VALUES\s*\()[^)]*(\))"
// matches them, read without going back over the text: where the next ")" stands is kept, and the
// credential names are looked up among their places.
QList<Span> credentialInsertValues(const QString &text)
{
    static const QRegularExpression insertInto(QStringLiteral(R"(INSERT\s+INTO\s+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression credentialNames(QStringLiteral("password|secret|token|api_key|credentials"),
                                                    QRegularExpression::CaseInsensitiveOption);
    const QList<qsizetype> names = mentionsOf(text, credentialNames);
    if (names.isEmpty())
        return {};
    const auto namesWithin = [&names](qsizetype start, qsizetype end) {
        const auto name = std::lower_bound(names.begin(), names.end(), start);
        return name != names.end() && *name < end;
    };
    // The first ")" at or after a place: no ")" stands in [knownFrom, knownClose).
    qsizetype knownFrom = -1;
    qsizetype knownClose = -1;
    const auto firstClose = [&](qsizetype at) {
        if (knownFrom < 0 || at < knownFrom || (knownClose >= 0 && at > knownClose)) {
            knownFrom = at;
            knownClose = text.indexOf(u')', at);
        }
        return knownClose;
    };
    QList<Span> spans;
    qsizetype from = 0;
    for (const Span &insert : matchesOf(insertInto, text)) {
        if (insert.start < from)
            continue;
        const qsizetype table = insert.end;
        qsizetype tableEnd = table;
        while (tableEnd < text.size() && !text.at(tableEnd).isSpace())
            ++tableEnd;
        // The columns open after the table's name and blanks, or else at the last "(" inside it.
        QList<qsizetype> openings;
        qsizetype after = tableEnd;
        while (after < text.size() && text.at(after).isSpace())
            ++after;
        if (after < text.size() && text.at(after) == u'(')
            openings.append(after);
        for (qsizetype at = tableEnd - 1; at > table; --at) {
            if (text.at(at) == u'(')
                openings.append(at);
        }
        std::optional<Span> values;
        bool unclosed = false;
        for (const qsizetype open : std::as_const(openings)) {
            const qsizetype close = firstClose(open + 1);
            if (close < 0) {
                unclosed = true;
                break;
            }
            if (!namesWithin(open + 1, close))
                continue;
            const qsizetype valuesStart = afterValuesOpening(text, close + 1);
            if (valuesStart < 0)
                continue;
            const qsizetype valuesEnd = firstClose(valuesStart);
            if (valuesEnd < 0) {
                unclosed = true;
                break;
            }
            values = Span{valuesStart, valuesEnd};
            break;
        }
        // With no ")" left, no later insert matches either.
        if (unclosed)
            break;
        if (values) {
            spans.append(*values);
            from = values->end + 1;
        }
    }
    return spans;
}

struct Rule {
    const char *pattern;     // none: the rule is read by spansOf
    const char *replacement; // \1 and \2 stand for the capture groups; or the text in each span's place
    QList<Span> (*spansOf)(const QString &) = nullptr;
};

// Applied in order after the URL and password rules, each to the output of the ones before.
const Rule rules[] = {
    {R"((api[_-]?key\s*[=:]\s*)['"]?[a-zA-Z0-9_\-]{16,}['"]?)", R"(\1[REDACTED])"},
    {R"((token\s*[=:]\s*)['"]?[a-zA-Z0-9_\-\.]{16,}['"]?)", R"(\1[REDACTED])"},
    {R"((secret\s*[=:]\s*)['"]?[a-zA-Z0-9_\-]{8,}['"]?)", R"(\1[REDACTED])"},
    {R"((bearer\s+)[a-zA-Z0-9_\-\.]+\b)", R"(\1[REDACTED])"},
    {R"((AKIA)[A-Z0-9]{16})", "[REDACTED_AWS_KEY]"},
    {R"((aws_secret_access_key\s*[=:]\s*)['"]?[a-zA-Z0-9/+=]{40}['"]?)", R"(\1[REDACTED])"},
    {R"((aws_access_key_id\s*[=:]\s*)['"]?[A-Z0-9]{20}['"]?)", R"(\1[REDACTED])"},
    {R"(\b\d{4}[\s\-]?\d{4}[\s\-]?\d{4}[\s\-]?\d{4}\b)", "[REDACTED_CC]"},
    {R"(\b\d{3}[\s\-]?\d{2}[\s\-]?\d{4}\b)", "[REDACTED_SSN]"},
    {nullptr, "[REDACTED_PRIVATE_KEY]", privateKeys},
    {R"(\beyJ[A-Za-z0-9_\-]*\.eyJ[A-Za-z0-9_\-]*\.[A-Za-z0-9_\-]*\b)", "[REDACTED_JWT]"},
    {nullptr, "[REDACTED]", credentialInsertValues},
    // The column's name may be quoted as each engine quotes names.
    {R"((UPDATE\s+\S+\s+SET\s+[`"\[]?(?:password|secret|token|api_key|credentials)[`"\]]?\s*=\s*)['"][^'"]+['"])",
     R"(\1'[REDACTED]')"},
};

struct CompiledRule {
    std::optional<QRegularExpression> expression;
    QString replacement;
    QList<Span> (*spansOf)(const QString &);
};

// Compiled once: every recorded statement goes through all of them.
const QList<CompiledRule> &compiledRules()
{
    static const QList<CompiledRule> compiled = [] {
        QList<CompiledRule> list;
        for (const Rule &rule : rules) {
            if (!rule.pattern) {
                list.append({std::nullopt, QString::fromUtf8(rule.replacement), rule.spansOf});
                continue;
            }
            QRegularExpression expression(QString::fromUtf8(rule.pattern), QRegularExpression::CaseInsensitiveOption);
            if (expression.isValid())
                list.append({std::move(expression), QString::fromUtf8(rule.replacement), nullptr});
        }
        return list;
    }();
    return compiled;
}

void hideSpans(RedactedStatement &result, const QList<Span> &spans, const QString &replacement = redactedValue)
{
    if (spans.isEmpty())
        return;
    result.text = withSpansHidden(result.text, spans, replacement);
    result.wasSanitized = true;
}

} // namespace

RedactedStatement redactStatement(const QString &statement, DatabaseType databaseType)
{
    RedactedStatement result{statement, false};
    hideSpans(result, urlPasswords(result.text));
    hideSpans(result, passwordClauses(result.text, databaseType));
    for (const CompiledRule &rule : compiledRules()) {
        if (!rule.expression) {
            hideSpans(result, rule.spansOf(result.text), rule.replacement);
            continue;
        }
        QString replaced = result.text;
        replaced.replace(*rule.expression, rule.replacement);
        // A rule that matched nothing leaves the text shared, unread again.
        if (!replaced.isSharedWith(result.text) && replaced != result.text) {
            result.text = replaced;
            result.wasSanitized = true;
        }
    }
    return result;
}

std::optional<QString> tableNameInStatement(const QString &statement)
{
    static const QRegularExpression expressions[] = {
        QRegularExpression(QStringLiteral(R"((?:FROM|INTO|UPDATE|TABLE)\s+[`"']?(\w+)[`"']?)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"((?:JOIN)\s+[`"']?(\w+)[`"']?)"), QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &expression : expressions) {
        const QRegularExpressionMatch match = expression.match(statement);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}
