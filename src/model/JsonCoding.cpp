/*
 * Reads parsed JSON into Qt and C++ values, checking the kind of each value first and failing with
 * a DecodingError. Bytes enter through parseDocument, requireObject and requireKey step into the
 * result, and the decode functions read the leaves. The path arguments only feed the errors, so
 * callers extend them with appended as they descend.
 */
#include "model/JsonCoding.h"

#include <limits>

namespace json_coding {

QString kindName(const Json &json)
{
    switch (json.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::object: return QStringLiteral("a dictionary");
    case Json::value_t::array: return QStringLiteral("an array");
    case Json::value_t::string: return QStringLiteral("a string");
    case Json::value_t::boolean: return QStringLiteral("a bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("a number");
    default: return QStringLiteral("an unsupported value");
    }
}

void throwTypeMismatch(const QString &expected, const Json &found, const QStringList &path)
{
    // Null gets its own error kind, so a catcher can tell a missing value from one of the wrong
    // kind.
    if (found.is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound,
                            QStringLiteral("Expected %1 value but found null instead.").arg(expected), path);
    throw DecodingError(DecodingError::Kind::typeMismatch,
                        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expected, kindName(found)),
                        path);
}

void throwKeyNotFound(const QString &key, const QStringList &path)
{
    throw DecodingError(DecodingError::Kind::keyNotFound,
                        QStringLiteral("No value associated with key \"%1\".").arg(key), path);
}

void throwDataCorrupted(const QString &description, const QStringList &path)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, description, path);
}

Json parseDocument(const QByteArray &bytes)
{
    // Without exceptions: nlohmann reports a number it cannot hold as out_of_range, not as a parse error.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // With exceptions off, a failed parse comes back as a discarded value, which has to be caught
    // here before anyone reads it. The path is empty because the failure concerns the whole
    // document.
    if (json.is_discarded())
        throwDataCorrupted(QStringLiteral("The data couldn't be read because it isn't in the correct format."), {});
    return json;
}

const Json &requireObject(const Json &json, const QStringList &path)
{
    if (!json.is_object())
        throwTypeMismatch(QStringLiteral("Dictionary<String, Any>"), json, path);
    return json;
}

// The result refers into object, which must outlive it.
const Json &requireKey(const Json &object, const QString &key, const QStringList &path)
{
    requireObject(object, path);
    // Looked up with find, because operator[] on a const object requires the key to exist.
    const auto it = object.find(toStd(key));
    if (it == object.end())
        throwKeyNotFound(key, path);
    return *it;
}

QString decodeString(const Json &json, const QStringList &path)
{
    if (!json.is_string())
        throwTypeMismatch(QStringLiteral("String"), json, path);
    return toQString(json.get_ref<const std::string &>());
}

bool decodeBool(const Json &json, const QStringList &path)
{
    if (!json.is_boolean())
        throwTypeMismatch(QStringLiteral("Bool"), json, path);
    return json.get<bool>();
}

qint64 decodeInt64(const Json &json, const QStringList &path)
{
    // is_number_integer is true for unsigned numbers too, hence the second test. The parser stores
    // non-negative literals as unsigned: -42 is read here, 42 in the next branch.
    if (json.is_number_integer() && !json.is_number_unsigned())
        return json.get<qint64>();
    if (json.is_number_unsigned()) {
        const auto value = json.get<quint64>();
        // Compared while still unsigned: 9223372036854775808 is one above the maximum and throws
        // instead of wrapping to a negative.
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(value);
        throwDataCorrupted(QStringLiteral("Number %1 does not fit in Int.").arg(value), path);
    }
    if (json.is_number_float()) {
        // 3.0 gives 3, while 3.5 truncates to 3, no longer compares equal and throws. NaN fails
        // the range test.
        const double value = json.get<double>();
        // An integral float within range reads as the integer, as JSON does not tell them apart.
        // The range is checked first: converting a double outside it is undefined.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == double(qint64(value)))
            return qint64(value);
        throwDataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(value), path);
    }
    throwTypeMismatch(QStringLiteral("Int"), json, path);
}

double decodeDouble(const Json &json, const QStringList &path)
{
    // Integers pass as well, so 42 reads as 42.0; beyond 2^53 they may be rounded.
    if (!json.is_number())
        throwTypeMismatch(QStringLiteral("Double"), json, path);
    return json.get<double>();
}

std::optional<QString> decodeOptionalString(const Json &object, const QString &key, const QStringList &path)
{
    requireObject(object, path);
    const auto it = object.find(toStd(key));
    // Only absence and null are forgiven: a number under the key still throws, with the key at the
    // end of the path.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return decodeString(*it, appended(path, key));
}

} // namespace json_coding
