/*
 * Turns decimal text into the 128 bits of a BSON decimal128 and those bits back into text, without
 * rounding. BSONDecimal128::parse matches the text against one pattern, collects the coefficient
 * digits, moves the exponent into range by adding or dropping zeros, and packs sign, exponent and
 * coefficient into a UInt128. BSONDecimal128::description unpacks the same fields and prints the
 * coefficient in groups of nine digits that UInt128::divideByBillion splits off. So -1.50 is
 * stored as coefficient 150 with exponent -2 and prints as -1.50 again.
 */
#include "drivers/mongodb/BSONDecimal128.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QtGlobal>

#include <limits>
#include <string>
#include <vector>

namespace {

using u128 = unsigned __int128;

const QRegularExpression &decimalPattern()
{
    static const QString mantissa = QStringLiteral("(?:\\d+)\\.(?:\\d+)?|\\.?(?:\\d+)");
    static const QString exponent = QStringLiteral("(?:e)([+-])?((?:\\d+))");
    // parse reads the groups by number, so their order matters: 1 sign, 2 mantissa, 3 exponent
    // sign, 4 exponent digits, 5 infinity, 6 NaN. NaN stands outside the signed part, so "-NaN"
    // does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-])?(?:(") + mantissa + QStringLiteral(")(?:") + exponent
            + QStringLiteral(")?|(infinity|inf))$|^(NaN)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

BSONError::InvalidArgumentError syntaxError(const QString &text)
{
    return BSONError::InvalidArgumentError(QStringLiteral("Syntax Error: Invalid Decimal128 string ") + text);
}

constexpr quint64 nanHigh = 0x7C00000000000000ULL;
constexpr quint64 infinityHigh = 0x7800000000000000ULL;
constexpr quint64 negativeInfinityHigh = 0xF800000000000000ULL;
constexpr quint64 signBit = 0x8000000000000000ULL;
constexpr quint64 coefficientHighMask = (quint64(1) << 49) - 1;

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 result = 0;
    // An overflow needs both operands of the same sign, so the sign of b alone tells which limit
    // to return.
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// The range from..to (to excluded) may hold at most 19 digits, or the value could pass 64 bits;
// parse hands over at most 17.
quint64 digitsValue(const std::vector<int> &digits, size_t from, size_t to)
{
    quint64 value = 0;
    for (size_t i = from; i < to; ++i)
        value = value * 10 + quint64(digits[i]);
    return value;
}

} // namespace

quint32 UInt128::divideByBillion()
{
    // Long division in 32-bit limbs, most significant first.
    const quint32 limbs[4] = {quint32(high >> 32), quint32(high), quint32(low >> 32), quint32(low)};
    quint32 quotient[4] = {};
    quint64 remainder = 0;
    for (int i = 0; i < 4; ++i) {
        // The remainder stays below 10^9, so current is below 10^9 * 2^32 and each quotient fits
        // its 32-bit limb.
        const quint64 current = (remainder << 32) | limbs[i];
        quotient[i] = quint32(current / 1000000000ULL);
        remainder = current % 1000000000ULL;
    }
    high = (quint64(quotient[0]) << 32) | quotient[1];
    low = (quint64(quotient[2]) << 32) | quotient[3];
    return quint32(remainder);
}

size_t UInt128::hash(size_t seed) const
{
    seed = qHash(high, seed);
    return qHash(low, seed);
}

// m_what is built from m_message, not from the parameter, which has been moved from by then; this
// relies on m_message being declared first.
BSONErrorProtocol::BSONErrorProtocol(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) { }

quint64 extractBits(int from, int to, quint64 word)
{
    if (from < 0 || from > 63 || to < 0 || to > 63) {
        qFatal("BSONDecimal128: Your range should be bound between [0, 63] was %d...%d", from, to);
    }
    quint64 mask = 0;
    // Bit 0 is the most significant, so 1..2 selects the bits of value 2^62 and 2^61. With from
    // greater than to the mask stays empty and the result is 0.
    for (int bit = from; bit <= to; ++bit)
        mask |= quint64(1) << (63 - bit);
    return word & mask;
}

UInt128 BSONDecimal128::parse(const QString &text)
{
    const QRegularExpressionMatch match = decimalPattern().match(text);
    // "$" also matches before a final line feed, so the match must cover the whole text.
    if (!match.hasMatch() || match.capturedLength(0) != text.size())
        throw syntaxError(text);

    const bool negative = match.captured(1) == QStringLiteral("-");
    if (match.capturedStart(6) >= 0)
        return UInt128{nanHigh, 0};
    if (match.capturedStart(5) >= 0)
        return UInt128{negative ? negativeInfinityHigh : infinityHigh, 0};

    const qint64 exponentSign = match.captured(3) == QStringLiteral("-") ? -1 : 1;
    if (match.capturedStart(2) < 0) {
        throw BSONError::InvalidArgumentError(QStringLiteral("Syntax Error: ") + text
                                              + QStringLiteral(" Missing digits in front of the exponent"));
    }
    const QString mantissa = match.captured(2);

    std::vector<int> digits;
    bool sawNonZero = false;
    const QList<uint> characters = mantissa.toUcs4();
    for (uint character : characters) {
        if (character == '.')
            continue;
        const QString characterText = QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1);
        // With Unicode properties on, \d also matches digits of other scripts; they are refused
        // here.
        if (character < '0' || character > '9') {
            throw BSONError::InvalidArgumentError(QStringLiteral("Syntax Error: ") + characterText
                                                  + QStringLiteral(" is not a digit '0'-'9'"));
        }
        const int digit = int(character - '0');
        // Leading zeros are dropped so that they do not count towards the 34 digits: "0.05" leaves
        // only 5. A mantissa of the single character 0 keeps its digit.
        if (!sawNonZero && digit == 0) {
            if (characters.size() == 1)
                digits.push_back(0);
            continue;
        }
        sawNonZero = true;
        digits.push_back(digit);
    }

    qint64 exponent = 0;
    if (match.capturedStart(4) >= 0) {
        bool ok = false;
        exponent = match.captured(4).toLongLong(&ok);
        // Exponents too large for 64 bits end in overflow or underflow below either way.
        if (!ok)
            exponent = qint64(1) << 40;
        exponent *= exponentSign;
    }
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    // Each digit after the point lowers the exponent by one: "1.50" gives digits 150 and exponent
    // -2.
    if (point >= 0)
        exponent = saturatingAdd(exponent, -qint64(mantissa.mid(point + 1).toUcs4().size()));

    const auto overflow = [&] { return BSONError::InvalidArgumentError(QStringLiteral("Overflow Error: ") + text); };
    const auto underflow = [&] { return BSONError::InvalidArgumentError(QStringLiteral("Underflow Error: ") + text); };

    // A too large exponent is traded for trailing zeros. 1E6144 becomes 1 with 33 zeros and
    // exponent 6111, which fits; 1E6145 needs a 35th digit and is refused after the loops.
    while (exponent > maxExponent) {
        if (digits.size() > size_t(maxDigits))
            throw overflow();
        digits.push_back(0);
        --exponent;
    }
    // The reverse trade drops trailing zeros only: 10E-6177 becomes 1E-6176, while 1E-6177 would
    // lose a digit and throws.
    while (exponent < minExponent) {
        if (digits.empty())
            throw underflow();
        if (digits.size() == 1 && digits[0] == 0) {
            exponent = minExponent;
            break;
        }
        if (digits.back() != 0)
            throw underflow();
        digits.pop_back();
        ++exponent;
    }
    if (digits.size() > size_t(maxDigits))
        throw overflow();

    // At most 34 digits are left, so two halves of up to 17 digits each fit 64 bits and are joined
    // in 128.
    const size_t split = digits.size() > 17 ? digits.size() - 17 : 0;
    const quint64 lowPart = digitsValue(digits, split, digits.size());
    const quint64 highPart = digitsValue(digits, 0, split);
    const u128 coefficient = u128(highPart) * u128(100000000000000000ULL) + u128(lowPart);

    // The exponent now lies in -6176..6111, so the biased value is 0..12287 and its top two bits
    // are never both set; description reads that pair as a special form. The coefficient is below
    // 2^113, so the mask cuts nothing off.
    const quint64 biased = quint64(exponent + exponentBias) & 0x3FFF;
    UInt128 result;
    result.high = (quint64(coefficient >> 64) & coefficientHighMask) | (biased << 49) | (negative ? signBit : 0);
    result.low = quint64(coefficient);
    return result;
}

QString BSONDecimal128::description() const
{
    const quint64 high = value.high;
    const bool negative = (high & signBit) != 0;
    QString output;

    quint64 biased = 0;
    UInt128 coefficient;
    bool zero = false;
    // Both bits set mark infinity, NaN or the form with the exponent two bits further down.
    if (extractBits(1, 2, high) == extractBits(1, 2, ~quint64(0))) {
        const quint64 combination = extractBits(1, 5, high) >> 58;
        if (combination == 0x1E)
            return negative ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
        if (combination == 0x1F)
            return QStringLiteral("NaN");
        biased = extractBits(3, 16, high) >> 47;
        zero = true; // the coefficient would be 2^113 or more: not canonical
    } else {
        biased = extractBits(1, 14, high) >> 49;
        coefficient.high = extractBits(15, 63, high);
        coefficient.low = value.low;
    }

    // A coefficient above 10^34 - 1 is not canonical and reads as zero (IEEE 754-2008, 3.5.2).
    const u128 largestCoefficient = u128(100000000000000000ULL) * u128(100000000000000000ULL) - 1;
    if ((u128(coefficient.high) << 64 | coefficient.low) > largestCoefficient)
        zero = true;

    QString digits;
    if (zero || (coefficient.high == 0 && coefficient.low == 0)) {
        digits = QStringLiteral("0");
    } else {
        // Groups come out lowest first and four of them hold 36 digits. Zero padding keeps inner
        // groups aligned; the leading zeros are then stripped, down to one digit at least.
        quint32 groups[4];
        for (int i = 0; i < 4; ++i)
            groups[i] = coefficient.divideByBillion();
        for (int i = 3; i >= 0; --i)
            digits += QStringLiteral("%1").arg(groups[i], 9, 10, QLatin1Char('0'));
        qsizetype first = 0;
        while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
            ++first;
        digits = digits.mid(first);
    }

    if (negative)
        output += QLatin1Char('-');
    const qint64 exponent = qint64(biased) - exponentBias;
    const qint64 count = digits.size();
    const qint64 scientificExponent = count - 1 + exponent;

    // Scientific form is used for positive exponents and very small values: 1E+3 and 1E-7 keep it,
    // while 0.000001 has scientificExponent -6 and prints in full.
    if (exponent > 0 || scientificExponent < -6) {
        output += digits.at(0);
        if (count > 1) {
            output += QLatin1Char('.');
            output += QStringView(digits).mid(1);
        }
        output += QLatin1Char('E');
        output += QString::asprintf("%+lld", static_cast<long long>(scientificExponent));
    } else if (exponent == 0) {
        output += digits;
    } else {
        // radix is the number of digits before the point: 150 with exponent -2 gives 1 and "1.50";
        // 5 with exponent -3 gives -2 and "0.005".
        const qint64 radix = count + exponent;
        if (radix < 1) {
            output += QStringLiteral("0.");
            output += QString(qsizetype(-radix), QLatin1Char('0'));
            output += digits;
        } else {
            output += QStringView(digits).left(radix);
            output += QLatin1Char('.');
            output += QStringView(digits).mid(radix);
        }
    }
    return output;
}

QString decimal128Description(const bson_decimal128_t &value)
{
    return BSONDecimal128(UInt128{value.high, value.low}).description();
}
