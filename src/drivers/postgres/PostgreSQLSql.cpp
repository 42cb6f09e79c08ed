/*
 * Turns names, parameters and statement text into PostgreSQL SQL pieces, and converts timestamp
 * and time-of-day values between text and microsecond counts. Names that pass the shared check are
 * quoted directly, while other names and literals go through the sql quoting helpers. Statement
 * splitting is a single pass over the text with a mode for each kind of quote or comment. The
 * time-of-day value keeps one microsecond count, from which its text, JSON and wire forms are all
 * made.
 */
#include "drivers/postgres/PostgreSQLSql.h"

#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/SQLQuoting.h"
#include "model/CodingError.h"
#include "model/DatabaseError.h"
#include "model/JsonCoding.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace {

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

// Marks count too, so a letter written with a separate combining accent passes; a name still
// cannot start with a mark.
bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Counts what a reader sees as characters: a letter plus a combining accent is one. The finder
// returns -1 past the last boundary, which ends the loop.
qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString trimmedWhitespace(const QString &text)
{
    return text.trimmed();
}

// Checks shared by table and column names; the messages differ only in their subject.
QString checkedName(const QString &name, const QString &subject)
{
    // The checks run on the trimmed text because that is what is returned; a name of blanks alone
    // therefore fails as empty.
    const QString trimmed = trimmedWhitespace(name);
    const auto fail = [](const QString &message) {
        throw DatabaseError(DatabaseError::Code::configurationError, message);
    };
    // fail throws, so the checks below can rely on at least one character, which scalars.first()
    // needs.
    if (trimmed.isEmpty())
        fail(subject + QStringLiteral(" cannot be empty"));
    if (perceivedLength(trimmed) >= 64)
        fail(subject + QStringLiteral(" too long (max 63 characters)"));
    // Whole code points are tested, since a letter outside the basic plane is two QChars and
    // neither half is a letter.
    const QList<uint> scalars = trimmed.toUcs4();
    if (!(isLetter(scalars.first()) || scalars.first() == U'_'))
        fail(subject + QStringLiteral(" must start with letter or underscore"));
    for (uint c : scalars) {
        if (!(isAlphanumeric(c) || c == U'_' || c == U'$'))
            fail(subject + QStringLiteral(" contains invalid characters"));
    }
    return trimmed;
}

} // namespace

QString quotedName(const QString &name)
{
    return sql::quotedName(name);
}

QString quotedLiteral(const QString &text)
{
    return sql::quotedLiteral(text);
}

QString quoteIdentifier(const QString &name, const std::optional<QString> &schema)
{
    const QString trimmed = checkedName(name, QStringLiteral("Identifier"));
    if (!schema)
        return QLatin1Char('"') + trimmed + QLatin1Char('"');
    // The checked name cannot hold a double quote, so plain quotes are enough; the schema is not
    // checked and goes through quotedName. Name orders with schema sales gives "sales"."orders".
    return quotedName(*schema) + QStringLiteral(".\"") + trimmed + QLatin1Char('"');
}

QString quoteColumnName(const QString &name)
{
    return QLatin1Char('"') + checkedName(name, QStringLiteral("Column name")) + QLatin1Char('"');
}

