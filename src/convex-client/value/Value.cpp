/*
 * Converts Convex values to and from their JSON form, orders them, prints them and frees deep
 * trees. Decoding recurses through fromTree, which sends objects to fromObject to tell wrappers
 * from plain objects; a DecodeFailure thrown at any depth is caught in Value::fromJson and becomes
 * a Result. Encoding mirrors this with toJson, which writes wrappers for what plain JSON numbers
 * and texts cannot carry. Objects are built through ValueObject::fromEntries, whose sorted, unique
 * keys let compare walk two objects side by side.
 */
#include "convex-client/value/Value.h"

#include "convex-client/value/DebugText.h"
#include "convex-client/value/JsonReading.h"
#include "platform/Base64.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace convex {

namespace {

// Needed as a bit pattern because -0.0 == 0.0 is true, so an ordinary comparison cannot find the
// negative zero.
constexpr std::uint64_t negativeZeroBits = 0x8000000000000000ULL;

// Shifting makes the byte order independent of the machine. The number 1 gives the bytes 01 00 00
// 00 00 00 00 00, which toJson then sends as "AQAAAAAAAAA=".
std::string littleEndianBytes(std::uint64_t number)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(i)] = char((number >> (8 * i)) & 0xFF);
    return bytes;
}

// The inverse of littleEndianBytes: it starts at the highest byte and shifts it up as the lower
// ones follow. It reads indexes 0 to 7 unchecked, so callers must first make sure that there are
// eight bytes.
std::uint64_t readLittleEndian(const std::string &bytes)
{
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = (number << 8) | static_cast<unsigned char>(bytes[std::size_t(i)]);
    return number;
}

// Builds an object with one member, such as {"$integer": "..."}, the shape fromObject recognizes
// when reading.
JSONTreeValue wrapper(const char *key, std::string base64)
{
    JSONTreeValue::Object members;
    members.emplace_back(key, JSONTreeValue(JSONTreeValue::Storage(std::move(base64))));
    return JSONTreeValue(JSONTreeValue::Storage(std::move(members)));
}

// The decoded bytes of a wrapper's value, which must be a base64 text.
std::string wrapperBytes(const JSONTreeValue &value)
{
    if (value.kind() != JSONTreeValue::Kind::text)
        throw DecodeFailure{invalidType(value, "a string")};
    auto decoded = Base64::decode(value.text());
    if (auto *failure = std::get_if<Base64::DecodeError>(&decoded))
        throw DecodeFailure{failure->message};
    return std::get<std::string>(std::move(decoded));
}

