/*
 * Reads JSON text into a JSONTreeValue and writes such a tree back as compact JSON. For reading,
 * nlohmann's SAX parser drives TreeBuilder, which keeps a stack of open containers and moves each
 * finished one into its parent. On failure the builder records the kind of error, and
 * readJSONTree() turns a byte offset into line and column. Writing walks the tree recursively,
 * with appendReal() choosing the notation of real numbers.
 */
#include "platform/JSONTree.h"

#include "platform/JSONString.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iterator>
#include <cmath>
#include <optional>

namespace {

using ReadKind = JSONReadError::Kind;
using ReadContext = JSONReadError::Context;

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// nlohmann names the grammar rule it was in ("while parsing object key") and the lexer's complaint;
// both together say which of our kinds the failure is.
JSONReadError classify(const std::string &message, const std::string &lastToken)
{
    JSONReadError error;
    ReadContext rule = ReadContext::value;
    if (contains(message, "while parsing array"))
        rule = ReadContext::array;
    else if (contains(message, "while parsing object"))
        rule = ReadContext::object;
    error.context = rule;

    // The order of these tests matters: specific lexer complaints come first, then the end of the
    // input, and the grammar rule decides only what is left. Text that breaks off inside an object
    // key is thus endOfInput, not keyMustBeString.
    if (contains(message, "number overflow")) {
        error.kind = ReadKind::numberOutOfRange;
    } else if (contains(message, "missing closing quote")) {
        error.kind = ReadKind::endOfInput;
        error.context = ReadContext::string;
    } else if (contains(message, "control character")) {
        error.kind = ReadKind::controlCharacterInString;
    } else if (contains(message, "forbidden character after backslash") || contains(message, "must be followed by 4 hex")) {
        error.kind = ReadKind::invalidEscape;
    } else if (contains(message, "surrogate") || contains(message, "ill-formed UTF-8")) {
        error.kind = ReadKind::invalidUnicode;
    } else if (contains(message, "invalid number")) {
        error.kind = ReadKind::invalidNumber;
    } else if (contains(message, "unexpected end of input") || lastToken == "<end of input>") {
        error.kind = ReadKind::endOfInput;
    } else if (contains(message, "expected end of input")) {
        // Must stay below the end-of-input test, since "unexpected end of input" contains this
        // phrase as well.
        error.kind = ReadKind::trailingCharacters;
    } else if (contains(message, "while parsing object key")) {
        error.kind = ReadKind::keyMustBeString;
    } else if (contains(message, "while parsing object separator")) {
        error.kind = ReadKind::expectedColon;
    } else if (rule == ReadContext::array) {
        // For example [1 2]: the parser is in the array rule and finds neither a comma nor a
        // bracket.
        error.kind = ReadKind::expectedCommaOrArrayEnd;
    } else if (rule == ReadContext::object) {
        error.kind = ReadKind::expectedCommaOrObjectEnd;
    } else {
        error.kind = ReadKind::expectedValue;
    }
    return error;
}

// Builds the tree from nlohmann's SAX events; members stay in order, duplicates stay apart.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(int maxDepth) : m_maxDepth(maxDepth) { }

    std::optional<JSONTreeValue> root;
    std::optional<JSONReadError> error;
    // Set by parse_error() alone. When open() refuses a level it stays 0, and the offset is worked
    // out separately.
    std::size_t errorOffset = 0;

