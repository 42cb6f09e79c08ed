#include "drivers/mysql/MySQLBitValue.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using mysql::bitBytes;
using mysql::bitDigits;

// The digits are BIN()'s: the server's own text of the same bits.
TEST(MySQLBitValue, BytesReadAsTheDigitsBinWrites)
{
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

TEST(MySQLBitValue, DigitsWriteTheBitsTheyName)
{
    const struct {
        const char *digits;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"1", QByteArray("\x01", 1)},
        {"0", QByteArray("\x00", 1)},
        {"101010101010", QByteArray("\x0a\xaa", 2)},
        {"000000000101", QByteArray("\x00\x05", 2)},
        {"11111111", QByteArray("\xff", 1)},
        {"100000000", QByteArray("\x01\x00", 2)},
        {"", std::nullopt},
        {"12", std::nullopt},
        {" 1", std::nullopt},
        {"b'1'", std::nullopt},
        {"AQ==", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QByteArray> bytes = bitBytes(QString::fromLatin1(c.digits));
        EXPECT_EQ(bytes, c.bytes) << c.digits;
        if (bytes) {
            // The digits shown for the written bytes write them again.
            const QByteArray shown = bitDigits(bytes->constData(), size_t(bytes->size()));
            const std::optional<QByteArray> again = bitBytes(QString::fromLatin1(shown));
            ASSERT_TRUE(again) << c.digits;
            EXPECT_EQ(bitDigits(again->constData(), size_t(again->size())), shown) << c.digits;
        }
    }
}
