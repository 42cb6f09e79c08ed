/*
 * Parses the text PostgreSQL sends for a value back into that type's binary form, so that
 * appendValueText can write the cell as it does one that came in binary. decodeTextFormatCell
 * handles a cell: it writes text types and floats directly, takes composites apart field by field,
 * and passes other types to binaryFormOfText, which picks a parser by type OID. The array and
 * range parsers call binaryFormOfText again for each element or bound. Most parsers move a
 * position through the text and refuse leftovers. Where parsing fails, the server's text is
 * generally shown unchanged.
 */
#include "drivers/postgres/PostgresTextFormatValues.h"

#include "drivers/postgres/PostgresDatabaseTypes.h"
#include "drivers/postgres/PostgresRangeText.h"
#include "drivers/postgres/PostgresRecordText.h"

#include <QUuid>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using postgres::binaryFormOfText;
using postgres::PgValueText;

void putInt16(QByteArray &out, qint64 value) { PgWire::appendInt16(out, qint16(value)); }
void putInt32(QByteArray &out, qint64 value) { PgWire::appendInt32(out, qint32(value)); }
void putInt64(QByteArray &out, qint64 value) { PgWire::appendInt64(out, value); }

// A fixed set of characters instead of std::isspace, whose answer depends on the C locale and
// which is undefined for negative char values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text types' binary form is their text (false); jsonb's and jsonpath's a version byte
// before it (true). None for any other type.
std::optional<bool> binaryFormIsText(quint32 typeOid)
{
    switch (typeOid) {
    case 25: case 1043: case 1042: case 19: case 114: case 142: case 705: case 1790: case 2275: return false;
    case 3802: case 4072: return true;
    default: return std::nullopt;
    }
}

// The whole text must be the number: from_chars skips no white space and takes no leading '+', and
// stopping before the end counts as failure. A value too large for Integer is refused, as is a
// minus sign for an unsigned type.
template <typename Integer>
std::optional<Integer> integerOf(std::string_view text)
{
    Integer value{};
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty())
        return std::nullopt;
    return value;
}

// float4out and float8out write NaN, Infinity and -Infinity beside plain and scientific digits.
template <typename Float>
std::optional<Float> floatOf(std::string_view text)
{
    if (text == "NaN")
        return std::numeric_limits<Float>::quiet_NaN();
    if (text == "Infinity" || text == "-Infinity")
        return text.front() == '-' ? -std::numeric_limits<Float>::infinity() : std::numeric_limits<Float>::infinity();
    Float value{};
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars also accepts spellings such as "inf" and "nan"; only the exact words handled
    // above may give those values, so they are refused here.
    if (error != std::errc() || at != end || text.empty() || std::isinf(value) || std::isnan(value))
        return std::nullopt;
    return value;
}