// Plain decimal notation, fewest digits that read back to the same double, no exponent.
std::string plainDecimal(double number)
{
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones reach 324 places after it. 400 characters hold either with a sign, and the
    // unused rest is cut off below.
    std::string text(400, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    text.resize(std::size_t(result.ptr - text.data()));
    return text;
}

// Declared ahead because objects and their members decode through each other.
Value fromTree(JSONTreeValue &json);

// Moves the keys out of the members, so the list must not be read afterwards. Repeated keys are
// passed on in document order, which lets fromEntries keep the later one.
Value objectFromMembers(JSONTreeValue::Object &members)
{
    std::vector<ValueObject::Entry> entries;
    entries.reserve(members.size());
    for (auto &[key, member] : members)
        entries.emplace_back(std::move(key), fromTree(member));
    return Value::object(ValueObject::fromEntries(std::move(entries)));
}

// An object whose members all share one key is a candidate wrapper; the last value counts.
JSONTreeValue *singleKeyValue(JSONTreeValue::Object &members)
{
    // An empty object has no key to test and decodes as an empty Object.
    if (members.empty())
        return nullptr;
    for (const auto &member : members) {
        if (member.first != members.front().first)
            return nullptr;
    }
    // Points into the caller's list and is valid only while that list is unchanged. For
    // {"$integer": x, "$integer": y} it is y.
    return &members.back().second;
}

// Wrapper names have a meaning only when no other key is present: {"$integer": "...", "a": 1} is a
// plain object with two entries. A sole key that matches none of the names below is plain as well.
Value fromObject(JSONTreeValue::Object &members)
{
    JSONTreeValue *only = singleKeyValue(members);
    if (!only)
        return objectFromMembers(members);
    const std::string &key = members.front().first;
    if (key == "$integer") {
        const std::string bytes = wrapperBytes(*only);
        if (bytes.size() != 8)
            throw DecodeFailure{"Int64 must be exactly eight bytes"};
        return Value::int64(std::int64_t(readLittleEndian(bytes)));
    }
    if (key == "$float") {
        const std::string bytes = wrapperBytes(*only);
        if (bytes.size() != 8)
            throw DecodeFailure{"Float64 must be exactly eight bytes"};
        const double number = std::bit_cast<double>(readLittleEndian(bytes));
        // Only values that toJson would not write as a plain number, plus positive zero, are
        // accepted here; the test == 0.0 holds for both zeros. A wrapped 1.5 is refused with
        // "Float64 1.5 should be encoded as a number".
        if (std::isnan(number) || std::isinf(number) || number == 0.0)
            return Value::float64(number);
        throw DecodeFailure{"Float64 " + plainDecimal(number) + " should be encoded as a number"};
    }
    if (key == "$bytes")
        return Value::bytes(wrapperBytes(*only));
    if (key == "$set")
        throw DecodeFailure{"Received a Set which is no longer supported as a Convex type, with values: " + compactJSON(*only)};
    if (key == "$map")
        throw DecodeFailure{"Received a Map which is no longer supported as a Convex type, with values: " + compactJSON(*only)};
    return objectFromMembers(members);
}

// Takes the tree by reference and moves texts and keys out of it, so the tree is spent after the
// call.
Value fromTree(JSONTreeValue &json)
{
    switch (json.kind()) {
    case JSONTreeValue::Kind::null: return Value();
    case JSONTreeValue::Kind::boolean: return Value::boolean(json.boolean());
    // Plain JSON numbers decode as Float64 even when written as integers; Int64 comes only from
    // the "$integer" wrapper. Integers beyond 2^53 may round: 9007199254740993 becomes
    // 9007199254740992.
    case JSONTreeValue::Kind::unsignedInteger: return Value::float64(double(json.unsignedInteger()));
    case JSONTreeValue::Kind::signedInteger: return Value::float64(double(json.signedInteger()));
    case JSONTreeValue::Kind::real: return Value::float64(json.real());
    case JSONTreeValue::Kind::text: return Value::string(std::move(json.text()));
    case JSONTreeValue::Kind::array: {
        ValueArray elements;
        elements.reserve(json.array().size());
        for (JSONTreeValue &element : json.array())
            elements.push_back(fromTree(element));
        return Value::array(std::move(elements));
    }
    case JSONTreeValue::Kind::object: return fromObject(json.object());
    }
    return Value();
}

// The IEEE 754 total order key of a double's bits.
std::int64_t totalOrderKey(double number)
{
    auto bits = std::bit_cast<std::int64_t>(number);
    // Negative doubles grow in magnitude as their bits grow, so all bits but the sign are flipped
    // to reverse their order. The key of -0.0 becomes -1 and that of 0.0 is 0, which puts -0.0
    // just below 0.0. NaNs get a definite place too, by sign and payload.
    if (bits < 0)
        bits ^= std::numeric_limits<std::int64_t>::max();
    return bits;
}

// std::string compares its chars as unsigned, so bytes from 0x80 up sort after ASCII, and a proper
// prefix sorts first.
std::strong_ordering compareBytes(const std::string &a, const std::string &b)
{
    const int order = a.compare(b);
    return order < 0 ? std::strong_ordering::less : order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Declared ahead for the recursion: the payload of an array or object prints its children through
// appendDebug.
void appendDebug(std::string &out, const Value &value);

void appendDebugPayload(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::null: break;
    case Value::Kind::int64: out += std::to_string(value.asInt64()); break;
    case Value::Kind::float64: out += debugReal(value.asFloat64()); break;
    case Value::Kind::boolean: out += value.asBoolean() ? "true" : "false"; break;
    case Value::Kind::string: out += debugQuoted(value.asString()); break;
    case Value::Kind::bytes: {
        out += '[';
        bool first = true;
        for (const char byte : value.asBytes()) {
            if (!first)
                out += ", ";
            first = false;
            // The cast prints byte 0xFF as 255 rather than -1 where char is signed.
            out += std::to_string(static_cast<unsigned char>(byte));
        }
        out += ']';
        break;
    }
    case Value::Kind::array: {
        out += '[';
        bool first = true;
        for (const Value &element : value.asArray()) {
            if (!first)
                out += ", ";
            first = false;
            appendDebug(out, element);
        }
        out += ']';
        break;
    }
    case Value::Kind::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.asObject()) {
            if (!first)
                out += ", ";
            first = false;
            out += debugQuoted(key);
            out += ": ";
            appendDebug(out, member);
        }
        out += '}';
        break;
    }
    }
}

