#pragma once

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

class JSONValue;

// Writing a JSONValue that JSON cannot hold (a NaN or an infinity).
class JSONValueEncodingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Free-form JSON in typed form: tool schemas and tool inputs. Compares by value; int 1 and
// double 1.0 are different values.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;
    using Json = nlohmann::ordered_json;

    enum class Kind { null, boolean, integer, floating, string, array, object };

    JSONValue() = default;
    JSONValue(std::nullptr_t) { }
    JSONValue(bool value) : m_value(value) { }
    template <typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
    JSONValue(Integer value) : m_value(qint64(value))
    {
    }
    JSONValue(double value) : m_value(value) { }
    JSONValue(const char *text) : m_value(QString::fromUtf8(text)) { }
    JSONValue(QString text) : m_value(std::move(text)) { }
    JSONValue(Array elements) : m_value(std::move(elements)) { }
    JSONValue(Object members) : m_value(std::move(members)) { }

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    // nullptr when the value is of another kind.
    const bool *boolValue() const { return std::get_if<bool>(&m_value); }
    const qint64 *intValue() const { return std::get_if<qint64>(&m_value); }
    const double *doubleValue() const { return std::get_if<double>(&m_value); }
    const QString *stringValue() const { return std::get_if<QString>(&m_value); }
    const Array *arrayValue() const { return std::get_if<Array>(&m_value); }
    const Object *objectValue() const { return std::get_if<Object>(&m_value); }

    // Throws JSONValueEncodingError for a non-finite double anywhere inside.
    Json toJson() const;
    // Throws DecodingError "Unsupported JSON value" for what no case holds.
    static JSONValue fromJson(const Json &json, const QStringList &path = {});
    // An object of JSONValue: requires a JSON object.
    static Object objectFromJson(const Json &json, const QStringList &path = {});
    static Json objectToJson(const Object &object);

    // The untyped tree: bool, qint64, double, QString, QVariantList, QVariantMap and the null
    // marker QVariant::fromValue(nullptr).
    QVariant toAny() const;
    static QVariantList toAny(const Array &elements);
    static QVariantMap toAny(const Object &members);
    static JSONValue fromAny(const QVariant &value);
    static Object objectFromAny(const QVariantMap &members);
    static bool isNullMarker(const QVariant &value);

    friend bool operator==(const JSONValue &a, const JSONValue &b);
    friend bool operator!=(const JSONValue &a, const JSONValue &b) { return !(a == b); }

private:
    std::variant<std::nullptr_t, bool, qint64, double, QString, Array, Object> m_value{nullptr};
};

size_t qHash(const JSONValue &value, size_t seed = 0);
