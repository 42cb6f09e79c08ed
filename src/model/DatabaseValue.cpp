/*
 * Implements a value that holds one of several database types: making it, reading it, printing it,
 * comparing and hashing it, and converting it to and from QVariant and JSON. kind() selects the
 * branch in most methods, and the typed getters return a neutral value instead of failing when the
 * value is of another kind. Arrays and objects sit behind shared pointers to constant containers,
 * and the conversions, equality and hash recurse through them. Two pairs must change together:
 * operator== with hash, and toJson with decodeValue.
 */
#include "model/DatabaseValue.h"

#include "model/JsonCoding.h"
#include "model/TextEquality.h"
#include "model/UuidText.h"
#include "platform/PopulatedRoom.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <locale.h>

using namespace json_coding;

namespace {

// text() returns a reference, so its fallback must be an object that outlives the call. The static
// is built on first use, which C++ makes thread-safe.
const QString &emptyString()
{
    static const QString empty;
    return empty;
}

// Serves toArray() in the same way, as emptyObject() serves toObject().
const DatabaseValueArray &emptyArray()
{
    static const DatabaseValueArray empty;
    return empty;
}

const DatabaseValueObject &emptyObject()
{
    static const DatabaseValueObject empty;
    return empty;
}

// Names of the cases, in case order: the keys of the coded form.
constexpr const char *caseNames[] = {"null", "bool", "int", "int64", "double", "string", "date",
                                     "data", "uuid", "decimalString", "objectID", "array", "object"};
// toJson indexes caseNames by caseIndex(), and decodeValue casts a position in it to Kind. The
// names and the enumerators must therefore keep the same order, or values would be read back as
// another kind.
constexpr int caseCount = int(std::size(caseNames));

// Takes the shortest digits that read back as the same double and places the decimal point itself.
// For 1234.5, to_chars gives 1.2345e+03, the digits become 12345, and four of them go before the
// point.
QString formatDouble(double value)
{
    // NaN must leave early: it fails both range comparisons below, and its text has no exponent
    // for stoi to read.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Zero is below the positional range and would otherwise print with an exponent. signbit is
    // needed because -0.0 compares equal to 0.0.
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Ample room: a sign, 17 digits, a point and an exponent such as e-308 take 24 characters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const double magnitude = std::fabs(value);
    // The upper bound is 2 to the power 53. The lower bound is inclusive for positional output, so
    // 0.0001 prints as 0.0001 while 0.00001 prints as 1e-05.
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0)
        return QString::fromLatin1(scientific.data(), qsizetype(scientific.size())); // e.g. 1e-05, 1.5e+20

