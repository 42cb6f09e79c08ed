/*
 * Pins the conversions of JSONValue: from parsed JSON text and back, and from a QVariant tree and
 * back. Most tests go through decode, which parses a literal and hands it to fromJson; the results
 * are then compared by kind, by value or by hash. The tests share no state. Together they fix
 * where integers end and doubles begin, how zero and NaN compare, and what cannot be written as
 * JSON.
 */
#include "model/CodingError.h"
#include "model/ai/JSONValue.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

JSONValue decode(const char *text)
{
    return JSONValue::fromJson(nlohmann::ordered_json::parse(text));
}

TEST(JSONValue, DecodesEveryKindAndEncodesBack)
{
    const JSONValue value = decode(R"({"a": [1, 2.5, "x", true, null, {"b": {}}]})");
    const JSONValue expected = JSONValue::Object{
        {QStringLiteral("a"), JSONValue::Array{1, 2.5, "x", true, nullptr,
                                               JSONValue::Object{{QStringLiteral("b"), JSONValue::Object{}}}}}};
    EXPECT_EQ(value, expected);
    EXPECT_EQ(value.toJson(), nlohmann::ordered_json::parse(R"({"a": [1, 2.5, "x", true, null, {"b": {}}]})"));
}

TEST(JSONValue, NumberAndBooleanKindsStayApart)
{
    // The integer range ends at 2^63 - 1 = 9223372036854775807; one more no longer fits qint64 and
    // decodes as floating. The spelling counts too: 1.0 is floating although its value is whole.
    struct Case {
        const char *text;
        JSONValue::Kind kind;
    } cases[] = {
        {"true", JSONValue::Kind::boolean},
        {"0", JSONValue::Kind::integer},
        {"-12", JSONValue::Kind::integer},
        {"9223372036854775807", JSONValue::Kind::integer},
        {"9223372036854775808", JSONValue::Kind::floating},
        {"1.0", JSONValue::Kind::floating},
        {"[]", JSONValue::Kind::array},
        {"{}", JSONValue::Kind::object},
        {"\"\"", JSONValue::Kind::string},
        {"null", JSONValue::Kind::null},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.text).kind(), c.kind) << c.text;
    EXPECT_EQ(*decode("9223372036854775807").intValue(), std::numeric_limits<qint64>::max());
    EXPECT_NE(JSONValue(1), JSONValue(1.0));
}

TEST(JSONValue, NonFiniteNumbersAreNotWritten)
{
    // The NaN sits in an array inside an object, so toJson has to refuse it at depth, not just at
    // the top level.
    const JSONValue nested = JSONValue::Object{{QStringLiteral("x"), JSONValue::Array{std::nan("")}}};
    EXPECT_THROW(nested.toJson(), JSONValueEncodingError);
    EXPECT_THROW(JSONValue(std::numeric_limits<double>::infinity()).toJson(), JSONValueEncodingError);
}

TEST(JSONValue, EqualityAndHashOfZeroAndNaN)
{
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // Equal values must hash equally. The two zeros compare equal but differ in their sign bit, so
    // hashing the raw bits would break lookups.
    EXPECT_EQ(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
    const JSONValue nan(std::nan(""));
    EXPECT_NE(nan, nan);
    EXPECT_NE(JSONValue(JSONValue::Array{1, 2}), JSONValue(JSONValue::Array{2, 1}));
    EXPECT_EQ(qHash(JSONValue(JSONValue::Array{1, "a"})), qHash(JSONValue(JSONValue::Array{1, "a"})));
}

TEST(JSONValue, UntypedTreeRoundTrip)
{
    QVariantMap tree;
    tree.insert(QStringLiteral("missing"), QVariant::fromValue(nullptr));
    tree.insert(QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two")});
    const JSONValue value = JSONValue::fromAny(tree);
    const JSONValue expected = JSONValue::Object{{QStringLiteral("missing"), nullptr},
                                                 {QStringLiteral("list"), JSONValue::Array{1, "two"}}};
    EXPECT_EQ(value, expected);

    const QVariantMap back = value.toAny().toMap();
    EXPECT_TRUE(JSONValue::isNullMarker(back.value(QStringLiteral("missing"))));
    EXPECT_EQ(back.value(QStringLiteral("list")).toList(), (QVariantList{qint64(1), QStringLiteral("two")}));
    // Checked apart from the list comparison, because QVariant can compare numbers of different
    // types as equal.
    EXPECT_EQ(back.value(QStringLiteral("list")).toList().at(0).metaType().id(), QMetaType::LongLong);

    // A null text is a text, not the null marker.
    EXPECT_EQ(JSONValue::fromAny(QVariant(QString())).kind(), JSONValue::Kind::string);
    const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    EXPECT_EQ(JSONValue::fromAny(date), JSONValue(QVariant(date).toString()));
}

} // namespace
