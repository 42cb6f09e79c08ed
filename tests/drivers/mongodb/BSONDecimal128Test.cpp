/*
 * Takes decimal128 values along their whole path: text is parsed into a high and a low 64-bit
 * word, and an object built from those words prints them again. One table pins the printed form,
 * another the refusal messages, and libbson serves as an independent reference for the bits.
 * Hand-built words reach non-canonical patterns, and the bit and division helpers are checked on
 * their own.
 */
#include "drivers/mongodb/BSONDecimal128.h"

#include <gtest/gtest.h>

#include <bson/bson.h>

namespace {

QString roundTrip(const QString &text)
{
    return BSONDecimal128(BSONDecimal128::parse(text)).description();
}

QString repeated(char digit, int count)
{
    return QString(count, QLatin1Char(digit));
}

} // namespace

TEST(BSONDecimal128, ParsesAndPrintsWithExactDigitsAndExponent)
{
    // The largest stored exponent is 6111, so higher ones move into the digits: 1E6112 is kept as
    // 10 times 10^6111 and prints as 1.0E+6112. At the low end 10E-6177 gives up its trailing zero
    // to reach the minimum of -6176.
    const struct {
        QString input;
        QString printed;
    } cases[] = {
        {"0", "0"},
        {"-0", "-0"},
        {"0.0", "0.0"},
        {"00", "0"},
        {"1.5", "1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"+5", "5"},
        {"1E3", "1E+3"},
        {"1e+3", "1E+3"},
        {"123.45", "123.45"},
        {"0.001", "0.001"},
        {"0.000001", "0.000001"},
        {"0.0000001", "1E-7"},
        {"1.23E-20", "1.23E-20"},
        {"1.50", "1.50"},
        {"-12.5e-3", "-0.0125"},
        {"1234567890123456789012345678901234", "1234567890123456789012345678901234"},
        {"9999999999999999999999999999999999", "9999999999999999999999999999999999"},
        {"1E6112", "1.0E+6112"},
        {"1E6144", "1." + repeated('0', 33) + "E+6144"},
        {"1E-6176", "1E-6176"},
        {"10E-6177", "1E-6176"},
        {"0E-6200", "0E-6176"},
        {"0.0E6145", "0E+6111"},
        {"Infinity", "Infinity"},
        {"inf", "Infinity"},
        {"INF", "Infinity"},
        {"-inf", "-Infinity"},
        {"NaN", "NaN"},
        {"nan", "NaN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundTrip(c.input), c.printed) << c.input.toStdString();
}

TEST(BSONDecimal128, EncodesTheSameBitsAsLibbson)
{
    // libbson's own reader agrees on every value that needs no rounding.
    const char *inputs[] = {"0", "-0", "0.0", "1.5", "123.45", "-0.0125", "1E+3", "1.23E-20", "1E-6176",
                            "1234567890123456789012345678901234", "Infinity", "-Infinity", "NaN"};
    for (const char *input : inputs) {
        bson_decimal128_t expected;
        ASSERT_TRUE(bson_decimal128_from_string(input, &expected)) << input;
        const UInt128 bits = BSONDecimal128::parse(QString::fromLatin1(input));
        EXPECT_EQ(bits.high, expected.high) << input;
        EXPECT_EQ(bits.low, expected.low) << input;
        char libbsonText[BSON_DECIMAL128_STRING];
        bson_decimal128_to_string(&expected, libbsonText);
        EXPECT_EQ(decimal128Description(expected), QString::fromLatin1(libbsonText)) << input;
    }
    const UInt128 zero = BSONDecimal128::parse("0");
    // The exponent is stored with 6176 added and starts at bit 49 of the high word, so a plain
    // zero is not all zero bits.
    EXPECT_EQ(zero.high, quint64(6176) << 49);
    EXPECT_EQ(zero.low, 0u);
}

TEST(BSONDecimal128, RefusesTextItCannotHoldExactly)
{
    const QString thirtyFiveDigits = "1" + repeated('2', 34);
    const QString thirtySixZeros = "1." + repeated('0', 36);
    // The limits are tight: 1E6145 would need 10^34 as its digits, one digit more than the 34 that
    // fit. Zeros have limits too, since 0E6145 is refused while 0.0E6145, whose exponent is 6144,
    // is clamped. Surrounding whitespace is not trimmed.
    const struct {
        QString input;
        QString message;
    } cases[] = {
        {thirtyFiveDigits, "Overflow Error: " + thirtyFiveDigits},
        {thirtySixZeros, "Overflow Error: " + thirtySixZeros},
        {"1E6145", "Overflow Error: 1E6145"},
        {"0E6145", "Overflow Error: 0E6145"},
        {"1E-6177", "Underflow Error: 1E-6177"},
        {"0.0E-6177", "Underflow Error: 0.0E-6177"},
        {"-NaN", "Syntax Error: Invalid Decimal128 string -NaN"},
        {"abc", "Syntax Error: Invalid Decimal128 string abc"},
        {"1.2.3", "Syntax Error: Invalid Decimal128 string 1.2.3"},
        {"", "Syntax Error: Invalid Decimal128 string "},
        {"1 ", "Syntax Error: Invalid Decimal128 string 1 "},
        {"1\n", "Syntax Error: Invalid Decimal128 string 1\n"},
        {QString::fromUtf8("\u0661\u0662"), QString::fromUtf8("Syntax Error: \u0661 is not a digit '0'-'9'")},
    };
    for (const auto &c : cases) {
        try {
            BSONDecimal128::parse(c.input);
            // Reached only when parse returns normally, so a row that is wrongly accepted cannot
            // pass unnoticed.
            ADD_FAILURE() << "parsed: " << c.input.toStdString();
        } catch (const BSONError::InvalidArgumentError &error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(BSONDecimal128, PrintsSpecialFormsAndComparesBits)
{
    // Combination field 11100: a finite value whose coefficient is out of range, shown as zero.
    EXPECT_EQ(BSONDecimal128(UInt128{0x7000000000000000ULL, 5}).description(), "0E+2016");
    // A coefficient of 10^34 or more in the short form is not canonical either: zero, not 35 digits.
    EXPECT_EQ(BSONDecimal128(UInt128{0xCFBFFFF0000A0000ULL, 0xFFFEULL}).description(), "-0E+4031");
    // The digits here are exactly 10^34, one above the maximum, and read as zero. The next check
    // lowers them by one and gets all 34 nines.
    EXPECT_EQ(BSONDecimal128(UInt128{0x3041ED09BEAD87C0ULL, 0x378D8E6400000000ULL}).description(), "0");
    EXPECT_EQ(BSONDecimal128(UInt128{0x3041ED09BEAD87C0ULL, 0x378D8E63FFFFFFFFULL}).description(),
              "9999999999999999999999999999999999");
    EXPECT_EQ(BSONDecimal128(UInt128{0xFC00000000000000ULL, 0}).description(), "NaN");
    EXPECT_EQ(BSONDecimal128(UInt128{0xF800000000000000ULL, 0}).description(), "-Infinity");

    // Equality is by bits, not by number: 1.0 is 10 with exponent -1 and 1.00 is 100 with exponent
    // -2, so they differ. For the same reason NaN equals NaN, unlike a double.
    EXPECT_NE(BSONDecimal128(BSONDecimal128::parse("1.0")), BSONDecimal128(BSONDecimal128::parse("1.00")));
    EXPECT_NE(BSONDecimal128(BSONDecimal128::parse("0")), BSONDecimal128(BSONDecimal128::parse("-0")));
    EXPECT_EQ(BSONDecimal128(BSONDecimal128::parse("NaN")), BSONDecimal128(BSONDecimal128::parse("nan")));
    EXPECT_EQ(qHash(BSONDecimal128(BSONDecimal128::parse("2.5"))), qHash(BSONDecimal128(BSONDecimal128::parse("2.5"))));

    // Bit 0 is the most significant one and both ends of the range are included. Selected bits
    // keep their place instead of being shifted down.
    EXPECT_EQ(extractBits(0, 0, ~quint64(0)), 0x8000000000000000ULL);
    EXPECT_EQ(extractBits(1, 2, 0x6000000000000001ULL), 0x6000000000000000ULL);
    EXPECT_EQ(extractBits(63, 63, 0xFFULL), 1u);
}

TEST(BSONDecimal128, DividesByBillionWithRemainder)
{
    // The quotient replaces the value and the remainder is returned, so the call must come before
    // the two checks. The high word has to carry into the low one: 18446744073 times 10^9 plus
    // 709551616 gives 2^64 back.
    UInt128 value{1, 0}; // 2^64 = 18446744073709551616
    EXPECT_EQ(value.divideByBillion(), 709551616u);
    EXPECT_EQ(value.high, 0u);
    EXPECT_EQ(value.low, 18446744073u);
}
