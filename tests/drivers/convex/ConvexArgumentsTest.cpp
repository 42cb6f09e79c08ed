/*
 * Converts cell values to Convex arguments and compares their encoded text, above all where an
 * integer changes from a plain number to the `$integer` form.
 */
#include "drivers/convex/ConvexValue.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ConvexArguments, BridgesCellValuesToArguments)
{
    // The encoder escapes slashes; the texts below are compared without them.
    auto encoded = [](const DatabaseValue &value) {
        return QString::fromStdString(ConvexValues::argumentValue(value).convexEncode()).remove(QLatin1Char('\\'));
    };
    EXPECT_EQ(encoded(DatabaseValue::makeInt(2147483647)), "2147483647.0");
    EXPECT_EQ(encoded(DatabaseValue::makeInt(-2147483647)), "-2147483647.0");
    // The plain-number range is symmetric: 2147483647 and -2147483647 are its ends, so -2147483648
    // already takes the integer form although it fits in 32 bits.
    EXPECT_EQ(encoded(DatabaseValue::makeInt(2147483648LL)), R"({"$integer":"AAAAgAAAAAA="})");
    EXPECT_EQ(encoded(DatabaseValue::makeInt(-2147483648LL)), R"({"$integer":"AAAAgP////8="})");
    EXPECT_EQ(encoded(DatabaseValue::makeInt(std::numeric_limits<qint64>::min())), R"({"$integer":"AAAAAAAAAIA="})");
    // An explicit int64 keeps the integer form however small it is.
    EXPECT_EQ(encoded(DatabaseValue::makeInt64(1)), R"({"$integer":"AQAAAAAAAAA="})");
    EXPECT_EQ(encoded(DatabaseValue::makeData("abc")), R"("YWJj")");
    EXPECT_EQ(encoded(DatabaseValue::makeObject({{"n", DatabaseValue()}})), R"({"n":null})");
    const QDateTime instant(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The date sits inside an array to show that elements are converted too.
    EXPECT_EQ(encoded(DatabaseValue::makeArray({DatabaseValue::makeDate(instant)})), R"(["2025-03-04T05:06:07Z"])");
}

} // namespace
