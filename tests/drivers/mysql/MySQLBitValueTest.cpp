/*
 * Checks the two directions between a BIT value's bytes and its binary digits: bitDigits turns
 * big-endian bytes into text without leading zeros, and bitValue parses such text into a number or
 * gives nullopt.
 */
#include "drivers/mysql/MySQLBitValue.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using mysql::bitValue;
using mysql::bitDigits;

// The digits are BIN()'s: the server's own text of the same bits.
TEST(MySQLBitValue, BytesReadAsTheDigitsBinWrites)
{
    // Lengths are explicit because some values contain zero bytes. For 0a aa the digits are
    // 00001010 10101010, which lose four leading zeros; no bytes at all read as "0".
    const struct {
        QByteArray bytes;
        const char *digits;
    } cases[] = {
        {QByteArray("\x01", 1), "1"},
        {QByteArray("\x00", 1), "0"},
        {QByteArray("\x0a\xaa", 2), "101010101010"},
        {QByteArray("\x00\x05", 2), "101"},
        {QByteArray("\x80\x00\x00\x00\x00\x00\x00\x01", 8), "1000000000000000000000000000000000000000000000000000000000000001"},
        {QByteArray(8, '\xff'), "1111111111111111111111111111111111111111111111111111111111111111"},
        {QByteArray(), "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bitDigits(c.bytes.constData(), size_t(c.bytes.size())), QByteArray(c.digits)) << c.digits;
}

TEST(MySQLBitValue, DigitsWriteTheNumberTheyName)
{
    // Leading zeros are accepted, so 000000000101 is 5, but 65 digits are refused even when the
    // first is zero and the number would fit 64 bits.
    const struct {
        const char *digits;
        std::optional<quint64> value;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"101010101010", 0xaaa},
        {"000000000101", 5},
        {"100000000", 256},
        {"1111111111111111111111111111111111111111111111111111111111111111", 0xffffffffffffffffULL},
        {"01111111111111111111111111111111111111111111111111111111111111111", std::nullopt},
        {"", std::nullopt},
        {"12", std::nullopt},
        {" 1", std::nullopt},
        {"b'1'", std::nullopt},
        {"AQ==", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bitValue(QString::fromLatin1(c.digits)), c.value) << c.digits;
}
