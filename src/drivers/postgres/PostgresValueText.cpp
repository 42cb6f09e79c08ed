#include "drivers/postgres/PostgresValueText.h"

#include "drivers/postgres/PostgresTimeOfDayValue.h"
#include "drivers/postgres/PostgresWire.h"

#include <QByteArrayView>
#include <QHostAddress>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ctime>
#include <optional>
#include <type_traits>

using postgres::appendValueText;
using postgres::isBuiltInArrayType;
using postgres::PgValueText;

namespace {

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

// An ISO 8601 offset: Z, +02, -0330.
char *putOffset(char *p, int offsetSeconds)
{
    if (offsetSeconds == 0) {
        *p++ = 'Z';
        return p;
    }
    const int absolute = std::abs(offsetSeconds);
    *p++ = offsetSeconds < 0 ? '-' : '+';
    p = putDigits(p, absolute / 3600, 2);
    if ((absolute / 60) % 60)
        p = putDigits(p, (absolute / 60) % 60, 2);
    return p;
}


// "yyyy-MM-dd HH:mm:ss" of seconds since 1970 in UTC, and an ISO 8601 offset (Z, +02, -0330)
// when withOffset.
void formatDateTime(PgValueText &out, qint64 seconds, bool withTime, std::optional<int> offsetSeconds = std::nullopt)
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
    if (offsetSeconds)
        p = putOffset(p, *offsetSeconds);
    out.append(buffer, p - buffer);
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

// PostgreSQL's numeric binary form as plain decimal text without trailing fraction zeros;
// false when the bytes are not one.
bool numericText(PgValueText &text, const char *data, int length)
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
    const qsizetype start = text.size();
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
    if (size == start + 2 && text[start] == '-' && text[start + 1] == '0') {
        text[start] = '0';
        size = start + 1;
    }
    text.resize(size);
    return true;
}

void appendLatin1(PgValueText &out, std::string_view text)
{
    out.append(text.data(), qsizetype(text.size()));
}

void appendUtf8(PgValueText &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), bytes.size());
}

template <typename Integer>
void appendInteger(PgValueText &out, Integer value)
{
    char buffer[24];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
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

// float4out and float8out at the server's default extra_float_digits: the shortest digits that
// read back exactly, in fixed notation for decimal exponents from -4 below the type's digit
// count (6 or 15), else in scientific notation with a signed exponent of two digits or more.
template <typename Float>
void appendFloatText(PgValueText &out, Float value)
{
    if (std::isnan(value))
        return appendLatin1(out, "NaN");
    if (std::isinf(value))
        return appendLatin1(out, value < 0 ? "-Infinity" : "Infinity");
    char buffer[40];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, size_t(end - buffer));
    const size_t e = scientific.find('e');
    int exponent = 0;
    std::from_chars(buffer + e + (buffer[e + 1] == '+' ? 2 : 1), end, exponent);
    if (exponent < -4 || exponent >= (std::is_same_v<Float, float> ? 6 : 15))
        return appendLatin1(out, scientific);
    std::string_view mantissa = scientific.substr(0, e);
    if (mantissa.front() == '-') {
        out.append('-');
        mantissa.remove_prefix(1);
    }
    char digits[24];
    int count = 0;
    for (char c : mantissa) {
        if (c != '.')
            digits[count++] = c;
    }
    if (exponent < 0) {
        out.append("0.", 2);
        for (int i = 1; i < -exponent; ++i)
            out.append('0');
        out.append(digits, count);
        return;
    }
    const int integerDigits = exponent + 1;
    for (int i = 0; i < integerDigits; ++i)
        out.append(i < count ? digits[i] : '0');
    if (count > integerDigits) {
        out.append('.');
        out.append(digits + integerDigits, count - integerDigits);
    }
}

// bytea's hex output: \x and two lower-case digits a byte.
void appendHex(PgValueText &out, const char *data, int length)
{
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + 2 + 2 * qsizetype(length));
    out.append("\\x", 2);
    for (int i = 0; i < length; ++i) {
        out.append(hex[quint8(data[i]) >> 4]);
        out.append(hex[quint8(data[i]) & 15]);
    }
}

