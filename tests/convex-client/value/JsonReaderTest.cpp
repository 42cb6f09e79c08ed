/*
 * Checks the two text layers below the value decoder. readJsonText must report the line and column
 * of an error, keep members as written, and limit nesting; Base64 must round-trip bytes and refuse
 * malformed text by byte value and offset.
 */
#include "convex-client/value/JsonReading.h"
#include "platform/Base64.h"

#include <gtest/gtest.h>

using namespace convex;

TEST(ConvexJsonReader, GivesPositionedMessages)
{
    // Columns start at 1 and name the offending character: in [1 2] the 2 is the fourth. At the
    // end of input the column is that of the last character read, so the empty text gives 0. A
    // newline starts the count again.
    const struct {
        std::string text;
        const char *error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\n x", "trailing characters at line 2 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
    };
    for (const auto &c : cases) {
        auto result = readJsonText(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error(), c.error) << c.text;
    }
}

TEST(ConvexJsonReader, KeepsOrderDuplicatesAndNumberKinds)
{
    auto tree = readJsonText(R"({"b":18446744073709551615,"a":-1,"b":1.0})");
    ASSERT_TRUE(tree.ok());
    // Members are a list of pairs and not a map, so both b entries survive in order. The message
    // decoder needs this to report duplicate fields.
    const auto &members = tree.value().object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].first, "b");
    // This number is 2^64 - 1, which fits only an unsigned 64-bit integer.
    EXPECT_EQ(members[0].second.kind(), JSONTreeValue::Kind::unsignedInteger);
    EXPECT_EQ(members[1].second.kind(), JSONTreeValue::Kind::signedInteger);
    EXPECT_EQ(members[2].second.kind(), JSONTreeValue::Kind::real);
    EXPECT_EQ(compactJSON(tree.value()), R"({"b":18446744073709551615,"a":-1,"b":1.0})");
}

TEST(ConvexJsonReader, RefusesNestingOf128Levels)
{
    const auto nested = [](int levels) { return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']'); };
    // 127 levels are the deepest accepted; the 128th opening bracket is refused at its own column.
    EXPECT_TRUE(readJsonText(nested(127)).ok());
    auto tooDeep = readJsonText(nested(128));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error(), "recursion limit exceeded at line 1 column 128");
    // Far beyond the limit the reader must still return an error and not use up the stack.
    EXPECT_FALSE(readJsonText(nested(100000)).ok());
}

TEST(Base64Codec, RoundTripsAndRefusesStrictly)
{
    // The last sample needs an explicit length because it contains a null byte.
    for (const std::string &bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\xFF\x00\x80", 3)}) {
        const std::string text = Base64::encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(std::get<std::string>(Base64::decode(text)), bytes);
    }
    // Missing padding is accepted, but padding that is present must be correct.
    EXPECT_EQ(std::get<std::string>(Base64::decode("Zm8")), "fo");
    EXPECT_EQ(std::get<Base64::DecodeError>(Base64::decode("Zm8=A")).message, "Invalid byte 65, offset 4.");
    EXPECT_EQ(std::get<Base64::DecodeError>(Base64::decode("Z===")).message, "Invalid byte 61, offset 1.");
    // Three symbols carry 18 bits for two bytes, so the last two bits must be zero. The symbol 9
    // has index 61, binary 111101, and leaves a bit set.
    EXPECT_EQ(std::get<Base64::DecodeError>(Base64::decode("Zm9=")).message, "Invalid last symbol 57, offset 2.");
}
