/*
 * Tests the path between BSON and its JSON text in both directions, with libbson's reader and
 * canonical output as the reference. Printer tests start from documents libbson built, and parser
 * tests compare the parsed result with libbson's canonical text. Refusal tests pin the error
 * description and the key path, while the round-trip tests chain both directions and compare
 * bytes. Nesting depth links the two sides, because the parser also refuses a value whose printed
 * form would be too deep to read back. The last test drives the underlying JSON decoder directly.
 */
#include "support/mongodb/MongoTestSupport.h"
#include "support/Caught.h"

#include "drivers/mongodb/ExtendedJSON.h"
#include "drivers/mongodb/JSONDecoder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace {

// formatValue of the only field of a document.
QString valueText(const BsonDocument &document)
{
    // A fresh iterator stands before the first field, so bson_iter_next has to run before there is
    // a value to format.
    bson_iter_t iter;
    EXPECT_TRUE(bson_iter_init(&iter, document.get()) && bson_iter_next(&iter));
    return ExtendedJSON::formatValue(iter);
}

// The parse failure of text, or an empty error when it parses.
DecodingError parseFailure(const QString &text)
{
    // A successful parse is reported as an error described as "parsed". Callers can then compare
    // descriptions directly, and a text that should have failed shows up as a mismatch in the test
    // output.
    return caught<DecodingError>([&] { ExtendedJSON::parseDocument(text); })
        .value_or(DecodingError(DecodingError::Kind::typeMismatch, QStringLiteral("parsed")));
}

// Wraps inner in depth pairs of open and close, so nested(2, "[", "]", "1") gives [[1]]. An
// enclosing root object is not counted and adds one more level.
QString nested(int depth, const QString &open, const QString &close, const QString &inner)
{
    QString text = inner;
    for (int i = 0; i < depth; ++i)
        text = open + text + close;
    return text;
}

} // namespace

TEST(ExtendedJSONPrinter, LaysOutDocumentsAndArraysByLevel)
{
    const BsonDocument document = libbsonDocument(R"({"a": {"$numberInt": "1"}, "b": ["x", "y"]})");
    EXPECT_EQ(ExtendedJSON::formatDocument(document.get()),
              "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    \"y\"\n  ]\n}");
    // The document browser's call: level 1, first line not indented.
    EXPECT_EQ(ExtendedJSON::formatDocument(document.get(), false, std::nullopt, 1, false, 2),
              "{\n    \"a\": 1,\n    \"b\": [\n      \"x\",\n      \"y\"\n    ]\n  }");
    // An empty document still puts its closing brace on a line of its own, indented for its level:
    // two spaces at level 1 with a width of 2.
    const BsonDocument empty = libbsonDocument("{}");
    EXPECT_EQ(ExtendedJSON::formatDocument(empty.get(), false, std::nullopt, 1, false, 2), "{\n  }");

    const BsonDocument inArray = libbsonDocument(R"({"list": [{"k": true}, []], "o": {}})");
    EXPECT_EQ(ExtendedJSON::formatDocument(inArray.get()),
              "{\n  \"list\": [\n    {\n      \"k\": true\n    },\n    [\n    ]\n  ],\n  \"o\": {\n  }\n}");
    // The second argument selects brackets instead of braces, and the key is escaped like any
    // other string. Here the fifth argument is true, so the first line is indented as well, by
    // four spaces for level 1 at width 4.
    EXPECT_EQ(ExtendedJSON::formatDocument(empty.get(), true, QStringLiteral("k\"ey"), 1, true, 4),
              "    \"k\\\"ey\": [\n    ]");
}

