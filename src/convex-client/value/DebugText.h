#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace convex {

// Diagnostic texts of the core's records: a text in double quotes with escapes, an optional value
// as Some(...) or None.
std::string debugQuoted(std::string_view text);
std::string debugOptional(const std::optional<std::string> &text);

// The shortest text that reads back to the same double, as "1.0", "1e300", "NaN", "inf".
std::string debugReal(double value);

// The first bytes of `text`, at most maxBytes, cut on a UTF-8 character boundary.
std::string_view truncateUtf8(std::string_view text, std::size_t maxBytes);

} // namespace convex
