/*
 * Writes the binary forms of inet, cidr and MAC addresses as text. appendInet reads a header of
 * four bytes (family, prefix bits, cidr flag, address size) and takes the address only when size
 * and total length agree; appendMacAddress has no header and writes whatever bytes it is given.
 */
#include "drivers/postgres/PostgresNetworkText.h"

#include <QHostAddress>

#include <cstring>

namespace postgres {

bool appendInet(PgValueText &out, const char *data, int length)
{
    if (length < 4)
        return false;
    const int family = quint8(data[0]);
    const int bits = quint8(data[1]);
    const bool isCidr = data[2] != 0;
    const int size = quint8(data[3]);
    if (family == 2 && size == 4 && length == 8) {
        for (int i = 0; i < 4; ++i) {
            if (i)
                out.append('.');
            appendInteger(out, quint8(data[4 + i]));
        }
        if (bits != 32 || isCidr) {
            out.append('/');
            appendInteger(out, bits);
        }
        return true;
    }
    if (size == 16 && length == 20) {
        Q_IPV6ADDR raw;
        std::memcpy(raw.c, data + 4, 16);
        appendUtf8(out, QHostAddress(raw).toString());
        if (bits != 128 || isCidr) {
            out.append('/');
            appendInteger(out, bits);
        }
        return true;
    }
    return false;
}

void appendMacAddress(PgValueText &out, const char *data, int length)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        if (i)
            out.append(':');
        // The cast comes before the shift because char may be signed, and a byte such as 0xAB
        // would then give a negative index.
        out.append(hex[quint8(data[i]) >> 4]);
        out.append(hex[quint8(data[i]) & 15]);
    }
}

} // namespace postgres
