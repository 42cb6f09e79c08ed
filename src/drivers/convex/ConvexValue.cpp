/*
 * Turns Convex values into typed cells that a result grid can show, from QVariants or straight
 * from decoded results. A value is first classified into a kind, with "$" wrapper maps unpacked
 * and the two system fields decided by name, and a display rule then turns it into text, a number
 * or a flag. documentsResult gathers columns from the documents and fills the cells; queryResult
 * sends lists of maps there and puts anything else into a single "value" column. Plain decoded
 * values take a short way that must give the same cell as the QVariant way, so a change to a
 * display rule has to reach both. Apart from constant tables, the functions share no state.
 */
#include "drivers/convex/ConvexValue.h"

#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexResultBuilder.h"
#include "convex-client/bindings/ConvexResultValue.h"
#include "model/DoubleText.h"
#include "platform/Base64.h"
#include "platform/FloorDivision.h"
#include "platform/JSONString.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <numeric>
#include <string_view>

namespace {

const QString idName = QStringLiteral("_id");
const QString creationTimeName = QStringLiteral("_creationTime");

// Bool is left out on purpose of the rules below: a flag has its own kind and is never shown as 0
// or 1.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// Integers are told apart from doubles so they can be read with toLongLong. Going through a double
// would round values beyond 2^53, for example 9007199254740993 to 9007199254740992.
bool isIntegerType(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Long || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::ULongLong;
}

// Saturating, so that out-of-range numbers never trap.
qint64 truncatedInteger(double value)
{
    // NaN fails both range tests below and would reach the cast, whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    // As a double this literal is 2^63, the first value that does not fit, hence >= and not >.
    // Doubles below it convert exactly after dropping the fraction.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    return qint64(value);
}

qint64 integerOf(const QVariant &value)
{
    return isIntegerType(value) ? value.toLongLong() : truncatedInteger(value.toDouble());
}

// The 8 bytes of a "$integer" or "$float" wrapper, little-endian.
std::optional<quint64> wrappedBits(const QVariant &text)
{
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto decoded = Base64::decode(text.toString().toStdString());
    const std::string *bytes = std::get_if<std::string>(&decoded);
    // Anything but exactly eight bytes is refused, so a wrapper with damaged content is later
    // shown as the plain map it is.
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    quint64 bits = 0;
    // The least significant byte comes first, so the loop starts at the last one and shifts: the
    // bytes 00 01 followed by six zeros give 256. The cast to quint8 keeps a byte such as FF from
    // being sign-extended over the bits already set.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | quint8((*bytes)[size_t(i)]);
    return bits;
}

// The single "$..." entry of a wrapper map, if the value is one.
std::optional<std::pair<QString, QVariant>> wrapperEntry(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    // The size test must come first, because firstKey needs a map that is not empty. A map with a
    // "$" key and further entries is an ordinary object.
    if (map.size() != 1 || !map.firstKey().startsWith(QLatin1Char('$')))
        return std::nullopt;
    return std::pair{map.firstKey(), map.first()};
}

std::optional<qint64> wrappedInteger(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$integer"))
        return std::nullopt;
    const auto bits = wrappedBits(entry->second);
    // The 64 bits are taken as two's complement, so eight FF bytes give -1.
    return bits ? std::optional<qint64>(qint64(*bits)) : std::nullopt;
}

std::optional<double> wrappedFloat(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$float"))
        return std::nullopt;
    const auto bits = wrappedBits(entry->second);
    // The bits are reinterpreted, not converted, which preserves NaN, the infinities and negative
    // zero.
    return bits ? std::optional<double>(std::bit_cast<double>(*bits)) : std::nullopt;
}

std::optional<QByteArray> wrappedBytes(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$bytes") || entry->second.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto decoded = Base64::decode(entry->second.toString().toStdString());
    const std::string *bytes = std::get_if<std::string>(&decoded);
    // Unlike the numeric wrappers, bytes may have any length. Text that does not decode gives
    // nullopt, and classify then treats the value as an object.
    return bytes ? std::optional<QByteArray>(QByteArray::fromStdString(*bytes)) : std::nullopt;
}

// Appends compact JSON and recurses into lists and maps. On false, out already holds the part
// written so far, so the caller has to drop it, as jsonText does. Byte arrays and types not
// handled here are refused.
bool appendJson(QString &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: out.append(QLatin1String("null")); return true;
    case QMetaType::Bool: out.append(value.toBool() ? QLatin1String("true") : QLatin1String("false")); return true;
    case QMetaType::QString: JSONString::append(out, value.toString()); return true;
    case QMetaType::QVariantList: {
        out.append(QLatin1Char('['));
        bool first = true;
        for (const QVariant &element : value.toList()) {
            if (!first)
                out.append(QLatin1Char(','));
            first = false;
            if (!appendJson(out, element))
                return false;
        }
        out.append(QLatin1Char(']'));
        return true;
    }
    case QMetaType::QVariantMap: {
        // QVariantMap keeps its keys sorted.
        out.append(QLatin1Char('{'));
        const QVariantMap map = value.toMap();
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out.append(QLatin1Char(','));
            first = false;
            JSONString::append(out, it.key());
            out.append(QLatin1Char(':'));
            if (!appendJson(out, it.value()))
                return false;
        }
        out.append(QLatin1Char('}'));
        return true;
    }
    default: break;
    }
    // Tested before isNumber, which is true for integers too, so that large integers keep all
    // their digits.
    if (isIntegerType(value)) {
        out.append(QString::number(value.toLongLong()));
        return true;
    }
    if (isNumber(value)) {
        const double number = value.toDouble();
        // JSON has no NaN or infinity. One such number anywhere makes the whole value fail, and
        // jsonOrDescription falls back to the description.
        if (!std::isfinite(number))
            return false;
        out.append(doubleText(number));
        return true;
    }
    return false;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(int year, int month, int day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    year -= month <= 2 ? 1 : 0;
    // Integer division cuts toward zero, so negative years are shifted by 399 first to round down
    // to the right 400-year block.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = int(year - era * 400);
    // With March as month 0, the formula gives the days before a month: 0 for March, 155 / 5 = 31
    // for April and 308 / 5 = 61 for May.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced for 1970-01-01: year 1969, era 4, year of era 369, day of year 306, day of era
    // 135080. Then 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

bool validDate(int year, int month, int day)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes the table of lengths.
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Century years are leap years only when divisible by 400: 2000-02-29 is valid and 1900-02-29
    // is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The digits of text[at, at + count) as a number, or -1.
int digitsAt(const QString &text, qsizetype at, int count)
{
    // Text that is too short also gives -1, so callers learn from one result both that the
    // characters exist and that they are digits.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        // Compared with ASCII digits only; QChar::isDigit would also accept the digits of other
        // scripts. Callers ask for at most four digits, so the sum cannot overflow.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Checks the upper bounds of the time; the readers have already refused the -1 of unreadable
    // parts. A second of 60 is not accepted.
    bool valid() const { return validDate(year, month, day) && hour < 24 && minute < 60 && second < 60; }
};

// A local wall-clock time as milliseconds since the epoch.
std::optional<qint64> localMilliseconds(const CivilTime &time)
{
    if (!time.valid())
        return std::nullopt;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0.
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    return qint64(seconds) * 1000;
}

bool readTime(const QString &text, qsizetype at, CivilTime &time)
{
    time.hour = digitsAt(text, at, 2);
    time.minute = digitsAt(text, at + 3, 2);
    time.second = digitsAt(text, at + 6, 2);
    // The digit reads come first in the test: once the seconds have been read, the text reaches
    // beyond both colons, so at() stays in range. From position 11 the colons are at 13 and 16.
    return time.hour >= 0 && time.minute >= 0 && time.second >= 0 && text.at(at + 2) == u':' && text.at(at + 5) == u':';
}

// Checks just the layout yyyy-MM-dd at the start of the text and ignores what follows.
// "2024-13-01" passes here and is refused later by CivilTime::valid.
bool readIsoDay(const QString &text, CivilTime &time)
{
    time.year = digitsAt(text, 0, 4);
    time.month = digitsAt(text, 5, 2);
    time.day = digitsAt(text, 8, 2);
    return text.size() >= 10 && time.year >= 0 && time.month >= 0 && time.day >= 0 && text.at(4) == u'-' && text.at(7) == u'-';
}

// ISO 8601 with a zone designator: yyyy-MM-ddTHH:mm:ss, optional fraction, then Z or +HH:MM.
std::optional<qint64> isoMilliseconds(const QString &text)
{
    CivilTime time;
    // Twenty characters are the 19 of date and time plus at least one for the zone. Text without a
    // zone is left to the local-time forms in parsedDate.
    if (text.size() < 20 || !readIsoDay(text, time) || text.at(10) != u'T' || !readTime(text, 11, time) || !time.valid())
        return std::nullopt;
    qsizetype at = 19;
    int milliseconds = 0;
    if (text.at(at) == u'.') {
        int digits = 0;
        // The first three fraction digits count and the rest are skipped: ".123456" gives 123.
        // Shorter fractions are filled up below, so ".5" gives 500.
        for (++at; at < text.size() && text.at(at).isDigit(); ++at, ++digits)
            if (digits < 3)
                milliseconds = milliseconds * 10 + text.at(at).digitValue();
        // A dot without a digit after it is refused.
        if (digits == 0)
            return std::nullopt;
        for (; digits < 3; ++digits)
            milliseconds *= 10;
    }
    qint64 offsetSeconds = 0;
    // The designator must be the last character, and it leaves the offset at zero, so the branch
    // has nothing to do.
    if (at == text.size() - 1 && (text.at(at) == u'Z' || text.at(at) == u'z')) {
    } else if (at == text.size() - 6 && (text.at(at) == u'+' || text.at(at) == u'-') && text.at(at + 3) == u':') {
        const int hours = digitsAt(text, at + 1, 2), minutes = digitsAt(text, at + 4, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        // A positive offset means local time runs ahead of UTC, so it is subtracted below: 12:00
        // at +02:00 becomes 10:00 UTC.
        offsetSeconds = (text.at(at) == u'+' ? 1 : -1) * (hours * 3600 + minutes * 60);
    } else {
        return std::nullopt;
    }
    // Worked out by arithmetic and not by mktime, which would apply the system's zone to a time
    // that states its own.
    const qint64 seconds = daysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    return (seconds - offsetSeconds) * 1000 + milliseconds;
}

// The six accepted forms, in their order; fixed-width patterns read nothing beyond themselves.
std::optional<qint64> parsedDate(const QString &text)
{
    // A cheap test that turns away most ordinary text before any pattern is tried; the shortest
    // accepted form has 10 characters.
    if (text.size() < 10 || text.size() > 40 || !text.at(0).isDigit())
        return std::nullopt;
    // Tried first because it carries its own zone; the forms below are read as local time.
    if (const auto iso = isoMilliseconds(text))
        return iso;
    CivilTime time;
    if (readIsoDay(text, time)) {
        if (text.size() == 19 && (text.at(10) == u' ' || text.at(10) == u'T') && readTime(text, 11, time))
            return localMilliseconds(time);
        if (text.size() == 10)
            return localMilliseconds(time);
        // Text that starts like an ISO day but has a different tail is no date at all.
        return std::nullopt;
    }
    if (text.size() == 10 && text.at(2) == u'/' && text.at(5) == u'/') {
        const int first = digitsAt(text, 0, 2), second = digitsAt(text, 3, 2), year = digitsAt(text, 6, 4);
        if (first < 0 || second < 0 || year < 0)
            return std::nullopt;
        // Month first is preferred, and day first is tried when that gives no valid date:
        // "03/04/2024" is March 4, while "25/12/2024" becomes December 25. If neither order fits,
        // as in "13/13/2024", localMilliseconds returns nullopt.
        if (validDate(year, first, second))
            return localMilliseconds({year, first, second, 0, 0, 0});
        return localMilliseconds({year, second, first, 0, 0, 0});
    }
    return std::nullopt;
}

// The fragments must be lower case, because isDateLikeFieldName lowers the name before searching
// it for them.
const QStringList &dateFieldNameFragments()
{
    static const QStringList fragments{
        QStringLiteral("_time"),    QStringLiteral("time"),        QStringLiteral("date"),         QStringLiteral("created"),
        QStringLiteral("updated"),  QStringLiteral("modified"),    QStringLiteral("timestamp"),    QStringLiteral("at"),
        QStringLiteral("on"),       QStringLiteral("_at"),         QStringLiteral("_on"),          QStringLiteral("_date"),
        QStringLiteral("_created"), QStringLiteral("_updated"),    QStringLiteral("_modified"),    QStringLiteral("last_update"),
        QStringLiteral("create_date"), QStringLiteral("payment_date"), QStringLiteral("rental_date"), QStringLiteral("return_date"),
    };
    return fragments;
}

// The kind the system fields have by their name alone.
std::optional<ConvexValue::Kind> systemFieldKind(const std::optional<QString> &fieldName, bool number)
{
    // Decided by name whatever the value is, even null. A missing field name equals neither system
    // name.
    if (fieldName == idName)
        return ConvexValue::Kind::id;
    // A _creationTime that is not a number is classified like the value of an ordinary field.
    if (fieldName == creationTimeName && number)
        return ConvexValue::Kind::int64;
    return std::nullopt;
}

// A text that starts with "j" and has at least 21 UTF-16 units reads as a document id.
ConvexValue::Kind textKind(char16_t first, qsizetype length)
{
    return first == u'j' && length >= 21 ? ConvexValue::Kind::id : ConvexValue::Kind::string;
}

ConvexValue::Kind numberKind(double number)
{
    // Whole doubles count as integers: 3.0 is int64, 3.5 is float64. NaN and the infinities are
    // float64.
    return !std::isfinite(number) || number - std::trunc(number) != 0 ? ConvexValue::Kind::float64 : ConvexValue::Kind::int64;
}

// The UTF-16 length of well-formed UTF-8: a unit per lead byte, two for a four-byte sequence.
qsizetype utf16Length(std::string_view utf8)
{
    qsizetype length = 0;
    for (const char byte : utf8) {
        // char may be signed, and then a byte of F0 would be negative and fail the comparison
        // below.
        const auto unit = quint8(byte);
        // Continuation bytes have the form 10xxxxxx and add nothing. The two bytes C3 A9 count as
        // 1 unit, the four bytes F0 9F 98 80 as 2.
        length += (unit & 0xC0) != 0x80 ? 1 : 0;
        length += unit >= 0xF0 ? 1 : 0;
    }
    return length;
}

} // namespace

// Tests run from the most specific to the most general: system fields by name, then the stored
// type, then "$" wrappers within maps, and numbers last. decodedScalarKind repeats these choices
// for decoded scalars, so both must change together.
ConvexValue ConvexValue::classify(const QVariant &value, const std::optional<QString> &fieldName)
{
    if (const std::optional<Kind> kind = systemFieldKind(fieldName, isNumber(value))) {
        // An _id that is not text keeps the id kind but holds an empty string.
        if (*kind == Kind::id)
            return ConvexValue(Kind::id, value.typeId() == QMetaType::QString ? value.toString() : QString());
        // The fraction of a creation time is dropped: 1700000000123.45 becomes 1700000000123.
        return ConvexValue(Kind::int64, integerOf(value));
    }
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return ConvexValue(Kind::null, QVariant());
    case QMetaType::QString: {
        const QString text = value.toString();
        // front() may not be called on an empty string, so a zero unit takes its place; that makes
        // the empty text a string.
        return ConvexValue(textKind(text.isEmpty() ? u'\0' : text.front().unicode(), text.size()), text);
    }
    case QMetaType::Bool: return ConvexValue(Kind::boolean, value.toBool());
    case QMetaType::QByteArray: return ConvexValue(Kind::bytes, value);
    case QMetaType::QVariantList: return ConvexValue(Kind::array, value);
    case QMetaType::QVariantMap: {
        // The wrappers are tried before the map is accepted as an object. One whose content does
        // not decode ends up as an object.
        if (const auto integer = wrappedInteger(value))
            return ConvexValue(Kind::int64, *integer);
        if (const auto number = wrappedFloat(value))
            return ConvexValue(Kind::float64, *number);
        if (const auto bytes = wrappedBytes(value))
            return ConvexValue(Kind::bytes, *bytes);
        return ConvexValue(Kind::object, value);
    }
    default: break;
    }
    if (isIntegerType(value))
        return ConvexValue(Kind::int64, value.toLongLong());
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (numberKind(number) == Kind::float64)
            return ConvexValue(Kind::float64, number);
        // A whole double is stored as an integer, so 5.0 is held as 5.
        return ConvexValue(Kind::int64, truncatedInteger(number));
    }
    return ConvexValue(Kind::string, ConvexValues::description(value));
}

