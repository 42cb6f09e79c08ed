#include "drivers/postgres/PostgresCellDecoding.h"

#include "drivers/postgres/PostgresTimeOfDayValue.h"
#include "model/DoubleText.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

using postgres::postgresTypeDisplayName;

namespace {

[[noreturn]] void failCell(const PgCell &cell, PgDecodingError::Code code, const char *expected)
{
    throw PgDecodingError(code, QString::fromLatin1(expected), cell.columnName ? *cell.columnName : QString(),
                          cell.columnIndex, cell.typeOid);
}

QString utf8(const char *data, int length)
{
    return QString::fromUtf8(data, length);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 z, qint64 &year, int &month, int &day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = y + (month <= 2);
}

// Writes value with at least width digits at p; returns the end.
char *putDigits(char *p, qint64 value, int width)
{
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = n; i < width; ++i)
        *p++ = '0';
    while (n)
        *p++ = digits[--n];
    return p;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Characters of a short text made while decoding, kept on the stack.
using ShortText = QVarLengthArray<char, 64>;

// "yyyy-MM-dd HH:mm:ss" of seconds since 1970 in UTC, and an ISO 8601 offset (Z, +02, -0330)
// when withOffset.
void formatDateTime(ShortText &out, qint64 seconds, bool withTime, std::optional<int> offsetSeconds = std::nullopt)
{
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    char buffer[64];
    char *p = putDigits(buffer, year, 4);
    *p++ = '-';
    p = putDigits(p, month, 2);
    *p++ = '-';
    p = putDigits(p, day, 2);
    if (withTime) {
        *p++ = ' ';
        p = putDigits(p, secondOfDay / 3600, 2);
        *p++ = ':';
        p = putDigits(p, (secondOfDay / 60) % 60, 2);
        *p++ = ':';
        p = putDigits(p, secondOfDay % 60, 2);
    }
    if (offsetSeconds) {
        if (*offsetSeconds == 0) {
            *p++ = 'Z';
        } else {
            const int absolute = std::abs(*offsetSeconds);
            *p++ = *offsetSeconds < 0 ? '-' : '+';
            p = putDigits(p, absolute / 3600, 2);
            if ((absolute / 60) % 60)
                p = putDigits(p, (absolute / 60) % 60, 2);
        }
    }
    out.append(buffer, p - buffer);
}

QString latin1Text(const ShortText &text)
{
    return QString::fromLatin1(text.constData(), text.size());
}

QString formatDateTimeText(qint64 seconds, bool withTime, std::optional<int> offsetSeconds = std::nullopt)
{
    ShortText text;
    formatDateTime(text, seconds, withTime, offsetSeconds);
    return latin1Text(text);
}

QString offsetText(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return QStringLiteral("Z");
    char buffer[8];
    char *p = buffer;
    const int absolute = std::abs(offsetSeconds);
    *p++ = offsetSeconds < 0 ? '-' : '+';
    p = putDigits(p, absolute / 3600, 2);
    if ((absolute / 60) % 60)
        p = putDigits(p, (absolute / 60) % 60, 2);
    return QString::fromLatin1(buffer, p - buffer);
}

int localOffsetAt(qint64 seconds)
{
    const time_t t = time_t(seconds);
    tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    return int(local.tm_gmtoff);
}

// The numeric values that are no number: the sign word of each in the binary form, and the
// word the server writes for it in the text form.
struct NumericWord {
    quint16 sign;
    std::string_view text;
};
constexpr NumericWord numericWords[] = {{0xC000, "NaN"}, {0xD000, "Infinity"}, {0xF000, "-Infinity"}};

bool isNumericWord(const char *data, int length)
{
    const std::string_view text(data, size_t(length));
    return std::any_of(std::begin(numericWords), std::end(numericWords), [&](const NumericWord &word) { return word.text == text; });
}

// PostgreSQL's numeric binary form as plain decimal text without trailing fraction zeros;
// false when the bytes are not one.
bool numericText(ShortText &text, const char *data, int length)
{
    if (length < 8)
        return false;
    const int ndigits = PgWire::readInt16(data);
    const int weight = PgWire::readInt16(data + 2);
    const quint16 sign = quint16(PgWire::readInt16(data + 4));
    const int dscale = PgWire::readInt16(data + 6);
    for (const NumericWord &word : numericWords) {
        if (sign == word.sign) {
            text.append(word.text.data(), qsizetype(word.text.size()));
            return true;
        }
    }
    if ((sign != 0 && sign != 0x4000) || ndigits < 0 || dscale < 0 || length < 8 + ndigits * 2)
        return false;
    // Base-10000 groups: integer groups are those with exponent weight..0, the rest fractional.
    if (sign == 0x4000)
        text.append('-');
    const auto groupAt = [&](int exponent) -> int {
        const int index = weight - exponent;
        if (index < 0 || index >= ndigits)
            return 0;
        return PgWire::readInt16(data + 8 + index * 2);
    };
    for (int i = 0; i < ndigits; ++i) {
        const int digit = PgWire::readInt16(data + 8 + i * 2);
        if (digit < 0 || digit > 9999)
            return false;
    }
    bool started = false;
    for (int exponent = weight; exponent >= 0; --exponent) {
        const int group = groupAt(exponent);
        char four[4] = {char('0' + group / 1000), char('0' + group / 100 % 10), char('0' + group / 10 % 10), char('0' + group % 10)};
        for (char c : four) {
            if (!started && c == '0')
                continue;
            started = true;
            text.append(c);
        }
    }
    if (!started)
        text.append('0');
    const qsizetype integerEnd = text.size();
    text.append('.');
    for (int exponent = -1; exponent > weight - ndigits; --exponent) {
        const int group = groupAt(exponent);
        const char four[4] = {char('0' + group / 1000), char('0' + group / 100 % 10), char('0' + group / 10 % 10), char('0' + group % 10)};
        text.append(four, 4);
    }
    qsizetype size = text.size();
    while (size > integerEnd + 1 && text[size - 1] == '0')
        --size;
    if (size == integerEnd + 1)
        --size;
    if (size == 2 && text[0] == '-' && text[1] == '0') {
        text.clear();
        text.append('0');
        return true;
    }
    text.resize(size);
    return true;
}

std::optional<QString> numericText(const char *data, int length)
{
    ShortText text;
    if (!numericText(text, data, length))
        return std::nullopt;
    return latin1Text(text);
}

QString moneyText(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 absolute = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString text = QString::number(absolute / 100);
    const int rest = int(absolute % 100);
    if (rest) {
        QString two = QString::number(rest);
        if (two.size() < 2)
            two.prepend(QLatin1Char('0'));
        if (two.endsWith(QLatin1Char('0')))
            two.chop(1);
        text += QLatin1Char('.') + two;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// The 36 characters of a binary UUID, lower case.
void uuidText(char *out, const char *data)
{
    static const char hex[] = "0123456789abcdef";
    char *p = out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        const quint8 byte = quint8(data[i]);
        *p++ = hex[byte >> 4];
        *p++ = hex[byte & 15];
    }
}

QString uuidText(const char *data)
{
    char out[36];
    uuidText(out, data);
    return QString::fromLatin1(out, 36);
}

QString intervalText(const char *data)
{
    qint64 micros = PgWire::readInt64(data);
    const qint32 days = PgWire::readInt32(data + 8);
    const qint32 months = PgWire::readInt32(data + 12);
    QStringList parts;
    const qint32 years = months / 12, mons = months % 12;
    if (years)
        parts << QString::number(years) + (std::abs(years) == 1 ? QStringLiteral(" year") : QStringLiteral(" years"));
    if (mons)
        parts << QString::number(mons) + (std::abs(mons) == 1 ? QStringLiteral(" mon") : QStringLiteral(" mons"));
    if (days)
        parts << QString::number(days) + (std::abs(days) == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    if (micros || parts.isEmpty()) {
        QString time;
        if (micros < 0) {
            time += QLatin1Char('-');
            micros = -micros;
        }
        time += PostgresTimeOfDayValue(micros % 86400000000LL + (micros / 86400000000LL) * 86400000000LL).description();
        if (micros >= 86400000000LL) {
            // More than a day of hours: write the hours in full.
            const qint64 hours = micros / 3600000000LL;
            time = (time.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString()) + QString::number(hours)
                + PostgresTimeOfDayValue(micros % 3600000000LL).description().mid(2);
        }
        parts << time;
    }
    return parts.join(QLatin1Char(' '));
}

QString inetText(const char *data, int length)
{
    if (length < 4)
        return utf8(data, length);
    const int family = quint8(data[0]);
    const int bits = quint8(data[1]);
    const bool isCidr = data[2] != 0;
    const int size = quint8(data[3]);
    QString address;
    if (family == 2 && size == 4 && length >= 8) {
        address = QStringLiteral("%1.%2.%3.%4").arg(quint8(data[4])).arg(quint8(data[5])).arg(quint8(data[6])).arg(quint8(data[7]));
        if (bits != 32 || isCidr)
            address += QLatin1Char('/') + QString::number(bits);
    } else if (size == 16 && length >= 20) {
        Q_IPV6ADDR raw;
        std::memcpy(raw.c, data + 4, 16);
        address = QHostAddress(raw).toString();
        if (bits != 128 || isCidr)
            address += QLatin1Char('/') + QString::number(bits);
    } else {
        return utf8(data, length);
    }
    return address;
}

// Text of one binary value of a scalar type, for array elements and range bounds.
std::optional<QString> scalarText(quint32 oid, const char *data, int length)
{
    switch (oid) {
    case 16: return length == 1 ? std::optional(QString(data[0] ? QStringLiteral("t") : QStringLiteral("f"))) : std::nullopt;
    case 21: return length == 2 ? std::optional(QString::number(PgWire::readInt16(data))) : std::nullopt;
    case 23: return length == 4 ? std::optional(QString::number(PgWire::readInt32(data))) : std::nullopt;
    case 26: return length == 4 ? std::optional(QString::number(quint32(PgWire::readInt32(data)))) : std::nullopt;
    case 20: return length == 8 ? std::optional(QString::number(PgWire::readInt64(data))) : std::nullopt;
    case 700: {
        if (length != 4)
            return std::nullopt;
        const quint32 bits = quint32(PgWire::readInt32(data));
        float f;
        std::memcpy(&f, &bits, 4);
        return doubleText(double(f), 'g', 9);
    }
    case 701: {
        if (length != 8)
            return std::nullopt;
        const quint64 bits = quint64(PgWire::readInt64(data));
        double d;
        std::memcpy(&d, &bits, 8);
        return doubleText(d, 'g', 17);
    }
    case 1700: return numericText(data, length);
    case 2950: return length == 16 ? std::optional(uuidText(data)) : std::nullopt;
    case 1082: return length == 4 ? std::optional(formatDateTimeText(qint64(PgWire::readInt32(data)) * 86400 + 946684800, false)) : std::nullopt;
    case 1114: return length == 8 ? std::optional(formatDateTimeText(floorDiv(PgWire::readInt64(data), 1000000) + 946684800, true)) : std::nullopt;
    case 1184: {
        if (length != 8)
            return std::nullopt;
        const qint64 seconds = floorDiv(PgWire::readInt64(data), 1000000) + 946684800;
        const int offset = localOffsetAt(seconds);
        return formatDateTimeText(seconds + offset, true, offset);
    }
    case 1083: return length == 8 ? std::optional(PostgresTimeOfDayValue(PgWire::readInt64(data)).description()) : std::nullopt;
    case 1186: return length == 16 ? std::optional(intervalText(data)) : std::nullopt;
    case 869:
    case 650: return inetText(data, length);
    case 3802: return length >= 1 && data[0] == 1 ? std::optional(utf8(data + 1, length - 1)) : std::nullopt;
    case 25: case 1043: case 1042: case 18: case 19: case 114: case 142:
        return utf8(data, length);
    default: return std::nullopt;
    }
}

struct ArrayElements {
    quint32 elementType = 0;
    QList<std::pair<const char *, int>> items;
};

ArrayElements readArray(const PgCell &cell)
{
    if (cell.format != 1 || cell.length < 12)
        failCell(cell, PgDecodingError::Code::failure, "array");
    const char *p = cell.data;
    const qint32 dimensions = PgWire::readInt32(p);
    const qint32 hasNulls = PgWire::readInt32(p + 4);
    ArrayElements result;
    result.elementType = quint32(PgWire::readInt32(p + 8));
    if (dimensions == 0)
        return result;
    if (dimensions != 1 || hasNulls != 0 || cell.length < 20)
        failCell(cell, PgDecodingError::Code::failure, "array");
    const qint32 count = PgWire::readInt32(p + 12);
    const qint32 lowerBound = PgWire::readInt32(p + 16);
    if (count < 1 || lowerBound != 1)
        failCell(cell, PgDecodingError::Code::failure, "array");
    qint64 offset = 20;
    for (qint32 i = 0; i < count; ++i) {
        if (offset + 4 > cell.length)
            failCell(cell, PgDecodingError::Code::failure, "array");
        const qint32 length = PgWire::readInt32(p + offset);
        offset += 4;
        if (length < 0 || offset + length > cell.length)
            failCell(cell, PgDecodingError::Code::failure, "array");
        result.items.append({p + offset, length});
        offset += length;
    }
    return result;
}

// Canonical [lower,upper) range of width-byte integers.
std::pair<qint64, qint64> readIntegerRange(const PgCell &cell, int width)
{
    if (cell.format != 1 || cell.length != 1 + 2 * (4 + width))
        failCell(cell, PgDecodingError::Code::failure, "range");
    const quint8 flags = quint8(cell.data[0]);
    if ((flags & 0x01) || (flags & 0x18) || !(flags & 0x02) || (flags & 0x04))
        failCell(cell, PgDecodingError::Code::failure, "range");
    const char *p = cell.data + 1;
    if (PgWire::readInt32(p) != width || PgWire::readInt32(p + 4 + width) != width)
        failCell(cell, PgDecodingError::Code::failure, "range");
    const qint64 lower = width == 4 ? PgWire::readInt32(p + 4) : PgWire::readInt64(p + 4);
    const qint64 upper = width == 4 ? PgWire::readInt32(p + 8 + width) : PgWire::readInt64(p + 8 + width);
    if (lower > upper)
        failCell(cell, PgDecodingError::Code::failure, "range");
    return {lower, upper};
}

// Any range in PostgreSQL's own text notation ("[1.5,2)", "empty").
std::optional<QString> genericRangeText(quint32 elementType, const char *data, int length)
{
    if (length < 1)
        return std::nullopt;
    const quint8 flags = quint8(data[0]);
    if (flags & 0x01)
        return QStringLiteral("empty");
    qint64 offset = 1;
    QString bounds[2];
    for (int i = 0; i < 2; ++i) {
        if (flags & (i == 0 ? 0x08 : 0x10))
            continue;
        if (offset + 4 > length)
            return std::nullopt;
        const qint32 size = PgWire::readInt32(data + offset);
        offset += 4;
        if (size < 0 || offset + size > length)
            return std::nullopt;
        const auto text = scalarText(elementType, data + offset, size);
        if (!text)
            return std::nullopt;
        bounds[i] = *text;
        offset += size;
    }
    return QString((flags & 0x02) ? QLatin1Char('[') : QLatin1Char('(')) + bounds[0] + QLatin1Char(',') + bounds[1]
        + ((flags & 0x04) ? QLatin1Char(']') : QLatin1Char(')'));
}

// Binary forms that are not text, written in their text notation; none when not known.
std::optional<QString> fallbackText(const PgCell &cell)
{
    if (cell.format != 1)
        return std::nullopt;
    switch (cell.typeOid) {
    case 26: case 28: case 24: case 2202: case 2203: case 2204: case 2205: case 2206: case 3734: case 3769:
        if (cell.length == 4)
            return QString::number(quint32(PgWire::readInt32(cell.data)));
        return std::nullopt;
    case 1186:
    case 869:
    case 650: return scalarText(cell.typeOid, cell.data, cell.length);
    case 1266: {
        if (cell.length != 12)
            return std::nullopt;
        const qint32 west = PgWire::readInt32(cell.data + 8);
        return PostgresTimeOfDayValue(PgWire::readInt64(cell.data)).description() + offsetText(-west);
    }
    case 3906: return genericRangeText(1700, cell.data, cell.length);
    case 3908: return genericRangeText(1114, cell.data, cell.length);
    case 3910: return genericRangeText(1184, cell.data, cell.length);
    case 3912: return genericRangeText(1082, cell.data, cell.length);
    default: break;
    }
    return std::nullopt;
}

qint64 readFixedInteger(const PgCell &cell, int width, const char *expected)
{
    if (cell.format == 1) {
        if (cell.length != width)
            failCell(cell, PgDecodingError::Code::failure, expected);
        return width == 2 ? PgWire::readInt16(cell.data) : width == 4 ? PgWire::readInt32(cell.data) : PgWire::readInt64(cell.data);
    }
    bool ok = false;
    const qint64 value = QByteArray(cell.data, cell.length).toLongLong(&ok);
    if (!ok)
        failCell(cell, PgDecodingError::Code::failure, expected);
    return value;
}

// The name of the type part of a column's cells.
QString cellTypeName(quint32 typeOid)
{
    switch (typeOid) {
    case 16: return QStringLiteral("bool");
    case 21: return QStringLiteral("int2");
    case 23: return QStringLiteral("int4");
    case 20: return QStringLiteral("int8");
    case 700: return QStringLiteral("float4");
    case 701: return QStringLiteral("float8");
    case 25: return QStringLiteral("TEXT");
    case 1043: return QStringLiteral("VARCHAR");
    case 18: return QStringLiteral("CHAR");
    case 1007: return QStringLiteral("INTEGER[]");
    case 3904: return QStringLiteral("INT4RANGE");
    case 3926: return QStringLiteral("INT8RANGE");
    case 1114: return QStringLiteral("TIMESTAMP");
    case 1184: return QStringLiteral("TIMESTAMPTZ");
    case 1082: return QStringLiteral("date");
    case 1083: return QStringLiteral("TIME");
    case 2950: return QStringLiteral("uuid");
    case 114: return QStringLiteral("JSON");
    case 3802: return QStringLiteral("JSONB");
    case 17: return QStringLiteral("bytea");
    case 1700: return QStringLiteral("numeric");
    case 790: return QStringLiteral("money");
    default: return postgresTypeDisplayName(typeOid);
    }
}

// Where one cell goes.
struct CellTarget {
    QueryCellWriter &writer;
    qint64 row;
    qsizetype column;
    quint8 type;

    void text(const char *utf8, qsizetype size) const
    {
        writer.writeText(row, column, DatabaseValue::Kind::String, utf8, size_t(size), type);
    }
    void text(const ShortText &utf8) const { text(utf8.constData(), utf8.size()); }
    void text(const QString &value) const { writer.writeText(row, column, DatabaseValue::Kind::String, QStringView(value), type); }
};

} // namespace

int PgLocalOffsets::at(qint64 seconds)
{
    // Only hours that start and end with the same offset are remembered.
    const qint64 hour = floorDiv(seconds, 3600);
    Hour &known = m_hours[size_t(hour & 63)];
    if (known.hour == hour)
        return known.offset;
    const int start = localOffsetAt(hour * 3600);
    if (start != localOffsetAt(hour * 3600 + 3599))
        return localOffsetAt(seconds);
    known = Hour{hour, start};
    return start;
}

namespace postgres {

PgCellTypes postgresCellTypes(QueryResult &result, qsizetype column, quint32 typeOid, int format)
{
    static const QueryCellTypeRef nil = QueryRowInfo::sharedType(QStringLiteral("nil"));
    const QueryCellTypeRef value =
        QueryRowInfo::sharedType(cellTypeName(typeOid), format == 1 ? QStringLiteral("binary") : QStringLiteral("text"));
    return PgCellTypes{result.cellTypeIndex(column, value), result.cellTypeIndex(column, nil)};
}

void decodeCell(const PgCell &cell, QueryCellWriter &writer, qint64 row, qsizetype column, PgCellTypes types)
{
    if (!cell.data) {
        writer.writeNoValue(row, column, types.nil);
        return;
    }
    const CellTarget to{writer, row, column, types.value};
    switch (cell.typeOid) {
    case 16: {
        if (cell.length != 1)
            failCell(cell, PgDecodingError::Code::failure, "bool");
        const char c = cell.data[0];
        bool value;
        if (cell.format == 1 && (c == 0 || c == 1))
            value = c == 1;
        else if (cell.format != 1 && (c == 't' || c == 'f'))
            value = c == 't';
        else
            failCell(cell, PgDecodingError::Code::failure, "bool");
        writer.writeBool(row, column, value, types.value);
        return;
    }
    case 21: writer.writeInteger(row, column, DatabaseValue::Kind::Int, readFixedInteger(cell, 2, "int2"), types.value); return;
    case 23: writer.writeInteger(row, column, DatabaseValue::Kind::Int64, readFixedInteger(cell, 4, "int4"), types.value); return;
    case 20: writer.writeInteger(row, column, DatabaseValue::Kind::Int64, readFixedInteger(cell, 8, "int8"), types.value); return;
    case 700:
    case 701: {
        const int width = cell.typeOid == 700 ? 4 : 8;
        double value;
        if (cell.format == 1) {
            if (cell.length != width)
                failCell(cell, PgDecodingError::Code::failure, width == 4 ? "float4" : "float8");
            if (width == 4) {
                const quint32 bits = quint32(PgWire::readInt32(cell.data));
                float f;
                std::memcpy(&f, &bits, 4);
                value = double(f);
            } else {
                const quint64 bits = quint64(PgWire::readInt64(cell.data));
                std::memcpy(&value, &bits, 8);
            }
        } else {
            bool ok = false;
            value = width == 4 ? double(QByteArray(cell.data, cell.length).toFloat(&ok)) : QByteArray(cell.data, cell.length).toDouble(&ok);
            if (!ok)
                failCell(cell, PgDecodingError::Code::failure, "float");
        }
        writer.writeDouble(row, column, value, types.value);
        return;
    }
    case 25:
    case 1043:
    case 18:
    case 114: to.text(cell.data, cell.length); return;
    case 1009:
    case 1015:
    case 1002: {
        const ArrayElements array = readArray(cell);
        QStringList items;
        for (const auto &[data, length] : array.items)
            items.append(utf8(data, length));
        to.text(QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}'));
        return;
    }
    case 1007: {
        const ArrayElements array = readArray(cell);
        QStringList items;
        for (const auto &[data, length] : array.items) {
            if (length != 4)
                failCell(cell, PgDecodingError::Code::failure, "int4[]");
            items.append(QString::number(PgWire::readInt32(data)));
        }
        to.text(QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']'));
        return;
    }
    case 3904: {
        const auto [lower, upper] = readIntegerRange(cell, 4);
        to.text(QString::number(lower) + QStringLiteral("..<") + QString::number(upper));
        return;
    }
    case 3926: {
        const auto [lower, upper] = readIntegerRange(cell, 8);
        to.text(QLatin1Char('[') + QString::number(lower) + QLatin1Char(',') + QString::number(upper) + QLatin1Char(')'));
        return;
    }
    case 1114:
    case 1184:
    case 1082: {
        const int width = cell.typeOid == 1082 ? 4 : 8;
        if (cell.length != width)
            failCell(cell, PgDecodingError::Code::failure, "timestamp");
        ShortText text;
        if (cell.typeOid == 1082) {
            formatDateTime(text, qint64(PgWire::readInt32(cell.data)) * 86400 + 946684800, false);
        } else {
            const qint64 seconds = floorDiv(PgWire::readInt64(cell.data), 1000000) + 946684800;
            if (cell.typeOid == 1114) {
                formatDateTime(text, seconds, true);
            } else {
                const int offset = cell.localOffsets ? cell.localOffsets->at(seconds) : localOffsetAt(seconds);
                formatDateTime(text, seconds + offset, true, offset);
            }
        }
        to.text(text);
        return;
    }
    case 1083: {
        if (cell.length < 8)
            failCell(cell, PgDecodingError::Code::missingData, "time");
        to.text(PostgresTimeOfDayValue(PgWire::readInt64(cell.data)).description());
        return;
    }
    case 2950: {
        if (cell.format == 1) {
            if (cell.length < 16)
                failCell(cell, PgDecodingError::Code::failure, "uuid");
            char text[36];
            uuidText(text, cell.data);
            to.text(text, 36);
            return;
        }
        const QUuid uuid = QUuid::fromString(QLatin1String(cell.data, cell.length));
        if (cell.length != 36 || uuid.isNull())
            failCell(cell, PgDecodingError::Code::failure, "uuid");
        to.text(uuid.toString(QUuid::WithoutBraces));
        return;
    }
    case 3802: {
        if (cell.format == 1) {
            if (cell.length < 1 || cell.data[0] != 1)
                failCell(cell, PgDecodingError::Code::failure, "jsonb");
            to.text(cell.data + 1, cell.length - 1);
            return;
        }
        to.text(cell.data, cell.length);
        return;
    }
    case 17: writer.writeData(row, column, cell.data, size_t(cell.length), types.value); return;
    case 1700: {
        ShortText text;
        if (cell.format == 1) {
            if (!numericText(text, cell.data, cell.length))
                failCell(cell, PgDecodingError::Code::failure, "numeric");
            to.text(text);
            return;
        }
        bool ok = isNumericWord(cell.data, cell.length);
        if (!ok)
            QByteArray(cell.data, cell.length).toDouble(&ok);
        if (!ok)
            failCell(cell, PgDecodingError::Code::failure, "numeric");
        to.text(cell.data, cell.length);
        return;
    }
    case 790: {
        if (cell.length >= 8)
            to.text(moneyText(PgWire::readInt64(cell.data)));
        else
            to.text(cell.data, cell.length);
        return;
    }
    default: break;
    }
    // Binary forms that are not text (intervals, oids, addresses, other ranges) are written in
    // PostgreSQL's notation rather than shown as raw bytes.
    if (const auto text = fallbackText(cell)) {
        to.text(*text);
        return;
    }
    to.text(cell.data, cell.length);
}

} // namespace postgres
