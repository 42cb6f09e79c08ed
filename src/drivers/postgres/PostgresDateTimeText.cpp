#include "drivers/postgres/PostgresDateTimeText.h"

#include "drivers/postgres/PostgresTimeOfDayValue.h"
#include "drivers/postgres/PostgresWire.h"
#include "platform/FloorDivision.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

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

// An ISO 8601 offset: Z, +02, -0330. An offset of odd seconds (local mean time, before a zone's
// standard time) is written as the server writes it, +00:19:32: the basic form has no seconds.
char *putOffset(char *p, int offsetSeconds)
{
    if (offsetSeconds == 0) {
        *p++ = 'Z';
        return p;
    }
    const int absolute = std::abs(offsetSeconds);
    *p++ = offsetSeconds < 0 ? '-' : '+';
    p = putDigits(p, absolute / 3600, 2);
    if (absolute % 60) {
        *p++ = ':';
        p = putDigits(p, (absolute / 60) % 60, 2);
        *p++ = ':';
        return putDigits(p, absolute % 60, 2);
    }
    if ((absolute / 60) % 60)
        p = putDigits(p, (absolute / 60) % 60, 2);
    return p;
}

// A fraction of a second as the server writes it: none when zero, else a point and up to six
// digits without trailing zeros (".5", ".999999").
char *putFraction(char *p, qint64 micros)
{
    if (!micros)
        return p;
    *p++ = '.';
    char *end = putDigits(p, micros, 6);
    while (end[-1] == '0')
        --end;
    return end;
}

// "yyyy-MM-dd" of seconds since 1970 in UTC, then " HH:mm:ss" and the fraction when withTime, an
// ISO 8601 offset (Z, +02, -0330) when given, and " BC" for a year before 1 as the server writes
// it (year 0 is 1 BC).
void formatDateTime(PgValueText &out, qint64 seconds, qint64 micros, bool withTime, std::optional<int> offsetSeconds = std::nullopt)
{
    const qint64 days = floorDivide(seconds, 86400);
    const qint64 secondOfDay = floorModulo(seconds, 86400);
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    const bool beforeChrist = year <= 0;
    char buffer[64];
    char *p = putDigits(buffer, beforeChrist ? 1 - year : year, 4);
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
        p = putFraction(p, micros);
    }
    if (offsetSeconds)
        p = putOffset(p, *offsetSeconds);
    if (beforeChrist) {
        std::memcpy(p, " BC", 3);
        p += 3;
    }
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

int localOffset(PgLocalOffsets *offsets, qint64 seconds)
{
    return offsets ? offsets->at(seconds) : localOffsetAt(seconds);
}

} // namespace

int PgLocalOffsets::at(qint64 seconds)
{
    // Only hours that start and end with the same offset are remembered.
    const qint64 hour = floorDivide(seconds, 3600);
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

bool appendDate(PgValueText &out, const char *data, int length)
{
    if (length != 4)
        return false;
    const qint32 days = PgWire::readInt32(data);
    // The server keeps infinity and -infinity as the ends of the range.
    if (days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min()) {
        appendUtf8(out, days > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
        return true;
    }
    formatDateTime(out, qint64(days) * 86400 + 946684800, 0, false);
    return true;
}

bool appendTimestamp(PgValueText &out, quint32 oid, const char *data, int length, PgLocalOffsets *offsets)
{
    if (length != 8)
        return false;
    const qint64 micros = PgWire::readInt64(data);
    if (micros == std::numeric_limits<qint64>::max() || micros == std::numeric_limits<qint64>::min()) {
        appendUtf8(out, micros > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
        return true;
    }
    const qint64 wholeSeconds = floorDivide(micros, 1000000);
    const qint64 fraction = floorModulo(micros, 1000000);
    const qint64 seconds = wholeSeconds + 946684800;
    if (oid == 1114) {
        formatDateTime(out, seconds, fraction, true);
    } else {
        const int offset = localOffset(offsets, seconds);
        formatDateTime(out, seconds + offset, fraction, true, offset);
    }
    return true;
}

bool appendTimeOfDay(PgValueText &out, const char *data, int length)
{
    if (length != 8)
        return false;
    appendUtf8(out, PostgresTimeOfDayValue(PgWire::readInt64(data)).description());
    return true;
}

bool appendTimeWithZone(PgValueText &out, const char *data, int length)
{
    // The binary form counts seconds west of UTC, less than 16 hours.
    const qint32 west = length == 12 ? PgWire::readInt32(data + 8) : 0;
    if (length != 12 || std::abs(qint64(west)) >= 16 * 3600)
        return false;
    appendUtf8(out, PostgresTimeOfDayValue(PgWire::readInt64(data)).description());
    char zone[16]; // "+15:59:59" at the longest
    out.append(zone, putOffset(zone, -west) - zone);
    return true;
}

// The interval as the server writes it in its default style: "1 year 2 mons -3 days +04:05:06.5".
bool appendInterval(PgValueText &out, const char *data, int length)
{
    if (length != 16)
        return false;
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
        return true;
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
    p = putFraction(p, qint64(magnitude % 1000000ULL));
    out.append(buffer, p - buffer);
    return true;
}

} // namespace postgres