// rowInfo passes these names to displayKindOf, which looks them up again. A name changed here but
// not there would fall into the "other" display rule.
QString ConvexValue::typeName(Kind kind)
{
    switch (kind) {
    case Kind::id: return QStringLiteral("id");
    case Kind::int64: return QStringLiteral("int64");
    case Kind::float64: return QStringLiteral("float64");
    case Kind::boolean: return QStringLiteral("boolean");
    case Kind::string: return QStringLiteral("string");
    case Kind::bytes: return QStringLiteral("bytes");
    case Kind::array: return QStringLiteral("array");
    case Kind::object: return QStringLiteral("object");
    case Kind::record: return QStringLiteral("record");
    case Kind::null: return QStringLiteral("null");
    }
    return {};
}

ConvexFieldType ConvexFieldType::fromFieldDefinition(const QVariantMap &definition)
{
    const QVariant fieldType = definition.value(QStringLiteral("fieldType"));
    const QVariantMap map = fieldType.toMap();
    // Both the wrapper and its type name are needed. The error thrown here is caught by
    // ConvexDriver::pageResult, which then keeps its default column type.
    if (fieldType.typeId() != QMetaType::QVariantMap || map.value(QStringLiteral("type")).typeId() != QMetaType::QString)
        throw ConvexError(ConvexError::Kind::decodingError, QStringLiteral("Invalid field type structure"));
    ConvexFieldType result;
    result.type = map.value(QStringLiteral("type")).toString();
    result.value = map.value(QStringLiteral("value"));
    const QVariant optional = definition.value(QStringLiteral("optional"));
    result.optional = optional.typeId() == QMetaType::Bool && optional.toBool();
    // The first of the two spellings that holds a text wins.
    for (const QString &key : {QStringLiteral("tableName"), QStringLiteral("table_name")}) {
        const QVariant table = map.value(key);
        if (table.typeId() == QMetaType::QString) {
            result.referencedTableName = table.toString();
            break;
        }
    }
    // An id without a table name is not a foreign key, as there is nothing to point to.
    result.isForeignKey = result.type == QLatin1String("id") && result.referencedTableName.has_value();
    return result;
}

