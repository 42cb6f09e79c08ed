/*
 * Turns a value or an edited text, together with the column's type number, into the parameter sent
 * to the server, and writes the SQL placeholder that goes with it. bindValue sends binary where
 * the kind of value fits the type and otherwise hands a text to bindValueFromText, which reads it
 * by type and chooses binary, typed text or plain text. No result stands for null; text that
 * cannot be converted throws DatabaseError. The casts of parameterPlaceholder complete the
 * parameters that go as plain text or in another type, so both must change together.
 */
#include "drivers/postgres/PostgresParameterBinding.h"

#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgresDatabaseTypes.h"
#include "drivers/postgres/PostgresTextFormatValues.h"
#include "drivers/postgres/PostgresTimestampTZ.h"
#include "model/DoubleText.h"
#include "platform/JSONTree.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace postgres {

namespace {

// The tail starts with the closing quote and ends before the column name, as in: Cannot convert
// 'abc' to Int16 for column age. Since this never returns, callers may use their optional right
// after the check.
[[noreturn]] void conversionFailed(const QString &text, const char *tail, const QString &column)
{
    throw DatabaseError(DatabaseError::Code::operationFailed,
                        QStringLiteral("Cannot convert '") + text + QLatin1String(tail) + column);
}

DatabaseError unreadableDate(const QString &text)
{
    return DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Unable to parse date string ") + text);
}

std::optional<qint64> integerOf(const QString &text, int bits)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const auto value = DatabaseError::parsePosition(text);
    if (!value)
        return std::nullopt;
    // A shift by 63 would not leave a valid positive qint64, so 64 bits take the type's maximum
    // and skip the range check below. For 16 bits the limit is 32767, and -limit - 1 lets -32768
    // through.
    const qint64 limit = bits == 64 ? std::numeric_limits<qint64>::max() : (qint64(1) << (bits - 1)) - 1;
    if (bits < 64 && (*value > limit || *value < -limit - 1))
        return std::nullopt;
    return value;
}

