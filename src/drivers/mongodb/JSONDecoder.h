#pragma once

#include "model/CodingError.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A JSON value as read, with object members in text order and repeated keys kept.
class JSONTreeValue {
public:
    enum class Kind { null, boolean, unsignedInteger, signedInteger, real, text, array, object };

    using Array = std::vector<JSONTreeValue>;
    using Member = std::pair<std::string, JSONTreeValue>;
    using Object = std::vector<Member>;
    using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

    JSONTreeValue() = default;
    explicit JSONTreeValue(Storage storage) : m_storage(std::move(storage)) { }

    Kind kind() const { return Kind(m_storage.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool boolean() const { return std::get<bool>(m_storage); }
    std::uint64_t unsignedInteger() const { return std::get<std::uint64_t>(m_storage); }
    std::int64_t signedInteger() const { return std::get<std::int64_t>(m_storage); }
    double real() const { return std::get<double>(m_storage); }
    const std::string &text() const { return std::get<std::string>(m_storage); }
    const Array &array() const { return std::get<Array>(m_storage); }
    const Object &object() const { return std::get<Object>(m_storage); }
    Storage &storage() { return m_storage; }

    // The name of the kind in messages: String, UInt64, Int64, Double, Bool, NSNull, Array<Any>, Document.
    static const char *typeName(Kind kind);

private:
    Storage m_storage;
};

// Reads strict RFC 8259 JSON (UTF-8, no comments, no trailing commas, no NaN literals, no BOM)
// into a JSONTreeValue. Nesting is limited so that hostile input cannot exhaust the stack.
class JSONDecoder {
public:
    static constexpr int maxDepth = 100;

    explicit JSONDecoder(QByteArray data) : data(std::move(data)) { }

    QByteArray data;
    std::optional<JSONTreeValue> parsedResult;
    std::optional<DecodingError> error;

    void parse();
    // The root object's members; throws the recorded error, or "Root is not a JSON object".
    const JSONTreeValue::Object &rootObject() const;
};
