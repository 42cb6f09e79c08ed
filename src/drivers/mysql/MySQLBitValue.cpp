#include "drivers/mysql/MySQLBitValue.h"

bool mysql::isBitType(const QString &columnType)
{
    return columnType.compare(QLatin1String("bit"), Qt::CaseInsensitive) == 0;
}

QByteArray mysql::bitDigits(const char *bytes, size_t length)
{
    QByteArray digits;
    digits.reserve(qsizetype(length) * 8);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        for (int bit = 7; bit >= 0; --bit) {
            const bool set = (byte >> bit) & 1;
            if (set || !digits.isEmpty())
                digits.append(set ? '1' : '0');
        }
    }
    if (digits.isEmpty())
        digits.append('0');
    return digits;
}

std::optional<QByteArray> mysql::bitBytes(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar digit : digits) {
        if (digit != u'0' && digit != u'1')
            return std::nullopt;
    }
    // Right-aligned: the last digit is the lowest bit of the last byte.
    QByteArray bytes((digits.size() + 7) / 8, '\0');
    const qsizetype offset = bytes.size() * 8 - digits.size();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits[i] == u'1') {
            const qsizetype position = offset + i;
            bytes[position / 8] = char(static_cast<unsigned char>(bytes[position / 8]) | (0x80 >> (position % 8)));
        }
    }
    return bytes;
}