TEST(ExtendedJSONPrinter, WritesOneFormPerType)
{
    // Only a 32-bit integer prints as a bare whole number. A 64-bit one is wrapped and a double
    // keeps a point or an exponent, so the type can be recovered from the text. Dates print as ISO
    // text without a zero fraction, but 253402300800000 ms is the first moment of year 10000 and
    // falls back to milliseconds. An embedded document is not handled by formatValue, which gives
    // the "unsupported_type" text; formatDocument lays those out.
    const struct {
        const char *canonicalInput;
        QString printed;
    } cases[] = {
        {R"({"v": {"$oid": "5F1F0E2A9C1D4B3A2E1F0A9B"}})", R"({ "$oid": "5f1f0e2a9c1d4b3a2e1f0a9b" })"},
        {R"({"v": {"$numberInt": "-7"}})", "-7"},
        {R"({"v": {"$numberLong": "42"}})", R"({ "$numberLong": "42" })"},
        {R"({"v": {"$numberDouble": "1.0"}})", "1.0"},
        {R"({"v": {"$numberDouble": "-2.25"}})", "-2.25"},
        {R"({"v": {"$numberDouble": "1e-05"}})", "1e-05"},
        {R"({"v": {"$numberDouble": "1e+16"}})", "1e+16"},
        {R"({"v": {"$numberDouble": "-0.0"}})", "-0.0"},
        {R"({"v": {"$numberDouble": "NaN"}})", R"({ "$numberDouble": "NaN" })"},
        {R"({"v": {"$numberDouble": "-Infinity"}})", R"({ "$numberDouble": "-Infinity" })"},
        {R"({"v": {"$numberDecimal": "1.50"}})", R"({ "$numberDecimal": "1.50" })"},
        {R"({"v": "say \"hi\"\n\u0001"})", R"("say \"hi\"\n\u0001")"},
        {R"({"v": false})", "false"},
        {R"({"v": null})", "null"},
        {R"({"v": {"$binary": {"base64": "AQID", "subType": "80"}}})",
         R"({ "$binary": { "base64": "AQID", "subType": "80" } })"},
        {R"({"v": {"$binary": {"base64": "", "subType": "00"}}})", R"({ "$binary": { "base64": "", "subType": "00" } })"},
        {R"({"v": {"$date": {"$numberLong": "1709647629123"}}})", R"({ "$date": "2024-03-05T14:07:09.123Z" })"},
        {R"({"v": {"$date": {"$numberLong": "0"}}})", R"({ "$date": "1970-01-01T00:00:00Z" })"},
        {R"({"v": {"$date": {"$numberLong": "253402300800000"}}})",
         R"({ "$date": { "$numberLong": "253402300800000" } })"},
        {R"({"v": {"$timestamp": {"t": 4294967295, "i": 1}}})", R"({ "$timestamp": { "t": 4294967295, "i": 1 } })"},
        {R"({"v": {"$regularExpression": {"pattern": "a/b", "options": "i"}}})",
         R"({ "$regularExpression": { "pattern": "a/b", "options": "i" } })"},
        {R"({"v": {"$minKey": 1}})", R"({ "$minKey": 1 })"},
        {R"({"v": {"$maxKey": 1}})", R"({ "$maxKey": 1 })"},
        {R"j({"v": {"$code": "f()"}})j", R"j({ "$code": "f()" })j"},
        {R"j({"v": {"$code": "g(x)", "$scope": {"x": {"$numberInt": "1"}}}})j", R"j({ "$code": "g(x)", "$scope": { "x": 1 } })j"},
        {R"({"v": {"$symbol": "s"}})", R"({ "$symbol": "s" })"},
        {R"({"v": {"$undefined": true}})", R"({ "$undefined": true })"},
        {R"({"v": {"$dbPointer": {"$ref": "c", "$id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}}}})",
         R"({ "$dbPointer": { "$ref": "c", "$id": { "$oid": "5f1f0e2a9c1d4b3a2e1f0a9b" } } })"},
        {R"({"v": {"a": 1}})", R"("unsupported_type")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(valueText(libbsonDocument(c.canonicalInput)), c.printed) << c.canonicalInput;
}

