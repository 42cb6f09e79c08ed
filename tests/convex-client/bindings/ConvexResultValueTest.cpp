#include "convex-client/bindings/ConvexResultDecoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace convex;

namespace {

ConvexResultValue read(const std::string &json)
{
    return ConvexResultValue::fromJsonText(json);
}

} // namespace

TEST(ConvexResultValue, FoldsTheWrappersAndDescribesTheTree)
{
    const struct {
        const char *json;
        const char *description;
    } cases[] = {
        {"true", "true"},
        {"1", "1"},
        {R"("1")", R"("1")"},
        {R"({"$integer":"AQAAAAAAAAA="})", "1"},
        {R"({"$integer":"//////////8="})", "-1"},
        {R"({"$integer":"AQAAAAAAIAA="})", "9007199254740992"}, // 2^53 + 1 becomes 2^53
        {R"({"$integer":5})", R"({"$integer": 5})"},
        {R"({"$integer":"not base64!"})", R"({"$integer": "not base64!"})"},
        {R"({"$integer":"AQAAAAAAAAA=","other":1})", "1"},
        {R"({"$float":"AAAAAAAA8H8="})", "inf"},
        {R"({"$bytes":""})", "<0 bytes>"},
        {R"({"$bytes":"AAEC"})", "<3 bytes>"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"[1,2.5,null,true]", "[1, 2.5, null, true]"},
        {R"({"b":1,"a":{"c":"x"}})", R"({"a": {"c": "x"}, "b": 1})"},
        {"999999999999999", "999999999999999"},
        {"1e15", "1e+15"},
        {"-0.0", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json).description(), c.description) << c.json;
    EXPECT_EQ(read("true").kind(), ConvexResultValue::Kind::boolean);
    EXPECT_EQ(read(R"({"$bytes":"AAEC"})").bytesValue(), std::string("\0\1\2", 3));
    EXPECT_THROW(read("{"), ConvexDecodingError);
}

TEST(ConvexResultValue, AccessorsAndEquality)
{
    EXPECT_EQ(read("1").intValue(), 1);
    EXPECT_EQ(read("-9223372036854775808").intValue(), std::numeric_limits<std::int64_t>::min());
    for (const char *outOfRange : {"9223372036854775808", "1e300", "0.5"})
        EXPECT_EQ(read(outOfRange).intValue(), std::nullopt) << outOfRange;
    const ConvexResultValue list = read("[1,2]");
    EXPECT_NE(list[std::int64_t(1)], nullptr);
    EXPECT_EQ(list[std::int64_t(-1)], nullptr);
    EXPECT_EQ(list[std::int64_t(2)], nullptr);
    EXPECT_EQ(list["a"], nullptr);
    EXPECT_EQ(*read(R"({"a":true})")["a"], ConvexResultValue::boolean(true));

    EXPECT_NE(read(R"("1")"), read("1"));
    EXPECT_NE(read("true"), read("1"));
    EXPECT_EQ(read(R"({"a":1,"b":[2]})"), read(R"({"b":[2],"a":1})"));
    EXPECT_EQ(read("0.0"), read("-0.0"));
    const ConvexResultValue nan = read(R"({"$float":"AAAAAAAA+H8="})");
    EXPECT_NE(nan, nan);
    EXPECT_EQ(ConvexResultValue::string("e\xCC\x81"), ConvexResultValue::string("\xC3\xA9")); // composed alike

    const QVariantMap any = read(R"({"n":1,"l":[null,"s"],"b":{"$bytes":"AAEC"}})").anyValue().toMap();
    EXPECT_EQ(any.value("n").toDouble(), 1.0);
    EXPECT_TRUE(any.value("l").toList().at(0).isNull());
    EXPECT_EQ(any.value("b").toByteArray(), QByteArray("\0\1\2", 3));
}

TEST(ConvexResultValue, FieldHoldersReadTheWrappers)
{
    const auto json = [](const char *text) { return readJsonText(text).value(); };
    EXPECT_EQ(ConvexInt<std::int64_t>::decodeConvexJson(json(R"({"$integer":"//////////8="})")).wrappedValue, -1);
    EXPECT_EQ(ConvexInt<std::int32_t>::decodeConvexJson(json(R"({"$integer":"AQAAAAEAAAA="})")).wrappedValue, 1);
    EXPECT_THROW(ConvexInt<int>::decodeConvexJson(json("5")), ConvexDecodingError);
    EXPECT_EQ(ConvexFloat<double>::decodeConvexJson(json("5")).wrappedValue, 5.0);
    EXPECT_TRUE(std::isinf(ConvexFloat<float>::decodeConvexJson(json(R"({"$float":"AAAAAAAA8H8="})")).wrappedValue));
    EXPECT_EQ(OptionalConvexFloat<double>::decodeConvexJson(json(R"("x")")).wrappedValue, std::nullopt);
    EXPECT_EQ(OptionalConvexInt<int>::decodeConvexJson(json("null")).wrappedValue, std::nullopt);
    EXPECT_THROW(OptionalConvexInt<int>::decodeConvexJson(json("{}")), ConvexDecodingError);
    EXPECT_THROW(ConvexInt<std::int64_t>::decodeConvexJson(json(R"({"$integer":"AQ=="})")), ConvexDecodingError);

    const JSONTreeValue record = json(R"({"count":{"$integer":"AgAAAAAAAAA="}})");
    EXPECT_EQ(decodeConvexField<ConvexInt<std::int64_t>>(record, "count").wrappedValue, 2);
    EXPECT_EQ(decodeConvexField<OptionalConvexInt<std::int64_t>>(record, "missing").wrappedValue, std::nullopt);
    EXPECT_THROW(decodeConvexField<ConvexInt<std::int64_t>>(record, "missing"), ConvexDecodingError);
}
