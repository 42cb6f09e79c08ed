/*
 * Computes CRC-32 from lookup tables built at compile time: eight bytes per step while they last,
 * then byte by byte through the first table.
 */
#include "platform/Crc32.h"

#include <array>

namespace {

// Eight tables: the stream is read eight bytes per step (slicing-by-8).
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][i] = value;
    }
    // tables[t][i] is the effect of byte i followed by t zero bytes, so each table follows from
    // the one before it.
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFFu];
    }
    return tables;
}

constexpr auto tables = makeTables();

} // namespace

std::uint32_t crc32(const char *data, std::size_t size, std::uint32_t previous)
{
    // Plain pointers into the tables: the instrumented builds left every std::array subscript a call.
    const std::uint32_t *t[8];
    for (std::size_t i = 0; i < 8; ++i)
        t[i] = tables[i].data();
    // Undoes the final inversion of the previous result, so the sum continues where it stopped; 0
    // starts from all ones.
    std::uint32_t crc = ~previous;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    while (size >= 8) {
        // Assembled from single bytes, so neither host byte order nor alignment matters. The first
        // byte has seven after it, hence table 7.
        const std::uint32_t low = crc ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                         std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = t[0][(crc ^ *bytes++) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}