// Names a union after its first member that is not null, so a union of null and string reads as
// "string". All members are checked first: a single one that is not a map makes the whole answer
// "union", as does a union of nulls alone.
QString ConvexFieldType::unionMemberType() const
{
    if (value.typeId() != QMetaType::QVariantList)
        return QStringLiteral("union");
    const QVariantList members = value.toList();
    for (const QVariant &member : members)
        if (member.typeId() != QMetaType::QVariantMap)
            return QStringLiteral("union");
    for (const QVariant &member : members) {
        const QVariant type = member.toMap().value(QStringLiteral("type"));
        if (type.typeId() == QMetaType::QString && type.toString() != QLatin1String("null"))
            return type.toString();
    }
    return QStringLiteral("union");
}

QString ConvexFieldType::mappedTypeName() const
{
    if (type == QLatin1String("number"))
        return QStringLiteral("float64");
    // A member type is returned unmapped, so a union of null and number gives "number".
    // displayKindOf knows that name and treats it like float64.
    if (type == QLatin1String("union"))
        return unionMemberType();
    return type;
}

namespace ConvexValues {

QString description(const QVariant &value)
{
    // Before the general number case, so that 64-bit integers are not rounded through a double.
    if (isIntegerType(value))
        return QString::number(value.toLongLong());
    if (isNumber(value))
        return doubleText(value.toDouble());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) {
        // Lists and maps that JSON cannot hold are described element by element.
        if (value.typeId() == QMetaType::QVariantList) {
            QStringList parts;
            // Nested values recurse, so a list reads like [1, 2] and a map like [a: 1, b: null].
            // Texts are not quoted, which means this is not JSON.
            for (const QVariant &element : value.toList())
                parts.append(description(element));
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + description(it.value()));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

std::optional<QString> jsonText(const QVariant &value)
{
    QString out;
    // A failed conversion discards the partial text.
    if (!appendJson(out, value))
        return std::nullopt;
    return out;
}

QString jsonOrDescription(const QVariant &value)
{
    // The description only when needed: value_or would build it for every nested cell.
    if (std::optional<QString> json = jsonText(value))
        return *std::move(json);
    return description(value);
}

QString formatTimestamp(qint64 milliseconds)
{
    // "M/d/yyyy, h:mm:ss a" in the system's zone, as en_US writes it; built by hand, as pages show many.
    const std::time_t seconds = std::time_t(floorDivide(milliseconds, 1000));
    std::tm local{};
    // The reentrant form writes into the caller's buffer; localtime shares one buffer between
    // threads.
    localtime_r(&seconds, &local);
    // Hours 0 and 12 are both written as 12, and 13 as 1. The half of the day comes from the
    // original hour.
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    const int year = local.tm_year + 1900;
    const char *half = local.tm_hour < 12 ? "AM" : "PM";
    char text[64];
    // Years outside this range go to printf because the digit writer below holds four digits and
    // no sign.
    if (year < 0 || year > 9999) {
        const int length = std::snprintf(text, sizeof text, "%d/%d/%04d, %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday, year,
                                         hour, local.tm_min, local.tm_sec, half);
        return QString::fromLatin1(text, length);
    }
    // The usual four-digit years by hand: printf took most of the time of a page's dates.
    char *at = text;
    const auto digits = [&at](int value, int width) {
        char reversed[4];
        int count = 0;
        // Digits come out last first and are then copied in reverse. The width pads with zeros, so
        // 7 with width 2 gives "07", and the do loop writes one "0" even for zero.
        do {
            reversed[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0 || count < width);
        while (count > 0)
            *at++ = reversed[--count];
    };
    digits(local.tm_mon + 1, 1);
    *at++ = '/';
    digits(local.tm_mday, 1);
    *at++ = '/';
    digits(year, 4);
    *at++ = ',';
    *at++ = ' ';
    digits(hour, 1);
    *at++ = ':';
    digits(local.tm_min, 2);
    *at++ = ':';
    digits(local.tm_sec, 2);
    *at++ = ' ';
    *at++ = half[0];
    *at++ = half[1];
    // The text has no terminating zero, so its length is passed. The longest form, such as
    // "12/31/2024, 12:59:59 PM", takes 23 of the 64 characters.
    return QString::fromLatin1(text, at - text);
}

bool isDateLikeFieldName(const QString &name)
{
    const QString lowered = name.toLower();
    // A fragment may stand anywhere in the name, so "status" matches through "at". That is
    // tolerable because a match just allows a rewrite, and reformatDateString leaves text alone
    // unless it parses as a date.
    for (const QString &fragment : dateFieldNameFragments())
        if (lowered.contains(fragment))
            return true;
    return false;
}

QString reformatDateString(const QString &text)
{
    const std::optional<qint64> milliseconds = parsedDate(text);
    return milliseconds ? formatTimestamp(*milliseconds) : text;
}

QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName)
{
    return displayValue(value, fieldName, typeName, fieldName && isDateLikeFieldName(*fieldName));
}

// For callers that already know whether the name is date-like, so the name search need not run for
// every cell.
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName, bool dateLikeField)
{
    return displayValue(value, fieldName, displayKindOf(typeName), dateLikeField);
}

DisplayKind displayKindOf(const QString &typeName)
{
    static const QHash<QString, DisplayKind> kinds{
        {QStringLiteral("int64"), DisplayKind::int64},     {QStringLiteral("float64"), DisplayKind::float64},
        {QStringLiteral("number"), DisplayKind::float64},  {QStringLiteral("boolean"), DisplayKind::boolean},
        {QStringLiteral("string"), DisplayKind::string},   {QStringLiteral("id"), DisplayKind::id},
        {QStringLiteral("bytes"), DisplayKind::bytes},     {QStringLiteral("array"), DisplayKind::array},
        {QStringLiteral("object"), DisplayKind::object},   {QStringLiteral("record"), DisplayKind::object},
        {QStringLiteral("null"), DisplayKind::null},
    };
    // Types not listed, such as "union", get the general rule: lists and maps become JSON, other
    // values stay as they are.
    return kinds.value(typeName, DisplayKind::other);
}

namespace {

// Whether displayValue shows a text, double or flag of this type unchanged.
bool displaysAsIs(DisplayKind kind, bool dateLikeField, int typeId)
{
    // Both the QVariant way and the decoded way ask this function, which keeps their results
    // alike. Other value types need the full conversion.
    if (typeId != QMetaType::QString && typeId != QMetaType::Double && typeId != QMetaType::Bool)
        return false;
    switch (kind) {
    // A double in an int64 column still has to be cut to an integer and perhaps shown as a time.
    case DisplayKind::int64: return typeId != QMetaType::Double;
    case DisplayKind::boolean: return typeId != QMetaType::Bool;
    // Text in a date-like column may have to be rewritten as a date.
    case DisplayKind::string: return !dateLikeField || typeId != QMetaType::QString;
    case DisplayKind::bytes:
    case DisplayKind::null: return false;
    case DisplayKind::float64:
    case DisplayKind::id:
    case DisplayKind::array:
    case DisplayKind::object:
    case DisplayKind::other: return true;
    }
    return false;
}

std::optional<QString> timestampText(qint64 number, const std::optional<QString> &fieldName)
{
    // _creationTime is shown as a time whatever its size. In other fields the number must lie
    // within these bounds, both included: 1700000000000 becomes a time, 42 stays a number.
    if (fieldName == creationTimeName || (number >= 1000000000001LL && number <= 4099999999999LL))
        return formatTimestamp(number);
    return std::nullopt;
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// classify's kind of a decoded text, number, flag or null; none for the other values.
std::optional<ConvexValue::Kind> decodedScalarKind(const convex::ConvexResultValue &value, const std::optional<QString> &fieldName)
{
    using Decoded = convex::ConvexResultValue::Kind;
    const std::optional<double> number = value.numberValue();
    // For _id this answers even for lists and objects. That does no harm: writeDecodedCell refuses
    // them, and the caller goes the QVariant way.
    if (const std::optional<ConvexValue::Kind> kind = systemFieldKind(fieldName, number.has_value()))
        return kind;
    switch (value.kind()) {
    case Decoded::null: return ConvexValue::Kind::null;
    case Decoded::boolean: return ConvexValue::Kind::boolean;
    case Decoded::number: return numberKind(*number);
    case Decoded::string: {
        const std::string &text = *value.textValue();
        // A lead byte of a longer sequence is never "j"; fewer than 21 bytes are fewer than 21 units.
        return textKind(text.empty() ? u'\0' : char16_t(quint8(text.front())),
                        text.size() < 21 ? qsizetype(text.size()) : utf16Length(text));
    }
    default: return std::nullopt;
    }
}

// The cell of a decoded text, number, flag or null, written as displayValue and cellValue would
// make it but without building either; false for the values that need the display conversion.
// Decoded texts are well-formed UTF-8: the JSON reader refuses anything else.
bool writeDecodedCell(ConvexResultBuilder &builder, qint64 row, qsizetype column, const convex::ConvexResultValue &value,
                      const std::optional<QString> &fieldName, DisplayKind kind, bool dateLikeField, const QueryCellTypeRef &type)
{
    using Decoded = convex::ConvexResultValue::Kind;
    // Each path that returns false does so before touching the builder, so the caller can still
    // write the cell by the other way.
    switch (value.kind()) {
    case Decoded::null: builder.setCell(row, column, DatabaseValue(), type); return true;
    case Decoded::string:
        if (!displaysAsIs(kind, dateLikeField, QMetaType::QString))
            return false;
        builder.setText(row, column, *value.textValue(), type);
        return true;
    case Decoded::number: {
        const double number = *value.numberValue();
        if (displaysAsIs(kind, dateLikeField, QMetaType::Double)) {
            builder.setDouble(row, column, number, type);
            return true;
        }
        // Bytes and null columns remain here, and their rules are left to displayValue.
        if (kind != DisplayKind::int64)
            return false;
        // The same cut and the same timestamp test as displayValue's int64 rule, so both ways show
        // one number alike.
        const qint64 integer = truncatedInteger(number);
        if (std::optional<QString> timestamp = timestampText(integer, fieldName))
            builder.setCell(row, column, DatabaseValue::makeString(*std::move(timestamp)), type);
        else
            builder.setCell(row, column, DatabaseValue::makeInt64(integer), type);
        return true;
    }
    case Decoded::boolean: {
        const bool flag = *value.boolValue();
        if (displaysAsIs(kind, dateLikeField, QMetaType::Bool))
            builder.setBool(row, column, flag, type);
        else if (kind == DisplayKind::boolean)
            builder.setCell(row, column, DatabaseValue::makeString(flagText(flag)), type);
        else
            return false;
        return true;
    }
    default: return false;
    }
}

} // namespace

// Values that do not fit the column's rule are mostly returned unchanged rather than forced,
// because a column's documents may hold different types. Null gives an invalid QVariant.
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, DisplayKind kind, bool dateLikeField)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (displaysAsIs(kind, dateLikeField, value.typeId()))
        return value;
    switch (kind) {
    case DisplayKind::int64: {
        std::optional<qint64> number;
        // Plain numbers and "$integer" wrappers are both accepted here; anything else is shown as
        // it stands.
        if (isNumber(value))
            number = integerOf(value);
        else
            number = wrappedInteger(value);
        if (!number)
            return value;
        if (std::optional<QString> timestamp = timestampText(*number, fieldName))
            return *std::move(timestamp);
        return QVariant::fromValue(*number);
    }
    case DisplayKind::float64: {
        if (value.typeId() != QMetaType::QVariantMap)
            return value;
        const auto number = wrappedFloat(value);
        if (!number)
            return value;
        // Values that are not finite become words; finite ones stay numbers.
        if (std::isnan(*number))
            return QStringLiteral("NaN");
        if (std::isinf(*number))
            return *number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return *number;
    }
    case DisplayKind::boolean: return value.typeId() == QMetaType::Bool ? QVariant(flagText(value.toBool())) : value;
    case DisplayKind::string:
        if (dateLikeField && value.typeId() == QMetaType::QString)
            return reformatDateString(value.toString());
        return value;
    case DisplayKind::id: return value;
    case DisplayKind::bytes:
        // The wrapper already holds base64 text, so it is shown without decoding. A raw byte array
        // is encoded below into the same form.
        if (const auto entry = wrapperEntry(value); entry && entry->first == QLatin1String("$bytes")
                                                    && entry->second.typeId() == QMetaType::QString)
            return entry->second;
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(value.toByteArray().toBase64());
        return jsonOrDescription(value);
    case DisplayKind::array:
        return value.typeId() == QMetaType::QVariantList ? QVariant(jsonOrDescription(value)) : value;
    case DisplayKind::object:
        return value.typeId() == QMetaType::QVariantMap ? QVariant(jsonOrDescription(value)) : value;
    case DisplayKind::null: return {};
    case DisplayKind::other: break;
    }
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return jsonOrDescription(value);
    return value;
}

