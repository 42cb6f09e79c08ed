#include "drivers/sql/SQLCodeReading.h"

#include <functional>

namespace sql {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isIdentifierCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// What one stretch of a statement is to the engine.
enum class Piece {
    code,               // characters of code
    comment,            // a whole comment
    literal,            // a whole quoted string or dollar-quoted body
    quotedName,         // a whole quoted name
    executableOpening,  // "/*!" or "/*M!": what follows is code
};

struct Stretch {
    Piece piece;
    qsizetype start;
    qsizetype end; // one past
    bool escapedName = false;
};

class Reader {
public:
    Reader(const QString &text, const LexicalReading &reading) : m_text(text), m_reading(reading) { }

    void run(const std::function<void(const Stretch &)> &onStretch)
    {
        const bool mysql = m_reading.dialect == LexicalDialect::mysql;
        const bool postgres = m_reading.dialect == LexicalDialect::postgres;
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text.at(i);
            Stretch stretch{Piece::code, i, i + 1};
            if (c == u'-' && at(i + 1) == u'-'
                // MySQL reads "--" as a comment only before a blank or a control character.
                && (!mysql || i + 2 >= n || at(i + 2).isSpace() || at(i + 2).category() == QChar::Other_Control)) {
                stretch = {Piece::comment, i, lineCommentEnd(i + 2)};
            } else if (mysql && c == u'#') {
                stretch = {Piece::comment, i, lineCommentEnd(i + 1)};
            } else if (c == u'/' && at(i + 1) == u'*') {
                const bool executable = mysql && (at(i + 2) == u'!' || (at(i + 2) == u'M' && at(i + 3) == u'!'));
                if (executable) {
                    // The server runs what the comment holds: only its opening goes.
                    stretch = {Piece::executableOpening, i, i + (at(i + 2) == u'!' ? 3 : 4)};
                    m_inExecutableComment = true;
                } else {
                    stretch = {Piece::comment, i, blockCommentEnd(i, postgres)};
                }
            } else if (c == u'*' && at(i + 1) == u'/' && m_inExecutableComment) {
                // The closing of an executable comment is code that ends it, never a new opening.
                m_inExecutableComment = false;
                stretch = {Piece::code, i, i + 2};
            } else if (c == u'\'') {
                // PostgreSQL's E'...' strings take backslash escapes whatever the setting.
                const bool escapeString = postgres && i > 0 && (at(i - 1) == u'E' || at(i - 1) == u'e')
                    && (i < 2 || !isIdentifierCharacter(at(i - 2)));
                stretch = {Piece::literal, i, quotedEnd(i, c, m_reading.backslashEscapes || escapeString)};
            } else if (c == u'"') {
                const bool string = mysql && m_reading.doubleQuotedStrings;
                stretch = {string ? Piece::literal : Piece::quotedName, i,
                           quotedEnd(i, c, string && m_reading.backslashEscapes)};
                // PostgreSQL's U&"..." names hold escapes this reading does not decode.
                stretch.escapedName = postgres && i >= 2 && at(i - 1) == u'&' && (at(i - 2) == u'U' || at(i - 2) == u'u')
                    && (i < 3 || !isIdentifierCharacter(at(i - 3)));
            } else if (c == u'`' && !postgres) {
                stretch = {Piece::quotedName, i, quotedEnd(i, c, false)};
            } else if (c == u'[' && m_reading.dialect == LexicalDialect::sqlite) {
                const qsizetype close = m_text.indexOf(u']', i + 1);
                stretch = {Piece::quotedName, i, close < 0 ? n : close + 1};
            } else if (c == u'$' && postgres && (i == 0 || !isIdentifierCharacter(at(i - 1)))) {
                if (const qsizetype end = dollarQuoteEnd(i); end >= 0)
                    stretch = {Piece::literal, i, end};
            }
            onStretch(stretch);
            i = stretch.end;
        }
    }

private:
    QChar at(qsizetype index) const { return index < m_text.size() ? m_text.at(index) : QChar(); }

    // A line comment ends before the line break, and inside an executable comment also before
    // its "*/", where the server may end it.
    qsizetype lineCommentEnd(qsizetype from) const
    {
        for (qsizetype i = from; i < m_text.size(); ++i) {
            if (isLineBreak(m_text.at(i)))
                return i;
            if (m_inExecutableComment && m_text.at(i) == u'*' && at(i + 1) == u'/')
                return i;
        }
        return m_text.size();
    }

    // The end of a quoted run; a doubled quote stays inside, and so does a quote after a backslash
    // where backslashes escape. Unterminated: the end of the text.
    qsizetype quotedEnd(qsizetype from, QChar quote, bool backslashEscapes) const
    {
        qsizetype i = from + 1;
        while (i < m_text.size()) {
            const QChar c = m_text.at(i);
            if (backslashEscapes && c == u'\\') {
                i += 2;
            } else if (c == quote) {
                if (at(i + 1) == quote)
                    i += 2;
                else
                    return i + 1;
            } else {
                ++i;
            }
        }
        return m_text.size();
    }

