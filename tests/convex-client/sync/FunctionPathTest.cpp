/*
 * Checks how UdfPath::fromString separates module path and function name, which texts it refuses
 * and with what exact message, and how canonicalize() fills in the parts left out. One table
 * drives accepted and refused inputs through the same loop, and generated names probe the length
 * limits. The last test reads the flags that a parsed module derives from its path components.
 */
#include "convex-client/sync/FunctionPath.h"

#include <gtest/gtest.h>

using namespace convex;

TEST(ConvexFunctionPath, ParsesAndCanonicalises)
{
    // The last colon separates the function: a:b:c gives module a:b and function c, and the colon
    // left in a:b.js is then refused. Without a colon the function is default, but messages: names
    // an empty identifier and fails. A lone _ passes as the file name because .js is added before
    // the check, while the directory _ in _/x has no alphanumeric character.
    const struct {
        const char *input;
        const char *textOrError;
        const char *canonical; // null when parsing fails
    } cases[] = {
        {"messages:list", "messages:list", "messages.js:list"},
        {"messages", "messages", "messages.js:default"},
        {"folder/messages.js:send", "folder/messages.js:send", "folder/messages.js:send"},
        {"dir/:f", "dir/:f", "dir.js:f"},
        {"dir//x:f", "dir//x:f", "dir//x.js:f"},
        {".js:f", ".js:f", ".js.js:f"},
        {"_:f", "_:f", "_.js:f"},
        {"a:b:c", "Path component a:b.js can only contain alphanumeric characters, underscores, or periods.", nullptr},
        {"messages.ts:list", "Module path (messages.ts) has an extension that isn't 'js'.", nullptr},
        {"messages.JS:list", "Module path (messages.JS) has an extension that isn't 'js'.", nullptr},
        {"/abs.js:f", "Module paths must be relative (/abs.js is absolute).", nullptr},
        {"./m:f", "Invalid path component CurDir in ./m.", nullptr},
        {"../m:f", "Invalid path component ParentDir in ../m.", nullptr},
        {":f", "Module path  doesn't have a filename.", nullptr},
        {"", "Module path  doesn't have a filename.", nullptr},
        {"a/..:f", "Module path a/.. doesn't have a filename.", nullptr},
        {"_/x:f", "Path component _ must have at least one alphanumeric character.", nullptr},
        {"messages:", "Identifier cannot be empty", nullptr},
        {"m:_", "Identifier _ cannot have exclusively underscores", nullptr},
        {"m:1abc", "Invalid first character '1' in 1abc: Identifiers must start with an alphabetic character or underscore", nullptr},
        {"m:a-b", "Identifier a-b has invalid character '-': Identifiers can only contain alphanumeric characters or underscores", nullptr},
        {"m:a\xC3\xA9", "Identifier a\xC3\xA9 has invalid character '\xC3\xA9': Identifiers can only contain alphanumeric characters or underscores", nullptr},
    };
    for (const auto &c : cases) {
        auto parsed = UdfPath::fromString(c.input);
        if (!c.canonical) {
            ASSERT_FALSE(parsed.ok()) << c.input;
            EXPECT_EQ(parsed.error(), c.textOrError) << c.input;
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error();
        // text() keeps the spelling of the input, so dir/ keeps its slash here and loses it only
        // in the canonical form.
        EXPECT_EQ(parsed.value().text(), c.textOrError);
        EXPECT_EQ(parsed.value().canonicalize().text(), c.canonical);
    }
    const auto named = [](const char *prefix, std::size_t count, char letter, const char *suffix) {
        std::string text = prefix;
        text.append(count, letter);
        return text += suffix;
    };
    // The limit counts the added .js: 61 letters plus 3 characters make exactly 64.
    EXPECT_TRUE(UdfPath::fromString(named("", 61, 'a', ":f")).ok());
    EXPECT_TRUE(UdfPath::fromString(named("m:", 64, 'a', "")).ok());
    EXPECT_EQ(UdfPath::fromString(named("m:", 65, 'a', "")).error(), "Identifier is too long (65 > maximum 64)");
    // 65 underscores break two rules, and the length is the one reported.
    EXPECT_EQ(UdfPath::fromString(named("m:", 65, '_', "")).error(), "Identifier is too long (65 > maximum 64)");
}

TEST(ConvexFunctionPath, TooLongComponentsAreQuotedOnACharacterBoundary)
{
    const std::string sixtyTwo(62, 'a');
    // 62 letters plus .js make 65 bytes. The quote keeps the first 64, which is why it ends in .j
    // before the dots.
    auto parsed = UdfPath::fromString(sixtyTwo + ":f");
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "Path component is too long (65 > maximum 64): " + sixtyTwo + ".j...");
    // The 64th byte falls inside a two-byte character: the quote stops before it.
    std::string wide(63, 'a');
    wide += "\xC3\xA9";
    std::string expected = "Path component is too long (65 > maximum 64): ";
    expected.append(63, 'a');
    expected += "...";
    EXPECT_EQ(checkValidPathComponent(wide).value(), expected);
}

TEST(ConvexFunctionPath, SetsTheModuleFlags)
{
    const auto module = [](const char *text) { return UdfPath::fromString(text).value().module(); };
    EXPECT_TRUE(module("_system/frontend/tables:list").isSystem());
    // _deps counts below another directory as well as at the start of the path.
    EXPECT_TRUE(module("actions/_deps/x:f").isDeps());
    EXPECT_TRUE(module("_deps/x:f").isDeps());
    EXPECT_TRUE(module("http").isHttp());
    EXPECT_TRUE(module("http.js").isHttp());
    EXPECT_TRUE(module("crons").isCron());
    // The http flag needs the module at the top level; the same file name inside a folder does not
    // set it.
    EXPECT_FALSE(module("folder/http.js").isHttp());
    EXPECT_EQ(UdfPath::fromString("m:f").value().debugText(), R"(UdfPath { module: "m", function: Some("f") })");
}
