#pragma once

#include <string>
#include <string_view>
#include <variant>

// Standard base64 (RFC 4648 alphabet, "=" padding), strict on input: padding is optional, but a
// character outside the alphabet, a misplaced "=", a lone trailing character or non-zero unused bits
// in the last character are refused, with a message naming the byte and its offset.
namespace Base64 {

std::string encode(std::string_view bytes);

struct DecodeError {
    std::string message;
};
std::variant<std::string, DecodeError> decode(std::string_view text);

} // namespace Base64
