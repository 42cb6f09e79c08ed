/*
 * Checks how connection colours are read from hex text and that the named tags keep their colours,
 * display names and raw values.
 */
#include "ui/kit/ConnectionColors.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionColorsTest, HexTexts)
{
    struct Case {
        QString text;
        int red, green, blue, alpha;
    };
    // Three digits are doubled, so a, b, c become 170, 187, 204; with eight, the first two are the
    // alpha, so 80 gives 128. Five or seven digits yield the fixed 1, 1, 0, 1, while six
    // characters that are not hex yield opaque black.
    const Case cases[] = {
        {"#FF0000", 255, 0, 0, 255},    {"FF0000", 255, 0, 0, 255},     {"#abc", 170, 187, 204, 255},
        {"#ABC", 170, 187, 204, 255},   {"80FF0000", 255, 0, 0, 128},   {"", 1, 1, 0, 1},
        {"12345", 1, 1, 0, 1},          {"#1234567", 1, 1, 0, 1},       {"GGGGGG", 0, 0, 0, 255},
        {"0x00FF00", 0, 255, 0, 0},     {"  #00ff00  ", 0, 255, 0, 255}, {"#DF5719", 0xDF, 0x57, 0x19, 255},
    };
    for (const Case &c : cases) {
        const QColor color = ConnectionColors::colorFromHex(c.text);
        EXPECT_EQ(QList<int>({color.red(), color.green(), color.blue(), color.alpha()}),
                  QList<int>({c.red, c.green, c.blue, c.alpha}))
            << c.text.toStdString();
    }
}

TEST(ConnectionColorsTest, TagsHaveTheirColoursAndNames)
{
    EXPECT_EQ(ConnectionColors::color(ConnectionColor::blue), QColor(0, 122, 255));
    EXPECT_EQ(ConnectionColors::color(ConnectionColor::darkGray), QColor(80, 80, 80));
    EXPECT_EQ(ConnectionColors::color(ConnectionColor::teal), QColor(0, 128, 128));
    EXPECT_EQ(ConnectionColors::displayName(ConnectionColor::lightBlue), "Light Blue");
    EXPECT_EQ(ConnectionColors::displayName(ConnectionColor::darkGray), "Dark Gray");
    // Raw values are matched by case, so Blue finds nothing.
    EXPECT_EQ(fromRawValue<ConnectionColor>(QStringLiteral("Blue")), std::nullopt);
    EXPECT_EQ(fromRawValue<ConnectionColor>(QStringLiteral("blue")), ConnectionColor::blue);
}

} // namespace