TEST(ExtendedJSONParser, ReadsNumberKindsOrderAndDuplicates)
{
    // A bare integer takes the smallest type that holds it: -2147483648 is still 32-bit, while
    // 2147483648 and -2147483649 are each one step outside and become 64-bit. The point in 1.0 is
    // enough to make it a double.
    const BsonDocument numbers = ExtendedJSON::parseDocument(
        R"({"a": 1, "b": -1, "c": 2147483648, "d": -2147483649, "e": 9223372036854775807, "f": 1.0, "g": -2147483648})");
    EXPECT_EQ(canonical(numbers),
              canonicalOf(R"({"a": {"$numberInt": "1"}, "b": {"$numberInt": "-1"}, "c": {"$numberLong": "2147483648"},
                              "d": {"$numberLong": "-2147483649"}, "e": {"$numberLong": "9223372036854775807"},
                              "f": {"$numberDouble": "1.0"}, "g": {"$numberInt": "-2147483648"}})"));

    // Members go into BSON in text order and a repeated key is kept, so both b fields survive on
    // either side of a. Code that collects members in a map would lose this.
    const BsonDocument ordered = ExtendedJSON::parseDocument(R"({"b": 1, "a": 2, "b": 3})");
    EXPECT_EQ(canonical(ordered), R"({ "b" : { "$numberInt" : "1" }, "a" : { "$numberInt" : "2" }, "b" : { "$numberInt" : "3" } })");

    EXPECT_EQ(canonical(ExtendedJSON::parseDocument("{}")), "{ }");
    EXPECT_EQ(canonical(ExtendedJSON::parseDocument(R"({"s": "caf\u00e9 \ud83d\ude00", "n": null, "t": true})")),
              canonicalOf(R"({"s": "café 😀", "n": null, "t": true})"));
}

TEST(ExtendedJSONParser, RefusesTextThatIsNotStrictJSON)
{
    // The inputs are bytes rather than QString because one row holds \xFF, which is not valid
    // UTF-8. Well-formed JSON with another root gets its own message; the rest share the general
    // one, including 1e400, which is beyond the range of a double.
    const struct {
        QByteArray text;
        QString description;
    } cases[] = {
        {"", "Failed to parse JSON"},
        {"   ", "Failed to parse JSON"},
        {"[1]", "Root is not a JSON object"},
        {"\"text\"", "Root is not a JSON object"},
        {"{} {}", "Failed to parse JSON"},
        {"{\"a\": 1,}", "Failed to parse JSON"},
        {"{'a': 1}", "Failed to parse JSON"},
        {"{\"a\": NaN}", "Failed to parse JSON"},
        {"{\"a\": inf}", "Failed to parse JSON"},
        {"{\"a\": 1 /* note */}", "Failed to parse JSON"},
        {"\xEF\xBB\xBF{}", "Failed to parse JSON"},
        {"{\"a\": \"\xFF\"}", "Failed to parse JSON"},
        {"{\"a\": 01}", "Failed to parse JSON"},
        {"{\"a\": 1e400}", "Failed to parse JSON"},
    };
    for (const auto &c : cases) {
        try {
            ExtendedJSON::decodeDocument(c.text);
            ADD_FAILURE() << "parsed: " << c.text.toStdString();
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.description(), c.description) << c.text.toStdString();
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            // The failure concerns the text as a whole, so there is no key path to report.
            EXPECT_TRUE(error.codingPath().isEmpty());
        }
    }
}

TEST(ExtendedJSONParser, LimitsNestingToOneHundredLevels)
{
    // The root object is the first level.
    EXPECT_NO_THROW(ExtendedJSON::parseDocument(nested(99, "{\"a\": ", "}", "1")));
    // The root object plus 99 arrays makes exactly 100 levels, the deepest text accepted. Objects
    // and arrays count alike.
    EXPECT_NO_THROW(ExtendedJSON::parseDocument("{\"a\": " + nested(99, "[", "]", "1") + "}"));
    EXPECT_EQ(parseFailure(nested(101, "{\"a\": ", "}", "1")).description(), "Failed to parse JSON");
    // One array more than the accepted case: the root plus 100 arrays is 101 levels.
    EXPECT_EQ(parseFailure("{\"a\": " + nested(100, "[", "]", "1") + "}").description(), "Failed to parse JSON");
    // Far deeper text fails the same way instead of exhausting the stack.
    EXPECT_EQ(parseFailure(QString(200000, QLatin1Char('['))).description(), "Failed to parse JSON");
}