    bool null() override { return add(); }
    bool boolean(bool value) override { return add(std::in_place_type<bool>, value); }
    bool number_integer(number_integer_t value) override { return add(std::in_place_type<std::int64_t>, value); }
    // nlohmann reports integers without a minus sign here and negative ones through
    // number_integer(), so 5 is stored unsigned and -5 signed.
    bool number_unsigned(number_unsigned_t value) override { return add(std::in_place_type<std::uint64_t>, value); }
    bool number_float(number_float_t value, const string_t &) override { return add(std::in_place_type<double>, value); }
    // Copied, not moved: moving would take the lexer's buffer, which then grows again for every text.
    bool string(string_t &value) override { return add(std::in_place_type<std::string>, value); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &value) override
    {
        // The parser has opened the object before it reports a key, so there is always a level at
        // m_depth - 1.
        m_levels[m_depth - 1].pendingKey.assign(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &lastToken, const nlohmann::detail::exception &exception) override
    {
        error = classify(exception.what(), lastToken);
        errorOffset = position;
        return false;
    }

private:
    // One open container per nesting level. The level's buffers are kept between containers, so a
    // finished container is moved into a vector of its exact size instead of growing a new one.
    struct Level {
        bool isObject = false;
        JSONTreeValue::Array elements;
        JSONTreeValue::Object members;
        // Kept per level, so that a key survives while its value, itself perhaps an object with
        // keys, is being read.
        std::string pendingKey;
    };

    int m_maxDepth;
    std::vector<Level> m_levels;
    // Number of open containers. It may be smaller than m_levels.size(), since closed levels stay
    // for reuse.
    std::size_t m_depth = 0;

    bool open(bool isObject)
    {
        // With a maximum of 2, the third bracket of [[[ finds m_depth at 2 and is refused;
        // returning false stops the parser.
        if (int(m_depth) >= m_maxDepth) {
            error = JSONReadError{ReadKind::tooDeep, ReadContext::value};
            return false;
        }
        if (m_levels.size() == m_depth)
            m_levels.emplace_back();
        m_levels[m_depth].isObject = isObject;
        ++m_depth;
        return true;
    }

    bool close()
    {
        // The depth drops first, so that add() sees the parent, or the root position at depth 0.
        // The reference stays valid, as only open() grows m_levels.
        Level &level = m_levels[--m_depth];
        if (level.isObject)
            return addExact(level.members);
        return addExact(level.elements);
    }

    template <typename Container>
    bool addExact(Container &buffer)
    {
        // The iterators let the new container know its size in advance and take the elements over
        // by moving them.
        const bool added = add(std::in_place_type<Container>, std::make_move_iterator(buffer.begin()),
                               std::make_move_iterator(buffer.end()));
        // Drops the moved-from elements but keeps the capacity for the next container at this
        // depth.
        buffer.clear();
        return added;
    }

    // The value is built where it is stored: in its parent's buffer, or as the root.
    template <typename... Args>
    bool add(Args &&...args)
    {
        if (m_depth == 0) {
            root.emplace(std::forward<Args>(args)...);
            return true;
        }
        Level &level = m_levels[m_depth - 1];
        // emplace_back() without a search by key is what keeps order and duplicates. The key is
        // copied, so pendingKey keeps its buffer.
        if (level.isObject)
            level.members.emplace_back(std::piecewise_construct, std::forward_as_tuple(level.pendingKey),
                                       std::forward_as_tuple(std::forward<Args>(args)...));
        else
            level.elements.emplace_back(std::forward<Args>(args)...);
        return true;
    }
};

// Line and column of the byte before `offset`, counted as a reader that consumed `offset` bytes sees them.
void locate(std::string_view text, std::size_t offset, JSONReadError &error)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' && i + 1 < offset) {
            ++line;
            lineStart = i + 1;
        }
    }
    error.line = line;
    error.column = offset - lineStart;
}

