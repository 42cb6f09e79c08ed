/*
 * Converts bytes to padded Base64 text and back. Decoding first checks the symbols, then the
 * padding and the length, and only then builds bytes, so the last loop can rely on valid symbols.
 * Bad input is reported as a DecodeError value, with the offending byte in decimal and its offset
 * where one byte is to blame.
 */
#include "platform/Base64.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbolValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Also the result for "=", which decode therefore cuts off before it checks the data part.
    return -1;
}

Base64::DecodeError invalidByte(unsigned char byte, std::size_t offset)
{
    return {"Invalid byte " + std::to_string(byte) + ", offset " + std::to_string(offset) + "."};
}

} // namespace

std::string Base64::encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
        // other bits. "Man" becomes 0x4D616E, which splits into 19, 22, 5, 46, or "TWFu".
        const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16
            | unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes count as zero: "M" alone gives 0x4D0000, so 19 and 16, or "TQ==".
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::variant<std::string, Base64::DecodeError> Base64::decode(std::string_view text)
{
    // The data part ends at the first "="; what follows may only be the padding of its group.
    std::size_t dataLength = text.find('=');
    if (dataLength == std::string_view::npos)
        dataLength = text.size();
    for (std::size_t i = 0; i < dataLength; ++i) {
        if (symbolValue(static_cast<unsigned char>(text[i])) < 0)
            return invalidByte(static_cast<unsigned char>(text[i]), i);
    }
    const std::size_t remainder = dataLength % 4;
    if (dataLength < text.size()) {
        // "=" in the first two positions of a group, too much padding, or anything after it.
        if (remainder < 2)
            return invalidByte('=', dataLength);
        // This is an upper limit: "TQ=" passes with one sign too few, while "TQ===" fails at
        // offset 4.
        const std::size_t padding = 4 - remainder;
        for (std::size_t i = dataLength; i < text.size(); ++i) {
            if (text[i] != '=' || i >= dataLength + padding)
                return invalidByte(static_cast<unsigned char>(text[i]), i);
        }
    }
    // Reached by unpadded text such as "TWFuT": a lone symbol carries 6 bits, too few for a byte.
    if (remainder == 1)
        return DecodeError{"Encoded text cannot have a 6-bit remainder."};

    std::string out;
    out.reserve(dataLength / 4 * 3 + 2);
    unsigned accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        // Old bits may shift out at the top without harm, as at most the lowest 12 are still in
        // use.
        accumulator = (accumulator << 6) | unsigned(symbolValue(static_cast<unsigned char>(text[i])));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((accumulator >> bits) & 0xFF);
        }
    }
    // Leftover bits must be zero, so that one byte sequence has a single spelling of its symbols.
    // "TQ" leaves 0000 and passes; "TR" would also give "M" but leaves 0001 and is rejected.
    if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
        const std::size_t last = dataLength - 1;
        return DecodeError{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset "
                           + std::to_string(last) + "."};
    }
    return out;
}
