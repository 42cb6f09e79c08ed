/*
 * Builds printable texts from strings, optionals and doubles, and cuts UTF-8 text to a byte limit.
 * The functions share no state; the optional form wraps the quoted one.
 */
#include "convex-client/value/DebugText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace convex {

std::string debugQuoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", unsigned(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string debugOptional(const std::optional<std::string> &text)
{
    return text ? "Some(" + debugQuoted(*text) + ")" : std::string("None");
}

std::string debugReal(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // to_chars writes 5.0 as "5", which gets ".0" so it still reads as a real. NaN and infinity
    // have returned by now, or "inf" would get the suffix too.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string_view truncateUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // The size check above keeps text[end] in range. With "aé" (3 bytes) and a limit of 2, index 2
    // is a continuation byte, so end drops to 1 and "a" remains.
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace convex