void writeDisplayCell(ConvexResultBuilder &builder, const ConvexDocuments &documents, qint64 row, qsizetype column,
                      const std::optional<QString> &fieldName, DisplayKind kind, bool dateLikeField, const QueryCellTypeRef &type)
{
    // decodedField may give null, and writeDecodedCell may refuse the value; in both cases the
    // cell is built from the QVariant instead.
    if (const convex::ConvexResultValue *decoded = documents.decodedField(row, column);
        decoded && writeDecodedCell(builder, row, column, *decoded, fieldName, kind, dateLikeField, type))
        return;
    const QVariant display = displayValue(documents.field(row, column), fieldName, kind, dateLikeField);
    builder.setCell(row, column, ConvexResultBuilder::cellValue(display), type);
}

QueryRowInfo rowInfo(const QVariant &value, const std::optional<QString> &fieldName)
{
    // The type comes from this single value and not from a column, so rows of one column can
    // differ in type.
    const QString typeName = ConvexValue::classify(value, fieldName).typeName();
    return QueryRowInfo::fromAny(displayValue(value, fieldName, typeName), typeName);
}

namespace {

// Counts the kinds by the position of null, which therefore has to stay the last enumerator.
constexpr int kindCount = int(ConvexValue::Kind::null) + 1;

// The cell type of each value kind in a result being built, looked up once per result.
std::array<QueryCellTypeRef, kindCount> kindTypes(ConvexResultBuilder &builder)
{
    std::array<QueryCellTypeRef, kindCount> types;
    for (int kind = 0; kind < kindCount; ++kind)
        types[size_t(kind)] = builder.type(ConvexValue::typeName(ConvexValue::Kind(kind)));
    return types;
}

// The display rule of each value kind.
constexpr DisplayKind displayKinds[] = {DisplayKind::id,     DisplayKind::int64, DisplayKind::float64, DisplayKind::boolean,
                                        DisplayKind::string, DisplayKind::bytes, DisplayKind::array,   DisplayKind::object,
                                        DisplayKind::object, DisplayKind::null};

// The cell of rowInfo, written into a result being built; dateLikeField is isDateLikeFieldName(fieldName).
void writeFieldCell(ConvexResultBuilder &builder, const std::array<QueryCellTypeRef, kindCount> &types, qint64 row,
                    qsizetype column, const QVariant &value, const std::optional<QString> &fieldName, bool dateLikeField)
{
    const ConvexValue::Kind kind = ConvexValue::classify(value, fieldName).kind();
    // displayKinds and types are both indexed by the kind's number, so their entries must stand in
    // the order of the enumerators; a new kind needs an entry in displayKinds too.
    builder.setCell(row, column, ConvexResultBuilder::cellValue(displayValue(value, fieldName, displayKinds[int(kind)], dateLikeField)),
                    types[size_t(kind)]);
}

// The same cell of one of the documents, straight from its decoded value where it is a plain one.
void writeFieldCell(ConvexResultBuilder &builder, const std::array<QueryCellTypeRef, kindCount> &types, const ConvexDocuments &documents,
                    qint64 row, qsizetype column, const std::optional<QString> &fieldName, bool dateLikeField)
{
    if (const convex::ConvexResultValue *decoded = documents.decodedField(row, column)) {
        const std::optional<ConvexValue::Kind> kind = decodedScalarKind(*decoded, fieldName);
        // Lists, objects and other values without a scalar kind fall through to the overload
        // above, as do texts in date-like fields.
        if (kind && writeDecodedCell(builder, row, column, *decoded, fieldName, displayKinds[int(*kind)], dateLikeField, types[size_t(*kind)]))
            return;
    }
    writeFieldCell(builder, types, row, column, documents.field(row, column), fieldName, dateLikeField);
}

} // namespace

