#pragma once

#include "convex-client/value/Result.h"
#include "platform/JSONTree.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace convex {

class Value;
using ValueArray = std::vector<Value>;

// The entries of an Object value, kept sorted by the bytes of their keys (a proper prefix first),
// each key once.
class ValueObject {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueObject() = default;
    // Sorts the entries by key; of a repeated key the later value wins.
    static ValueObject fromEntries(std::vector<Entry> entries);

    // Inserts or replaces the entry under `key`.
    void set(std::string key, Value value);
    const Value *find(std::string_view key) const;
    // Defined below Value: clang needs the element type complete there.
    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    friend class Value;
    std::vector<Entry> m_entries;
};

// A Convex value: every argument, result and error payload of the sync client core.
class Value {
public:
    // The order of the cases is the order of Value::compare across kinds.
    enum class Kind { null, int64, float64, boolean, string, bytes, array, object };

    // Byte sequences are kept apart from texts by this wrapper.
    struct ByteString {
        std::string data;
    };

    Value() = default;
    static Value int64(std::int64_t number) { return Value(std::in_place_index<1>, number); }
    static Value float64(double number) { return Value(std::in_place_index<2>, number); }
    static Value boolean(bool flag) { return Value(std::in_place_index<3>, flag); }
    static Value string(std::string text) { return Value(std::in_place_index<4>, std::move(text)); }
    static Value bytes(std::string data) { return Value(std::in_place_index<5>, ByteString{std::move(data)}); }
    static Value array(ValueArray elements) { return Value(std::in_place_index<6>, std::move(elements)); }
    static Value object(ValueObject entries) { return Value(std::in_place_index<7>, std::move(entries)); }

    Value(const Value &) = default;
    Value(Value &&) noexcept = default;
    Value &operator=(const Value &) = default;
    Value &operator=(Value &&) noexcept = default;
    // Frees nested arrays and objects without recursion, however deep the tree. Inline, as most
    // values hold no container and need nothing more than their own storage freed.
    ~Value()
    {
        if (kind() == Kind::array || kind() == Kind::object)
            releaseNested();
    }

    Kind kind() const { return Kind(m_storage.index()); }
    bool isNull() const { return kind() == Kind::null; }
    std::int64_t asInt64() const { return std::get<1>(m_storage); }
    double asFloat64() const { return std::get<2>(m_storage); }
    bool asBoolean() const { return std::get<3>(m_storage); }
    const std::string &asString() const { return std::get<4>(m_storage); }
    const std::string &asBytes() const { return std::get<5>(m_storage).data; }
    const ValueArray &asArray() const { return std::get<6>(m_storage); }
    const ValueObject &asObject() const { return std::get<7>(m_storage); }

    // The Convex JSON form: plain JSON with the "$integer", "$float" and "$bytes" wrappers.
    static JSONTreeValue toJson(const Value &value);
    // Consumes the tree; on failure nothing of the value is kept.
    static Result<Value> fromJson(JSONTreeValue json);
    // The total order of values; equal exactly when compare answers equal.
    static std::strong_ordering compare(const Value &a, const Value &b);

    bool operator==(const Value &other) const { return compare(*this, other) == 0; }

    // The case name and its payload in parentheses, for log records.
    std::string debugText() const;

private:
    void releaseNested();

    using Storage = std::variant<std::monostate, std::int64_t, double, bool, std::string, ByteString, ValueArray, ValueObject>;
    // In place, so a text is not moved once more on its way in.
    template <std::size_t Index, typename Argument>
    explicit Value(std::in_place_index_t<Index> index, Argument &&argument) : m_storage(index, std::forward<Argument>(argument))
    {
    }

    Storage m_storage;
};

inline std::size_t ValueObject::size() const
{
    return m_entries.size();
}

inline bool ValueObject::empty() const
{
    return m_entries.empty();
}

inline void ValueObject::set(std::string key, Value value)
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry &entry, const std::string &wanted) { return entry.first < wanted; });
    if (at != m_entries.end() && at->first == key)
        at->second = std::move(value);
    else
        m_entries.emplace(at, std::move(key), std::move(value));
}

inline const Value *ValueObject::find(std::string_view key) const
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry &entry, std::string_view wanted) { return entry.first < wanted; });
    return at != m_entries.end() && at->first == key ? &at->second : nullptr;
}

} // namespace convex
