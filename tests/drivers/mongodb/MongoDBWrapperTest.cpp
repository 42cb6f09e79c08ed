/*
 * Builds BSON documents from extended JSON and checks the display form that MongoDBWrapper gives
 * them. One large document goes through formatDocument, and its fields are compared by position
 * with a table of expected text, type name, colour token and expandability. Smaller documents then
 * cover the payload's id and JSON text, and a null value goes straight to formatPrimitive.
 */
#include "support/mongodb/MongoTestSupport.h"

#include "drivers/mongodb/MongoDBWrapper.h"

#include <gtest/gtest.h>

TEST(MongoDBWrapper, FormatsEachValueWithTextTypeAndToken)
{
    using Token = MongoFormattedColorToken;
    // The raw string needs its own delimiter j, because the code value ends in a parenthesis
    // followed by a quote, which would close a plain raw string early.
    const BsonDocument document = libbsonDocument(R"j({
        "oid": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "null": null,
        "ts": {"$timestamp": {"t": 4294967295, "i": 2}}, "code": {"$code": "say(\"hi\")"},
        "uuid": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}},
        "shortUuid": {"$binary": {"base64": "AQID", "subType": "04"}},
        "bytes": {"$binary": {"base64": "AQID", "subType": "00"}}, "md5": {"$binary": {"base64": "AQID", "subType": "05"}},
        "user": {"$binary": {"base64": "AQID", "subType": "80"}},
        "date": {"$date": {"$numberLong": "1709647629123"}}, "no": false,
        "list": [{"$numberInt": "10"}, "x"], "emptyList": [], "object": {"a": 1}, "emptyObject": {},
        "text": "a \"quote\"", "long": {"$numberLong": "-5"}, "int": {"$numberInt": "7"},
        "double": {"$numberDouble": "5.0"}, "nan": {"$numberDouble": "NaN"}, "decimal": {"$numberDecimal": "1.50"},
        "regex": {"$regularExpression": {"pattern": "a\"b", "options": "i"}}, "min": {"$minKey": 1}, "max": {"$maxKey": 1}
    })j");
    // The rows stand in the order of the document's keys, since the loop below pairs them by
    // index; a field added to one must be added at the same place in the other. Some expectations
    // are easy to misread: timestamp seconds of 4294967295 print as -1, the signed 32-bit reading;
    // the date drops its 123 milliseconds; subType 80 is hexadecimal, hence userDefined(128);
    // three bytes are too few for the 16 of a UUID. Quotes are escaped inside code and regex
    // values but not inside plain text.
    const struct {
        const char *key;
        QString value;
        const char *type;
        Token token;
        bool expandable;
    } cases[] = {
        {"oid", "ObjectId(\"5f1f0e2a9c1d4b3a2e1f0a9b\")", "ObjectId", Token::orange, false},
        {"null", "null", "Null", Token::gray, false},
        {"ts", "Timestamp(increment: 2, timestamp: -1)", "Timestamp", Token::purple, false},
        {"code", "JavaScriptCode(code: \"say(\\\"hi\\\")\")", "JavaScriptCode", Token::cyan, false},
        {"uuid", "12345678-9012-3456-7890-123456789012", "Binary", Token::cyan, false},
        {"shortUuid", "Invalid UUID", "Binary", Token::cyan, false},
        {"bytes", "Binary.createFromBase64(AQID,  generic)", "Binary", Token::cyan, false},
        {"md5", "Binary.createFromBase64(AQID,  md5)", "Binary", Token::cyan, false},
        {"user", "Binary.createFromBase64(AQID,  userDefined(128))", "Binary", Token::cyan, false},
        {"date", "2024-03-05T14:07:09Z", "Date", Token::purple, false},
        {"no", "false", "Boolean", Token::green, false},
        {"list", "Array (2)", "Array", Token::secondary, true},
        {"emptyList", "Array (0)", "Array", Token::secondary, false},
        {"object", "Object", "Object", Token::secondary, true},
        {"emptyObject", "Object", "Object", Token::secondary, false},
        {"text", "\"a \"quote\"\"", "String", Token::green, false},
        {"long", "-5", "Int", Token::blue, false},
        {"int", "7", "Int32", Token::blue, false},
        {"double", "5.0", "Double", Token::blue, false},
        {"nan", "nan", "Double", Token::blue, false},
        {"decimal", "1.50", "Number", Token::blue, false},
        {"regex", "RegularExpression(pattern: \"a\\\"b\", options: \"i\")", "String", Token::white, false},
        {"min", "MinKey()", "String", Token::white, false},
        {"max", "MaxKey()", "String", Token::white, false},
    };
    const MongoFormattedDocumentPayload payload = MongoDBWrapper::formatDocument(document.get());
    EXPECT_EQ(payload.id, ""); // no _id field
    // A differing count has to end the test here, as the loop indexes both sequences up to the
    // table's size.
    ASSERT_EQ(payload.fields.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MongoFormattedFieldPayload &field = payload.fields[i];
        EXPECT_EQ(field.key, cases[i].key);
        EXPECT_EQ(field.formattedValue.value, cases[i].value) << cases[i].key;
        EXPECT_EQ(field.formattedValue.type, cases[i].type) << cases[i].key;
        EXPECT_EQ(field.formattedValue.colorToken, cases[i].token) << cases[i].key;
        EXPECT_EQ(field.formattedValue.isExpandable, cases[i].expandable) << cases[i].key;
        // Nested fields are present for every array and object, even an empty one, while
        // expandability also needs content: emptyList has a nested list but is not expandable.
        const bool container = QString(cases[i].type) == "Array" || QString(cases[i].type) == "Object";
        EXPECT_EQ(field.nestedFields.has_value(), container) << cases[i].key;
    }
    // Index 11 is "list" and 12 is "emptyList", counted from zero in the table above. Array
    // elements take their positions as keys, so the first is "0".
    const MongoFormattedFieldPayload &list = payload.fields[11];
    ASSERT_EQ(list.nestedFields->size(), 2u);
    EXPECT_EQ(list.nestedFields->at(0).key, "0");
    EXPECT_EQ(list.nestedFields->at(0).formattedValue.value, "10");
    EXPECT_EQ(list.nestedFields->at(1).formattedValue.value, "\"x\"");
    EXPECT_TRUE(payload.fields[12].nestedFields->empty());
    EXPECT_EQ(MongoDBWrapper::formatPrimitive(nullptr).value, "null");

    // The hex digits go in as upper case and come out as lower case, so the id does not keep the
    // spelling of the input.
    const BsonDocument objectId = libbsonDocument(R"({"_id": {"$oid": "5F1F0E2A9C1D4B3A2E1F0A9B"}})");
    EXPECT_EQ(MongoDBWrapper::formatDocument(objectId.get()).id, "5f1f0e2a9c1d4b3a2e1f0a9b");
    // An integer _id gives the same empty id as a document without one, so an empty id does not
    // prove that _id is absent.
    const BsonDocument numberId = libbsonDocument(R"({"_id": {"$numberInt": "42"}})");
    EXPECT_EQ(MongoDBWrapper::formatDocument(numberId.get()).id, "");
    const BsonDocument empty = libbsonDocument("{}");
    // Even with no fields, the closing brace sits on its own line behind two spaces.
    EXPECT_EQ(MongoDBWrapper::formatDocument(empty.get()).jsonString, "{\n  }");
}
