#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A JSON value as read, with object members in text order and repeated keys kept, and the unsigned,
// signed and floating-point number kinds kept apart.
class JSONTreeValue {
public:
    enum class Kind { null, boolean, unsignedInteger, signedInteger, real, text, array, object };

    using Array = std::vector<JSONTreeValue>;
    using Member = std::pair<std::string, JSONTreeValue>;
    using Object = std::vector<Member>;
    using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

    JSONTreeValue() = default;
    explicit JSONTreeValue(Storage storage) : m_storage(std::move(storage)) { }
    // Builds the alternative in place, so a text or container is not moved once more on its way in.
    template <typename T, typename... Args>
    explicit JSONTreeValue(std::in_place_type_t<T> type, Args &&...args) : m_storage(type, std::forward<Args>(args)...)
    {
    }

    Kind kind() const { return Kind(m_storage.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool boolean() const { return std::get<bool>(m_storage); }
    std::uint64_t unsignedInteger() const { return std::get<std::uint64_t>(m_storage); }
    std::int64_t signedInteger() const { return std::get<std::int64_t>(m_storage); }
    double real() const { return std::get<double>(m_storage); }
    const std::string &text() const { return std::get<std::string>(m_storage); }
    const Array &array() const { return std::get<Array>(m_storage); }
    const Object &object() const { return std::get<Object>(m_storage); }
    std::string &text() { return std::get<std::string>(m_storage); }
    Array &array() { return std::get<Array>(m_storage); }
    Object &object() { return std::get<Object>(m_storage); }
    Storage &storage() { return m_storage; }
    const Storage &storage() const { return m_storage; }

    bool operator==(const JSONTreeValue &other) const { return m_storage == other.m_storage; }

private:
    Storage m_storage;
};

// Why a text is not JSON. The position is that of the last byte read (1-based line and column;
// column 0 when nothing of the line was read), so callers can word the message their own way.
struct JSONReadError {
    enum class Kind {
        endOfInput,        // the text ended inside `context`
        expectedValue,     // a byte that cannot start a value
        expectedColon,
        expectedCommaOrArrayEnd,
        expectedCommaOrObjectEnd,
        keyMustBeString,
        invalidNumber,
        numberOutOfRange,
        invalidEscape,
        controlCharacterInString,
        invalidUnicode,
        trailingCharacters,
        tooDeep,
    };
    enum class Context { value, array, object, string };

    Kind kind = Kind::expectedValue;
    Context context = Context::value;
    std::size_t line = 1;
    std::size_t column = 0;
};

// Strict RFC 8259 JSON (UTF-8, no comments, no trailing commas, no NaN literals, no byte-order mark).
// maxDepth is the deepest nesting of arrays and objects accepted; one level more fails with tooDeep,
// so hostile input cannot exhaust the stack.
std::variant<JSONTreeValue, JSONReadError> readJSONTree(std::string_view text, int maxDepth);

// Compact JSON text (no insignificant whitespace), members in tree order. Floating-point numbers
// are written in their shortest form that reads back to the same double, always with a fraction
// or an exponent: plain up to 16 digits before the point (3.0, 1000000000000000.0) or 5 zeros
// after it (0.00001), otherwise as 1e16 or 1.5e-7; non-finite numbers, which JSON cannot carry,
// are written as null.
void appendCompactJSON(std::string &out, const JSONTreeValue &value);
std::string compactJSON(const JSONTreeValue &value);