TEST(ExtendedJSONParser, ReadsWrappersAndPassesQueryOperatorsThrough)
{
    // Each input is read by the parser and compared with canonical text for the value it should
    // mean. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows that the digits
    // are not read through one. 0x1p-2 is 1 times 2^-2, or 0.25, and 16:07:09+02:00 is the same
    // instant as 14:07:09Z. Operators such as $gt and $in stay ordinary keys, but the values
    // inside them are still converted.
    const struct {
        const char *input;
        const char *expectedCanonical;
    } cases[] = {
        {R"({"v": {"$oid": "5F1F0E2A9C1D4B3A2E1F0A9B"}})", R"({"v": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}})"},
        {R"({"v": {"$numberLong": "9007199254740993"}})", R"({"v": {"$numberLong": "9007199254740993"}})"},
        {R"({"v": {"$numberLong": "+5"}})", R"({"v": {"$numberLong": "5"}})"},
        {R"({"v": {"$numberInt": "-2147483648"}})", R"({"v": {"$numberInt": "-2147483648"}})"},
        {R"({"v": {"$numberDouble": "-Infinity"}})", R"({"v": {"$numberDouble": "-Infinity"}})"},
        {R"({"v": {"$numberDouble": "0x1p-2"}})", R"({"v": {"$numberDouble": "0.25"}})"},
        {R"({"v": {"$numberDecimal": "NaN"}})", R"({"v": {"$numberDecimal": "NaN"}})"},
        {R"({"v": {"$numberDecimal": "-1.50E+3"}})", R"({"v": {"$numberDecimal": "-1.50E+3"}})"},
        {R"({"v": {"$date": "2024-03-05T14:07:09Z"}})", R"({"v": {"$date": {"$numberLong": "1709647629000"}}})"},
        {R"({"v": {"$date": "2024-03-05T14:07:09.123Z"}})", R"({"v": {"$date": {"$numberLong": "1709647629123"}}})"},
        {R"({"v": {"$date": "2024-03-05T16:07:09+02:00"}})", R"({"v": {"$date": {"$numberLong": "1709647629000"}}})"},
        {R"({"v": {"$date": {"$numberLong": "0"}}})", R"({"v": {"$date": {"$numberLong": "0"}}})"},
        {R"({"v": {"$date": {"$numberLong": "-1"}}})", R"({"v": {"$date": {"$numberLong": "-1"}}})"},
        {R"({"v": {"$timestamp": {"i": 7, "t": 4294967295}}})", R"({"v": {"$timestamp": {"t": 4294967295, "i": 7}}})"},
        {R"({"v": {"$binary": {"base64": "AQID", "subType": "4"}}})", R"({"v": {"$binary": {"base64": "AQID", "subType": "04"}}})"},
        {R"({"v": {"$regex": {"pattern": "^a", "options": "i"}}})", R"({"v": {"$regularExpression": {"pattern": "^a", "options": "i"}}})"},
        {R"({"v": {"$minKey": 1}, "w": {"$maxKey": 1}})", R"({"v": {"$minKey": 1}, "w": {"$maxKey": 1}})"},
        {R"j({"v": {"$code": "f()"}})j", R"j({"v": {"$code": "f()"}})j"},
        {R"({"age": {"$gt": 30}})", R"({"age": {"$gt": {"$numberInt": "30"}}})"},
        {R"({"_id": {"$in": [{"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}]}})",
         R"({"_id": {"$in": [{"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}]}})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonical(ExtendedJSON::parseDocument(QString::fromUtf8(c.input))), canonicalOf(c.expectedCanonical)) << c.input;

    // Forms libbson's reader would take as wrappers stay ordinary members here.
    const struct {
        const char *input;
        // Written out as literal text, because passing it through libbson's reader would turn some
        // of these forms into wrappers. A $regex holding a string stays a query operator, and an
        // extra member beside $oid makes the object an ordinary document.
        const char *expected;
    } passThrough[] = {
        {R"({"name": {"$regex": "^a"}})", R"({ "name" : { "$regex" : "^a" } })"},
        {R"({"name": {"$regex": "^a", "$options": "i"}})", R"({ "name" : { "$regex" : "^a", "$options" : "i" } })"},
        {R"({"d": {"$foo": 1}})", R"({ "d" : { "$foo" : { "$numberInt" : "1" } } })"},
        {R"({"d": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b", "x": 1}})",
         R"({ "d" : { "$oid" : "5f1f0e2a9c1d4b3a2e1f0a9b", "x" : { "$numberInt" : "1" } } })"},
    };
    for (const auto &c : passThrough)
        EXPECT_EQ(canonical(ExtendedJSON::parseDocument(QString::fromUtf8(c.input))), c.expected) << c.input;
}

