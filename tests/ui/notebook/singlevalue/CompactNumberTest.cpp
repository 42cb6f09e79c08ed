/*
 * Runs formatCompactNumber() over a table in two locales, then over values an integer cannot hold.
 */
#include "ui/notebook/singlevalue/CompactNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The table marks the range limits: M with one decimal from 1,000,000, K without decimals from
// 10,000, K with one from 1,000. Negative values get no suffix. The range is chosen before
// rounding, so 999,999 gives 1,000K and not 1.0M.
struct CompactCase {
    double value;
    const char *english;
    const char *german;
};

// Both locales, so grouping and the decimal separator are seen to come from the locale.
const CompactCase compactCases[] = {
    {2'500'000, "2.5M", "2,5M"},
    {1'000'000, "1.0M", "1,0M"},
    {1'234'567'890, "1,234.6M", "1.234,6M"},
    {15'000, "15K", "15K"},
    {999'999, "1,000K", "1.000K"},
    {10'000, "10K", "10K"},
    {1'234, "1.2K", "1,2K"},
    {9'999, "10.0K", "10,0K"},
    {1'000, "1.0K", "1,0K"},
    {999, "999", "999"},
    {42, "42", "42"},
    {0, "0", "0"},
    {-1'500, "-1,500", "-1.500"},
    {-2'500'000, "-2,500,000", "-2.500.000"},
    {3.14159, "3.14", "3,14"},
    {0.5, "0.50", "0,50"},
    {-0.125, "-0.13", "-0,13"},
    {999.5, "999.50", "999,50"},
};

TEST(CompactNumber, FormatsEachRangeInTheLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const CompactCase &c : compactCases) {
        EXPECT_EQ(formatCompactNumber(c.value, english), QString::fromUtf8(c.english)) << c.value;
        EXPECT_EQ(formatCompactNumber(c.value, german), QString::fromUtf8(c.german)) << c.value;
    }
}

TEST(CompactNumber, ValuesOutsideAnIntegerStillGiveText)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const double inputs[] = {-std::numeric_limits<double>::infinity(), -1e300,
                             static_cast<double>(std::numeric_limits<qint64>::min()),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : inputs)
        EXPECT_FALSE(formatCompactNumber(value, english).isEmpty()) << value;
    // -1e20 lies below the smallest qint64, about -9.2e18, so its digits cannot come from a
    // conversion to an integer.
    EXPECT_EQ(formatCompactNumber(-1e20, english), QStringLiteral("-100,000,000,000,000,000,000"));
}

} // namespace
