/*
 * Writes an argument value as compact JSON by walking its tree and appending each part to one
 * shared string. convexEncode() starts the walk with an empty string and appendTo() picks a form
 * by the type held, calling itself for list elements and map entries. Numbers that plain JSON
 * would lose or blur go out as base64 of their eight bytes inside a one-member object.
 */
#include "convex-client/bindings/ConvexEncodable.h"

#include "platform/Base64.h"
#include "platform/JSONTree.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace convex {

namespace {

// Shifting rather than copying memory keeps the order the same on every host: 258 gives the bytes
// 2, 1 and six zeros.
std::string littleEndian(std::uint64_t bits)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(i)] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// JSON string escapes, with "/" escaped too as the argument encoder has always written it.
void appendString(std::string &out, const std::string &text)
{
    // The JSON writer adds the quotes and its own escapes. Base64 payloads pass through here as
    // well, so a slash in one is also written with a backslash before it.
    std::string escaped = compactJSON(JSONTreeValue(JSONTreeValue::Storage(text)));
    for (const char c : escaped) {
        if (c == '/')
            out += '\\';
        out += c;
    }
}

// The integer 1 comes out as {"$integer":"AQAAAAAAAAA="}. The key is written as it stands, so it
// must need no escaping.
void appendWrapper(std::string &out, const char *key, std::uint64_t bits)
{
    out += "{\"";
    out += key;
    out += "\":";
    appendString(out, Base64::encode(littleEndian(bits)));
    out += '}';
}

void appendDouble(std::string &out, double number)
{
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart; NaN and the infinities
    // have no JSON number form.
    if (std::isfinite(number) && !(number == 0.0 && std::signbit(number)))
        appendCompactJSON(out, JSONTreeValue(JSONTreeValue::Storage(number)));
    else
        appendWrapper(out, "$float", std::bit_cast<std::uint64_t>(number));
}

void appendFloat(std::string &out, float number)
{
    if (!std::isfinite(number) || (number == 0.0f && std::signbit(number))) {
        // Widening keeps infinity, NaN and the zero's sign, so appendDouble() takes its wrapper
        // branch for each of these.
        appendDouble(out, double(number));
        return;
    }
    // The 32-bit value's own shortest digits, so 0.1f is written 0.1.
    char buffer[32];
    // to_chars writes no terminating zero, hence the explicit end. Widened to double first, 0.1f
    // would print as 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

// Makes "e" plus a combining accent sort like the single accented letter.
std::string composedKey(const std::string &key)
{
    return QString::fromStdString(key).normalized(QString::NormalizationForm_C).toStdString();
}

} // namespace

std::string ConvexEncodable::convexEncode() const
{
    std::string out;
    appendTo(out);
    return out;
}

void ConvexEncodable::appendTo(std::string &out) const
{
    std::visit(
        [&out](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
                // Widening through the signed type extends the sign, so a 32-bit -1 becomes eight
                // 0xFF bytes.
                appendWrapper(out, "$integer", std::uint64_t(std::int64_t(value)));
            } else if constexpr (std::is_same_v<T, double>) {
                appendDouble(out, value);
            } else if constexpr (std::is_same_v<T, float>) {
                appendFloat(out, value);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendString(out, value);
            } else if constexpr (std::is_same_v<T, List>) {
                out += '[';
                for (std::size_t i = 0; i < value.size(); ++i) {
                    if (i > 0)
                        out += ',';
                    value[i].appendTo(out);
                }
                out += ']';
            } else {
                std::vector<std::pair<std::string, const Map::value_type *>> entries;
                entries.reserve(value.size());
                for (const auto &entry : value)
                    entries.emplace_back(composedKey(entry.first), &entry);
                // The composed form serves for ordering only; the original key is what gets
                // written. Keys that compose to the same text keep the map's byte order, because
                // the sort is stable.
                std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
                out += '{';
                bool first = true;
                for (const auto &[composed, entry] : entries) {
                    if (!first)
                        out += ',';
                    first = false;
                    appendString(out, entry->first);
                    out += ':';
                    entry->second.appendTo(out);
                }
                out += '}';
            }
        },
        m_storage);
}

} // namespace convex