TEST(ExtendedJSONParser, NamesTheKeyPathOfAMalformedValue)
{
    // typeName is the type of the value the wrapper holds, not the type it wanted: 5 is UInt64, -3
    // is Int64 and an object is Document. A bad part inside a wrapper is blamed on the outer one,
    // so a $date with a broken $numberLong reports $date and Document. The range rows sit just
    // outside: 2147483648 for 32 signed bits, 4294967296 for 32 unsigned bits and 100 for a
    // two-digit hex subtype.
    const struct {
        const char *value;
        const char *wrapper;
        const char *typeName;
    } cases[] = {
        {R"({"$oid": "5f1f0e2a9c1d4b3a2e1f0a9"})", "$oid", "String"},
        {R"({"$oid": 5})", "$oid", "UInt64"},
        {R"({"$numberInt": "2147483648"})", "$numberInt", "String"},
        {R"({"$numberInt": " 1"})", "$numberInt", "String"},
        {R"({"$numberLong": "12a"})", "$numberLong", "String"},
        {R"({"$numberLong": -3})", "$numberLong", "Int64"},
        {R"({"$numberDouble": "abc"})", "$numberDouble", "String"},
        {R"({"$numberDecimal": "abc"})", "$numberDecimal", "String"},
        {R"({"$numberDecimal": 1.5})", "$numberDecimal", "Double"},
        {R"({"$date": "2024-03-05T14:07:09"})", "$date", "String"},
        {R"({"$date": "2024-02-30T14:07:09Z"})", "$date", "String"},
        {R"({"$date": 5})", "$date", "UInt64"},
        {R"({"$date": {"$numberLong": "x"}})", "$date", "Document"},
        {R"({"$timestamp": {"t": -1, "i": 0}})", "$timestamp", "Document"},
        {R"({"$timestamp": {"t": 4294967296, "i": 0}})", "$timestamp", "Document"},
        {R"({"$binary": {"base64": "AQI", "subType": "00"}})", "$binary", "Document"},
        {R"({"$binary": {"base64": "AQID", "subType": "100"}})", "$binary", "Document"},
        {R"({"$binary": "AQID"})", "$binary", "String"},
        {R"({"$regex": {"pattern": 1, "options": ""}})", "$regex", "Document"},
        {R"({"$regex": 5})", "$regex", "UInt64"},
        {R"({"$code": null})", "$code", "NSNull"},
        {R"({"$undefined": false})", "$undefined", "Bool"},
        {R"({"$symbol": []})", "$symbol", "Array<Any>"},
    };
    for (const auto &c : cases) {
        // The value is placed second in an array inside two objects, so the path must combine
        // member names with the array index: user, list, 1, then the wrapper.
        const QString text = QStringLiteral("{\"user\": {\"list\": [0, ") + QString::fromUtf8(c.value) + QStringLiteral("]}}");
        const DecodingError error = parseFailure(text);
        const QString wrapper = QString::fromLatin1(c.wrapper);
        EXPECT_EQ(error.codingPath(), (QStringList{"user", "list", "1", wrapper})) << c.value;
        // Only the start and the end of the description are pinned, which leaves the wording
        // between them free to change.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Invalid ") + wrapper + QStringLiteral(" format with value of type ")
                                                   + QString::fromLatin1(c.typeName)))
            << error.description().toStdString();
        EXPECT_TRUE(error.description().endsWith(QStringLiteral("at key path \"user.list.1.") + wrapper + QStringLiteral("\"")))
            << error.description().toStdString();
    }

    // This is 2^64 - 1, which the JSON decoder can hold as unsigned but a signed 64-bit BSON
    // integer cannot. It is refused rather than wrapped around or rounded, and as a bare number it
    // has no wrapper name at the end of its path.
    const DecodingError tooLarge = parseFailure(R"({"n": {"m": 18446744073709551615}})");
    EXPECT_EQ(tooLarge.codingPath(), (QStringList{"n", "m"}));
    EXPECT_EQ(tooLarge.description(),
              "Integer 18446744073709551615 does not fit in a signed 64-bit integer at key path \"n.m\"");

    // The reason given by the decimal parser has to survive inside the decoding error, so the user
    // sees more than a general format message.
    const DecodingError decimal = parseFailure(R"({"price": {"$numberDecimal": "1E6145"}})");
    EXPECT_TRUE(decimal.description().contains("Overflow Error: 1E6145")) << decimal.description().toStdString();
}