// The C standard's conversion in the C locale, reading the whole text.
std::optional<double> floatingOf(const QString &text, bool single)
{
    const QByteArray bytes = text.toUtf8();
    // The C functions skip leading white space and stop at a NUL, so both are refused here; the
    // empty text would otherwise pass the end check below with the value 0.
    if (bytes.isEmpty() || std::isspace(uchar(bytes.at(0))) || bytes.at(0) == '\0' || bytes.contains('\0'))
        return std::nullopt;
    // Created once and kept for the life of the process. With it the point is the decimal sign
    // even when the process runs in a locale that uses a comma.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    errno = 0;
    // A single is read by strtof_l so that it is rounded once, straight to float. Widening it to
    // double loses nothing, and floatBytes gets the same float back.
    double value = single ? double(strtof_l(bytes.constData(), &end, cLocale)) : strtod_l(bytes.constData(), &end, cLocale);
    // Anything left over refuses the text: 1.5x stops at the x.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// The bit pattern is copied into an integer of the same size, so that floats leave through the
// same writers, and in the same byte order, as integers.
QByteArray floatBytes(double value, bool single)
{
    QByteArray out;
    if (single) {
        const float f = float(value);
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        PgWire::appendInt32(out, qint32(bits));
    } else {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        PgWire::appendInt64(out, qint64(bits));
    }
    return out;
}

// The value must already fit the given bits, since the casts would cut it without notice;
// integerOf and the range checks in bindValue see to that. Sizes other than 16 and 32 are written
// as 64 bits.
PgParam integerParam(qint64 value, int bits)
{
    QByteArray out;
    if (bits == 16)
        PgWire::appendInt16(out, qint16(value));
    else if (bits == 32)
        PgWire::appendInt32(out, qint32(value));
    else
        PgWire::appendInt64(out, value);
    return PgParam::binaryValue(bits == 16 ? 21 : bits == 32 ? 23 : 20, out);
}

std::optional<QUuid> uuidOf(const QString &text)
{
    // The pattern comes first because QUuid::fromString also takes a form in braces and answers a
    // failure with the null UUID, which could not be told from a valid text of all zeros.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QByteArray uuidBytes(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

// An array text in what only PostgreSQL's own array reading understands (quoted or escaped
// elements, inner braces, NULL elements, bounds as in [0:1]={1,2}): the form cells show arrays in.
bool isServerArrayText(const QString &text)
{
    // Matches one or more bounds before the equals sign, such as [0:1]={1,2} or [1:2][0:1]=.
    static const QRegularExpression bounds(QStringLiteral("^\\s*(\\[\\s*[-+]?\\d+\\s*:\\s*[-+]?\\d+\\s*\\])+\\s*="));
    if (bounds.match(text).hasMatch())
        return true;
    const QStringView trimmed = QStringView(text).trimmed();
    // A list in square brackets or without any goes to parseArrayLiteral instead.
    if (!trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}')))
        return false;
    const QStringView body = trimmed.mid(1, trimmed.size() - 2);
    // One such character is enough, since parseArrayLiteral cuts at every comma and knows neither
    // quotes nor nesting: {"a,b"} would come out as two pieces.
    if (body.contains(QLatin1Char('"')) || body.contains(QLatin1Char('\\')) || body.contains(QLatin1Char('{'))
        || body.contains(QLatin1Char('}')))
        return true;
    // {1, null} counts as server text through its second piece. Read as a short list, the word
    // would become an ordinary text element or fail as a number.
    const auto pieces = body.split(QLatin1Char(','));
    return std::any_of(pieces.begin(), pieces.end(),
                       [](QStringView piece) { return piece.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0; });
}

bool isControl(QChar c)
{
    // Tabs and line breaks count, a plain space does not.
    return c.unicode() < 32;
}

// A text that is JSON goes as it is, so every escape inside its strings keeps its meaning. Only
// a JSON string whose content is itself a JSON object or array (JSON copied as a quoted string)
// goes as that object or array; the server's cast judges everything else.
QString preparedJSON(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isControl(text.at(start)))
        ++start;
    while (end > start && isControl(text.at(end - 1)))
        --end;
    const QString json = text.mid(start, end - start);
    if (!json.startsWith(QLatin1Char('"')))
        return json;
    // Deep enough for any document a person writes into a string, shallow enough for the stack.
    constexpr int maxDepth = 256;
    // The first reading undoes the escapes of the outer string, the second reads what was inside.
    // A quoted {\"a\":1} thus goes as {"a":1}, while "abc" or "12" stays a JSON string, because
    // its content is neither object nor array.
    const auto outer = readJSONTree(json.toStdString(), maxDepth);
    const auto *string = std::get_if<JSONTreeValue>(&outer);
    if (!string || string->kind() != JSONTreeValue::Kind::text)
        return json;
    const auto inner = readJSONTree(string->text(), maxDepth);
    const auto *content = std::get_if<JSONTreeValue>(&inner);
    if (!content || (content->kind() != JSONTreeValue::Kind::object && content->kind() != JSONTreeValue::Kind::array))
        return json;
    return QString::fromStdString(string->text());
}

// A date as the server writes it (a BC date, a year past 9999, infinity) goes as it is, and so does
// one of day, month and year in digits, which the server reads in the session's own field order, as
// the editor reads it; the other usual forms are read here, as the calendar date read: the server's
// time zone must not move it.
QString dateText(const QString &text)
{
    // The back reference asks for the same separator twice: 3/4/2024 passes as it is, 3/4-2024
    // does not.
    static const QRegularExpression serverForm(QStringLiteral(
        "^(?:-?infinity|[0-9]{4,}-[0-9]{2}-[0-9]{2}(?: BC)?|[0-9]{1,2}([/.-])[0-9]{1,2}\\1[0-9]{4})$"));
    if (serverForm.match(text).hasMatch())
        return text;
    // Only the calendar date is kept: Mar 05, 2024 becomes 2024-03-05, and a time of day in the
    // text is dropped. Text in none of the known forms throws inside parseDateText.
    const QDate date = parseDateText(text).date();
    // A signed year ("-0043-03-15") counts years differently here and in astronomy; the server
    // reads neither, and its BC form above says which year is meant.
    if (date.year() < 1)
        throw unreadableDate(text);
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString isoText(const QDateTime &instant)
{
    // The Z in the format is a literal and is true only because of the conversion to UTC before
    // it. Fractions of a second are not written.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString shortestDouble(double value)
{
    QString text = doubleText(value);
    // A whole number is marked as a floating one, so 5 goes as 5.0. Infinity and NaN are left
    // alone, as are texts that have a point or an exponent.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

DatabaseError nulInText(const QString &columnName)
{
    return DatabaseError(DatabaseError::Code::operationFailed,
                         QStringLiteral("The value of column \"%1\" holds a NUL character, which PostgreSQL text cannot "
                                        "hold; nothing was sent.")
                             .arg(columnName));
}

// The server's binary array form: the number of dimensions, a flag for nulls and the element type,
// then for one dimension its size and lower bound, then each element after its length in bytes.
// Two 16-bit integers take 12 + 8 + 2 * 6 = 32 bytes. The elements must already be in the binary
// form of elementOid.
PgParam arrayParam(quint32 arrayOid, quint32 elementOid, const QList<QByteArray> &elements)
{
    QByteArray out;
    // An empty array has no dimension at all and ends after the three header fields.
    PgWire::appendInt32(out, elements.isEmpty() ? 0 : 1);
    // The flag says that no element is null; arrays with NULL elements go as server text instead.
    PgWire::appendInt32(out, 0);
    PgWire::appendInt32(out, qint32(elementOid));
    if (!elements.isEmpty()) {
        PgWire::appendInt32(out, qint32(elements.size()));
        PgWire::appendInt32(out, 1);
        for (const QByteArray &element : elements) {
            PgWire::appendInt32(out, qint32(element.size()));
            out.append(element);
        }
    }
    return PgParam::binaryValue(arrayOid, out);
}

PgParam timestampParameter(qint64 microsecondsSinceUnixEpoch)
{
    QByteArray out;
    // PostgreSQL counts from 2000-01-01 and not from 1970, so the distance between the two is
    // taken off. Earlier instants become negative.
    PgWire::appendInt64(out, microsecondsSinceUnixEpoch - PgWire::epochOffsetMicroseconds);
    return PgParam::binaryValue(1184, out);
}

QDateTime parseDateText(const QString &text)
{
    // Qt's format letters for the usual LDML patterns; C-locale month and day names.
    static const char *const formats[] = {
        "yyyy-MM-dd", "MM/dd/yyyy", "MM-dd-yyyy", "dd/MM/yyyy", "dd-MM-yyyy", "dd.MM.yyyy", "MMM dd, yyyy",
        "MMMM dd, yyyy", "dd MMM yyyy", "dd MMMM yyyy", "dddd, MMM dd, yyyy", "yyyy/MM/dd", "dd-MMM-yyyy",
        "MM/dd/yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd'T'HH:mm:ss'Z'", "yyyy-MM-dd'T'HH:mm:ss.zzz'Z'",
        "yyyy-MM-dd HH:mm:ss", nullptr, nullptr, "HH:mm:ss", "h:mm AP", "MMM yyyy",
    };
    static const QRegularExpression zoned(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(\\.\\d{3})?([+-]\\d{4})$"));
    // The first form that fits wins, so the order of the list decides ambiguous texts: 03/04/2024
    // is March 4, because the month-first form stands before the day-first one, while 25/12/2024
    // fails as a month and is read as December 25.
    for (int i = 0; i < int(std::size(formats)); ++i) {
        if (!formats[i]) {
            // "yyyy-MM-dd'T'HH:mm:ssZ" and its millisecond form: an RFC 822 offset.
            const QRegularExpressionMatch match = zoned.match(text);
            // Entry 18 takes the form without milliseconds and entry 19 the one with them;
            // changing the list in front of them moves these positions.
            if (match.hasMatch() && (i == 18) == match.captured(2).isEmpty()) {
                QDateTime local = QDateTime::fromString(match.captured(1) + match.captured(2),
                                                        match.captured(2).isEmpty() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")
                                                                                    : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
                if (local.isValid()) {
                    const QString offset = match.captured(3);
                    // For -0530 this is (5 * 3600 + 30 * 60) * -1 = -19800 seconds.
                    const int seconds = (offset.mid(1, 2).toInt() * 3600 + offset.mid(3, 2).toInt() * 60)
                        * (offset.startsWith(QLatin1Char('-')) ? -1 : 1);
                    // Setting the zone keeps the clock reading and changes the instant, which is
                    // what an offset written behind a local time means.
                    local.setTimeZone(QTimeZone(seconds));
                    return local;
                }
            }
            continue;
        }
        const QString format = QString::fromLatin1(formats[i]);
        QDateTime parsed = QDateTime::fromString(text, format);
        if (!parsed.isValid())
            continue;
        // The quoted Z is matched as a plain character, so the result is still in local time until
        // UTC is set here.
        if (format.endsWith(QLatin1String("'Z'")))
            parsed.setTimeZone(QTimeZone::utc());
        return parsed;
    }
    throw unreadableDate(text);
}

// Reads the short list forms: [1, 2], {1, 2} and 1, 2 each give the items 1 and 2. Quotes and
// escapes have no meaning here, so text that uses them has to be picked out by isServerArrayText
// beforehand.
QStringList parseArrayLiteral(const QString &input)
{
    QString text = input.trimmed();
    if ((text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        || (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))) {
        text = text.mid(1, text.size() - 2);
    }
    text = text.trimmed();
    QStringList items;
    if (text.isEmpty())
        return items;
    // Empty pieces are dropped, so 1,,2 gives two items. This happens before the trimming, so a
    // piece made of spaces remains as an empty item.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype start = 0, end = piece.size();
        while (start < end && (piece.at(start) == QLatin1Char(' ') || piece.at(start) == QLatin1Char('\t')))
            ++start;
        while (end > start && (piece.at(end - 1) == QLatin1Char(' ') || piece.at(end - 1) == QLatin1Char('\t')))
            --end;
        items.append(piece.mid(start, end - start));
    }
    return items;
}

// Works in two rounds around the check for empty text. The first switch takes the types for which
// the empty text has a meaning of its own, such as texts and arrays; the second can count on a
// text that is not empty. A new type belongs in the first only if its empty text must not go
// through that check.
std::optional<PgParam> bindValueFromText(const QVariant &value, const QString &column, quint32 type,
                                         const PostgresDatabaseTypes *types)
{
    if (value.typeId() != QMetaType::QString)
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Expected string value for column ") + column);
    const QString text = value.toString();
    // libpq reads a text parameter to its first NUL: the rest would be dropped unseen.
    if (text.contains(QChar(0)))
        throw nulInText(column);
    // The server reads its own array text exactly as it writes it; the short list forms ({1, 2},
    // [1, 2]) go by the rules here.
    if (isBuiltInArrayType(type) && isServerArrayText(text))
        return PgParam::typedText(type, text);
    // An array element has the same bytes as a single value, so integerParam is used for its bytes
    // alone. One item that does not fit fails the whole array, and the name appears only in that
    // message.
    const auto integerArray = [&](int bits, quint32 arrayOid, quint32 elementOid, const char *name) {
        QList<QByteArray> elements;
        for (const QString &item : parseArrayLiteral(text)) {
            const auto number = integerOf(item, bits);
            if (!number)
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Cannot convert '") + item
                                        + QStringLiteral("' to ") + QLatin1String(name) + QStringLiteral(" in array for column ") + column);
            elements.append(integerParam(*number, bits).bytes);
        }
        return arrayParam(arrayOid, elementOid, elements);
    };
    const auto floatArray = [&](bool single) {
        QList<QByteArray> elements;
        for (const QString &item : parseArrayLiteral(text)) {
            const auto number = floatingOf(item, single);
            if (!number)
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Cannot convert '") + item
                                        + (single ? QStringLiteral("' to Float") : QStringLiteral("' to Double"))
                                        + QStringLiteral(" in array for column ") + column);
            elements.append(floatBytes(*number, single));
        }
        return arrayParam(single ? 1021 : 1022, single ? 700 : 701, elements);
    };

    switch (type) {
    case 25: case 1043: case 1042: return PgParam::text(text);
    case 18: {
        // "char" goes as one byte, read from the text as the server writes it (\303, and the empty
        // text for the zero byte), so that it goes back unchanged whatever the server's version.
        QByteArray byte;
        binaryFormOfText(18, text.toStdString(), byte);
        return PgParam::binaryValue(18, byte);
    }
    case 1005: return integerArray(16, 1005, 21, "Int16");
    case 1007: return integerArray(32, 1007, 23, "Int32");
    case 1016: return integerArray(64, 1016, 20, "Int64");
    case 1021: return floatArray(true);
    case 1022: return floatArray(false);
    case 1000: {
        QList<QByteArray> elements;
        for (const QString &item : parseArrayLiteral(text)) {
            // Case does not matter. The letters t and f are included because the server writes
            // boolean arrays as {t,f}.
            const QString lower = item.toLower();
            if (lower == QLatin1String("true") || lower == QLatin1String("t") || lower == QLatin1String("1")
                || lower == QLatin1String("yes") || lower == QLatin1String("on"))
                elements.append(QByteArray(1, '\1'));
            else if (lower == QLatin1String("false") || lower == QLatin1String("f") || lower == QLatin1String("0")
                     || lower == QLatin1String("no") || lower == QLatin1String("off"))
                elements.append(QByteArray(1, '\0'));
            else
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Cannot convert '") + item
                                        + QStringLiteral("' to Bool in array for column ") + column);
        }
        return arrayParam(1000, 16, elements);
    }
    case 2951: {
        QList<QByteArray> elements;
        for (const QString &item : parseArrayLiteral(text)) {
            const auto uuid = uuidOf(item);
            if (!uuid)
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Cannot convert '") + item
                                        + QStringLiteral("' to UUID in array for column ") + column);
            elements.append(uuidBytes(*uuid));
        }
        return arrayParam(2951, 2950, elements);
    }
    // All four are sent as one type, an array 1009 with elements of type 25, and the items go
    // unchecked as UTF-8.
    case 1009: case 1015: case 1014: case 1002: {
        QList<QByteArray> elements;
        for (const QString &item : parseArrayLiteral(text))
            elements.append(item.toUtf8());
        return arrayParam(1009, 25, elements);
    }
    default: break;
    }

    if (text.isEmpty()) {
        static const PostgresDatabaseTypes unread;
        // Empty text means null unless the type table says that it is a value for this type. A
        // caller without a table gets the answer of a default one, which is built once.
        return (types ? *types : unread).emptyTextIsValue(type) ? std::optional(PgParam::typedText(type, text)) : std::nullopt;
    }

    switch (type) {
    case 16: {
        const QString lower = text.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes") || lower == QLatin1String("on"))
            return PgParam::binaryValue(16, QByteArray(1, '\1'));
        if (lower == QLatin1String("false") || lower == QLatin1String("0") || lower == QLatin1String("no") || lower == QLatin1String("off"))
            return PgParam::binaryValue(16, QByteArray(1, '\0'));
        // This throws, so control does not run on into the integer cases.
        conversionFailed(text, "' to boolean for column ", column);
    }
    case 21:
    case 23:
    case 20: {
        const int bits = type == 21 ? 16 : type == 23 ? 32 : 64;
        const auto number = integerOf(text, bits);
        if (!number)
            conversionFailed(text, bits == 16 ? "' to Int16 for column " : bits == 32 ? "' to Int32 for column " : "' to Int64 for column ", column);
        return integerParam(*number, bits);
    }
    case 700:
    case 701: {
        const auto number = floatingOf(text, type == 700);
        if (!number)
            conversionFailed(text, type == 700 ? "' to Float for column " : "' to Double for column ", column);
        return PgParam::binaryValue(type, floatBytes(*number, type == 700));
    }
    case 1700:
        // The double is only a test that the text is a number. The text itself is sent, so
        // 0.12345678901234567890 keeps the digits a double would lose.
        if (!floatingOf(text, false))
            conversionFailed(text, "' to Double for column ", column);
        return PgParam::text(text);
    case 2950: {
        const auto uuid = uuidOf(text);
        if (!uuid)
            conversionFailed(text, "' to UUID for column ", column);
        return PgParam::binaryValue(2950, uuidBytes(*uuid));
    }
    case 1082: return PgParam::typedText(1082, dateText(text));
    case 1184:
        requireTimestampTZText(text);
        return PgParam::typedText(1184, text);
    case 3802: return PgParam::text(preparedJSON(text));
    case 790: {
        // Signs and grouping commas are taken out of a copy, so $1,234.50 is sent as 1234.50 while
        // an error message still shows the text as entered.
        QString cleaned = text;
        cleaned.remove(QLatin1Char('$'));
        cleaned.remove(QLatin1Char(','));
        cleaned.remove(QChar(0x20AC));
        cleaned.remove(QChar(0x00A3));
        // A number by the look of it, and then the digits as they are: the server's money reading
        // keeps every cent, where a double in between rounds amounts past 2^53 cents.
        if (!floatingOf(cleaned, false))
            conversionFailed(text, "' to money value for column ", column);
        return PgParam::text(cleaned);
    }
    // Other types go as plain text and are left to the server to read.
    default: return PgParam::text(text);
    }
}

std::optional<PgParam> bindValue(const DatabaseValue &value, const QString &column, quint32 type,
                                 const PostgresDatabaseTypes *types)
{
    using Kind = DatabaseValue::Kind;
    // The way for kinds that do not match the column type: the value is written as text and then
    // meets the same rules and errors as an edited text.
    const auto viaText = [&](const QString &text) { return bindValueFromText(QVariant(text), column, type, types); };
    switch (value.kind()) {
    case Kind::Null: return std::nullopt;
    case Kind::Bool:
        if (type == 16)
            return PgParam::binaryValue(16, QByteArray(1, value.toBool() ? '\1' : '\0'));
        return viaText(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case Kind::Int:
    case Kind::Int64: {
        const qint64 number = value.toInteger();
        // A number outside the column's range is not cut but falls through to the text way: 40000
        // for type 21 is refused there with a conversion error.
        if (type == 21 && number >= -32768 && number <= 32767)
            return integerParam(number, 16);
        if (type == 23 && number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
            return integerParam(number, 32);
        if (type == 20)
            return integerParam(number, 64);
        return viaText(QString::number(number));
    }
    case Kind::Double:
        if (type == 700)
            return PgParam::binaryValue(700, floatBytes(value.toDouble(), true));
        // A numeric column also gets the eight bytes of a double, declared as type 701; the
        // numeric cast in the placeholder converts it on the server.
        if (type == 701 || type == 1700)
            return PgParam::binaryValue(701, floatBytes(value.toDouble(), false));
        return viaText(shortestDouble(value.toDouble()));
    case Kind::Date:
        if (type == 1082 || type == 1114 || type == 1184) {
            // The offset moves the seconds from the reference date to the Unix epoch, which
            // timestampParameter expects. Rounding instead of cutting keeps a product just below a
            // whole microsecond from losing one.
            const qint64 micros = qint64(std::llround((value.dateSeconds() + DatabaseValue::referenceDateOffset) * 1e6));
            // The parameter is a timestamptz for all three column types; for 1082 and 1114 the
            // placeholder's cast turns it into the date or timestamp.
            return timestampParameter(micros);
        }
        return viaText(isoText(value.toDateTime()));
    case Kind::Data:
        if (type == 17)
            return PgParam::binaryValue(17, value.toData());
        // For another column type the bytes go as Base64 text, which then has to pass that type's
        // own rules.
        return viaText(QString::fromLatin1(value.toData().toBase64()));
    case Kind::Uuid:
        if (type == 2950)
            return PgParam::binaryValue(2950, uuidBytes(value.toUuid()));
        return viaText(DatabaseValue::uuidText(value.toUuid()));
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return viaText(value.text());
    case Kind::Array:
    case Kind::Object: return viaText(value.description());
    }
    return std::nullopt;
}

// The cast tells the server how to read a parameter whose own type is not the column's, so
// parameter 3 for a jsonb column becomes $3::jsonb. Types without an entry get the bare
// placeholder.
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
    // PostgreSQL gives types created by users numbers from 16384 on, so these have no fixed entry
    // and are cast by name. The name is quoted to keep capitals and special characters, as in
    // $2::"Mood"; without a name no cast is added.
    if (typeOid >= 16384 && typeName)
        return text + QStringLiteral("::") + quotedName(*typeName);
    return text;
}

QString parameterAssignment(const QString &columnName, int parameterNumber, quint32 typeOid,
                            const std::optional<QString> &typeName)
{
    // Gives one piece of a SET list, such as "id" = $1::uuid.
    return quotedName(columnName) + QStringLiteral(" = ") + parameterPlaceholder(parameterNumber, typeOid, typeName);
}

} // namespace postgres
