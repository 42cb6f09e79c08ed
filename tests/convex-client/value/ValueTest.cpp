/*
 * Covers the Value type: its JSON form, its total order, its debug text and its destruction. Plain
 * JSON has no 64-bit integers, bytes or special floats, so these travel as one-member objects such
 * as $integer, and the tests fix when such a wrapper is written, accepted or refused. Text passes
 * through readJsonText into a neutral tree and then through Value::fromJson, so a refusal can come
 * from either stage.
 */
#include "convex-client/ConvexTestHelpers.h"

#include "convex-client/value/FunctionResult.h"
#include "convex-client/value/JsonReading.h"

#include <bit>
#include <cmath>
#include <limits>

using namespace convex;
using convex::testing::jsonOf;
using convex::testing::valueOf;

namespace {

// Keeps the error as a result so that refusals can be compared; the prefix separates a syntax
// error from one raised by Value::fromJson.
Result<Value> read(const std::string &json)
{
    auto tree = readJsonText(json);
    if (!tree.ok())
        return Result<Value>::failure("not JSON: " + tree.error());
    return Value::fromJson(std::move(tree).value());
}

} // namespace

TEST(ConvexValueJson, WritesTheWrappersAndPlainForms)
{
    // Integers are eight little-endian bytes in two's complement, so -1 has all bits set and the
    // smallest value has only the top bit of the last byte. Finite floats are plain numbers with a
    // decimal point; negative zero, the infinities and NaN use $float, which keeps their exact
    // bits.
    const struct {
        Value value;
        const char *json;
    } cases[] = {
        {Value(), "null"},
        {Value::int64(1), R"({"$integer":"AQAAAAAAAAA="})"},
        {Value::int64(0), R"({"$integer":"AAAAAAAAAAA="})"},
        {Value::int64(-1), R"({"$integer":"//////////8="})"},
        {Value::int64(std::numeric_limits<std::int64_t>::max()), R"({"$integer":"/////////38="})"},
        {Value::int64(std::numeric_limits<std::int64_t>::min()), R"({"$integer":"AAAAAAAAAIA="})"},
        {Value::float64(1.5), "1.5"},
        {Value::float64(0.0), "0.0"},
        {Value::float64(-0.0), R"({"$float":"AAAAAAAAAIA="})"},
        {Value::float64(std::numeric_limits<double>::infinity()), R"({"$float":"AAAAAAAA8H8="})"},
        {Value::float64(-std::numeric_limits<double>::infinity()), R"({"$float":"AAAAAAAA8P8="})"},
        {Value::float64(std::bit_cast<double>(0x7FF8000000000001ULL)), R"({"$float":"AQAAAAAA+H8="})"},
        {Value::boolean(true), "true"},
        {Value::string("a\"b"), R"("a\"b")"},
        {Value::bytes(""), R"({"$bytes":""})"},
        {Value::bytes("\x01\x02"), R"({"$bytes":"AQI="})"},
        {Value::array({Value::int64(1), Value::string("x")}), R"([{"$integer":"AQAAAAAAAAA="},"x"])"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jsonOf(c.value), c.json);
        // Every written form reads back as the same value, NaN payloads included.
        auto back = read(c.json);
        // The check below uses Value::compare because a NaN is unequal to itself under the == of
        // double.
        ASSERT_TRUE(back.ok()) << c.json << ": " << back.error();
        EXPECT_EQ(Value::compare(back.value(), c.value), std::strong_ordering::equal) << c.json;
    }
}

TEST(ConvexValueJson, ReadsPlainJsonAndWrappers)
{
    EXPECT_EQ(valueOf("5").kind(), Value::Kind::float64);
    // The input is 2^53 + 1, which a double cannot hold, so it rounds to 2^53.
    EXPECT_EQ(valueOf("9007199254740993").asFloat64(), 9007199254740992.0);
    EXPECT_EQ(valueOf(R"({"$float":"AAAAAAAAAAA="})").asFloat64(), 0.0);
    // 0.0 == -0.0 holds for doubles, so the sign needs its own check. Positive zero is accepted in
    // a wrapper although it is written as a plain number.
    EXPECT_FALSE(std::signbit(valueOf(R"({"$float":"AAAAAAAAAAA="})").asFloat64()));
    EXPECT_EQ(valueOf(R"({"$integer":"AQAAAAAAAAA"})").asInt64(), 1); // padding may be left out
    EXPECT_EQ(valueOf(R"({"$bytes":""})").asBytes(), "");
    EXPECT_EQ(valueOf("{}").asObject().size(), 0u);
    EXPECT_EQ(valueOf("[]").asArray().size(), 0u);
    // Keys come out sorted; a repeated key keeps its later value.
    EXPECT_EQ(jsonOf(valueOf(R"({"b":1,"a":2,"b":3})")), R"({"a":2.0,"b":3.0})");
    // Another "$" key is an ordinary one-entry object; two members are never a wrapper.
    EXPECT_EQ(jsonOf(valueOf(R"({"$other":1})")), R"({"$other":1.0})");
    const Value two = valueOf(R"({"$integer":"AQAAAAAAAAA=","x":1})");
    ASSERT_EQ(two.kind(), Value::Kind::object);
    // With a second member present, the text stays a string and is not decoded as an integer.
    EXPECT_EQ(two.asObject().find("$integer")->asString(), "AQAAAAAAAAA=");
    // An object whose only key is "$integer" is written like an Int64 and reads back as one.
    ValueObject lookalike;
    lookalike.set("$integer", Value::string("AQAAAAAAAAA="));
    EXPECT_EQ(read(jsonOf(Value::object(lookalike))).value().asInt64(), 1);
    // Such an object can be built and written, but its text then looks like the retired Set
    // wrapper and cannot be read back.
    ValueObject set;
    set.set("$set", Value());
    EXPECT_FALSE(read(jsonOf(Value::object(set))).ok());
}

TEST(ConvexValueJson, RefusesBrokenWrappersWithTheirTexts)
{
    // A $float wrapper around an ordinary number such as 1 is refused, because that number has a
    // plain form. Base64 errors come through unchanged, with the byte value and its offset: in
    // a$== the $ is byte 36 at offset 1. In AB== the B has index 1, which sets one of the four
    // bits left over after a single byte. An error inside an array is reported without its
    // position in the array.
    const struct {
        const char *json;
        const char *error;
    } cases[] = {
        {R"({"$integer":"AQ=="})", "Int64 must be exactly eight bytes"},
        {R"({"$float":"AQ=="})", "Float64 must be exactly eight bytes"},
        {R"({"$float":"AAAAAAAA8D8="})", "Float64 1 should be encoded as a number"},
        {R"({"$integer":5})", "invalid type: integer `5`, expected a string"},
        {R"({"$integer":1.5})", "invalid type: floating point `1.5`, expected a string"},
        {R"({"$bytes":"a$=="})", "Invalid byte 36, offset 1."},
        {R"({"$bytes":"A"})", "Encoded text cannot have a 6-bit remainder."},
        {R"({"$bytes":"AB=="})", "Invalid last symbol 66, offset 1."},
        {R"({"$bytes":"=AAA"})", "Invalid byte 61, offset 0."},
        {R"({"$set":[1,2]})", "Received a Set which is no longer supported as a Convex type, with values: [1,2]"},
        {R"({"$map":[]})", "Received a Map which is no longer supported as a Convex type, with values: []"},
        {R"([1,{"$integer":"!"}])", "Invalid byte 33, offset 0."},
    };
    for (const auto &c : cases) {
        auto result = read(c.json);
        ASSERT_FALSE(result.ok()) << c.json;
        EXPECT_EQ(result.error(), c.error) << c.json;
    }
    // The smallest subnormal number is written out in full, with no exponent.
    auto subnormal = read(R"({"$float":"AQAAAAAAAAA="})");
    ASSERT_FALSE(subnormal.ok());
    EXPECT_EQ(subnormal.error().rfind("Float64 0.000", 0), 0u) << subnormal.error();
    // Cuts the number out of the message: "Float64 " is 8 characters long, and the number ends
    // before " should".
    const std::string number = subnormal.error().substr(8, subnormal.error().find(" should") - 8);
    EXPECT_EQ(number.find('e'), std::string::npos) << number;
    // The digits must convert back to exactly the same double, so they may not be shortened too
    // far.
    EXPECT_EQ(std::strtod(number.c_str(), nullptr), std::bit_cast<double>(std::uint64_t(1)));
}

TEST(ConvexValueOrder, FollowsCasesThenPayloads)
{
    const auto less = [](const char *a, const char *b) { return Value::compare(valueOf(a), valueOf(b)) < 0; };
    // The kind decides before the payload: an Int64 sorts below a Float64, even 5 against 1.
    EXPECT_TRUE(Value::compare(Value::int64(5), Value::float64(1)) < 0);
    EXPECT_TRUE(Value::compare(Value::float64(-0.0), Value::float64(0.0)) < 0);
    const double nan = std::bit_cast<double>(0x7FF8000000000001ULL);
    EXPECT_TRUE(Value::compare(Value::float64(nan), Value::float64(nan)) == 0);
    // Negating a NaN flips its sign bit. Floats form one total order: negative NaN, negative
    // infinity, the numbers with -0.0 below 0.0, infinity, then positive NaN.
    EXPECT_TRUE(Value::compare(Value::float64(-nan), Value::float64(-std::numeric_limits<double>::infinity())) < 0);
    EXPECT_TRUE(Value::compare(Value::float64(std::numeric_limits<double>::infinity()), Value::float64(nan)) < 0);
    EXPECT_TRUE(Value::compare(Value::boolean(true), Value::string("")) < 0);
    EXPECT_TRUE(less(R"("ab")", R"("b")"));
    // A sequence that is a prefix of another sorts first; the same holds for objects below.
    EXPECT_TRUE(less("[1]", "[1,2]"));
    EXPECT_TRUE(less(R"({"a":1})", R"({"a":1,"b":0})"));
    // The first differing entry decides before the size does: a is 1 against 2, so the object with
    // more entries is still the lesser.
    EXPECT_TRUE(less(R"({"a":1,"b":0})", R"({"a":2})"));
    EXPECT_TRUE(Value::compare(Value::string("\xC3\xA9"), Value::string("z")) > 0); // bytes compare unsigned
}

TEST(ConvexValueText, DebugFormsHideNothingButErrorData)
{
    const Value value = valueOf(R"({"a":[null,true,"x\n"],"b":{"$bytes":"AQI="},"c":{"$integer":"BQAAAAAAAAA="}})");
    EXPECT_EQ(value.debugText(), R"(Object({"a": Array([Null, Boolean(true), String("x\n")]), "b": Bytes([1, 2]), "c": Int64(5)}))");
    EXPECT_EQ(FunctionResult::value(Value::float64(1)).debugText(), "Value(Float64(1.0))");
    EXPECT_EQ(FunctionResult::errorMessage("boom").debugText(), "boom");
    // The message is shown but the data attached to the error is not, since it may hold
    // application content.
    EXPECT_EQ(FunctionResult::convexError(ConvexError{"bad", Value::string("secret data")}).debugText(), R"(ConvexError("bad"))");
}

TEST(ConvexValue, DestroysDeepNestingWithoutRecursion)
{
    Value deep;
    // Built in memory because the JSON reader would refuse this depth. Each round wraps the nest
    // so far in a new one-element array.
    for (int i = 0; i < 1'000'000; ++i) {
        ValueArray wrapper;
        // Moving hands over the whole nest. A braced list would copy its element instead, because
        // the elements of an initializer_list are const.
        wrapper.push_back(std::move(deep));
        deep = Value::array(std::move(wrapper));
    }
    deep = Value(); // a recursive destructor would overflow the stack here
    // Reaching this line is the real result; the check confirms that a default Value is null.
    EXPECT_TRUE(deep.isNull());
}