// BSON strings, code among them, may hold NUL: code text keeps every byte through the
// parser and the printer, with or without scope.
TEST(ExtendedJSON, CodeWithNulRoundTrips)
{
    const BsonDocument parsed = ExtendedJSON::parseDocument(
        QStringLiteral(R"j({"code": {"$code": "a\u0000b\""}, "scoped": {"$code": "\u0000x\u0000", "$scope": {"k": 1}}})j"));
    bson_iter_t iter;
    uint32_t length = 0;
    ASSERT_TRUE(bson_iter_init_find(&iter, parsed.get(), "code") && BSON_ITER_HOLDS_CODE(&iter));
    const char *code = bson_iter_code(&iter, &length);
    // Both strings are built with an explicit length, since a NUL would otherwise end them early.
    // The expected four bytes are a, NUL, b and a quote.
    EXPECT_EQ(std::string(code, length), std::string("a\0b\"", 4));
    ASSERT_TRUE(bson_iter_init_find(&iter, parsed.get(), "scoped") && BSON_ITER_HOLDS_CODEWSCOPE(&iter));
    uint32_t scopeLength = 0;
    const uint8_t *scopeData = nullptr;
    code = bson_iter_codewscope(&iter, &length, &scopeLength, &scopeData);
    EXPECT_EQ(std::string(code, length), std::string("\0x\0", 3));
    // bson_init_static makes a view over the scope bytes without copying them, so parsed has to
    // stay alive while scope is used, and scope needs no bson_destroy.
    bson_t scope;
    ASSERT_TRUE(bson_init_static(&scope, scopeData, scopeLength));
    EXPECT_EQ(canonical(&scope), canonicalOf(R"({"k": {"$numberInt": "1"}})"));
    // Checks that the parsed bytes form a well-structured document, which matters here because the
    // code lengths cannot be found by searching for a NUL.
    EXPECT_TRUE(bson_validate(parsed.get(), BSON_VALIDATE_NONE, nullptr));

    const QString printed = ExtendedJSON::formatDocument(parsed.get(), false, std::nullopt, 1, false, 2);
    EXPECT_TRUE(printed.contains(QStringLiteral(R"("a\u0000b\"")"))) << printed.toStdString();
    const BsonDocument again = ExtendedJSON::parseDocument(printed);
    EXPECT_TRUE(bson_equal(again.get(), parsed.get())) << printed.toStdString();
}

// A malformed code with scope names the member at fault and the type it holds.
TEST(ExtendedJSON, MalformedCodeWithScopeNamesTheFaultyMember)
{
    // Unlike wrappers whose inner faults are blamed on the whole, here the path ends in whichever
    // of $code and $scope is wrong. An array is refused as a scope even though BSON stores arrays
    // in the same layout as documents.
    const struct {
        const char *value;
        const char *wrapper;
        const char *typeName;
    } cases[] = {
        {R"j({"$code": 5, "$scope": {}})j", "$code", "UInt64"},
        {R"j({"$code": "f()", "$scope": "x"})j", "$scope", "String"},
        {R"j({"$code": "f()", "$scope": [1]})j", "$scope", "Array<Any>"},
    };
    for (const auto &c : cases) {
        const DecodingError error = parseFailure(QStringLiteral("{\"v\": ") + QString::fromUtf8(c.value) + QLatin1Char('}'));
        const QString wrapper = QString::fromLatin1(c.wrapper);
        EXPECT_EQ(error.codingPath(), (QStringList{"v", wrapper})) << c.value;
        // The space after the type name makes the match end there, so a longer name that merely
        // starts the same way would not pass.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Invalid ") + wrapper + QStringLiteral(" format with value of type ")
                                                   + QString::fromLatin1(c.typeName) + QLatin1Char(' ')))
            << error.description().toStdString();
    }
}

