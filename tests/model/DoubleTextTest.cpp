/*
 * Pins the text doubleText gives for a double, with and without a locale, where the minus of -0.0
 * must survive in every format tried.
 */
#include "model/DoubleText.h"

#include <gtest/gtest.h>

#include <limits>

TEST(DoubleText, KeepsTheSignOfNegativeZeroInEachForm)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const double inf = std::numeric_limits<double>::infinity();
    // German text swaps the decimal point for a comma and writes a capital E. Precision means
    // significant digits for 'g', so 17 exposes the stored value of 0.1, and decimals for 'f', so
    // 2 gives "-0.00".
    const struct {
        double value;
        char format;
        int precision;
        QString text;
        QString germanText;
    } cases[] = {
        {-0.0, 'g', QLocale::FloatingPointShortest, "-0", "-0"},
        {0.0, 'g', QLocale::FloatingPointShortest, "0", "0"},
        {1.5, 'g', QLocale::FloatingPointShortest, "1.5", "1,5"},
        {-1e-300, 'g', QLocale::FloatingPointShortest, "-1e-300", "-1E-300"},
        {-0.0, 'g', 17, "-0", "-0"},
        {-0.0, 'f', 2, "-0.00", "-0,00"},
        {0.1, 'g', 17, "0.10000000000000001", "0,10000000000000001"},
        {-inf, 'g', QLocale::FloatingPointShortest, "-inf", "-inf"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(doubleText(c.value, c.format, c.precision), c.text) << c.text.toStdString();
        EXPECT_EQ(doubleText(german, c.value, c.format, c.precision), c.germanText) << c.germanText.toStdString();
    }
}