    // Shortest digits and exponent, laid out positionally.
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    // The sign is set aside so that the counts below see digits only; it is put back at the end.
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits.push_back(c);
    }
    std::string text;
    if (exponent >= 0) {
        // Scientific form has one digit before the point, so exponent 3 means four integer digits.
        const size_t integerDigits = size_t(exponent) + 1;
        // Too few digits are padded with zeros: 1200 has the digits 12 and needs four, which gives
        // 1200.0. The added .0 keeps a whole double distinct from an integer.
        if (digits.size() <= integerDigits) {
            text = digits + std::string(integerDigits - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
        }
    } else {
        // The point itself accounts for one place of the exponent: 0.05 is 5e-02, so one zero goes
        // between the point and the 5.
        text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    if (negative)
        text.insert(0, "-");
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Prints whole seconds in UTC. The offset moves the count from the reference date to the Unix
// epoch, which QDateTime expects.
QString formatDate(double secondsSinceReferenceDate)
{
    // floor, not a cast, so that instants before 1970 also drop to the earlier second: -0.5
    // becomes -1, which is 23:59:59 of the day before.
    const double unixSeconds = std::floor(secondsSinceReferenceDate + DatabaseValue::referenceDateOffset);
    // Beyond QDateTime's range (and before converting, which would be undefined there) the
    // number is all there is to show.
    if (!std::isfinite(unixSeconds) || std::abs(unixSeconds) > 9.2e15)
        return QString::number(secondsSinceReferenceDate);
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(qint64(unixSeconds), Qt::UTC);
    // The zone suffix can be a constant because the instant was made in UTC.
    return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Makes number parsing independent of the process locale, where a comma might be the decimal
// separator. The locale is created once and kept until the process ends.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The whole text must be one C-locale floating-point literal.
std::optional<double> parseWholeDouble(const QString &text)
{
    // For an empty text strtod_l would stop where it began, which is also the end, and the last
    // check would let it pass as 0.
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // isspace is undefined for negative arguments other than EOF, and a plain char of a non-ASCII
    // byte can be negative.
    const unsigned char first = static_cast<unsigned char>(utf8.front());
    // strtod_l skips leading white space by itself, so " 1" would otherwise be accepted.
    if (std::isspace(first))
        return std::nullopt;
    if (utf8.contains('\0'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(utf8.constData(), &end, cLocale());
    // Refuses leftovers: for "12abc" the parse ends after two of five bytes. What strtod_l reads
    // in full does pass, including 1e3, inf, nan and hexadecimal such as 0x10; an overflowing
    // literal gives infinity.
    if (end != utf8.constData() + utf8.size())
        return std::nullopt;
    return value;
}

// 0.0 and -0.0 are equal under operator== but differ in their bits, so hashing them unchanged
// would give equal values different hashes.
size_t hashDoubleBits(double value, size_t seed)
{
    const double normalized = value == 0.0 ? 0.0 : value; // 0.0 and -0.0 alike
    return hashCombine(seed, qHash(std::bit_cast<quint64>(normalized)));
}

// Names an array position in the path of a decoding error; the first element is "Index 0".
QStringList indexPath(const QStringList &path, qsizetype index)
{
    return appended(path, QStringLiteral("Index %1").arg(index));
}

// Declared ahead because DatabaseValue::fromJson calls it before its definition.
DatabaseValue decodeValue(const Json &json, const QStringList &path);

} // namespace

// Keeps milliseconds as the fraction of a second; toDateTime() is the reverse.
DatabaseValue DatabaseValue::makeDate(const QDateTime &instant)
{
    return makeDate(double(instant.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset);
}

// Copies of the value share this list instead of duplicating it. The const element type is what
// makes the sharing workable: no copy can change what another one sees.
DatabaseValue DatabaseValue::makeArray(DatabaseValueArray elements)
{
    return DatabaseValue(Storage(ArrayBox{std::make_shared<const DatabaseValueArray>(std::move(elements))}));
}

DatabaseValue DatabaseValue::makeObject(DatabaseValueObject members)
{
    return DatabaseValue(Storage(ObjectBox{std::make_shared<const DatabaseValueObject>(std::move(members))}));
}

// Any other kind reads as false, so a caller that must tell false from "not a bool" checks kind()
// first.
bool DatabaseValue::toBool() const
{
    const bool *value = std::get_if<bool>(&m_storage);
    return value && *value;
}

// Int and Int64 both hold 64 bits and are separate only so that the kind is kept. A double is not
// converted here: 3.5 gives 0.
qint64 DatabaseValue::toInteger() const
{
    if (const auto *value = std::get_if<Int>(&m_storage))
        return value->value;
    if (const auto *value = std::get_if<Int64>(&m_storage))
        return value->value;
    return 0;
}

double DatabaseValue::toDouble() const
{
    const double *value = std::get_if<double>(&m_storage);
    return value ? *value : 0.0;
}

namespace {

// Texts from this size on are decoded in one pass into room faulted in at once.
constexpr qsizetype largeTextBytes = qsizetype(1) << 20;

// QString::fromUtf8 of the bytes and whether they were UTF-8, in one pass over them.
std::pair<QString, bool> decodedLargeText(QByteArrayView bytes)
{
    // A byte gives at most one UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    // Takes a size in bytes, and a QChar has two: 1 MiB of input asks for 2 MiB of room.
    populateRoom(text.data(), size_t(bytes.size()) * sizeof(QChar));
    // Stateless makes a sequence cut off at the end count as an error, instead of being held back
    // for a following call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // appendToBuffer returns the position after the last unit written, so the difference is the
    // real length. Three million bytes of three-byte characters give one million units; the two
    // million spare ones exceed an eighth of that and are given back below.
    text.truncate(decoder.appendToBuffer(text.data(), bytes) - text.constData());
    // Gives back the room of a text of fewer units than bytes.
    if (text.capacity() - text.size() > text.size() / 8)
        text.squeeze();
    return {std::move(text), !decoder.hasError()};
}

} // namespace

// Gives a plain string for valid UTF-8, and otherwise the decoded text together with the bytes it
// came from.
DatabaseValue DatabaseValue::makeStringOfBytes(QByteArrayView bytes)
{
    // Decoding replaces each stray byte with U+FFFD, which the text may also hold as itself.
    QString text;
    // Both branches fill the same pair, so the size affects only the speed and memory use, not the
    // choice made below.
    bool isUtf8 = false;
    if (bytes.size() >= largeTextBytes) {
        std::tie(text, isUtf8) = decodedLargeText(bytes);
    } else {
        text = QString::fromUtf8(bytes);
        isUtf8 = bytes.isValidUtf8();
    }
    if (isUtf8)
        return makeString(text);
    // toByteArray() copies the bytes, so the buffer behind the view may go away after the call.
    return DatabaseValue(Storage(TextOfBytesBox{std::make_shared<const TextOfBytes>(TextOfBytes{std::move(text), bytes.toByteArray()})}));
}

// The reference points into this value or its shared payload and must not outlive it. UUIDs are
// not covered; stringValue() adds them.
const QString &DatabaseValue::text() const
{
    if (const auto *value = std::get_if<QString>(&m_storage))
        return *value;
    if (const auto *value = std::get_if<TextOfBytesBox>(&m_storage))
        return value->payload->text;
    if (const auto *value = std::get_if<DecimalString>(&m_storage))
        return value->text;
    if (const auto *value = std::get_if<ObjectID>(&m_storage))
        return value->text;
    return emptyString();
}

// nullopt covers plain strings as well as every other kind, so it does not mean that the value is
// no string.
std::optional<QByteArray> DatabaseValue::nonUtf8Bytes() const
{
    if (const auto *value = std::get_if<TextOfBytesBox>(&m_storage))
        return value->payload->bytes;
    return std::nullopt;
}

double DatabaseValue::dateSeconds() const
{
    const auto *value = std::get_if<Date>(&m_storage);
    return value ? value->secondsSinceReferenceDate : 0.0;
}

QDateTime DatabaseValue::toDateTime() const
{
    const auto *value = std::get_if<Date>(&m_storage);
    if (!value)
        return {};
    // Rounds because the sum of fractional seconds and offset may land slightly under the intended
    // millisecond, which a plain cast would cut off.
    const double msecs = std::round((value->secondsSinceReferenceDate + referenceDateOffset) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

QByteArray DatabaseValue::toData() const
{
    const auto *value = std::get_if<QByteArray>(&m_storage);
    return value ? *value : QByteArray();
}

// A null QUuid is returned for other kinds but can also be the stored value; kind() tells them
// apart.
QUuid DatabaseValue::toUuid() const
{
    const auto *value = std::get_if<QUuid>(&m_storage);
    return value ? *value : QUuid();
}

const DatabaseValueArray &DatabaseValue::toArray() const
{
    const auto *value = std::get_if<ArrayBox>(&m_storage);
    // A box without a container reads as empty, the same as a value of another kind.
    return value && value->items ? *value->items : emptyArray();
}

const DatabaseValueObject &DatabaseValue::toObject() const
{
    const auto *value = std::get_if<ObjectBox>(&m_storage);
    return value && value->members ? *value->members : emptyObject();
}

QString DatabaseValue::uuidText(const QUuid &uuid)
{
    return upperCaseUuidText(uuid);
}

// Text for display, not for reading back: strings are not quoted, so the string 1 and the integer
// 1 look alike.
QString DatabaseValue::description() const
{
    switch (kind()) {
    case Kind::Null: return QStringLiteral("NULL");
    case Kind::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
    case Kind::Int64: return QString::number(toInteger());
    case Kind::Double: return formatDouble(toDouble());
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return text();
    case Kind::Date: return formatDate(dateSeconds());
    case Kind::Data: return QString::fromLatin1(toData().toBase64());
    case Kind::Uuid: return uuidText(toUuid());
    case Kind::Array: {
        QStringList parts;
        for (const DatabaseValue &element : toArray())
            parts.append(element.description());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Object: {
        QStringList entries;
        const DatabaseValueObject &members = toObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + it.value().description());
        // Sorting the finished "key: value" entries makes the text independent of the iteration
        // order of the container.
        std::sort(entries.begin(), entries.end());
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

// Numbers, bools and dates give nullopt here although description() can print them.
std::optional<QString> DatabaseValue::stringValue() const
{
    switch (kind()) {
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return text();
    case Kind::Uuid: return uuidText(toUuid());
    default: return std::nullopt;
    }
}

std::optional<double> DatabaseValue::doubleValue() const
{
    switch (kind()) {
    case Kind::Int:
    // Integers beyond 2 to the power 53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Kind::Int64: return double(toInteger());
    case Kind::Double: return toDouble();
    case Kind::String:
    case Kind::DecimalString: return parseWholeDouble(text());
    default: return std::nullopt;
    }
}

QVariant DatabaseValue::anyValue() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Bool: return QVariant(toBool());
    // Int leaves as long and Int64 as qint64, two distinct metatypes, which lets fromAny() restore
    // the right kind.
    case Kind::Int: return QVariant::fromValue<long>(long(toInteger()));
    case Kind::Int64: return QVariant::fromValue<qint64>(toInteger());
    case Kind::Double: return QVariant(toDouble());
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return QVariant(text());
    case Kind::Date: return QVariant(toDateTime());
    case Kind::Data: return QVariant(toData());
    case Kind::Uuid: return QVariant::fromValue(toUuid());
    case Kind::Array: {
        QVariantList list;
        for (const DatabaseValue &element : toArray()) {
            QVariant converted = element.anyValue();
            // Only a null element converts to an invalid QVariant, and it is left out: [1, null,
            // 2] gives a list of two, so positions can shift.
            if (converted.isValid())
                list.append(std::move(converted));
        }
        return list;
    }
    case Kind::Object: {
        QVariantMap map;
        const DatabaseValueObject &members = toObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            map.insert(it.key(), it.value().anyValue()); // a null member stays, as an invalid QVariant
        return map;
    }
    }
    return {};
}

// nullopt means that the type is not supported, while a null input succeeds as the Null kind. One
// unsupported element or member makes the whole container fail.
std::optional<DatabaseValue> DatabaseValue::fromAny(const QVariant &value)
{
    // Kept unsigned so that large inputs are compared before the conversion to qint64;
    // 9223372036854775808 is one above it and is refused.
    constexpr quint64 int64Max = quint64(std::numeric_limits<qint64>::max());
    const int type = value.typeId();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return DatabaseValue();
    case QMetaType::Bool: return makeBool(value.toBool());
    case QMetaType::Long: return makeInt(value.value<long>());
    case QMetaType::LongLong: return makeInt64(value.toLongLong());
    // int and unsigned int become Int64, whereas long and the narrower integer types become Int.
    case QMetaType::Int: return makeInt64(value.toInt());
    case QMetaType::Short: return makeInt(value.value<short>());
    case QMetaType::SChar: return makeInt(value.value<signed char>());
    case QMetaType::Char: return makeInt(value.value<char>());
    case QMetaType::ULong: {
        const quint64 number = value.value<unsigned long>();
        return number <= int64Max ? std::optional(makeInt64(qint64(number))) : std::nullopt;
    }
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        return number <= int64Max ? std::optional(makeInt64(qint64(number))) : std::nullopt;
    }
    case QMetaType::UInt: return makeInt64(value.toUInt());
    case QMetaType::UShort: return makeInt(value.value<unsigned short>());
    case QMetaType::UChar: return makeInt(value.value<unsigned char>());
    case QMetaType::Double: return makeDouble(value.toDouble());
    case QMetaType::Float: return makeDouble(double(value.toFloat()));
    case QMetaType::QString: return makeString(value.toString());
    case QMetaType::QDateTime: return makeDate(value.toDateTime());
    case QMetaType::QByteArray: return makeData(value.toByteArray());
    case QMetaType::QUuid: return makeUuid(value.toUuid());
    case QMetaType::QStringList: {
        DatabaseValueArray elements;
        for (const QString &text : value.toStringList())
            elements.append(makeString(text));
        return makeArray(std::move(elements));
    }
    case QMetaType::QVariantList: {
        DatabaseValueArray elements;
        for (const QVariant &element : value.toList()) {
            std::optional<DatabaseValue> converted = fromAny(element);
            if (!converted)
                return std::nullopt;
            elements.append(std::move(*converted));
        }
        return makeArray(std::move(elements));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        DatabaseValueObject members;
        const QVariantMap map = type == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
        // Generic, since QVariantMap and QVariantHash are different types with the same iterator
        // interface. After a failure the partly filled members are dropped by the caller below.
        auto convertMembers = [&members](const auto &source) {
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                std::optional<DatabaseValue> converted = fromAny(it.value());
                if (!converted)
                    return false;
                members.insert(it.key(), std::move(*converted));
            }
            return true;
        };
        const bool ok = type == QMetaType::QVariantMap ? convertMembers(map) : convertMembers(value.toHash());
        return ok ? std::optional(makeObject(std::move(members))) : std::nullopt;
    }
    // The JSON types are first turned into ordinary variants and then take the branches above.
    case QMetaType::QJsonValue: return fromAny(value.toJsonValue().toVariant());
    case QMetaType::QJsonArray: return fromAny(value.toJsonArray().toVariantList());
    case QMetaType::QJsonObject: return fromAny(value.toJsonObject().toVariantMap());
    default: break;
    }
    // The ids of these types are assigned at run time, so they cannot be case labels and are
    // compared one by one.
    if (type == qMetaTypeId<DatabaseValue>())
        return value.value<DatabaseValue>();
    if (type == qMetaTypeId<DatabaseValueArray>())
        return makeArray(value.value<DatabaseValueArray>());
    if (type == qMetaTypeId<DatabaseValueObject>())
        return makeObject(value.value<DatabaseValueObject>());
    if (type == qMetaTypeId<QHash<QString, DatabaseValue>>()) {
        const auto hash = value.value<QHash<QString, DatabaseValue>>();
        DatabaseValueObject members;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            members.insert(it.key(), it.value());
        return makeObject(std::move(members));
    }
    return std::nullopt;
}

bool operator==(const DatabaseValue &a, const DatabaseValue &b)
{
    // Kinds never mix: Int 1 differs from Int64 1. A text kept with its bytes also differs from a
    // plain string, even when both show the same characters.
    if (a.m_storage.index() != b.m_storage.index())
        return false;
    using Kind = DatabaseValue::Kind;
    switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.toBool() == b.toBool();
    case Kind::Int:
    case Kind::Int64: return a.toInteger() == b.toInteger();
    // Floating-point rules apply, so NaN is unequal even to itself.
    case Kind::Double: return a.toDouble() == b.toDouble();
    case Kind::String:
        // The storage alternatives already match, so b holds bytes too. They decide, because
        // different stray bytes can decode to the same text.
        if (const std::optional<QByteArray> bytes = a.nonUtf8Bytes())
            return bytes == b.nonUtf8Bytes();
        return canonicallyEqual(a.text(), b.text());
    case Kind::DecimalString:
    case Kind::ObjectID: return canonicallyEqual(a.text(), b.text());
    case Kind::Date: return a.dateSeconds() == b.dateSeconds();
    case Kind::Data: return std::get<QByteArray>(a.m_storage) == std::get<QByteArray>(b.m_storage);
    case Kind::Uuid: return std::get<QUuid>(a.m_storage) == std::get<QUuid>(b.m_storage);
    case Kind::Array: {
        const DatabaseValueArray &left = a.toArray();
        const DatabaseValueArray &right = b.toArray();
        // Copies share one list, yet the elements are still compared with themselves: a list that
        // holds NaN must not equal its own copy.
        if (&left == &right)
            return std::all_of(left.cbegin(), left.cend(), [](const DatabaseValue &v) { return v == v; });
        return left.size() == right.size() && std::equal(left.cbegin(), left.cend(), right.cbegin());
    }
    case Kind::Object: {
        const DatabaseValueObject &left = a.toObject();
        const DatabaseValueObject &right = b.toObject();
        if (left.size() != right.size())
            return false;
        // With equal sizes, finding each left key on the right is enough; no second pass is
        // needed.
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            const auto other = right.constFind(it.key());
            if (other == right.cend() || !(it.value() == other.value()))
                return false;
        }
        return true;
    }
    }
    return false;
}

// Must give equal values equal hashes, so texts use canonicalHash to match canonicallyEqual. Texts
// with different stray bytes may collide, which is allowed, as operator== separates them.
size_t DatabaseValue::hash(size_t seed) const
{
    size_t h = hashCombine(seed, size_t(caseIndex()));
    switch (kind()) {
    case Kind::Null: return h;
    case Kind::Bool: return hashCombine(h, toBool() ? 1 : 0);
    case Kind::Int:
    case Kind::Int64: return hashCombine(h, qHash(quint64(toInteger())));
    case Kind::Double: return hashDoubleBits(toDouble(), h);
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return hashCombine(h, canonicalHash(text()));
    case Kind::Date: return hashDoubleBits(dateSeconds(), h);
    case Kind::Data: return hashCombine(h, qHash(std::get<QByteArray>(m_storage)));
    case Kind::Uuid: return hashCombine(h, qHash(std::get<QUuid>(m_storage)));
    case Kind::Array: {
        const DatabaseValueArray &elements = toArray();
        // The count goes in first, then each element's hash seeds the next, so the order of the
        // elements matters.
        h = hashCombine(h, size_t(elements.size()));
        for (const DatabaseValue &element : elements)
            h = element.hash(h);
        return h;
    }
    case Kind::Object: {
        // Order-independent: the members' own hashes are combined with exclusive-or.
        size_t members = 0;
        const DatabaseValueObject &object = toObject();
        // The key's hash seeds the value's hash, which ties the two together: {a: 1, b: 2} and {a:
        // 2, b: 1} combine different terms.
        for (auto it = object.cbegin(); it != object.cend(); ++it)
            members ^= it.value().hash(canonicalHash(it.key()));
        return hashCombine(h, members);
    }
    }
    return h;
}

// Writes an object with the case name as its one key and the payload under "_0": Int 5 becomes
// {"int":{"_0":5}}, and null becomes {"null":{}}.
Json DatabaseValue::toJson() const
{
    Json payload = Json::object();
    switch (kind()) {
    case Kind::Null: break;
    case Kind::Bool: payload["_0"] = toBool(); break;
    case Kind::Int:
    case Kind::Int64: payload["_0"] = toInteger(); break;
    case Kind::Double: payload["_0"] = toDouble(); break;
    case Kind::String:
    case Kind::DecimalString:
    // For a text kept with its bytes only the decoded text is written, so it is read back as a
    // plain string.
    case Kind::ObjectID: payload["_0"] = toStd(text()); break;
    case Kind::Date: payload["_0"] = dateSeconds(); break;
    case Kind::Data: payload["_0"] = toData().toBase64().toStdString(); break;
    case Kind::Uuid: payload["_0"] = toStd(uuidText(toUuid())); break;
    case Kind::Array: {
        Json list = Json::array();
        for (const DatabaseValue &element : toArray())
            list.push_back(element.toJson());
        payload["_0"] = std::move(list);
        break;
    }
    case Kind::Object: {
        Json members = Json::object();
        const DatabaseValueObject &object = toObject();
        for (auto it = object.cbegin(); it != object.cend(); ++it)
            members[toStd(it.key())] = it.value().toJson();
        payload["_0"] = std::move(members);
        break;
    }
    }
    Json outer = Json::object();
    outer[caseNames[caseIndex()]] = std::move(payload);
    return outer;
}

DatabaseValue DatabaseValue::fromJson(const Json &json)
{
    // Starts with an empty path, as the value is the root; decodeValue extends it at each level
    // for its error messages.
    return decodeValue(json, {});
}

namespace {

DatabaseValue decodeValue(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    int found = -1;
    int count = 0;
    // Tests all the names instead of stopping at the first match, so that an object with two cases
    // is noticed. Keys that are no case name are not counted.
    for (int i = 0; i < caseCount; ++i) {
        if (json.contains(caseNames[i])) {
            found = i;
            ++count;
        }
    }
    // Catches both no known case, where found is still -1 and must not be used as an index, and
    // more than one.
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Invalid number of keys found, expected one."), path);

    const QString caseName = QString::fromLatin1(caseNames[found]);
    const QStringList nestedPath = appended(path, caseName);
    const Json &nested = requireObject(json.at(caseNames[found]), nestedPath);
    using Kind = DatabaseValue::Kind;
    const Kind kind = Kind(found);
    // Must come before the lookup of "_0", which a coded null does not have.
    if (kind == Kind::Null)
        return DatabaseValue();
    const Json &payload = requireKey(nested, QStringLiteral("_0"), nestedPath);
    const QStringList payloadPath = appended(nestedPath, QStringLiteral("_0"));
    switch (kind) {
    case Kind::Null: return DatabaseValue();
    case Kind::Bool: return DatabaseValue::makeBool(decodeBool(payload, payloadPath));
    case Kind::Int: return DatabaseValue::makeInt(decodeInt64(payload, payloadPath));
    case Kind::Int64: return DatabaseValue::makeInt64(decodeInt64(payload, payloadPath));
    case Kind::Double: return DatabaseValue::makeDouble(decodeDouble(payload, payloadPath));
    case Kind::String: return DatabaseValue::makeString(decodeString(payload, payloadPath));
    case Kind::Date: return DatabaseValue::makeDate(decodeDouble(payload, payloadPath));
    case Kind::Data: {
        const QByteArray text = decodeString(payload, payloadPath).toLatin1();
        // Without the abort option, invalid characters would be skipped and damaged text would
        // yield wrong bytes instead of an error.
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throwDataCorrupted(QStringLiteral("Encountered Data is not valid Base64."), payloadPath);
        return DatabaseValue::makeData(*decoded);
    }
    case Kind::Uuid: {
        const QString text = decodeString(payload, payloadPath);
        const QUuid uuid = QUuid::fromString(text);
        // fromString returns the null UUID for unreadable text, so the text itself has to show
        // whether the null UUID was really meant.
        if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
            throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), payloadPath);
        // fromString also accepts the form in braces, which has 38 characters; only the
        // 36-character hyphenated form is let through.
        if (text.size() != 36)
            throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), payloadPath);
        return DatabaseValue::makeUuid(uuid);
    }
    case Kind::DecimalString: return DatabaseValue::makeDecimalString(decodeString(payload, payloadPath));
    case Kind::ObjectID: return DatabaseValue::makeObjectID(decodeString(payload, payloadPath));
    case Kind::Array: {
        if (!payload.is_array())
            throwTypeMismatch(QStringLiteral("Array<Any>"), payload, payloadPath);
        DatabaseValueArray elements;
        elements.reserve(qsizetype(payload.size()));
        qsizetype index = 0;
        // The index is raised after use, so an error in the first element is reported under "Index
        // 0".
        for (const Json &element : payload)
            elements.append(decodeValue(element, indexPath(payloadPath, index++)));
        return DatabaseValue::makeArray(std::move(elements));
    }
    case Kind::Object: {
        requireObject(payload, payloadPath);
        DatabaseValueObject members;
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            const QString key = toQString(it.key());
            // The key joins the path before the member is decoded, so an error deep inside names
            // each level above it.
            members.insert(key, decodeValue(it.value(), appended(payloadPath, key)));
        }
        return DatabaseValue::makeObject(std::move(members));
    }
    }
    // Ends the function for a kind that no case handles; each case above returns or throws.
    return DatabaseValue();
}

} // namespace
