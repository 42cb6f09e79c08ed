#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// CRC-32 (IEEE 802.3, reflected, as zlib and the AWS event-stream framing use it).
// Pass the previous result to continue over data that arrives in pieces.
std::uint32_t crc32(const char *data, std::size_t size, std::uint32_t previous = 0);
inline std::uint32_t crc32(const QByteArray &data, std::uint32_t previous = 0)
{
    return crc32(data.constData(), std::size_t(data.size()), previous);
}
