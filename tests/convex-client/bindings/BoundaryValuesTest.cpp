/*
 * Pins down the exact texts that cross the boundary between the client and its callers. One
 * direction writes values and function results as Convex JSON or as errors, the other reads
 * argument texts into values. The expected strings are compared whole, so a change in number
 * format, key order or wording shows up here.
 */
#include "convex-client/ConvexTestHelpers.h"

#include "convex-client/bindings/BoundaryValues.h"

#include <cmath>
#include <limits>

using namespace convex;
using convex::testing::valueOf;

TEST(ConvexBoundaryValues, WritesValuesInTheConvexJsonForm)
{
    // Integers are written as the base64 of eight little-endian bytes, so 256 is 00 01 followed by
    // six zero bytes. Floats always show a point or an exponent, which sets them apart from
    // integers: 1e15 is still written out while 1e16 is not, and 0.00001 is while 0.000001 is not.
    // Negative zero, the infinities and NaN take the $float form. Object keys are sorted by byte,
    // capitals first.
    const struct {
        Value value;
        const char *json;
    } cases[] = {
        {Value::int64(0), R"({"$integer":"AAAAAAAAAAA="})"},
        {Value::int64(-1), R"({"$integer":"//////////8="})"},
        {Value::int64(256), R"({"$integer":"AAEAAAAAAAA="})"},
        {Value::int64(std::numeric_limits<std::int64_t>::max()), R"({"$integer":"/////////38="})"},
        {Value::float64(1), "1.0"},
        {Value::float64(0.5), "0.5"},
        {Value::float64(0), "0.0"},
        {Value::float64(12.34), "12.34"},
        {Value::float64(-3), "-3.0"},
        {Value::float64(1e15), "1000000000000000.0"},
        {Value::float64(1e16), "1e16"},
        {Value::float64(0.00001), "0.00001"},
        {Value::float64(0.000001), "1e-6"},
        {Value::float64(0.00000015), "1.5e-7"},
        {Value::float64(1.5e300), "1.5e300"},
        {Value::float64(-0.0), R"({"$float":"AAAAAAAAAIA="})"},
        {Value::float64(std::numeric_limits<double>::infinity()), R"({"$float":"AAAAAAAA8H8="})"},
        {Value::float64(-std::numeric_limits<double>::infinity()), R"({"$float":"AAAAAAAA8P8="})"},
        {Value::float64(std::numeric_limits<double>::quiet_NaN()), R"({"$float":"AAAAAAAA+H8="})"},
        {Value::bytes(""), R"({"$bytes":""})"},
        {Value::bytes(std::string("\0\1\2", 3)), R"({"$bytes":"AAEC"})"},
        {valueOf(R"({"b":1,"a":2,"B":3})"), R"({"B":3.0,"a":2.0,"b":1.0})"},
        {valueOf("{}"), "{}"},
        {valueOf("[]"), "[]"},
        {Value::string("\"\t\x01/\xC3\xA9"), "\"\\\"\\t\\u0001/\xC3\xA9\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(valueJsonText(c.value), c.json) << c.json;
}

TEST(ConvexBoundaryValues, TurnsFunctionResultsIntoRepliesOrErrors)
{
    EXPECT_EQ(std::get<std::string>(handleDirectFunctionResult(FunctionResult::value(Value::int64(1)))), R"({"$integer":"AQAAAAAAAAA="})");
    EXPECT_EQ(std::get<ClientError>(handleDirectFunctionResult(FunctionResult::errorMessage("boom"))), ClientError::serverError("boom"));
    // Only the data of a ConvexError is passed on, here a null value written as "null". Its
    // message is dropped and must not appear in the text either.
    const auto thrown = std::get<ClientError>(handleDirectFunctionResult(FunctionResult::convexError({"secret message", Value()})));
    EXPECT_EQ(thrown, ClientError::convexError("null"));
    EXPECT_EQ(std::string(thrown.what()).find("secret"), std::string::npos);
}

TEST(ConvexBoundaryValues, ClientErrorTexts)
{
    EXPECT_STREQ(ClientError::internalError("x").what(), "InternalError: x");
    EXPECT_STREQ(ClientError::convexError("{}").what(), "ConvexError: {}");
    EXPECT_STREQ(ClientError::serverError("e").what(), "ServerError: e");
    // The debug form escapes quotes inside the message, whereas what() gives the message as it is.
    EXPECT_EQ(ClientError::internalError("a \"b\"").debugDescription(), R"(ClientError.InternalError(msg: "a \"b\""))");
    EXPECT_EQ(ClientError::convexError("1").debugDescription(), R"(ClientError.ConvexError(data: "1"))");
}

TEST(ConvexBoundaryValues, ConvertsArgumentTexts)
{
    // Each argument is a JSON text of its own. Spaces around it are accepted, and a bare 1 reads
    // as a float, while an int64 needs the $integer form.
    auto converted = convertJsonArgs({{"b", " 1 "}, {"a", R"({"$integer":"AQAAAAAAAAA="})"}, {"B", R"({"$float":"AAAAAAAAAAA="})"}});
    ASSERT_TRUE(converted.ok()) << converted.error();
    std::vector<std::string> names;
    for (const auto &[name, value] : converted.value())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(*converted.value().find("b"), Value::float64(1));
    EXPECT_EQ(*converted.value().find("a"), Value::int64(1));
    EXPECT_TRUE(convertJsonArgs({}).ok());

    // The prefix tells which stage failed: reading the JSON, or turning the tree into a Convex
    // value. Columns count from 1, so the stray 2 in "1 2" is at column 3.
    const struct {
        const char *text;
        const char *error;
    } failures[] = {
        {"1 2", "Invalid JSON data from FFI: trailing characters at line 1 column 3"},
        {"\"open", "Invalid JSON data from FFI: EOF while parsing a string at line 1 column 5"},
        {R"({"$float":"AAAAAAAA8D8="})", "Invalid Convex data from FFI: Float64 1 should be encoded as a number"},
        {R"({"$set":[]})", "Invalid Convex data from FFI: Received a Set which is no longer supported as a Convex type, with values: []"},
    };
    for (const auto &f : failures) {
        auto failed = convertJsonArgs({{"x", f.text}});
        ASSERT_FALSE(failed.ok()) << f.text;
        EXPECT_EQ(failed.error(), f.error);
    }
}
