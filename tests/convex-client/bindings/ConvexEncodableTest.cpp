#include "convex-client/bindings/ConvexEncodable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace convex;

TEST(ConvexEncodable, WritesEachArgumentKind)
{
    using List = ConvexEncodable::List;
    using Map = ConvexEncodable::Map;
    const struct {
        ConvexEncodable value;
        const char *json;
    } cases[] = {
        {1L, R"({"$integer":"AQAAAAAAAAA="})"},
        {-1L, R"({"$integer":"\/\/\/\/\/\/\/\/\/\/8="})"},
        {std::numeric_limits<std::int32_t>::min(), R"({"$integer":"AAAAgP\/\/\/\/8="})"},
        {std::numeric_limits<std::int64_t>::max(), R"({"$integer":"\/\/\/\/\/\/\/\/\/38="})"},
        {std::numeric_limits<std::int64_t>::min(), R"({"$integer":"AAAAAAAAAIA="})"},
        {1.5, "1.5"},
        {0.1f, "0.1"},
        {-0.0, R"({"$float":"AAAAAAAAAIA="})"},
        {-0.0f, R"({"$float":"AAAAAAAAAIA="})"},
        {std::numeric_limits<double>::infinity(), R"({"$float":"AAAAAAAA8H8="})"},
        {-std::numeric_limits<float>::infinity(), R"({"$float":"AAAAAAAA8P8="})"},
        {true, "true"},
        {"a\"b\\c/d\n", R"("a\"b\\c\/d\n")"},
        {ConvexEncodable(), "null"},
        {List{1L, ConvexEncodable(), "a"}, R"([{"$integer":"AQAAAAAAAAA="},null,"a"])"},
        {List{}, "[]"},
        {Map{{"b", 1.0}, {"a", ConvexEncodable()}, {"q\"", List{}}}, R"({"a":null,"b":1.0,"q\"":[]})"},
        {Map{}, "{}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.convexEncode(), c.json) << c.json;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ConvexEncodable(nan).convexEncode(), R"({"$float":"AAAAAAAA+H8="})");
}