TEST(ExtendedJSON, RoundTripsEveryBSONType)
{
    // Built by libbson's own reader; printed and read back, the bytes must be the same.
    const BsonDocument original = libbsonDocument(R"j({
        "_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"},
        "double": {"$numberDouble": "1.5"}, "whole": {"$numberDouble": "5.0"}, "tiny": {"$numberDouble": "1e-300"},
        "huge": {"$numberDouble": "1.7976931348623157e+308"}, "negativeZero": {"$numberDouble": "-0.0"},
        "nan": {"$numberDouble": "NaN"}, "inf": {"$numberDouble": "Infinity"}, "minusInf": {"$numberDouble": "-Infinity"},
        "string": "quote \" backslash \\ tab \t nul \u0000 end", "empty": "",
        "document": {"inner": {"deeper": [{"$numberInt": "1"}, {"x": null}]}},
        "array": [{"$numberInt": "1"}, "two", [], {}],
        "binary": {"$binary": {"base64": "AAECAwQ=", "subType": "00"}},
        "uuid": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}},
        "userBinary": {"$binary": {"base64": "/w==", "subType": "80"}},
        "undefined": {"$undefined": true},
        "bool": true,
        "date": {"$date": {"$numberLong": "1709647629123"}},
        "beforeEpoch": {"$date": {"$numberLong": "-86399999"}},
        "farFuture": {"$date": {"$numberLong": "300000000000000"}},
        "null": null,
        "regex": {"$regularExpression": {"pattern": "^a\"b", "options": "imx"}},
        "pointer": {"$dbPointer": {"$ref": "things", "$id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9c"}}},
        "code": {"$code": "function () { return \"x\"; }"},
        "symbol": {"$symbol": "sym"},
        "codeWithScope": {"$code": "f(a)", "$scope": {"a": {"$numberLong": "3"}, "b": [true]}},
        "int32": {"$numberInt": "-2147483648"},
        "timestamp": {"$timestamp": {"t": 4294967295, "i": 4294967295}},
        "smallInt64": {"$numberLong": "5"},
        "bigInt64": {"$numberLong": "-9223372036854775808"},
        "decimal": {"$numberDecimal": "1.50"},
        "decimalNaN": {"$numberDecimal": "NaN"},
        "decimalLarge": {"$numberDecimal": "-1.000000000000000000000000000000000E+6144"},
        "minKey": {"$minKey": 1},
        "maxKey": {"$maxKey": 1}
    })j");
    const QString printed = ExtendedJSON::formatDocument(original.get(), false, std::nullopt, 1, false, 2);
    const BsonDocument parsed = ExtendedJSON::parseDocument(printed);
    // Canonical text is compared first because a mismatch there shows the differing field.
    // bson_equal then settles it on the raw bytes.
    EXPECT_EQ(canonical(parsed), canonical(original)) << printed.toStdString();
    EXPECT_TRUE(bson_equal(parsed.get(), original.get()));
    // A second pass prints the same text.
    EXPECT_EQ(ExtendedJSON::formatDocument(parsed.get(), false, std::nullopt, 1, false, 2), printed);
}

