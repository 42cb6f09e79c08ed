#pragma once

#include "convex-client/value/Result.h"
#include "platform/JSONTree.h"

#include <string>
#include <string_view>

namespace convex {

// Arrays and objects may nest 127 levels deep; a text of 128 levels or more is refused.
inline constexpr int maxJsonNesting = 127;

// Reads one JSON text with the core's reader; a failure carries the reader's message with its
// position, such as "EOF while parsing a value at line 1 column 0".
Result<JSONTreeValue> readJsonText(std::string_view text);

// What a value of the wrong kind is called in "invalid type: <found>, expected ..." messages.
std::string describeFound(const JSONTreeValue &value);
std::string invalidType(const JSONTreeValue &found, std::string_view expected);

} // namespace convex