void appendDebug(std::string &out, const Value &value)
{
    // Indexed by Value::Kind, so the names must stay in the order of that enum. An object holding
    // the number 1 under "a" prints as Object({"a": Float64(1.0)}), while null prints as Null
    // without parentheses.
    static const char *const names[] = {"Null", "Int64", "Float64", "Boolean", "String", "Bytes", "Array", "Object"};
    out += names[int(value.kind())];
    if (value.isNull())
        return;
    out += '(';
    appendDebugPayload(out, value);
    out += ')';
}

} // namespace

ValueObject ValueObject::fromEntries(std::vector<Entry> entries)
{
    // Most objects have a few keys: an insertion sort keeps them stable without the buffer
    // std::stable_sort takes from the heap on every call.
    constexpr std::size_t fewEntries = 16;
    if (entries.size() <= fewEntries) {
        for (auto next = entries.begin(); next != entries.end(); ++next) {
            // upper_bound places an entry after those with an equal key, which keeps repeated keys
            // in input order; the pass below relies on that to keep the later value.
            const auto at = std::upper_bound(entries.begin(), next, next->first,
                                             [](const std::string &key, const Entry &entry) { return key < entry.first; });
            std::rotate(at, next, next + 1);
        }
    } else {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.first < b.first; });
    }
    // Keeps the last entry of each run of equal keys and closes the gaps in place. The entries
    // b:1, a:2, b:3 are sorted to a:2, b:1, b:3 and end as a:2, b:3.
    auto write = entries.begin();
    for (auto read = entries.begin(); read != entries.end(); ++read) {
        auto next = read + 1;
        if (next != entries.end() && next->first == read->first)
            continue;
        // Skips moving an entry onto itself while nothing has been dropped yet.
        if (write != read)
            *write = std::move(*read);
        ++write;
    }
    entries.erase(write, entries.end());
    ValueObject object;
    object.m_entries = std::move(entries);
    return object;
}

void Value::releaseNested()
{
    // Children are moved onto a list of our own and taken apart one level at a time.
    std::vector<Value> pending;
    auto takeChildren = [&pending](Storage &storage) {
        if (auto *elements = std::get_if<ValueArray>(&storage)) {
            for (Value &element : *elements) {
                // Scalars and texts stay where they are, as destroying them cannot recurse.
                if (element.kind() == Kind::array || element.kind() == Kind::object)
                    pending.push_back(std::move(element));
            }
        } else if (auto *object = std::get_if<ValueObject>(&storage)) {
            for (auto &entry : object->m_entries) {
                if (entry.second.kind() == Kind::array || entry.second.kind() == Kind::object)
                    pending.push_back(std::move(entry.second));
            }
        }
    };
    takeChildren(m_storage);
    while (!pending.empty()) {
        // Moved out before pop_back, and the reference must not outlive it, because takeChildren
        // may grow the list and relocate its elements.
        Value last = std::move(pending.back());
        pending.pop_back();
        takeChildren(last.m_storage);
        // `last` now holds no nested containers, so its destruction stays shallow.
    }
}