// Valid UTF-8 without control characters other than tab and line breaks: no binary form of a
// number, date or address would pass (they hold zero bytes or stray high bytes).
bool isReadableText(const char *data, int length)
{
    for (int i = 0; i < length; ++i) {
        const quint8 byte = quint8(data[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
            return false;
    }
    return QByteArrayView(data, length).isValidUtf8();
}

// The interval as the server writes it in its default style: "1 year 2 mons -3 days +04:05:06.5".
void appendInterval(PgValueText &out, const char *data)
{
    const qint64 micros = PgWire::readInt64(data);
    const qint32 days = PgWire::readInt32(data + 8);
    const qint32 months = PgWire::readInt32(data + 12);
    bool isZero = true;
    bool isBefore = false; // the field before was negative: a positive one after it shows its +
    const auto part = [&](qint64 value, std::string_view unit) {
        if (!value)
            return;
        if (!isZero)
            out.append(' ');
        if (isBefore && value > 0)
            out.append('+');
        appendInteger(out, value);
        out.append(' ');
        appendLatin1(out, unit);
        if (value != 1)
            out.append('s');
        isBefore = value < 0;
        isZero = false;
    };
    part(months / 12, "year");
    part(months % 12, "mon");
    part(days, "day");
    if (!isZero && !micros)
        return;
    if (!isZero)
        out.append(' ');
    if (micros < 0)
        out.append('-');
    else if (isBefore)
        out.append('+');
    const quint64 magnitude = micros < 0 ? quint64(0) - quint64(micros) : quint64(micros);
    char buffer[48];
    char *p = putDigits(buffer, qint64(magnitude / 3600000000ULL), 2);
    *p++ = ':';
    p = putDigits(p, qint64(magnitude / 60000000ULL % 60), 2);
    *p++ = ':';
    p = putDigits(p, qint64(magnitude / 1000000ULL % 60), 2);
    if (const qint64 fraction = qint64(magnitude % 1000000ULL)) {
        *p++ = '.';
        char *end = putDigits(p, fraction, 6);
        while (end[-1] == '0')
            --end;
        p = end;
    }
    out.append(buffer, p - buffer);
}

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

// count points of two float8s each, "(x,y)" joined by commas.
void appendPoints(PgValueText &out, const char *data, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        if (i)
            out.append(',');
        out.append('(');
        appendFloatText(out, PgWire::readFloat8(data + 16 * i));
        out.append(',');
        appendFloatText(out, PgWire::readFloat8(data + 16 * i + 8));
        out.append(')');
    }
}

// The geometric types' text forms; false when the bytes are not one.
bool appendGeometry(PgValueText &out, quint32 oid, const char *data, int length)
{
    switch (oid) {
    case 600:
        if (length != 16)
            return false;
        appendPoints(out, data, 1);
        return true;
    case 601:
        if (length != 32)
            return false;
        out.append('[');
        appendPoints(out, data, 2);
        out.append(']');
        return true;
    case 603:
        if (length != 32)
            return false;
        appendPoints(out, data, 2);
        return true;
    case 628:
        if (length != 24)
            return false;
        for (int i = 0; i < 3; ++i) {
            out.append(i ? ',' : '{');
            appendFloatText(out, PgWire::readFloat8(data + 8 * i));
        }
        out.append('}');
        return true;
    case 718:
        if (length != 24)
            return false;
        out.append('<');
        appendPoints(out, data, 1);
        out.append(',');
        appendFloatText(out, PgWire::readFloat8(data + 16));
        out.append('>');
        return true;
    case 602: {
        if (length < 5)
            return false;
        const bool closed = data[0] != 0;
        const qint32 count = PgWire::readInt32(data + 1);
        if (count < 0 || length != 5 + 16 * qint64(count))
            return false;
        out.append(closed ? '(' : '[');
        appendPoints(out, data + 5, count);
        out.append(closed ? ')' : ']');
        return true;
    }
    case 604: {
        if (length < 4)
            return false;
        const qint32 count = PgWire::readInt32(data);
        if (count < 0 || length != 4 + 16 * qint64(count))
            return false;
        out.append('(');
        appendPoints(out, data + 4, count);
        out.append(')');
        return true;
    }
    default: return false;
    }
}

// The element type of each range type.
std::optional<quint32> rangeBoundType(quint32 rangeOid)
{
    switch (rangeOid) {
    case 3904: return 23;
    case 3926: return 20;
    case 3906: return 1700;
    case 3908: return 1114;
    case 3910: return 1184;
    case 3912: return 1082;
    default: return std::nullopt;
    }
}

// The range type of each multirange type.
std::optional<quint32> multirangeRangeType(quint32 multirangeOid)
{
    switch (multirangeOid) {
    case 4451: return 3904;
    case 4536: return 3926;
    case 4532: return 3906;
    case 4533: return 3908;
    case 4534: return 3910;
    case 4535: return 3912;
    default: return std::nullopt;
    }
}

// A range bound as range_out writes it: quoted when empty or holding quotes, backslashes,
// brackets, parentheses, commas or white space, with " and \ doubled inside.
void appendRangeBound(PgValueText &out, const PgValueText &bound)
{
    const bool quoted = bound.isEmpty() || std::any_of(bound.begin(), bound.end(), [](char c) {
        return std::strchr("\"\\()[],", c) || std::isspace(quint8(c));
    });
    if (quoted)
        out.append('"');
    for (char c : bound) {
        if (c == '"' || c == '\\')
            out.append(c);
        out.append(c);
    }
    if (quoted)
        out.append('"');
}

// Any range in PostgreSQL's own notation ("[1.5,2)", "empty").
bool appendRange(PgValueText &out, quint32 boundType, const char *data, int length, PgLocalOffsets *offsets)
{
    if (length < 1)
        return false;
    const quint8 flags = quint8(data[0]);
    if (flags & 0x01) {
        appendLatin1(out, "empty");
        return length == 1;
    }
    out.append((flags & 0x02) ? '[' : '(');
    qint64 offset = 1;
    for (int i = 0; i < 2; ++i) {
        if (i)
            out.append(',');
        if (flags & (i == 0 ? 0x08 : 0x10))
            continue;
        if (offset + 4 > length)
            return false;
        const qint32 size = PgWire::readInt32(data + offset);
        offset += 4;
        if (size < 0 || offset + size > length)
            return false;
        PgValueText bound;
        if (!appendValueText(bound, boundType, data + offset, size, offsets))
            return false;
        appendRangeBound(out, bound);
        offset += size;
    }
    out.append((flags & 0x04) ? ']' : ')');
    return offset == length;
}

bool appendMultirange(PgValueText &out, quint32 rangeType, const char *data, int length, PgLocalOffsets *offsets)
{
    if (length < 4)
        return false;
    const qint32 count = PgWire::readInt32(data);
    qint64 offset = 4;
    out.append('{');
    for (qint32 i = 0; i < count; ++i) {
        if (offset + 4 > length)
            return false;
        const qint32 size = PgWire::readInt32(data + offset);
        offset += 4;
        if (size < 0 || offset + size > length)
            return false;
        if (i)
            out.append(',');
        if (!appendRange(out, *rangeBoundType(rangeType), data + offset, size, offsets))
            return false;
        offset += size;
    }
    out.append('}');
    return count >= 0 && offset == length;
}

bool isArraySpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One array element as array_out writes it: double-quoted when empty, when it reads NULL in any
// case, or when it holds braces, the delimiter, a quote, a backslash or white space; inside the
// quotes " and \ take a backslash.
void appendArrayElement(PgValueText &out, const PgValueText &element, char delimiter)
{
    const bool quoted = element.isEmpty()
        || (element.size() == 4 && QByteArrayView(element.constData(), 4).compare("NULL", Qt::CaseInsensitive) == 0)
        || std::any_of(element.begin(), element.end(), [delimiter](char c) {
               return c == '{' || c == '}' || c == '"' || c == '\\' || c == delimiter || isArraySpace(c);
           });
    if (!quoted) {
        out.append(element.constData(), element.size());
        return;
    }
    out.append('"');
    for (char c : element) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
}

// The two ways arrays are written: {1,2} for arrays, "1 2" for int2vector and oidvector.
enum class ArrayNotation { braces, vector };

// PostgreSQL's binary array (dimensions, has-nulls flag, element type, then a size and lower
// bound per dimension and the elements) as array_out writes it: "{{1,2},{3,4}}", "{1,NULL}",
// "[0:1]={1,2}", "{}". False, writing nothing, unless the bytes are exactly one such array.
bool appendArray(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets, ArrayNotation notation)
{
    constexpr int maxDimensions = 6;
    if (length < 12)
        return false;
    const qint32 dimensions = PgWire::readInt32(data);
    const qint32 hasNulls = PgWire::readInt32(data + 4);
    const quint32 elementType = quint32(PgWire::readInt32(data + 8));
    if (dimensions < 0 || dimensions > maxDimensions || (hasNulls != 0 && hasNulls != 1) || elementType == 0
        || length < 12 + 8 * dimensions)
        return false;
    if (notation == ArrayNotation::vector && dimensions > 1)
        return false;
    qint32 sizes[maxDimensions];
    qint32 lowerBounds[maxDimensions];
    qint64 count = dimensions ? 1 : 0;
    bool writesBounds = false;
    for (int d = 0; d < dimensions; ++d) {
        sizes[d] = PgWire::readInt32(data + 12 + 8 * d);
        lowerBounds[d] = PgWire::readInt32(data + 16 + 8 * d);
        if (sizes[d] < 1 || qint64(lowerBounds[d]) + sizes[d] - 1 > std::numeric_limits<qint32>::max())
            return false;
        count *= sizes[d];
        // Each element takes at least its 4-byte length.
        if (count > length / 4)
            return false;
        writesBounds |= lowerBounds[d] != 1;
    }
    const qsizetype start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    const char delimiter = notation == ArrayNotation::vector ? ' ' : elementType == 603 ? ';' : ',';
    if (notation == ArrayNotation::braces) {
        if (writesBounds) {
            for (int d = 0; d < dimensions; ++d) {
                out.append('[');
                appendInteger(out, lowerBounds[d]);
                out.append(':');
                appendInteger(out, qint64(lowerBounds[d]) + sizes[d] - 1);
                out.append(']');
            }
            out.append('=');
        }
        for (int d = 0; d < std::max(dimensions, 1); ++d)
            out.append('{');
        if (!dimensions)
            out.append('}');
    }
    qint32 index[maxDimensions] = {};
    qint64 offset = 12 + 8 * dimensions;
    PgValueText element;
    for (qint64 i = 0; i < count; ++i) {
        if (offset + 4 > length)
            return fail();
        const qint32 size = PgWire::readInt32(data + offset);
        offset += 4;
        if (size == -1) {
            appendLatin1(out, "NULL");
        } else {
            if (size < 0 || offset + size > length)
                return fail();
            element.clear();
            if (!appendValueText(element, elementType, data + offset, size, offsets))
                return fail();
            if (notation == ArrayNotation::vector)
                out.append(element.constData(), element.size());
            else
                appendArrayElement(out, element, delimiter);
            offset += size;
        }
        // Close the dimensions this element ends and open the next element's.
        for (int d = dimensions - 1; d >= 0; --d) {
            if (++index[d] < sizes[d]) {
                out.append(delimiter);
                for (int inner = d + 1; inner < dimensions; ++inner)
                    out.append('{');
                break;
            }
            index[d] = 0;
            if (notation == ArrayNotation::braces)
                out.append('}');
        }
    }
    if (offset != length)
        return fail();
    return true;
}

// A MAC address, six or eight bytes, as "08:00:2b:01:02:03".
void appendMacAddress(PgValueText &out, const char *data, int length)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        if (i)
            out.append(':');
        out.append(hex[quint8(data[i]) >> 4]);
        out.append(hex[quint8(data[i]) & 15]);
    }
}