// Copies the text into current and cuts at a semicolon only in normal mode, so SELECT ';'; SELECT
// 2; gives two statements. The cutting semicolons are dropped and comments stay in their
// statement. A quote or comment left open runs to the end of the text, and the remainder becomes
// the last piece.
QStringList splitStatements(const QString &text)
{
    enum class Mode { normal, singleQuoted, escapeString, doubleQuoted, dollarQuoted, lineComment, blockComment };
    QStringList statements;
    QString current;
    Mode mode = Mode::normal;
    // The whole opening delimiter with both dollars, such as $fn$, kept for finding the matching
    // close.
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
                // A parameter such as $1 followed by a blank has no second dollar here and is
                // copied as plain text; $$ has an empty tag and opens a quote.
                if (j < n && text.at(j) == QLatin1Char('$')) {
                    tag = text.mid(i, j - i + 1);
                    current.append(tag);
                    // Leaves i on the delimiter's last dollar, so the loop's own step moves to the
                    // first character of the body.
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
                // A doubled quote is taken as a pair and the string goes on. A backslash has no
                // meaning in this mode.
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
            // The backslash takes the next character with it, whatever it is: \' does not close
            // the string, and in \\' the quote does.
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
            // No look-ahead is needed for a doubled quote: the first one closes the name and the
            // second opens it again at once, with no semicolon able to come between.
            current.append(c);
            if (c == QLatin1Char('"'))
                mode = Mode::normal;
            break;
        case Mode::dollarQuoted:
            // Only the same tag closes the quote, so $b$ and any semicolon inside $a$ ... $a$ are
            // body text.
            if (c == QLatin1Char('$') && QStringView(text).mid(i).startsWith(tag)) {
                current.append(tag);
                // One less than the tag's length, as the loop adds the last step.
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
    // The last statement may have no semicolon after it.
    finish();
    return statements;
}

// Picks the cast by type OID: parameter 2 with OID 3802 gives $2::jsonb. An OID without a case and
// below 16384 gets the bare placeholder.
QString parameterPlaceholder(int parameterNumber, quint32 typeOid, const std::optional<QString> &typeName)
{
    QString text = QLatin1Char('$') + QString::number(parameterNumber);
    switch (typeOid) {
    case 3802: return text + QStringLiteral("::jsonb");
    case 114: return text + QStringLiteral("::json");
    case 790: return text + QStringLiteral("::money");
    case 1700: return text + QStringLiteral("::numeric");
    case 2950: return text + QStringLiteral("::uuid");
    case 1083: return text + QStringLiteral("::time");
    case 1114: return text + QStringLiteral("::timestamp");
    case 1184: return text + QStringLiteral("::timestamptz");
    case 1082: return text + QStringLiteral("::date");
    case 142: return text + QStringLiteral("::xml");
    case 17: return text + QStringLiteral("::bytea");
    default: break;
    }
    // Types created in the database have no fixed OID to list, so the cast uses the given name,
    // quoted to keep its case; without a name no cast is written.
    if (typeOid >= 16384 && typeName)
        return text + QStringLiteral("::") + quotedName(*typeName);
    return text;
}

QString parameterAssignment(const QString &columnName, int parameterNumber, quint32 typeOid,
                            const std::optional<QString> &typeName)
{
    // Column id, parameter 3 and OID 2950 give "id" = $3::uuid.
    return quotedName(columnName) + QStringLiteral(" = ") + parameterPlaceholder(parameterNumber, typeOid, typeName);
}

TimestampTZError::TimestampTZError(Kind kind, const QString &message)
    : DatabaseError(Code::operationFailed, describe(kind, message)), kind(kind)
{
}

// Static because the constructor needs the text for its base before the object's own members
// exist. Only invalidFormat uses the caller's message; the other kinds have fixed wording.
QString TimestampTZError::describe(Kind kind, const QString &message)
{
    switch (kind) {
    case Kind::invalidFormat: return message;
    case Kind::invalidPostgreSQLFormat: return QStringLiteral("Invalid PostgreSQL timestamptz format");
    case Kind::invalidSQLServerFormat: return QStringLiteral("Invalid SQL Server datetimeoffset format");
    case Kind::timezoneConversionFailed: return QStringLiteral("Failed to convert timezone");
    }
    return message;
}

qint64 parseTimestampTZMicroseconds(const QString &text)
{
    // Date, time and a required offset; PostgreSQL's own output form (whole-hour offsets, one to
    // six fraction digits) reads as well as the basic and extended offset forms.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?(Z|[+-]\\d{2}(?::?\\d{2})?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt(), second = match.captured(6).toInt();
    // The pattern checks digit counts only, so ranges are checked here: 2023-02-30 and a second of
    // 60 both match it and are refused.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
    const QString fraction = match.captured(7);
    // Zeros are added on the right because the digits are a fraction: .5 becomes 500000
    // microseconds, not 5.
    const qint64 micros = fraction.isEmpty() ? 0 : (fraction + QString(6 - fraction.size(), QLatin1Char('0'))).toLongLong();
    qint64 offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        // Without the colon, +05:30 and +0530 read alike; +05 leaves two digits and so zero
        // minutes.
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const qint64 localSeconds = QDateTime(date, QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
    // The clock time was read as if it were UTC, so the offset is taken away: 14:05:09+0530 has
    // 19800 seconds of offset and is 08:35:09 UTC. The fraction is added forward before 1970 too:
    // 1969-12-31 23:59:59.5Z is -1 second plus 500000, or -500000.
    return (localSeconds - offsetSeconds) * 1000000 + micros;
}

QDateTime parseTimestampTZ(const QString &text)
{
    const qint64 micros = parseTimestampTZMicroseconds(text);
    // QDateTime holds milliseconds, so the last three fraction digits are lost;
    // parseTimestampTZMicroseconds keeps them.
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
}

QString PostgresTimeOfDayValue::description() const
{
    // For example, 45296789012 is 45296 whole seconds, giving 12:34:56, with 789012 left over as
    // the fraction.
    const qint64 m = m_microseconds;
    const qint64 hours = m / 3600000000LL;
    const qint64 totalSeconds = m / 1000000;
    const qint64 minutes = (totalSeconds % 3600) / 60;
    const qint64 seconds = (totalSeconds % 3600) % 60;
    const qint64 fraction = m - totalSeconds * 1000000;
    const auto two = [](qint64 v) { return (QStringLiteral("0") + QString::number(v)).right(2); };
    QString text = two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    // Padded on the left to six digits, so 12 microseconds read .000012; a zero fraction is left
    // out.
    const QString six = (QStringLiteral("00000") + QString::number(fraction)).right(6);
    if (six != QLatin1String("000000"))
        text += QLatin1Char('.') + six;
    return text;
}

std::optional<PostgresTimeOfDayValue> PostgresTimeOfDayValue::fromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?<hour>(?:0?[0-9])|1[0-9]|2[0-3]):(?<min>[0-5][0-9]):(?<sec>[0-5][0-9])(?:\\.(?<us>[0-9]{1,6}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString us = match.captured(QStringLiteral("us"));
    // An absent fraction is captured as empty and becomes six zeros. For 1:02:03.5 the result is
    // 3723 seconds and 500000, or 3723500000.
    us += QString(6 - us.size(), QLatin1Char('0'));
    const qint64 seconds = match.captured(QStringLiteral("hour")).toLongLong() * 3600
        + match.captured(QStringLiteral("min")).toLongLong() * 60 + match.captured(QStringLiteral("sec")).toLongLong();
    return PostgresTimeOfDayValue(seconds * 1000000 + us.toLongLong());
}

nlohmann::ordered_json PostgresTimeOfDayValue::toJson() const
{
    return nlohmann::ordered_json(description().toStdString());
}

PostgresTimeOfDayValue PostgresTimeOfDayValue::fromJson(const nlohmann::ordered_json &json)
{
    const QString text = json_coding::decodeString(json, {});
    const auto value = fromText(text);
    // The JSON text must meet the same pattern as fromText.
    if (!value)
        throw DecodingError(DecodingError::Kind::dataCorrupted, QStringLiteral("Unable to decode time string"));
    return *value;
}

void PostgresTimeOfDayValue::appendWire(QByteArray &buffer) const
{
    PgWire::appendInt64(buffer, m_microseconds);
}

PostgresTimeOfDayValue PostgresTimeOfDayValue::readWire(const QByteArray &data, qsizetype &offset, quint32 oid)
{
    // The parameter is called oid here so that typeOid still names the class constant it is
    // compared with.
    if (oid != typeOid)
        throw PgDecodingError(PgDecodingError::Code::typeMismatch, QStringLiteral("time"));
    // Both checks come before offset moves, so a failed read leaves the caller's position
    // unchanged.
    if (data.size() - offset < 8)
        throw PgDecodingError(PgDecodingError::Code::missingData, QStringLiteral("time"));
    const qint64 value = PgWire::readInt64(data.constData() + offset);
    offset += 8;
    return PostgresTimeOfDayValue(value);
}