// Text that parses prints as text that reads back to the same bytes and prints the same again.
TEST(ExtendedJSON, ParsedTextRoundTripsThroughThePrinter)
{
    // The root and 98 arrays make 99 levels. 3000000000 is too large for 32 bits, so it prints
    // inside a $numberLong wrapper, which is the hundredth level.
    const QString deepInteger = QStringLiteral("{\"a\": ") + nested(98, "[", "]", "3000000000") + QLatin1Char('}');
    // One hour east of UTC puts this time in the year before 0001, so it prints as milliseconds
    // with $numberLong inside $date. Root and 97 arrays make 98 levels, and the two wrappers bring
    // it to exactly 100.
    const QString deepDate = QStringLiteral("{\"a\": ")
        + nested(97, "[", "]", R"({"$date": "0001-01-01T00:00:00+01:00"})") + QLatin1Char('}');
    // The NaN rows carry a sign or a payload that the printed "NaN" cannot show. The bytes match
    // after a second reading only if the parser stores one and the same NaN for all these
    // spellings.
    const QString cases[] = {
        R"({"v": {"$numberDouble": "-NaN"}})",
        R"j({"v": {"$numberDouble": "nan(0x5)"}})j",
        // The wrappers these print as reach the deepest level the reader takes.
        deepInteger,
        deepDate,
    };
    for (const QString &text : cases) {
        const BsonDocument parsed = ExtendedJSON::parseDocument(text);
        const QString printed = ExtendedJSON::formatDocument(parsed.get());
        // Tried through parseFailure first, so that text the parser refuses stops the test with
        // that text in the message instead of an exception from the parse below.
        const DecodingError failure = parseFailure(printed);
        ASSERT_EQ(failure.description(), "parsed") << printed.toStdString();
        const BsonDocument again = ExtendedJSON::parseDocument(printed);
        EXPECT_TRUE(bson_equal(parsed.get(), again.get())) << printed.toStdString();
        EXPECT_EQ(ExtendedJSON::formatDocument(again.get()), printed);
    }
}

// A value whose printed wrappers would nest past the reader's limit is refused where it stands.
TEST(ExtendedJSONParser, RefusesValuesThatWouldPrintTooDeep)
{
    // Each row is one array deeper than the deepest accepted text. Root, 99 arrays and a
    // $numberLong wrapper make 101 levels; root, 98 arrays and the two wrappers of an out-of-range
    // date also make 101. The second date is in year 10000 once moved to UTC. All four inputs are
    // within 100 levels as written, so only the printed form breaks the limit.
    const struct {
        int arrays;
        const char *innermost;
    } cases[] = {
        {99, "3000000000"},
        {99, "-3000000000"},
        {98, R"({"$date": "0001-01-01T00:00:00+01:00"})"},
        {98, R"({"$date": "9999-12-31T23:59:59-01:00"})"},
    };
    for (const auto &c : cases) {
        const DecodingError error =
            parseFailure(QStringLiteral("{\"a\": ") + nested(c.arrays, "[", "]", c.innermost) + QLatin1Char('}'));
        // The value is the sole element of each array, hence one ".0" per array. The path stops at
        // the value itself, with no wrapper name added.
        EXPECT_EQ(error.codingPath().join(QLatin1Char('.')), QStringLiteral("a") + QStringLiteral(".0").repeated(c.arrays))
            << c.innermost;
        EXPECT_TRUE(error.description().startsWith("Nesting is deeper than 100 levels once printed"))
            << error.description().toStdString();
    }
}

TEST(JSONDecoder, KeepsTheThreeNumberKindsApart)
{
    // The first number is the largest unsigned 64-bit value and the second the smallest signed
    // one. The last is 2^64, one more than the first, and falls back to a real instead of failing,
    // so large integers can lose digits at this stage.
    JSONDecoder decoder(QByteArray(R"({"u": 18446744073709551615, "s": -9223372036854775808, "r": 2.5, "big": 18446744073709551616})"));
    decoder.parse();
    // parse() reports failure through the error member, so it has to be checked before the root is
    // used. The size check that follows likewise guards the indexing.
    ASSERT_FALSE(decoder.error.has_value());
    const JSONTreeValue::Object &members = decoder.rootObject();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].second.kind(), JSONTreeValue::Kind::unsignedInteger);
    EXPECT_EQ(members[0].second.unsignedInteger(), 18446744073709551615ULL);
    EXPECT_EQ(members[1].second.kind(), JSONTreeValue::Kind::signedInteger);
    EXPECT_EQ(members[2].second.kind(), JSONTreeValue::Kind::real);
    EXPECT_EQ(members[3].second.kind(), JSONTreeValue::Kind::real);

    // The braces matter: with round parentheses this line would declare a function named nothing.
    // A default-constructed QByteArray is null, and the decoder gives that its own message instead
    // of the general parse failure.
    JSONDecoder nothing{QByteArray()};
    nothing.parse();
    ASSERT_TRUE(nothing.error.has_value());
    EXPECT_EQ(nothing.error->description(), "Could not access data buffer");
}
