/*
 * Writes floats, numerics and money from their binary or native values as decimal text. Floats
 * share one template that takes the shortest digits from std::to_chars and lays them out again;
 * numerics are built from groups of four decimal digits and then trimmed in place at the end of
 * the output; money goes through integer arithmetic, so no cent is rounded.
 */
#include "drivers/postgres/PostgresNumberText.h"

#include "drivers/postgres/PostgresWire.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

using postgres::appendLatin1;
using postgres::PgValueText;

namespace {

// The numeric values that are no number: the sign word of each in the binary form, and the
// word the server writes for it in the text form.
struct NumericWord {
    quint16 sign;
    std::string_view text;
};
constexpr NumericWord numericWords[] = {{0xC000, "NaN"}, {0xD000, "Infinity"}, {0xF000, "-Infinity"}};

QString moneyText(qint64 cents)
{
    const bool negative = cents < 0;
    // Negating as unsigned also works for the smallest qint64, whose positive counterpart does not
    // fit in the signed type.
    const quint64 absolute = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString text = QString::number(absolute / 100);
    const int rest = int(absolute % 100);
    if (rest) {
        QString two = QString::number(rest);
        // 1205 cents have a rest of 5, which becomes 05 and gives 12.05; 1250 cents give 50, which
        // loses its zero, so 12.5.
        if (two.size() < 2)
            two.prepend(QLatin1Char('0'));
        if (two.endsWith(QLatin1Char('0')))
            two.chop(1);
        text += QLatin1Char('.') + two;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// float4out and float8out at the server's default extra_float_digits: the shortest digits that
// read back exactly, in fixed notation for decimal exponents from -4 below the type's digit
// count (6 or 15), else in scientific notation with a signed exponent of two digits or more.
template <typename Float>
void appendFloat(PgValueText &out, Float value)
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
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over.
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
    // For 0.00012 the digits are 12 and the exponent is -4, so three zeros follow the point before
    // the digits.
    if (exponent < 0) {
        out.append("0.", 2);
        for (int i = 1; i < -exponent; ++i)
            out.append('0');
        out.append(digits, count);
        return;
    }
    const int integerDigits = exponent + 1;
    // Integer places beyond the known digits are filled with zeros: 1e+05 has one digit and six
    // places, which gives 100000. For 1234.5 the exponent 3 puts four digits before the point and
    // leaves the 5 for the fraction.
    for (int i = 0; i < integerDigits; ++i)
        out.append(i < count ? digits[i] : '0');
    if (count > integerDigits) {
        out.append('.');
        out.append(digits + integerDigits, count - integerDigits);
    }
}

} // namespace

namespace postgres {

void appendFloatText(PgValueText &out, float value)
{
    appendFloat(out, value);
}

void appendFloatText(PgValueText &out, double value)
{
    appendFloat(out, value);
}

// Plain decimal text without trailing fraction zeros.
bool appendNumeric(PgValueText &text, const char *data, int length)
{
    if (length < 8)
        return false;
    const int ndigits = PgWire::readInt16(data);
    const int weight = PgWire::readInt16(data + 2);
    const quint16 sign = quint16(PgWire::readInt16(data + 4));
    const int dscale = PgWire::readInt16(data + 6);
    // The special values are told by the sign word alone, before the digit fields are checked or
    // read.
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
    // Groups that are zero at either end need not be sent, so a group outside those present counts
    // as 0. 10000 arrives as the single group 1 with weight 1, and the group for exponent 0 is
    // supplied here.
    const auto groupAt = [&](int exponent) -> int {
        const int index = weight - exponent;
        if (index < 0 || index >= ndigits)
            return 0;
        return PgWire::readInt16(data + 8 + index * 2);
    };
    // The split into four characters below gives digits only for 0 to 9999; a group of 12345 would
    // give 12 for its first place.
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
            // Zeros are skipped only until the first other digit, so the groups 1 and 5 give
            // 10005.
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
    // With weight -2 and the one group 1234, exponent -1 gives 0000 and -2 gives 1234, which makes
    // 0.00001234.
    for (int exponent = -1; exponent > weight - ndigits; --exponent) {
        const int group = groupAt(exponent);
        const char four[4] = {char('0' + group / 1000), char('0' + group / 100 % 10), char('0' + group / 10 % 10), char('0' + group % 10)};
        text.append(four, 4);
    }
    qsizetype size = text.size();
    while (size > integerEnd + 1 && text[size - 1] == '0')
        --size;
    // With no fraction digit left, the point goes too.
    if (size == integerEnd + 1)
        --size;
    // A zero with a minus sign is written as plain 0.
    if (size == start + 2 && text[start] == '-' && text[start + 1] == '0') {
        text[start] = '0';
        size = start + 1;
    }
    text.resize(size);
    return true;
}

bool appendMoney(PgValueText &out, const char *data, int length)
{
    if (length != 8)
        return false;
    appendUtf8(out, moneyText(PgWire::readInt64(data)));
    return true;
}

bool isNumericWord(std::string_view text)
{
    return std::any_of(std::begin(numericWords), std::end(numericWords), [&](const NumericWord &word) { return word.text == text; });
}

} // namespace postgres