    // PostgreSQL nests block comments.
    qsizetype blockCommentEnd(qsizetype from, bool nested) const
    {
        int depth = 1;
        qsizetype i = from + 2;
        while (i < m_text.size()) {
            if (nested && m_text.at(i) == u'/' && at(i + 1) == u'*') {
                ++depth;
                i += 2;
            } else if (m_text.at(i) == u'*' && at(i + 1) == u'/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return m_text.size();
    }

    // The end of a dollar-quoted string, or -1 when no tag opens there. The tag is read by hand:
    // a pattern matched at each "$" would check the whole text each time.
    qsizetype dollarQuoteEnd(qsizetype from) const
    {
        qsizetype i = from + 1;
        for (bool first = true; i < m_text.size(); first = false) {
            char32_t c = m_text.at(i).unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(m_text.at(i), m_text.at(i + 1));
                width = 2;
            }
            if (!(QChar::isLetter(c) || c == u'_' || (!first && QChar::isNumber(c))))
                break;
            i += width;
        }
        if (at(i) != u'$')
            return -1;
        const QStringView delimiter = QStringView(m_text).mid(from, i + 1 - from);
        const qsizetype close = m_text.indexOf(delimiter, i + 1);
        return close < 0 ? m_text.size() : close + delimiter.size();
    }

    const QString &m_text;
    LexicalReading m_reading;
    bool m_inExecutableComment = false;
};

// The name between the quotes of a quoted-name stretch, a doubled quote read as one.
QString quotedNameText(const QString &text, const Stretch &stretch)
{
    const QChar open = text.at(stretch.start);
    const QChar close = open == u'[' ? u']' : open;
    const bool closed = stretch.end - stretch.start >= 2 && text.at(stretch.end - 1) == close;
    QString name = text.mid(stretch.start + 1, stretch.end - stretch.start - (closed ? 2 : 1));
    if (open != u'[')
        name.replace(QString(2, close), QString(close));
    return name;
}

} // namespace

bool CodeToken::isWord(QLatin1StringView upperWord) const
{
    return kind == Kind::word && text.compare(upperWord, Qt::CaseInsensitive) == 0;
}

LexicalReading defaultReading(LexicalDialect dialect)
{
    // MySQL's defaults: backslash escapes, "..." strings.
    const bool mysql = dialect == LexicalDialect::mysql;
    return {dialect, mysql, mysql};
}

QList<LexicalReading> readingsOf(LexicalDialect dialect)
{
    switch (dialect) {
    case LexicalDialect::postgres: return {{dialect, false, false}, {dialect, true, false}};
    case LexicalDialect::mysql:
        return {{dialect, true, true}, {dialect, false, true}, {dialect, true, false}, {dialect, false, false}};
    case LexicalDialect::sqlite: return {{dialect, false, false}};
    }
    return {};
}

void readCodeTokens(const QString &statement, const LexicalReading &reading,
                    const std::function<void(const CodeToken &)> &onToken)
{
    // Code stretches tile the text between the other pieces, so the code waiting to be read is one
    // run of the statement: [codeStart, codeEnd).
    qsizetype codeStart = 0;
    qsizetype codeEnd = 0;
    const auto takeCode = [&] {
        const QStringView code = QStringView(statement).mid(codeStart, codeEnd - codeStart);
        qsizetype i = 0;
        while (i < code.size()) {
            const QChar c = code.at(i);
            qsizetype end = i + 1;
            CodeToken token;
            if (c.isSpace()) {
                i = end;
                continue;
            }
            if (c.isLetter() || c == u'_') {
                while (end < code.size() && isIdentifierCharacter(code.at(end)))
                    ++end;
                token.kind = CodeToken::Kind::word;
            } else if (c.isDigit()) {
                // Digits end where letters begin: "/*!50000INTO" runs INTO.
                while (end < code.size() && code.at(end).isDigit())
                    ++end;
                token.kind = CodeToken::Kind::number;
            }
            token.text = code.mid(i, end - i).toString();
            token.adjoinsPrevious = i > 0 && !code.at(i - 1).isSpace();
            token.start = codeStart + i;
            token.end = codeStart + end;
            onToken(token);
            i = end;
        }
        codeStart = codeEnd;
    };
    Reader(statement, reading).run([&](const Stretch &stretch) {
        if (stretch.piece == Piece::code) {
            if (codeStart == codeEnd)
                codeStart = stretch.start;
            codeEnd = stretch.end;
            return;
        }
        takeCode();
        CodeToken token;
        if (stretch.piece == Piece::literal)
            token = {CodeToken::Kind::literal, statement.mid(stretch.start, stretch.end - stretch.start)};
        else if (stretch.piece == Piece::quotedName)
            token = {CodeToken::Kind::quotedName, quotedNameText(statement, stretch), stretch.escapedName};
        else
            return;
        token.start = stretch.start;
        token.end = stretch.end;
        onToken(token);
    });
    takeCode();
}

QList<CodeToken> codeTokens(const QString &statement, const LexicalReading &reading)
{
    QList<CodeToken> tokens;
    readCodeTokens(statement, reading, [&tokens](const CodeToken &token) { tokens.append(token); });
    return tokens;
}

QList<QList<CodeToken>> callArguments(const QList<CodeToken> &tokens, qsizetype open)
{
    QList<QList<CodeToken>> arguments{{}};
    int depth = 0;
    for (qsizetype i = open; i < tokens.size(); ++i) {
        const CodeToken &token = tokens.at(i);
        if (token.isSymbol(u'(') && depth++ == 0)
            continue;
        if (token.isSymbol(u')') && --depth == 0)
            break;
        if (token.isSymbol(u',') && depth == 1)
            arguments.append(QList<CodeToken>());
        else
            arguments.last().append(token);
    }
    return arguments;
}

QString codeOnly(const QString &statement, LexicalDialect dialect)
{
    QString out;
    out.reserve(statement.size());
    Reader(statement, defaultReading(dialect)).run([&](const Stretch &stretch) {
        if (stretch.piece == Piece::code)
            out += QStringView(statement).mid(stretch.start, stretch.end - stretch.start);
        else
            out += u' ';
    });
    return out;
}

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

} // namespace sql
