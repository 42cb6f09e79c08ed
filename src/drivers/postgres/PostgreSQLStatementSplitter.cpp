#include "drivers/postgres/PostgreSQLStatementSplitter.h"

namespace postgres {

QStringList splitStatements(const QString &text)
{
    enum class Mode { normal, singleQuoted, escapeString, doubleQuoted, dollarQuoted, lineComment, blockComment };
    QStringList statements;
    QString current;
    Mode mode = Mode::normal;
    QString tag;
    int commentDepth = 0;
    const qsizetype n = text.size();

    const auto isTagChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    const auto finish = [&]() {
        const QString trimmed = current.trimmed();
        if (!trimmed.isEmpty())
            statements.append(trimmed);
        current.clear();
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        switch (mode) {
        case Mode::normal:
            if (c == QLatin1Char('\'')) {
                // E'...' strings take backslash escapes; the E must start a word.
                const bool escape = i > 0 && (text.at(i - 1) == QLatin1Char('E') || text.at(i - 1) == QLatin1Char('e'))
                    && (i < 2 || !(isTagChar(text.at(i - 2)) || text.at(i - 2) == QLatin1Char('$')));
                current.append(c);
                mode = escape ? Mode::escapeString : Mode::singleQuoted;
            } else if (c == QLatin1Char('"')) {
                current.append(c);
                mode = Mode::doubleQuoted;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                current.append(QLatin1String("--"));
                ++i;
                mode = Mode::lineComment;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                current.append(QLatin1String("/*"));
                ++i;
                commentDepth = 1;
                mode = Mode::blockComment;
            } else if (c == QLatin1Char('$')
                       && !(i > 0 && (isTagChar(text.at(i - 1)) || text.at(i - 1) == QLatin1Char('$')))) {
                // Inside a word the dollar belongs to the identifier (a$b$), not to a quote.
                qsizetype j = i + 1;
                while (j < n && isTagChar(text.at(j)))
                    ++j;
                if (j < n && text.at(j) == QLatin1Char('$')) {
                    tag = text.mid(i, j - i + 1);
                    current.append(tag);
                    i = j;
                    mode = Mode::dollarQuoted;
                } else {
                    current.append(c);
                }
            } else if (c == QLatin1Char(';')) {
                finish();
            } else {
                current.append(c);
            }
            break;
        case Mode::singleQuoted:
            current.append(c);
            if (c == QLatin1Char('\'')) {
                if (next == QLatin1Char('\'')) {
                    current.append(next);
                    ++i;
                } else {
                    mode = Mode::normal;
                }
            }
            break;
        case Mode::escapeString:
            current.append(c);
            if (c == QLatin1Char('\\') && i + 1 < n) {
                current.append(next);
                ++i;
            } else if (c == QLatin1Char('\'')) {
                if (next == QLatin1Char('\'')) {
                    current.append(next);
                    ++i;
                } else {
                    mode = Mode::normal;
                }
            }
            break;
        case Mode::doubleQuoted:
            current.append(c);
            if (c == QLatin1Char('"'))
                mode = Mode::normal;
            break;
        case Mode::dollarQuoted:
            if (c == QLatin1Char('$') && QStringView(text).mid(i).startsWith(tag)) {
                current.append(tag);
                i += tag.size() - 1;
                mode = Mode::normal;
            } else {
                current.append(c);
            }
            break;
        case Mode::lineComment:
            current.append(c);
            if (c == QLatin1Char('\n'))
                mode = Mode::normal;
            break;
        case Mode::blockComment:
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                current.append(QLatin1String("/*"));
                ++i;
                ++commentDepth;
            } else if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                current.append(QLatin1String("*/"));
                ++i;
                if (--commentDepth == 0)
                    mode = Mode::normal;
            } else {
                current.append(c);
            }
            break;
        }
    }
    finish();
    return statements;
}

} // namespace postgres
