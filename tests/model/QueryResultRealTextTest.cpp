/*
 * Checks the text that query_store::realText gives for doubles, first against a table of fixed
 * expectations, then against Qt's shortest 'g' form for 200,000 generated values. The two forms
 * differ for finite values whose Qt text has neither a point nor an exponent: there ".0" is
 * expected at the end, so 1 reads "1.0" while "1e+20" stays as it is.
 */
#include "support/QStringPrinting.h"

#include "model/QueryResultStore.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

QString realText(double value)
{
    // realText writes into the buffer and returns the length used. The longest texts, such as
    // "-1.7976931348623157e+308", take 24 characters.
    char text[32];
    return QString::fromLatin1(text, query_store::realText(value, text));
}

} // namespace

// Reals a driver shows as text (SQLite) keep their number; the text is Qt's shortest form.
TEST(QueryResultRealText, ShortestFormWithAPointOnFixedForms)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1.0, "1.0"},          {-2.0, "-2.0"},        {0.1, "0.1"},        {1.25, "1.25"},
        {0.0, "0.0"},          {-0.0, "-0.0"},         {1e20, "1e+20"},     {1e16, "1e+16"},
        {100000.0, "1e+05"},   {123456789.0, "123456789.0"},               {1e-5, "1e-05"},
        {0.0001, "1e-04"},     {0.00123, "0.00123"},  {2.5e-7, "2.5e-07"}, {1234567.125, "1234567.125"},
        {5e-324, "5e-324"},    {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(realText(c.value), QString::fromLatin1(c.text)) << c.text;

    // Against Qt's own shortest form over many magnitudes and bit patterns.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const quint64 bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Random bits rarely give a number short enough for the fixed form, so odd rounds take a
        // quotient between -10000000 and 10000000 instead.
        if (i % 2)
            value = double(qint64(random() % 20000000) - 10000000) / double(1 + random() % 1000);
        if (std::isnan(value))
            continue;
        QString expected = QString::number(value, 'g', QLocale::FloatingPointShortest);
        // "inf" has no point and no 'e' either, so only the finite check keeps it from becoming
        // "inf.0".
        if (std::isfinite(value) && !expected.contains(u'.') && !expected.contains(u'e'))
            expected += QStringLiteral(".0");
        ASSERT_EQ(realText(value), expected) << value;
    }
}