// One field of a composite value as record_out writes it: double-quoted when empty or when it
// holds a quote, a backslash, a parenthesis, a comma or white space; inside the quotes each quote
// and backslash is doubled.
void appendRecordField(PgValueText &out, const PgValueText &field)
{
    const bool quoted = field.isEmpty() || std::any_of(field.begin(), field.end(), [](char c) {
        return c == '"' || c == '\\' || c == '(' || c == ')' || c == ',' || isArraySpace(c);
    });
    if (!quoted) {
        out.append(field.constData(), field.size());
        return;
    }
    out.append('"');
    for (char c : field) {
        if (c == '"' || c == '\\')
            out.append(c);
        out.append(c);
    }
    out.append('"');
}

// A composite value's binary form (its field count, then each field's type, size and bytes) as
// record_out writes it: "(1,"a b",)", a NULL field left empty. False, writing nothing, unless
// the bytes are exactly one such value.
bool appendRecord(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets)
{
    if (length < 4)
        return false;
    const qint32 fields = PgWire::readInt32(data);
    // Each field takes at least its type and size.
    if (fields < 0 || fields > (length - 4) / 8)
        return false;
    const qsizetype start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    out.append('(');
    qint64 offset = 4;
    PgValueText field;
    for (qint32 i = 0; i < fields; ++i) {
        if (offset + 8 > length)
            return fail();
        const quint32 type = quint32(PgWire::readInt32(data + offset));
        const qint32 size = PgWire::readInt32(data + offset + 4);
        offset += 8;
        if (type == 0)
            return fail();
        if (i)
            out.append(',');
        if (size == -1)
            continue;
        if (size < 0 || offset + size > length)
            return fail();
        field.clear();
        if (!appendValueText(field, type, data + offset, size, offsets))
            return fail();
        appendRecordField(out, field);
        offset += size;
    }
    out.append(')');
    if (offset != length)
        return fail();
    return true;
}

