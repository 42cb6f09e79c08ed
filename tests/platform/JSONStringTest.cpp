/*
 * Checks the writing of JSON string literals, quotes included, against one table of texts. The
 * first test compares the UTF-8 writer and the UTF-16 writer with the expected literals, with
 * slashes left alone and escaped; the second parses the UTF-8 writer's output back with
 * nlohmann::json.
 */
#include "platform/JSONString.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string text;
    std::string literal;
    std::string literalWithSlash;
};

// The control-character row gives its length, 3, because its text starts with a zero byte that
// would otherwise end it. The 0x7f and UTF-8 rows expect their bytes unescaped.
const Case cases[] = {
    {"", R"("")", R"("")"},
    {"plain", R"("plain")", R"("plain")"},
    {"say \"hi\"", R"("say \"hi\"")", R"("say \"hi\"")"},
    {"C:\\temp", R"("C:\\temp")", R"("C:\\temp")"},
    {"a/b", R"("a/b")", R"("a\/b")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
    {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
    {"\x7f", "\"\x7f\"", "\"\x7f\""},
    {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
};

TEST(JSONString, EscapesQuotesBackslashesAndControlCharactersOnly)
{
    for (const Case &c : cases) {
        std::string bytes;
        JSONString::append(bytes, c.text);
        EXPECT_EQ(bytes, c.literal) << c.literal;
        std::string bytesWithSlash;
        JSONString::append(bytesWithSlash, c.text, JSONString::Slash::escaped);
        EXPECT_EQ(bytesWithSlash, c.literalWithSlash) << c.literal;

        // The UTF-16 writer gives the same text.
        const QString text = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(JSONString::quoted(text).toStdString(), c.literal) << c.literal;
        EXPECT_EQ(JSONString::quoted(text, JSONString::Slash::escaped).toStdString(), c.literalWithSlash) << c.literal;
        // Starting from "x" shows that append() adds to what is there and does not replace it.
        QString appended = QStringLiteral("x");
        JSONString::append(appended, text);
        EXPECT_EQ(appended.toStdString(), "x" + c.literal) << c.literal;
    }
}

TEST(JSONString, AJSONReaderReadsBackTheText)
{
    for (const Case &c : cases) {
        for (const JSONString::Slash slash : {JSONString::Slash::asIs, JSONString::Slash::escaped}) {
            std::string literal;
            JSONString::append(literal, c.text, slash);
            EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), c.text) << literal;
        }
    }
}

} // namespace
