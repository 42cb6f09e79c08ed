/*
 * Converts BIT values between the server's bytes and binary digits; bitValue reads back what
 * bitDigits writes for up to eight bytes.
 */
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
            // Zeros are dropped until the first set bit: the bytes 0x01 0x02 give 100000010.
            if (set || !digits.isEmpty())
                digits.append(set ? '1' : '0');
        }
    }
    if (digits.isEmpty())
        digits.append('0');
    return digits;
}

std::optional<quint64> mysql::bitValue(QStringView digits)
{
    // Leading zeros count towards the limit; a 65th digit would shift the first out of the
    // quint64.
    if (digits.isEmpty() || digits.size() > 64)
        return std::nullopt;
    quint64 value = 0;
    for (QChar digit : digits) {
        if (digit != u'0' && digit != u'1')
            return std::nullopt;
        value = (value << 1) | (digit == u'1' ? 1 : 0);
    }
    return value;
}
