// The readers of MariaDB cells the server sends as bytes: the first input byte picks a stored
// geometry or a BIT value, the rest are its bytes. No read leaves the bytes; a geometry that reads
// is WKT whose parentheses pair, and the digits of any bits name the same number.
#include "FuzzSupport.h"

#include "drivers/mysql/MySQLBitValue.h"
#include "drivers/mysql/MySQLGeometryValue.h"

namespace {

bool parenthesesPair(const QString &text)
{
    int depth = 0;
    for (QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    const QString hex = QString::fromLatin1(bytes.toHex());
    if (data[0] & 1) {
        if (const std::optional<QString> text = mysql::geometryText(bytes.constData(), size_t(bytes.size()))) {
            const mysql::GeometryText split = mysql::splitGeometryText(*text);
            FUZZ_CHECK(parenthesesPair(split.wkt) && !split.wkt.isEmpty(), hex + QStringLiteral(" -> ") + *text);
            FUZZ_CHECK(split.srid == 0 || text->startsWith(QStringLiteral("SRID=")), *text);
        }
    } else {
        // A BIT holds at most 64 bits.
        const QByteArray bits = bytes.left(8);
        quint64 number = 0;
        for (char byte : bits)
            number = (number << 8) | static_cast<unsigned char>(byte);
        const QByteArray digits = mysql::bitDigits(bits.constData(), size_t(bits.size()));
        FUZZ_CHECK(mysql::bitValue(QString::fromLatin1(digits)) == number, hex + QStringLiteral(" -> ") + QString::fromLatin1(digits));
    }
    return 0;
}