std::optional<DatabaseValue> rawDatabaseValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // The direct conversion is preferred. Numbers it does not take become doubles, then whatever
    // converts to text becomes a string, and a value that fits none of these gives nullopt.
    if (std::optional<DatabaseValue> converted = DatabaseValue::fromAny(value))
        return converted;
    if (isNumber(value))
        return DatabaseValue::makeDouble(value.toDouble());
    if (value.canConvert<QString>())
        return DatabaseValue::makeString(value.toString());
    return std::nullopt;
}

QueryColumnInfo columnInfo(qint64 index, const QString &name, const QVariantList &documents)
{
    for (const QVariant &document : documents) {
        const QVariantMap map = document.toMap();
        const auto it = map.constFind(name);
        if (it != map.cend())
            return QueryColumnInfo{name, ConvexValue::classify(it.value(), name).typeName(), std::nullopt, index};
    }
    // No document has the field, so an absent value is classified: the type is "null", except for
    // _id, which gets "id" by its name.
    return QueryColumnInfo{name, ConvexValue::classify(QVariant(), name).typeName(), std::nullopt, index};
}

// Works in two passes: the first gathers the field names in order of appearance, the second writes
// the cells. Documents with keys b, _id and then a, _creationTime give the columns _id,
// _creationTime, b, a. Fields that a document lacks still get a cell.
QueryResult documentsResult(ConvexDocuments &documents)
{
    const qsizetype count = documents.count();
    // Without documents there are no keys to make columns from, so the result has neither columns
    // nor rows.
    if (count == 0)
        return QueryResult();
    QStringList names;
    QSet<QString> seen;
    bool hasId = false, hasCreationTime = false;
    for (qsizetype d = 0; d < count; ++d) {
        // Comparing with the previous document is enough, because its names have been gathered
        // already. Runs of documents of one shape thus cost one key scan.
        if (d > 0 && documents.sameKeys(d - 1, d))
            continue;
        for (const QString &key : documents.keys(d)) {
            if (key == idName)
                hasId = true;
            else if (key == creationTimeName)
                hasCreationTime = true;
            else if (!seen.contains(key)) {
                seen.insert(key);
                names.append(key);
            }
        }
    }
    // Prepended in this order so that _id ends up in front of _creationTime.
    if (hasCreationTime)
        names.prepend(creationTimeName);
    if (hasId)
        names.prepend(idName);
    // Has to precede contains and field below, which look fields up by column number.
    documents.setColumns(names);
    QList<QueryColumnInfo> columns;
    for (qsizetype c = 0; c < names.size(); ++c) {
        // The first document holding the field decides the column's type.
        QVariant first;
        for (qsizetype d = 0; d < count; ++d)
            if (documents.contains(d, c)) {
                first = documents.field(d, c);
                break;
            }
        columns.append(QueryColumnInfo{names.at(c), ConvexValue::classify(first, names.at(c)).typeName(), std::nullopt, c});
    }
    std::vector<char> dateLike;
    for (const QString &name : std::as_const(names))
        dateLike.push_back(isDateLikeFieldName(name));
    ConvexResultBuilder builder(columns, count);
    // Cell types belong to the kind of each value, so a text in a column typed int64 still keeps
    // its own type.
    const std::array<QueryCellTypeRef, kindCount> types = kindTypes(builder);
    std::vector<std::optional<QString>> fieldNames(names.cbegin(), names.cend());
    for (qsizetype row = 0; row < count; ++row)
        for (qsizetype c = 0; c < names.size(); ++c)
            writeFieldCell(builder, types, documents, row, c, fieldNames[size_t(c)], dateLike[size_t(c)]);
    QueryResult result = builder.finish();
    // Counts these documents alone; pageResult replaces it with the total of the table.
    result.totalCount = count;
    return result;
}