// Reads minimum to maximum digits at text[at], advancing at past them.
std::optional<qint64> digitsAt(std::string_view text, size_t &at, size_t minimum, size_t maximum)
{
    // At most nine digits are asked for: no overflow.
    size_t end = at;
    qint64 value = 0;
    // Stops at maximum even when more digits follow. The surplus stays in the text, where the
    // caller's next expected character or its end check refuses it. at moves only on success.
    while (end < text.size() && isDigit(text[end]) && end - at < maximum) {
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    if (end - at < minimum)
        return std::nullopt;
    at = end;
    return value;
}

// Moves at only on a match, so a caller can test for an optional character and carry on from the
// same place when it is absent.
bool consume(std::string_view text, size_t &at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// ".digits" (one to six of them) as microseconds; 0 where no '.' follows, none where no digit does.
std::optional<qint64> fractionMicrosAt(std::string_view text, size_t &at)
{
    if (!consume(text, at, '.'))
        return 0;
    const size_t start = at;
    const std::optional<qint64> fraction = digitsAt(text, at, 1, 6);
    if (!fraction)
        return std::nullopt;
    // The digits are scaled by how many were written, leading zeros included: ".5" is one digit
    // and becomes 500000, while ".05" is two digits and becomes 50000.
    qint64 scaled = *fraction;
    for (size_t digits = at - start; digits < 6; ++digits)
        scaled *= 10;
    return scaled;
}

// Days from 1970-01-01 of a proleptic Gregorian date (astronomical years: 1 BC is year 0).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // the year. For 2000-01-01 this gives year 1999, era 4, yoe 399, doy 306 and doe 146037, so
    // the result is 4 * 146097 + 146037 - 719468 = 10957, the value of epochDays.
    year -= month <= 2;
    // Division in C++ rounds towards zero, so negative years are shifted first to round down. That
    // keeps yoe within 0 to 399 for dates before Christ too.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr qint64 epochDays = 10957; // 2000-01-01, PostgreSQL's epoch, from 1970-01-01
constexpr qint64 microsPerDay = 86400LL * 1000000LL;

// "2024-01-15", with the year of four or more digits: the days from PostgreSQL's epoch, the
// year taken as one before Christ when the text ends in " BC" (after the time, if any).
struct CivilDate {
    qint64 year;
    int month;
    int day;

    // The text counts years before Christ from 1, while daysFromCivil has a year 0: "0001-01-01
    // BC" becomes year 0 and "0044-03-15 BC" becomes year -43.
    qint64 days(bool beforeChrist) const { return daysFromCivil(beforeChrist ? 1 - year : year, month, day) - epochDays; }
};

std::optional<CivilDate> dateAt(std::string_view text, size_t &at)
{
    // Nine digits at most keep the later day count well within 64 bits.
    const std::optional<qint64> year = digitsAt(text, at, 4, 9);
    if (!year || !consume(text, at, '-'))
        return std::nullopt;
    const std::optional<qint64> month = digitsAt(text, at, 2, 2);
    if (!month || *month < 1 || *month > 12 || !consume(text, at, '-'))
        return std::nullopt;
    const std::optional<qint64> day = digitsAt(text, at, 2, 2);
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;
    return CivilDate{*year, int(*month), int(*day)};
}

// True at the end of the text, or at its " BC" and then the end; false at anything else.
bool eraAt(std::string_view text, size_t at, bool &beforeChrist)
{
    // at is taken by value because this is the last thing read: true already means that nothing
    // follows. beforeChrist is set in either case.
    beforeChrist = text.substr(at) == " BC";
    return beforeChrist || at == text.size();
}

// "10:30:00", "10:30:00.5", "24:00:00": microseconds since midnight.
std::optional<qint64> timeAt(std::string_view text, size_t &at)
{
    // Hour 24 is let through because PostgreSQL writes the end of the day as "24:00:00".
    // "10:30:00.5" gives 37800 seconds and a fraction of 500000, so 37800500000.
    const std::optional<qint64> hours = digitsAt(text, at, 2, 2);
    if (!hours || *hours > 24 || !consume(text, at, ':'))
        return std::nullopt;
    const std::optional<qint64> minutes = digitsAt(text, at, 2, 2);
    if (!minutes || *minutes > 59 || !consume(text, at, ':'))
        return std::nullopt;
    const std::optional<qint64> seconds = digitsAt(text, at, 2, 2);
    if (!seconds || *seconds > 60)
        return std::nullopt;
    const std::optional<qint64> fraction = fractionMicrosAt(text, at);
    if (!fraction)
        return std::nullopt;
    return ((*hours * 60 + *minutes) * 60 + *seconds) * 1000000 + *fraction;
}

// "+00", "-03:30", "+00:53:28": seconds east of UTC.
std::optional<qint64> offsetAt(std::string_view text, size_t &at)
{
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return std::nullopt;
    const qint64 sign = text[at++] == '-' ? -1 : 1;
    const std::optional<qint64> hours = digitsAt(text, at, 2, 2);
    if (!hours)
        return std::nullopt;
    qint64 seconds = *hours * 3600;
    // Minutes and seconds are both optional, but a colon must be followed by two digits.
    // "+00:53:28" adds 53 * 60 and 28 * 1, which is 3208.
    for (qint64 unit : {60, 1}) {
        if (!consume(text, at, ':'))
            break;
        const std::optional<qint64> part = digitsAt(text, at, 2, 2);
        if (!part)
            return std::nullopt;
        seconds += *part * unit;
    }
    // The sign goes on after the sum, so that it covers the minutes and seconds as well: "-03:30"
    // is -(10800 + 1800) = -12600.
    return sign * seconds;
}

bool dateForm(std::string_view text, QByteArray &out)
{
    // The binary form has no separate flag for the infinities; the two ends of the int32 range
    // stand for them.
    if (text == "infinity" || text == "-infinity") {
        putInt32(out, text.front() == '-' ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max());
        return true;
    }
    size_t at = 0;
    bool beforeChrist = false;
    const std::optional<CivilDate> date = dateAt(text, at);
    if (!date || !eraAt(text, at, beforeChrist))
        return false;
    // The server writes no date outside its int32 of days; a text that names one is none of its.
    const qint64 days = date->days(beforeChrist);
    // Both ends are excluded as well, because they already mean -infinity and infinity; a finite
    // date must not turn into one of them.
    if (days <= std::numeric_limits<qint32>::min() || days >= std::numeric_limits<qint32>::max())
        return false;
    putInt32(out, qint32(days));
    return true;
}

bool timestampForm(std::string_view text, bool withZone, QByteArray &out)
{
    if (text == "infinity" || text == "-infinity") {
        putInt64(out, text.front() == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max());
        return true;
    }
    size_t at = 0;
    const std::optional<CivilDate> date = dateAt(text, at);
    if (!date || !consume(text, at, ' '))
        return false;
    const std::optional<qint64> time = timeAt(text, at);
    if (!time)
        return false;
    qint64 offset = 0;
    if (withZone) {
        const std::optional<qint64> east = offsetAt(text, at);
        if (!east)
            return false;
        // The offset is seconds east of UTC and is subtracted below, since the binary form counts
        // in UTC: "2000-01-01 02:00:00+02" becomes 0.
        offset = *east;
    }
    bool beforeChrist = false;
    // " BC" stands after the time and the zone, so the day count can be worked out only once the
    // text has been read to its end.
    if (!eraAt(text, at, beforeChrist))
        return false;
    qint64 micros = 0;
    // A year of up to nine digits can exceed what 64 bits hold in microseconds. The checked
    // arithmetic turns such a text into a failure instead of a wrapped value.
    if (__builtin_mul_overflow(date->days(beforeChrist), microsPerDay, &micros)
        || __builtin_add_overflow(micros, *time - offset * 1000000, &micros))
        return false;
    putInt64(out, micros);
    return true;
}

bool timeForm(std::string_view text, bool withZone, QByteArray &out)
{
    size_t at = 0;
    const std::optional<qint64> time = timeAt(text, at);
    if (!time)
        return false;
    putInt64(out, *time);
    if (withZone) {
        const std::optional<qint64> east = offsetAt(text, at);
        if (!east)
            return false;
        // The binary form keeps the zone as seconds west of UTC, the opposite sign to the text:
        // "10:30:00+02" is 37800000000 followed by -7200.
        putInt32(out, -*east);
    }
    return at == text.size();
}

// An interval's three fields, as its binary form keeps them.
struct IntervalFields {
    // The fields are summed in 128 bits, so that a number of up to 19 digits times its unit cannot
    // overflow on the way. Only put narrows them, after a range check.
    __int128 micros = 0;
    __int128 days = 0;
    __int128 months = 0;

    void negate()
    {
        micros = -micros;
        days = -days;
        months = -months;
    }
    bool put(QByteArray &out) const
    {
        const auto fits = [](__int128 value, qint64 low, qint64 high) { return value >= low && value <= high; };
        // All three ranges are checked before the first byte is written, so a failure leaves out
        // untouched. The order of the writes is that of the binary form: microseconds, days,
        // months.
        if (!fits(micros, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
            || !fits(days, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())
            || !fits(months, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            return false;
        putInt64(out, qint64(micros));
        putInt32(out, qint64(days));
        putInt32(out, qint64(months));
        return true;
    }
};

// "[+-]digits" or, with fraction, "[+-]digits[.digits]" (up to six fraction digits) read whole:
// the value in millionths when fraction is allowed, else in units.
std::optional<__int128> signedNumberOf(std::string_view text, bool fraction)
{
    // The sign is kept aside and applied at the end, since a whole part of zero would lose it:
    // "-0.5" with fraction is 0 * 1000000 + 500000, then negated to -500000.
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t at = 0;
    __int128 value = 0;
    // After 19 digits the loop stops, and a further digit fails the end check below. A longer
    // number is thus refused, not cut short.
    while (at < text.size() && isDigit(text[at]) && at < 19)
        value = value * 10 + (text[at++] - '0');
    if (at == 0)
        return std::nullopt;
    if (fraction) {
        const std::optional<qint64> micros = fractionMicrosAt(text, at);
        if (!micros)
            return std::nullopt;
        value = value * 1000000 + *micros;
    }
    if (at != text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// "[+-]H:MM:SS[.ffffff]", the hours of any width: microseconds.
std::optional<__int128> intervalTimeOf(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The hours are everything before the first colon, whatever their width. The sign was removed
    // above and is applied to the total, so "-02:03:04" is minus 7384 seconds, with the minutes
    // and seconds negative too.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !isDigit(text.front()))
        return std::nullopt;
    const std::optional<__int128> hours = signedNumberOf(text.substr(0, colon), false);
    size_t at = colon + 1;
    const std::optional<qint64> minutes = digitsAt(text, at, 2, 2);
    if (!hours || *hours < 0 || !minutes || *minutes > 59 || !consume(text, at, ':'))
        return std::nullopt;
    const std::optional<__int128> seconds = signedNumberOf(text.substr(at), true);
    // The seconds are in millionths here, hence the limit of 60 * 1000000. An explicit plus would
    // pass signedNumberOf, so it is refused by itself.
    if (!seconds || *seconds < 0 || *seconds >= 60 * 1000000 || text[at] == '+')
        return std::nullopt;
    const __int128 micros = (*hours * 60 + *minutes) * 60 * 1000000 + *seconds;
    return negative ? -micros : micros;
}

// The unit of a postgres or postgres_verbose field ("years", "mon", "secs"), as microseconds,
// days or months of it.
std::optional<std::pair<int, qint64>> intervalUnitOf(std::string_view unit)
{
    // A plural is cut to its singular, so the table needs one spelling for each unit.
    if (unit.size() > 1 && unit.back() == 's')
        unit.remove_suffix(1);
    // The first number picks the field (0 microseconds, 1 days, 2 months) and the second is the
    // factor. "sec" has factor 1 because its number is already read in millionths; intervalForm
    // recognises seconds by that pair, so a change here must be matched there.
    constexpr std::pair<std::string_view, std::pair<int, qint64>> units[] = {
        {"year", {2, 12}}, {"mon", {2, 1}},       {"day", {1, 1}},
        {"hour", {0, 3600LL * 1000000}}, {"min", {0, 60LL * 1000000}}, {"sec", {0, 1}},
    };
    for (const auto &[name, scale] : units) {
        if (unit == name)
            return scale;
    }
    return std::nullopt;
}

// ISO 8601 with designators, as iso_8601 writes it: "P1Y2M3DT4H5M6.5S", "P-1Y-2M3DT-4H", "PT0S".
bool isoIntervalForm(std::string_view text, QByteArray &out)
{
    // Position 1 skips the "P" the caller has seen. "P1Y2M3DT4H5M6.5S" adds up to 14 months, 3
    // days and 14706500000 microseconds.
    IntervalFields fields;
    bool inTime = false;
    size_t at = 1;
    while (at < text.size()) {
        // The "T" changes what the designators mean: "M" is months before it and minutes after it.
        // A second "T" falls through and fails for want of a number.
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        // This only finds where the number ends; signedNumberOf then refuses a misplaced '-' or
        // '.', and a fraction on anything but seconds.
        size_t end = at;
        while (end < text.size() && (isDigit(text[end]) || text[end] == '-' || text[end] == '.'))
            ++end;
        if (end == at || end == text.size())
            return false;
        const char designator = text[end];
        const bool seconds = inTime && designator == 'S';
        const std::optional<__int128> value = signedNumberOf(text.substr(at, end - at), seconds);
        if (!value)
            return false;
        if (!inTime && designator == 'Y')
            fields.months += *value * 12;
        else if (!inTime && designator == 'M')
            fields.months += *value;
        else if (!inTime && designator == 'D')
            fields.days += *value;
        else if (inTime && designator == 'H')
            fields.micros += *value * 3600 * 1000000;
        else if (inTime && designator == 'M')
            fields.micros += *value * 60 * 1000000;
        else if (seconds)
            fields.micros += *value;
        else
            return false;
        at = end + 1;
    }
    return fields.put(out);
}

// interval_out's text in every IntervalStyle, which the text itself tells apart: iso_8601
// ("P..."), postgres_verbose ("@ 1 day 2 hours ago"), postgres ("-1 days +02:03:04") and
// sql_standard ("1-2", "-1 2:03:04", "+1-2 -3 +4:05:06"). A leading minus with no sign after it
// applies to every field, as the server reads it under sql_standard; postgres and verbose texts
// never fall under that rule, as they sign every field after a negative one.
bool intervalForm(std::string_view text, QByteArray &out)
{
    if (!text.empty() && text.front() == 'P')
        return isoIntervalForm(text, out);
    std::vector<std::string_view> tokens;
    // The condition includes the end of the text, so that an empty text or a trailing space yields
    // an empty token and fails. Every stored token therefore has a first character, which the
    // calls to front() below rely on.
    for (size_t at = 0; at <= text.size();) {
        const size_t space = std::min(text.find(' ', at), text.size());
        if (space == at)
            return false;
        tokens.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    bool verbose = false, ago = false;
    if (!tokens.empty() && tokens.front() == "@") {
        verbose = true;
        tokens.erase(tokens.begin());
    }
    if (verbose && !tokens.empty() && tokens.back() == "ago") {
        ago = true;
        tokens.pop_back();
    }
    if (tokens.empty())
        return false;
    const auto isSigned = [](std::string_view token) { return token.front() == '-' || token.front() == '+'; };
    // "-1 2:03:04" has no sign after the first, so it means -1 day and -2:03:04. In "-1 days
    // +02:03:04" the plus switches the rule off and the time stays positive.
    const bool signsAll = tokens.front().front() == '-'
                          && std::none_of(tokens.begin() + 1, tokens.end(), isSigned);
    IntervalFields fields;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        // The next token decides how this one is read: a unit word after it makes it a counted
        // field, and without one its own shape tells what it is.
        const std::optional<std::pair<int, qint64>> unit =
            i + 1 < tokens.size() ? intervalUnitOf(tokens[i + 1]) : std::nullopt;
        __int128 *field = nullptr;
        std::optional<__int128> value;
        if (unit) {
            // "3 days", "-2 mons", "6.5 secs"
            value = signedNumberOf(token, unit->second == 1 && unit->first == 0);
            field = unit->first == 2 ? &fields.months : unit->first == 1 ? &fields.days : &fields.micros;
            if (value)
                *value *= unit->second;
            // Steps over the unit word, which was consumed together with its number.
            ++i;
        } else if (verbose) {
            // In the verbose style a value without a unit can only be the zero interval, "@ 0".
            value = token == "0" ? std::optional<__int128>(0) : std::nullopt;
            field = &fields.days;
        } else if (token.find(':') != std::string_view::npos) {
            value = intervalTimeOf(token);
            field = &fields.micros;
        } else if (const size_t dash = token.find('-', 1); dash != std::string_view::npos) {
            // year-month: "1-2", "-1-2", "+0-3"
            const std::optional<__int128> years = signedNumberOf(token.substr(0, dash), false);
            const std::optional<__int128> months = signedNumberOf(token.substr(dash + 1), false);
            // The months carry no sign of their own and follow that of the years. "-1-2" is -12 -
            // 2 = -14 months. The test of the first character is for "-0-3", whose years read as
            // plain 0 and which must still give -3.
            if (years && months && !isSigned(token.substr(dash + 1)))
                value = (*years < 0 || token.front() == '-') ? *years * 12 - *months : *years * 12 + *months;
            field = &fields.months;
        } else {
            value = signedNumberOf(token, false);
            field = &fields.days;
        }
        if (!value)
            return false;
        *field += signsAll && *value > 0 ? -*value : *value;
    }
    // "ago" turns the whole interval round, so it is applied after all fields are summed: "@ 1 day
    // 2 hours ago" is -1 day and -2 hours.
    if (ago)
        fields.negate();
    return fields.put(out);
}

// numeric_out's plain digits (no exponent), NaN, Infinity and -Infinity, in base-10000 groups.
bool numericForm(std::string_view text, QByteArray &out)
{
    const std::pair<std::string_view, quint16> words[] = {{"NaN", 0xC000}, {"Infinity", 0xD000}, {"-Infinity", 0xF000}};
    for (const auto &[word, sign] : words) {
        // Each special value is a header without digit groups, in which the sign word alone says
        // which one it is.
        if (!text.empty() && text.back() == word.back() && text == word) {
            putInt16(out, 0);
            putInt16(out, 0);
            putInt16(out, qint16(sign));
            putInt16(out, 0);
            return true;
        }
    }
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (integer.empty() && fraction.empty())
        return false;
    for (std::string_view part : {integer, fraction}) {
        for (char c : part) {
            if (!isDigit(c))
                return false;
        }
    }
    // Leading zeros would shift the grouping. For "0.05" the integer part becomes empty and counts
    // as no groups at all.
    while (!integer.empty() && integer.front() == '0')
        integer.remove_prefix(1);
    // The digits in groups of four from the point: the integer part padded with zeros in front,
    // the fraction behind.
    const size_t padding = (4 - integer.size() % 4) % 4;
    const size_t integerDigits = padding + integer.size();
    const qint64 integerGroups = qint64(integerDigits / 4);
    const size_t allDigits = integerDigits + fraction.size();
    // Reads the padded digits as one row, with zeros before the integer part and after the
    // fraction. "1234567.89" has one zero of padding and gives the groups 0123, 4567 and 8900.
    const auto digitAt = [&](size_t i) -> int {
        if (i < padding)
            return 0;
        if (i < integerDigits)
            return integer[i - padding] - '0';
        if (i < allDigits)
            return fraction[i - integerDigits] - '0';
        return 0;
    };
    QVarLengthArray<qint16, 64> groups;
    for (size_t i = 0; i < allDigits; i += 4)
        groups.append(qint16(digitAt(i) * 1000 + digitAt(i + 1) * 100 + digitAt(i + 2) * 10 + digitAt(i + 3)));
    // The weight is the power of 10000 of the first group, and each leading zero group dropped
    // lowers it by one. "0.05" has the single group 0500 at weight -1; "0.00001" starts with an
    // empty group, so its 1000 stands at weight -2.
    qint64 weight = integerGroups - 1;
    size_t first = 0;
    while (first < size_t(groups.size()) && groups[qsizetype(first)] == 0) {
        ++first;
        --weight;
    }
    // Zero groups at the end are dropped too, as the weight already fixes the place of the others:
    // "100000" keeps the one group 10 at weight 1.
    size_t last = size_t(groups.size());
    while (last > first && groups[qsizetype(last - 1)] == 0)
        --last;
    // A zero of any length keeps no groups, and it is written with weight 0 and a positive sign.
    if (first == last)
        weight = 0;
    putInt16(out, qint64(last - first));
    putInt16(out, weight);
    putInt16(out, negative && first != last ? 0x4000 : 0);
    // The count of fraction digits as written goes along, because the groups alone cannot tell
    // "1.5" from "1.50".
    putInt16(out, qint64(fraction.size()));
    for (size_t i = first; i < last; ++i)
        putInt16(out, groups[qsizetype(i)]);
    return true;
}

// cash_out's text in any locale ("$1,234.56", "-$0.05", "1.234,56 €"): its digits are the amount
// in the currency's smallest unit, which is what the binary form counts.
bool moneyForm(std::string_view text, QByteArray &out)
{
    std::string digits;
    bool negative = false;
    for (char c : text) {
        if (isDigit(c))
            digits += c;
        else if (c == '-' || c == '(')
            negative = true;
    }
    // The sign goes in front of the digits before they are parsed, so the lowest 64-bit amount,
    // whose positive counterpart does not fit, can be read as well. "-$0.05" becomes "-005" and
    // gives -5.
    if (negative)
        digits.insert(digits.begin(), '-');
    const std::optional<qint64> amount = integerOf<qint64>(digits);
    if (!amount)
        return false;
    putInt64(out, *amount);
    return true;
}

int hexDigit(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// bytea in its hex output ("\x00ff") or its escape output ("\000\\a").
bool byteaForm(std::string_view text, QByteArray &out)
{
    // The two forms cannot be confused: escape output doubles a backslash, so it never starts with
    // a backslash and an "x".
    if (text.substr(0, 2) == "\\x") {
        if (text.size() % 2)
            return false;
        for (size_t i = 2; i < text.size(); i += 2) {
            const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
            if (high < 0 || low < 0)
                return false;
            out.append(char(high * 16 + low));
        }
        return true;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.append(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out.append('\\');
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7'
                   && text[i + 3] >= '0' && text[i + 3] <= '7') {
            // A first digit of at most 3 keeps the value within one byte: "\377" is 3 * 64 + 7 * 8
            // + 7 = 255. The loop's own step passes the backslash and the 3 added below passes the
            // digits.
            out.append(char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

bool uuidForm(std::string_view text, QByteArray &out)
{
    // fromString reports text it cannot read as a null UUID. It also accepts a UUID in braces, so
    // the length of 36 holds the text to the plain hyphenated form.
    const QUuid uuid = QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
    if (text.size() != 36 || uuid.isNull())
        return false;
    out.append(uuid.toRfc4122());
    return true;
}

// One value of an array, a range bound: quoted ("a b", with \ before " and \ in arrays, " doubled
// in ranges) or bare; none for an array's bare NULL.
struct Item {
    std::optional<std::string> text;
};

// array_in's text: "{1,2}", "{{1,2},{3,4}}", "[0:1]={1,2}", "{}", "{"a b",NULL}".
struct ArrayText {
    // One entry for each dimension, outermost first, in step with lowerBounds. The elements are
    // one flat list in reading order, with no trace of the braces.
    std::vector<qint32> sizes;
    std::vector<qint32> lowerBounds;
    std::vector<Item> elements;
};

// A recursive reader for a single use: read takes the optional bounds, and level calls itself for
// each nested brace and element for each item. All of them advance m_at, and m_declared and
// m_leafDepth carry state between the calls, so each text needs a new reader.
class ArrayReader {
public:
    explicit ArrayReader(std::string_view text) : m_text(text) { }

    bool read(ArrayText &array)
    {
        if (peek() == '[') {
            while (peek() == '[') {
                ++m_at;
                const std::optional<qint64> lower = signedNumber();
                if (!lower || !consume(m_text, m_at, ':'))
                    return false;
                const std::optional<qint64> upper = signedNumber();
                if (!upper || !consume(m_text, m_at, ']') || *upper < *lower)
                    return false;
                array.lowerBounds.push_back(qint32(*lower));
                // Bounds include both ends, so "[0:1]" declares a size of 2. The declared sizes
                // are only compared with the braces once those have been read.
                m_declared.push_back(qint32(*upper - *lower + 1));
            }
            if (!consume(m_text, m_at, '='))
                return false;
        }
        skipSpaces();
        if (!level(array, 0))
            return false;
        skipSpaces();
        if (m_at != m_text.size())
            return false;
        // "{}" has no dimensions, and bounds in front of it would contradict that.
        if (array.sizes.empty())
            return m_declared.empty();
        if (!m_declared.empty() && m_declared != array.sizes)
            return false;
        // Without declared bounds each dimension starts at 1. With them the list already has this
        // length, and the resize changes nothing.
        array.lowerBounds.resize(array.sizes.size(), 1);
        return true;
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void skipSpaces()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }
    std::optional<qint64> signedNumber()
    {
        const bool negative = consume(m_text, m_at, '-');
        const std::optional<qint64> value = digitsAt(m_text, m_at, 1, 10);
        return value ? std::optional(negative ? -*value : *value) : std::nullopt;
    }

    // One brace level: its items are elements, or levels one deeper.
    bool level(ArrayText &array, size_t depth)
    {
        // depth counts from 0, so at most six levels nest, which is PostgreSQL's limit on
        // dimensions and also bounds the recursion.
        if (!consume(m_text, m_at, '{') || depth >= 6)
            return false;
        skipSpaces();
        if (consume(m_text, m_at, '}'))
            return depth == 0; // {} is the empty array; an empty inner level is no array
        qint32 count = 0;
        for (;;) {
            skipSpaces();
            if (peek() == '{') {
                if (!level(array, depth + 1))
                    return false;
            } else {
                if (!element(array))
                    return false;
                // The first element fixes the depth at which all others must stand. "{1,{2}}"
                // fails, as 1 stands at depth 0 and 2 at depth 1.
                m_leafDepth = m_leafDepth.value_or(depth);
                if (*m_leafDepth != depth)
                    return false;
            }
            ++count;
            skipSpaces();
            if (consume(m_text, m_at, ','))
                continue;
            if (!consume(m_text, m_at, '}'))
                return false;
            break;
        }
        // Inner levels close first, so the outer entries stay 0, meaning not yet known, until
        // their own brace closes; count is at least 1 here. In "{{1,2},{3,4}}" the first inner
        // level sets the size 2, the second must match it, and the outer one then sets its own.
        // "{{1,2},{3}}" fails on the second.
        if (array.sizes.size() <= depth)
            array.sizes.resize(depth + 1, 0);
        if (array.sizes[depth] == 0)
            array.sizes[depth] = count;
        return array.sizes[depth] == count;
    }

    bool element(ArrayText &array)
    {
        std::string text;
        if (consume(m_text, m_at, '"')) {
            for (;;) {
                if (m_at >= m_text.size())
                    return false;
                char c = m_text[m_at++];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (m_at >= m_text.size())
                        return false;
                    c = m_text[m_at++];
                }
                text += c;
            }
            // A quoted item is stored without looking for NULL, so "NULL" in quotes stays a
            // four-letter text, and an empty pair of quotes is an empty text.
            array.elements.push_back(Item{std::move(text)});
            return true;
        }
        bool escaped = false;
        size_t kept = 0; // the length without trailing white space that no backslash kept
        // A quote or an opening brace inside a bare item ends it as well; level then finds neither
        // a comma nor a closing brace and refuses the array.
        while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' && m_text[m_at] != '{' && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c == '\\') {
                if (m_at >= m_text.size())
                    return false;
                c = m_text[m_at++];
                escaped = true;
                text += c;
                // An escaped character counts as kept even when it is white space, so only
                // unescaped spaces at the end are trimmed.
                kept = text.size();
                continue;
            }
            text += c;
            if (!isSpace(c))
                kept = text.size();
        }
        text.resize(kept);
        // An empty string has to be quoted in an array, so a bare item with nothing in it, as in
        // "{1,}", is an error.
        if (text.empty())
            return false;
        // Only the bare, unescaped word is NULL, in upper or lower case. A backslash anywhere in
        // it makes it ordinary text.
        const bool isNull = !escaped && text.size() == 4 && QByteArrayView(text.data(), 4).compare("NULL", Qt::CaseInsensitive) == 0;
        array.elements.push_back(isNull ? Item{} : Item{std::move(text)});
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::vector<qint32> m_declared;
    std::optional<size_t> m_leafDepth;
};

bool arrayForm(quint32 elementType, std::string_view text, QByteArray &out)
{
    ArrayText array;
    if (!ArrayReader(text).read(array))
        return false;
    qint64 count = array.sizes.empty() ? 0 : 1;
    for (qint32 size : array.sizes)
        count *= size;
    // The product of the sizes must account for every element, since the binary form lists the
    // elements with nothing but the sizes to arrange them.
    if (count != qint64(array.elements.size()))
        return false;
    const bool hasNulls = std::any_of(array.elements.begin(), array.elements.end(), [](const Item &item) { return !item.text; });
    // The header is the number of dimensions, a flag for NULLs and the element type, followed by a
    // size and a lower bound for each dimension. "{1,NULL}" of int4 gives 1, 1, 23, then 2 and 1,
    // then the length 4 with its bytes, and -1 for the NULL.
    putInt32(out, qint64(array.sizes.size()));
    putInt32(out, hasNulls ? 1 : 0);
    putInt32(out, elementType);
    for (size_t d = 0; d < array.sizes.size(); ++d) {
        putInt32(out, array.sizes[d]);
        putInt32(out, array.lowerBounds[d]);
    }
    QByteArray element;
    for (const Item &item : array.elements) {
        if (!item.text) {
            putInt32(out, -1);
            continue;
        }
        element.clear();
        // Each element goes through a buffer of its own because its length must be written before
        // its bytes.
        if (!binaryFormOfText(elementType, *item.text, element))
            return false;
        putInt32(out, element.size());
        out.append(element);
    }
    return true;
}

// A range's bound or a composite's field as range_in and record_in read it, from text[at] up to
// the first stop character outside quotes, advancing at to that character: inside quotes "" is
// one quote, and a backslash anywhere takes the next character as it is. present tells an empty
// item (an unbounded side, a NULL field) from an empty text ("").
bool quotedItemAt(std::string_view text, size_t &at, std::string_view stops, std::string &item, bool &present)
{
    // present becomes true with the first character that is no stop, even an opening quote, which
    // is how a quoted empty text differs from nothing at all.
    present = false;
    while (at < text.size()) {
        const char c = text[at];
        if (stops.find(c) != std::string_view::npos)
            return true;
        present = true;
        ++at;
        if (c == '"') {
            for (;;) {
                if (at >= text.size())
                    return false;
                const char q = text[at++];
                if (q == '"') {
                    // Two quotes in a row inside quotes stand for one, so the character after a
                    // quote decides whether the quoted part ends here.
                    if (at < text.size() && text[at] == '"') {
                        item += '"';
                        ++at;
                        continue;
                    }
                    break;
                }
                if (q == '\\') {
                    if (at >= text.size())
                        return false;
                    item += text[at++];
                    continue;
                }
                item += q;
            }
        } else if (c == '\\') {
            if (at >= text.size())
                return false;
            item += text[at++];
        } else {
            item += c;
        }
    }
    // Only a stop character ends an item, so running out of text is a failure. On true, text[at]
    // is therefore a valid stop character, which callers read without a check.
    return false;
}

// range_out's text: "empty", "[1,10)", "(,5)", "["2024-01-01 00:00:00","2024-01-02 00:00:00")".
// Reads one range from text[at], advancing at past it.
bool rangeFormAt(quint32 boundType, std::string_view text, size_t &at, QByteArray &out)
{
    if (text.substr(at, 5) == "empty") {
        at += 5;
        out.append(char(0x01));
        return true;
    }
    if (at >= text.size() || (text[at] != '[' && text[at] != '('))
        return false;
    // The flag bits are 0x01 empty, 0x02 lower bound included, 0x04 upper bound included, 0x08 no
    // lower bound and 0x10 no upper bound. "[1,10)" is 0x02 and "(,5)" is 0x08.
    quint8 flags = text[at++] == '[' ? 0x02 : 0;
    Item bounds[2];
    for (int i = 0; i < 2; ++i) {
        std::string bound;
        bool present = false;
        if (!quotedItemAt(text, at, i == 0 ? std::string_view(",") : std::string_view("])"), bound, present))
            return false;
        if (i == 0)
            ++at; // the comma
        if (present)
            bounds[i].text = std::move(bound);
        else
            flags |= i == 0 ? 0x08 : 0x10;
    }
    if (text[at++] == ']')
        flags |= 0x04;
    // The flags come first in the binary form but depend on the closing bracket, so both bounds
    // are held as text until it has been read.
    out.append(char(flags));
    QByteArray value;
    // An absent bound writes nothing, not even a length; its flag alone tells a reader to expect
    // none.
    for (const Item &bound : bounds) {
        if (!bound.text)
            continue;
        value.clear();
        if (!binaryFormOfText(boundType, *bound.text, value))
            return false;
        putInt32(out, value.size());
        out.append(value);
    }
    return true;
}

bool rangeForm(quint32 boundType, std::string_view text, QByteArray &out)
{
    size_t at = 0;
    return rangeFormAt(boundType, text, at, out) && at == text.size();
}

// multirange_out's text: "{}", "{[1,3),[5,7)}".
bool multirangeForm(quint32 rangeType, std::string_view text, QByteArray &out)
{
    size_t at = 0;
    if (!consume(text, at, '{'))
        return false;
    // The dereference needs a range type that rangeBoundType knows; binaryFormOfText passes what
    // multirangeRangeType returned.
    const quint32 boundType = *postgres::rangeBoundType(rangeType);
    // The ranges are gathered aside, as their count stands in front of them and is known only at
    // the closing brace. Each one is preceded by its length in bytes.
    QByteArray ranges, range;
    qint64 count = 0;
    while (!consume(text, at, '}')) {
        if (count && !consume(text, at, ','))
            return false;
        range.clear();
        if (!rangeFormAt(boundType, text, at, range))
            return false;
        putInt32(ranges, range.size());
        ranges.append(range);
        ++count;
    }
    if (at != text.size())
        return false;
    putInt32(out, count);
    out.append(ranges);
    return true;
}

// Composites hold composites only so deep here; a deeper one keeps the server's text.
constexpr int deepestRecord = 8;

bool appendRecordOfText(PgValueText &out, std::string_view text, const QList<quint32> &fields,
                        const PostgresDatabaseTypes &types, PgLocalOffsets *offsets, int depth);

// A value of the type, sent as text, in the text its cell shows: the program's own form where it
// reads the type, else the server's text.
void appendTextFormValue(PgValueText &out, quint32 type, std::string_view text, const PostgresDatabaseTypes &types,
                         PgLocalOffsets *offsets, int depth)
{
    // A composite whose text does not match its fields, or one nested too deep, is not an error:
    // it goes on to the steps below. appendRecordOfText restores out when it fails, so they start
    // clean.
    if (const QList<quint32> *fields = types.compositeFields(type); fields && depth < deepestRecord)
        if (appendRecordOfText(out, text, *fields, types, offsets, depth + 1))
            return;
    QByteArray binary;
    if (binaryFormOfText(type, text, binary)) {
        const qsizetype start = out.size();
        if (postgres::appendValueText(out, type, binary.constData(), int(binary.size()), offsets))
            return;
        // Removes whatever the failed attempt may have appended before the server's text takes its
        // place.
        out.resize(start);
    }
    postgres::appendLatin1(out, text);
}

// record_out's text, "(1,"a b",)", with each field in the text a cell of its type shows, so that
// a field reads alike in every session (an interval in the default style, whatever the session's
// IntervalStyle). False, writing nothing, unless the text is one value of the fields.
bool appendRecordOfText(PgValueText &out, std::string_view text, const QList<quint32> &fields,
                        const PostgresDatabaseTypes &types, PgLocalOffsets *offsets, int depth)
{
    const qsizetype start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    size_t at = 0;
    if (!consume(text, at, '('))
        return false;
    out.append('(');
    PgValueText field;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) {
            if (!consume(text, at, ','))
                return fail();
            out.append(',');
        }
        std::string item;
        bool present = false;
        if (!quotedItemAt(text, at, ",)", item, present))
            return fail();
        // The comma is already written and at stands on the next separator, so skipping the field
        // leaves it empty. A field of "" is present and goes through appendRecordField, which
        // quotes it.
        if (!present)
            continue; // NULL
        field.clear();
        appendTextFormValue(field, fields[i], item, types, offsets, depth);
        postgres::appendRecordField(out, field);
    }
    // Both a surplus field and trailing text end here: after the last known field, the next
    // character must be the closing parenthesis and the last of the text. Too few fields fail
    // earlier, at the missing comma.
    if (!consume(text, at, ')') || at != text.size())
        return fail();
    out.append(')');
    return true;
}

} // namespace

namespace postgres {

// On false, out may already hold some bytes, as when timeForm writes the time before it finds the
// zone missing. The callers here therefore pass a scratch buffer and drop it on failure.
bool binaryFormOfText(quint32 typeOid, std::string_view text, QByteArray &out)
{
    switch (typeOid) {
    case 16:
        if (text != "t" && text != "f")
            return false;
        out.append(char(text == "t" ? 1 : 0));
        return true;
    case 21:
    case 23:
    case 20: {
        const std::optional<qint64> value = integerOf<qint64>(text);
        if (!value)
            return false;
        if (typeOid == 21)
            putInt16(out, *value);
        else if (typeOid == 23)
            putInt32(out, *value);
        else
            putInt64(out, *value);
        return true;
    }
    // These types are unsigned, so values above the int32 maximum must parse: "4294967295" is
    // written as four FF bytes.
    case 26: case 28: case 29: {
        const std::optional<quint32> value = integerOf<quint32>(text);
        if (!value)
            return false;
        putInt32(out, qint64(*value));
        return true;
    }
    case 5069: {
        const std::optional<quint64> value = integerOf<quint64>(text);
        if (!value)
            return false;
        putInt64(out, qint64(*value));
        return true;
    }
    case 700: {
        const std::optional<float> value = floatOf<float>(text);
        if (!value)
            return false;
        // The bits are copied as they are into an integer of the same width, which putInt32 then
        // writes like any int4. This keeps NaN, the infinities and negative zero intact.
        quint32 bits;
        std::memcpy(&bits, &*value, 4);
        putInt32(out, qint32(bits));
        return true;
    }
    case 701: {
        const std::optional<double> value = floatOf<double>(text);
        if (!value)
            return false;
        quint64 bits;
        std::memcpy(&bits, &*value, 8);
        putInt64(out, qint64(bits));
        return true;
    }
    case 1700: return numericForm(text, out);
    case 790: return moneyForm(text, out);
    case 1082: return dateForm(text, out);
    case 1114: return timestampForm(text, false, out);
    case 1184: return timestampForm(text, true, out);
    case 1083: return timeForm(text, false, out);
    case 1266: return timeForm(text, true, out);
    case 1186: return intervalForm(text, out);
    case 2950: return uuidForm(text, out);
    case 17: return byteaForm(text, out);
    case 18: {
        // charin: four characters \ooo name that byte, any other text gives its first byte, the
        // empty text the zero byte.
        const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        if (text.size() == 4 && text[0] == '\\' && isOctal(text[1]) && isOctal(text[2]) && isOctal(text[3]))
            out.append(char(((text[1] - '0') << 6) | ((text[2] - '0') << 3) | (text[3] - '0')));
        else
            out.append(text.empty() ? '\0' : text.front());
        return true;
    }
    default: break;
    }
    // The optional says whether the type is text at all, and the bool inside it whether the
    // version byte 1 goes first.
    if (const std::optional<bool> versioned = binaryFormIsText(typeOid)) {
        if (*versioned)
            out.append(char(1));
        out.append(text.data(), qsizetype(text.size()));
        return true;
    }
    if (const std::optional<quint32> boundType = rangeBoundType(typeOid))
        return rangeForm(*boundType, text, out);
    if (const std::optional<quint32> rangeType = multirangeRangeType(typeOid))
        return multirangeForm(*rangeType, text, out);
    // An array leads back to this function with its element type, so an array of a type without a
    // parser fails as soon as it has an element that is not NULL.
    if (const std::optional<quint32> elementType = builtInArrayElementType(typeOid))
        return arrayForm(*elementType, text, out);
    return false;
}

// True means the cell has been written. False, for the few types listed first in the switch, means
// that nothing was written and the cell is left to the caller.
bool decodeTextFormatCell(const PgCell &cell, QueryCellWriter &writer, qint64 row, qsizetype column, PgCellTypes types)
{
    const std::string_view text(cell.data, size_t(cell.length));
    // The text is what its binary form reads as: it is the cell.
    if (binaryFormIsText(cell.typeOid)) {
        writer.writeText(row, column, DatabaseValue::Kind::String, cell.data, size_t(cell.length), types.value);
        return true;
    }
    switch (cell.typeOid) {
    case 16: case 20: case 21: case 23: case 2950: return false;
    case 700:
    case 701: {
        // A float4 is parsed as a float and then widened, so the cell holds the value a float4
        // stores: "0.1" gives about 0.10000000149, not the double nearest to 0.1.
        const std::optional<double> value = cell.typeOid == 700 ? std::optional<double>(floatOf<float>(text)) : floatOf<double>(text);
        if (!value)
            throw PgDecodingError(PgDecodingError::Code::failure, QStringLiteral("float"),
                                  cell.columnName ? *cell.columnName : QString(), cell.columnIndex, cell.typeOid);
        writer.writeDouble(row, column, *value, types.value);
        return true;
    }
    default: break;
    }
    // Composites are tried before the binary route, because binaryFormOfText has no case for them.
    // One that does not parse goes on and ends as the server's text.
    if (cell.databaseTypes)
        if (const QList<quint32> *fields = cell.databaseTypes->compositeFields(cell.typeOid)) {
            PgValueText value;
            if (appendRecordOfText(value, text, *fields, *cell.databaseTypes, cell.localOffsets, 0)) {
                writer.writeText(row, column, DatabaseValue::Kind::String, value.constData(), size_t(value.size()), types.value);
                return true;
            }
        }
    // One buffer a thread for the binary forms, which most cells need only briefly.
    thread_local QByteArray binary;
    // resize(0) keeps the memory for the next cell on this thread, where clear() would release it.
    // It also drops the bytes a failed parse may have left.
    binary.resize(0);
    if (binaryFormOfText(cell.typeOid, text, binary)) {
        // bytea is stored as raw data, so both of its text forms end as the same bytes.
        if (cell.typeOid == 17) {
            writer.writeData(row, column, binary.constData(), size_t(binary.size()), types.value);
            return true;
        }
        PgValueText value;
        if (appendValueText(value, cell.typeOid, binary.constData(), int(binary.size()), cell.localOffsets)) {
            writer.writeText(row, column, DatabaseValue::Kind::String, value.constData(), size_t(value.size()), types.value);
            return true;
        }
    }
    // The server's own text: a type this driver writes as the server does, or one it does not know.
    writer.writeText(row, column, DatabaseValue::Kind::String, cell.data, size_t(cell.length), types.value);
    return true;
}

} // namespace postgres