// A binary value of a type this decoder does not know (one the database created: an enum, a
// composite, an array of either). An array's header and a composite's field count start with
// zero bytes no text holds, and each names the types of what it holds; an enum's or a text
// domain's binary form is its text; anything else is shown as bytes.
void appendUnknown(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets)
{
    if (appendArray(out, data, length, offsets, ArrayNotation::braces))
        return;
    if (appendRecord(out, data, length, offsets))
        return;
    if (isReadableText(data, length))
        out.append(data, length);
    else
        appendHex(out, data, length);
}

int localOffset(PgLocalOffsets *offsets, qint64 seconds)
{
    return offsets ? offsets->at(seconds) : localOffsetAt(seconds);
}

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

bool isNumericWord(std::string_view text)
{
    return std::any_of(std::begin(numericWords), std::end(numericWords), [&](const NumericWord &word) { return word.text == text; });
}

bool appendValueText(PgValueText &out, quint32 oid, const char *data, int length, PgLocalOffsets *offsets)
{
    switch (oid) {
    case 16:
        if (length != 1 || quint8(data[0]) > 1)
            return false;
        out.append(data[0] ? 't' : 'f');
        return true;
    case 21:
        if (length != 2)
            return false;
        appendInteger(out, PgWire::readInt16(data));
        return true;
    case 23:
        if (length != 4)
            return false;
        appendInteger(out, PgWire::readInt32(data));
        return true;
    case 20:
        if (length != 8)
            return false;
        appendInteger(out, PgWire::readInt64(data));
        return true;
    // The oid types, the reg* names of objects among them, xid and cid: unsigned 32-bit numbers.
    case 26: case 24: case 28: case 29: case 2202: case 2203: case 2204: case 2205: case 2206: case 3734:
    case 3769: case 4089: case 4096: case 4191:
        if (length != 4)
            return false;
        appendInteger(out, quint32(PgWire::readInt32(data)));
        return true;
    case 5069:
        if (length != 8)
            return false;
        appendInteger(out, quint64(PgWire::readInt64(data)));
        return true;
    case 27:
        if (length != 6)
            return false;
        out.append('(');
        appendInteger(out, quint32(PgWire::readInt32(data)));
        out.append(',');
        appendInteger(out, quint16(PgWire::readInt16(data + 4)));
        out.append(')');
        return true;
    case 700:
        if (length != 4)
            return false;
        appendFloatText(out, PgWire::readFloat4(data));
        return true;
    case 701:
        if (length != 8)
            return false;
        appendFloatText(out, PgWire::readFloat8(data));
        return true;
    case 1700: return numericText(out, data, length);
    case 790:
        if (length != 8)
            return false;
        appendUtf8(out, moneyText(PgWire::readInt64(data)));
        return true;
    case 2950:
        if (length != 16)
            return false;
        out.resize(out.size() + 36);
        uuidText(out.end() - 36, data);
        return true;
    case 1082: {
        if (length != 4)
            return false;
        const qint32 days = PgWire::readInt32(data);
        // The server keeps infinity and -infinity as the ends of the range.
        if (days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min()) {
            appendUtf8(out, days > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
            return true;
        }
        formatDateTime(out, qint64(days) * 86400 + 946684800, false);
        return true;
    }
    case 1114:
    case 1184: {
        if (length != 8)
            return false;
        const qint64 micros = PgWire::readInt64(data);
        if (micros == std::numeric_limits<qint64>::max() || micros == std::numeric_limits<qint64>::min()) {
            appendUtf8(out, micros > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
            return true;
        }
        const qint64 seconds = floorDiv(micros, 1000000) + 946684800;
        if (oid == 1114) {
            formatDateTime(out, seconds, true);
        } else {
            const int offset = localOffset(offsets, seconds);
            formatDateTime(out, seconds + offset, true, offset);
        }
        return true;
    }
    case 1083:
        if (length != 8)
            return false;
        appendUtf8(out, PostgresTimeOfDayValue(PgWire::readInt64(data)).description());
        return true;
    case 1266: {
        // The binary form counts seconds west of UTC, less than 16 hours.
        const qint32 west = length == 12 ? PgWire::readInt32(data + 8) : 0;
        if (length != 12 || std::abs(qint64(west)) >= 16 * 3600)
            return false;
        appendUtf8(out, PostgresTimeOfDayValue(PgWire::readInt64(data)).description());
        char zone[8];
        out.append(zone, putOffset(zone, -west) - zone);
        return true;
    }
    case 1186:
        if (length != 16)
            return false;
        appendInterval(out, data);
        return true;
    case 869:
    case 650: return appendInet(out, data, length);
    case 3802:
    case 4072:
        // jsonb and jsonpath: a version byte, then the text.
        if (length < 1 || data[0] != 1)
            return false;
        out.append(data + 1, length - 1);
        return true;
    case 17: appendHex(out, data, length); return true;
    case 829:
    case 774:
        if (length != (oid == 829 ? 6 : 8))
            return false;
        appendMacAddress(out, data, length);
        return true;
    case 2249: return appendRecord(out, data, length, offsets);
    case 25: case 1043: case 1042: case 18: case 19: case 114: case 142: case 705: case 1790: case 2275:
        out.append(data, length);
        return true;
    case 600: case 601: case 602: case 603: case 604: case 628: case 718:
        return appendGeometry(out, oid, data, length);
    case 22:
    case 30: return appendArray(out, data, length, offsets, ArrayNotation::vector);
    default: break;
    }
    if (const auto boundType = rangeBoundType(oid))
        return appendRange(out, *boundType, data, length, offsets);
    if (const auto rangeType = multirangeRangeType(oid))
        return appendMultirange(out, *rangeType, data, length, offsets);
    if (isBuiltInArrayType(oid))
        return appendArray(out, data, length, offsets, ArrayNotation::braces);
    appendUnknown(out, data, length, offsets);
    return true;
}


} // namespace postgres