QueryResult queryResult(const QVariant &value)
{
    // An invalid value gives an empty result, whereas an explicit null is valid and becomes a
    // single row.
    if (!value.isValid())
        return QueryResult();
    QVariantList documents;
    bool allDocuments = false;
    // One map is treated as a list of one document, so it shows one row with its fields as
    // columns.
    if (value.typeId() == QMetaType::QVariantMap) {
        documents.append(value);
        allDocuments = true;
    } else if (value.typeId() == QMetaType::QVariantList) {
        documents = value.toList();
        allDocuments = true;
        // A single element that is not a map sends the whole list to the "value" column: a map
        // followed by 5 gives two rows, the first with the map as JSON. An empty list counts as
        // documents and yields an empty result.
        for (const QVariant &element : std::as_const(documents))
            if (element.typeId() != QMetaType::QVariantMap) {
                allDocuments = false;
                break;
            }
    }
    if (allDocuments) {
        ConvexVariantDocuments rows(documents);
        return documentsResult(rows);
    }
    const QVariantList elements = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    ConvexResultBuilder builder({QueryColumnInfo{QStringLiteral("value"), QStringLiteral("text"), std::nullopt, 0}}, elements.size());
    const std::array<QueryCellTypeRef, kindCount> types = kindTypes(builder);
    // With no field name and no date-like flag, texts are never rewritten as dates; integers
    // within the timestamp bounds are still shown as times.
    for (qsizetype row = 0; row < elements.size(); ++row)
        writeFieldCell(builder, types, row, 0, elements.at(row), std::nullopt, false);
    QueryResult result = builder.finish();
    result.totalCount = elements.size();
    return result;
}

} // namespace ConvexValues