// Offset just after the first bracket that opens nesting level `level`, skipping strings.
std::size_t offsetOfLevel(std::string_view text, int level)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped byte, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth counts from 1: for level 3 in [[[ the result is 3, just past the third
            // bracket.
            if (++depth == level)
                return i + 1;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

void appendReal(std::string &out, double value)
{
    // JSON has no literal for infinity or NaN, so such a value reads back as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Zero compares equal to negative zero, so the sign has to be asked for separately to survive.
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The shortest digits d (n of them) with the value d * 10^k; p = n + k places the point.
    // Plain notation while it needs at most 16 places before the point or 5 zeros after it.
    char buffer[32];
    // Without a precision, to_chars() writes the fewest digits that read back as the same double.
    // The longest form, such as -1.7976931348623157e+308, has 24 characters and fits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view written(buffer, std::size_t(result.ptr - buffer));
    const std::size_t exponentAt = written.find('e');
    std::string_view mantissa = written.substr(0, exponentAt);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    const std::string_view exponentText = written.substr(exponentAt + 1);
    // from_chars() does not accept a leading '+', so it is stepped over.
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0), exponentText.data() + exponentText.size(),
                    exponent);
    const int n = int(digits.size());
    // For 1234.5 the text is 1.2345e+03: digits 12345, n = 5, p = 4 and k = -1, so the point goes
    // after the fourth digit.
    const int p = exponent + 1;
    const int k = p - n;
    // A whole number is filled up with zeros and gets ".0", so it reads back as a real and not as
    // an integer. 1e15 has p = 16 and is written out in full; 1e16 has p = 17 and takes the
    // exponent form.
    if (k >= 0 && p <= 16) {
        out += digits;
        out.append(std::size_t(k), '0');
        out += ".0";
    } else if (k < 0 && p > 0 && p <= 16) {
        out.append(digits, 0, std::size_t(p));
        out += '.';
        out.append(digits, std::size_t(p));
    } else if (p > -5 && p <= 0) {
        // 0.00001 has p = -4 and gets four zeros before its digit; 0.000001 has p = -5 and becomes
        // 1e-6.
        out += "0.";
        out.append(std::size_t(-p), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        // The first digit stands before the point here, so the exponent is one less than p.
        // to_string() adds neither a plus sign nor a leading zero.
        out += std::to_string(p - 1);
    }
}

} // namespace

std::variant<JSONTreeValue, JSONReadError> readJSONTree(std::string_view text, int maxDepth)
{
    // nlohmann skips a byte-order mark by itself; strict JSON text has none.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        JSONReadError error{ReadKind::expectedValue, ReadContext::value};
        locate(text, 1, error);
        return error;
    }
    TreeBuilder builder(maxDepth);
    // The first flag makes anything after the value an error, the second refuses comments. Syntax
    // errors arrive through parse_error(), not as exceptions.
    const bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    // Both are needed: with trailing characters the root is already built when the parse fails.
    if (ok && builder.root)
        return std::move(*builder.root);
    JSONReadError error = builder.error.value_or(JSONReadError{ReadKind::endOfInput, ReadContext::value});
    // A refused level comes with no parser position, so the text is scanned again for the bracket
    // that went one too deep.
    const std::size_t offset = error.kind == ReadKind::tooDeep ? offsetOfLevel(text, maxDepth + 1) : builder.errorOffset;
    locate(text, offset, error);
    return error;
}

// Appends without clearing out, which lets the recursion share one string. Members are written in
// stored order, duplicate keys included. The recursion goes as deep as the tree is nested; for
// trees from readJSONTree() maxDepth bounds that.
void appendCompactJSON(std::string &out, const JSONTreeValue &value)
{
    switch (value.kind()) {
    case JSONTreeValue::Kind::null: out += "null"; break;
    case JSONTreeValue::Kind::boolean: out += value.boolean() ? "true" : "false"; break;
    case JSONTreeValue::Kind::unsignedInteger: out += std::to_string(value.unsignedInteger()); break;
    case JSONTreeValue::Kind::signedInteger: out += std::to_string(value.signedInteger()); break;
    case JSONTreeValue::Kind::real: appendReal(out, value.real()); break;
    case JSONTreeValue::Kind::text: JSONString::append(out, value.text()); break;
    case JSONTreeValue::Kind::array: {
        out += '[';
        bool first = true;
        for (const JSONTreeValue &element : value.array()) {
            if (!first)
                out += ',';
            first = false;
            appendCompactJSON(out, element);
        }
        out += ']';
        break;
    }
    case JSONTreeValue::Kind::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.object()) {
            if (!first)
                out += ',';
            first = false;
            // Keys go through the same escaping as text values.
            JSONString::append(out, key);
            out += ':';
            appendCompactJSON(out, member);
        }
        out += '}';
        break;
    }
    }
}

std::string compactJSON(const JSONTreeValue &value)
{
    std::string out;
    appendCompactJSON(out, value);
    return out;
}
