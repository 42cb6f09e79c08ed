#pragma once

#include "platform/JSONTree.h"

#include <QVariant>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace convex {

// A result that does not decode into the type the caller asked for.
class ConvexDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A function result as an untyped tree. The "$integer" and "$float" wrappers become numbers (an
// integer as the nearest double) and "$bytes" becomes bytes; a wrapper that is no base64 text stays
// an object. Object keys are kept sorted.
class ConvexResultValue {
public:
    struct Bytes {
        std::string data;
        bool operator==(const Bytes &) const = default;
    };
    using Array = std::vector<ConvexResultValue>;
    using Object = std::map<std::string, ConvexResultValue>;
    enum class Kind { boolean, number, string, bytes, array, object, null };

    ConvexResultValue() = default; // null
    static ConvexResultValue boolean(bool flag) { return ConvexResultValue(Storage(flag)); }
    static ConvexResultValue number(double value) { return ConvexResultValue(Storage(value)); }
    static ConvexResultValue string(std::string text) { return ConvexResultValue(Storage(std::move(text))); }
    static ConvexResultValue bytes(std::string data) { return ConvexResultValue(Storage(Bytes{std::move(data)})); }
    static ConvexResultValue array(Array elements) { return ConvexResultValue(Storage(std::move(elements))); }
    static ConvexResultValue object(Object entries) { return ConvexResultValue(Storage(std::move(entries))); }

    static ConvexResultValue fromJson(const JSONTreeValue &json);
    // Throws ConvexDecodingError when the text is not one JSON value.
    static ConvexResultValue fromJsonText(const std::string &text);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    // The number when it is integral and within the signed 64-bit range.
    std::optional<std::int64_t> intValue() const;
    std::optional<std::string> stringValue() const;
    // The text itself rather than a copy; null pointer for the other kinds.
    const std::string *textValue() const { return std::get_if<std::string>(&m_storage); }
    std::optional<std::string> bytesValue() const;
    const Array *arrayValue() const { return std::get_if<Array>(&m_storage); }
    const Object *objectValue() const { return std::get_if<Object>(&m_storage); }
    // The entry of an object, the element of an array; null pointer when there is none.
    const ConvexResultValue *operator[](const std::string &key) const;
    const ConvexResultValue *operator[](std::int64_t index) const;

    // Bool, double, QString, QByteArray, QVariantList and QVariantMap; null as a null QVariant.
    QVariant anyValue() const;
    // JSON-like text for showing and logging, keys sorted; not for comparing results.
    std::string description() const;

    // Numbers as doubles (NaN unequal to itself, 0.0 equal to -0.0), strings by their composed form.
    bool operator==(const ConvexResultValue &other) const;

private:
    using Storage = std::variant<bool, double, std::string, Bytes, Array, Object, std::monostate>;
    explicit ConvexResultValue(Storage storage) : m_storage(std::move(storage)) { }

    Storage m_storage = std::monostate();
};

// A result together with the compact JSON text it arrived as. That text is canonical (object members
// in byte order of their names, integers and floats kept apart), so two results are the same
// exactly when their texts are.
struct CanonicalConvexResult {
    ConvexResultValue value;
    std::string canonicalJson;
};

} // namespace convex