// Recurses once per nesting level and copies the contents; the value itself is unchanged.
JSONTreeValue Value::toJson(const Value &value)
{
    using Storage = JSONTreeValue::Storage;
    switch (value.kind()) {
    case Kind::null: return JSONTreeValue();
    case Kind::int64: return wrapper("$integer", Base64::encode(littleEndianBytes(std::uint64_t(value.asInt64()))));
    case Kind::float64: {
        const double number = value.asFloat64();
        const auto bits = std::bit_cast<std::uint64_t>(number);
        // NaN, the infinities and -0.0 go into the "$float" wrapper with their exact bits; other
        // doubles become plain numbers.
        if (std::isfinite(number) && bits != negativeZeroBits)
            return JSONTreeValue(Storage(number));
        return wrapper("$float", Base64::encode(littleEndianBytes(bits)));
    }
    case Kind::boolean: return JSONTreeValue(Storage(value.asBoolean()));
    case Kind::string: return JSONTreeValue(Storage(value.asString()));
    case Kind::bytes: return wrapper("$bytes", Base64::encode(value.asBytes()));
    case Kind::array: {
        JSONTreeValue::Array elements;
        elements.reserve(value.asArray().size());
        for (const Value &element : value.asArray())
            elements.push_back(toJson(element));
        return JSONTreeValue(Storage(std::move(elements)));
    }
    case Kind::object: {
        JSONTreeValue::Object members;
        members.reserve(value.asObject().size());
        for (const auto &[key, member] : value.asObject())
            members.emplace_back(key, toJson(member));
        return JSONTreeValue(Storage(std::move(members)));
    }
    }
    return JSONTreeValue();
}

Result<Value> Value::fromJson(JSONTreeValue json)
{
    try {
        // The tree is this function's own copy, so the moves made while decoding do not touch the
        // caller's data unless the caller moved it in.
        return fromTree(json);
    } catch (DecodeFailure &failure) {
        return Result<Value>::failure(std::move(failure.message));
    }
}

std::strong_ordering Value::compare(const Value &a, const Value &b)
{
    // Different kinds are ordered by kind alone, so Int64 5 sorts before Float64 1.0. Past this
    // check both sides hold the same case, and the accessors below fit both.
    if (a.kind() != b.kind())
        return int(a.kind()) <=> int(b.kind());
    switch (a.kind()) {
    case Kind::null: return std::strong_ordering::equal;
    case Kind::int64: return a.asInt64() <=> b.asInt64();
    case Kind::float64: return totalOrderKey(a.asFloat64()) <=> totalOrderKey(b.asFloat64());
    case Kind::boolean: return a.asBoolean() <=> b.asBoolean();
    case Kind::string: return compareBytes(a.asString(), b.asString());
    case Kind::bytes: return compareBytes(a.asBytes(), b.asBytes());
    case Kind::array: {
        const ValueArray &left = a.asArray();
        const ValueArray &right = b.asArray();
        for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
            if (auto order = compare(left[i], right[i]); order != 0)
                return order;
        }
        // Reached only when the shorter array is a prefix of the longer one, so [1] sorts before
        // [1, 0], but [2] sorts after both.
        return left.size() <=> right.size();
    }
    case Kind::object: {
        auto left = a.asObject().begin();
        auto right = b.asObject().begin();
        for (; left != a.asObject().end() && right != b.asObject().end(); ++left, ++right) {
            // Keys and values are compared pair by pair before the sizes: {a: 2} sorts after {a:
            // 1, b: 0}, because 2 against 1 decides first. Equal contents meet at equal positions
            // because both sides are sorted by key.
            if (auto order = compareBytes(left->first, right->first); order != 0)
                return order;
            if (auto order = compare(left->second, right->second); order != 0)
                return order;
        }
        return a.asObject().size() <=> b.asObject().size();
    }
    }
    return std::strong_ordering::equal;
}

std::string Value::debugText() const
{
    std::string out;
    appendDebug(out, *this);
    return out;
}

} // namespace convex
