/*
 * Checks how values become the text, type label, colour token and fold flag that the document tree
 * shows. BSON values go through the driver's formatting into payloads, and FormattedPrimitive is
 * built from those payloads or from plain row cells. Tokens are then resolved to colours for light
 * and dark, either directly or by way of a data type name. A last test covers the raw texts and
 * order of the document actions.
 */
#include "DocumentTestSupport.h"
#include "support/QStringPrinting.h"

#include "ui/documents/DocumentAction.h"
#include "ui/documents/FormattedPrimitive.h"
#include "ui/kit/SystemColors.h"

#include <gtest/gtest.h>

using namespace document_test;
using Token = MongoFormattedColorToken;

namespace {

// Shortens the lookups by SystemColor role; gray is a NamedTint and is looked up directly in the
// table below.
QColor systemColor(SystemColor role, bool dark) { return SystemColors::color(role, dark); }

// Each BSON kind as the tree shows it: text, label, colour in both appearances and fold flag.
TEST(FormattedPrimitive, EachBsonKindShowsItsTextLabelColourAndFoldFlag)
{
    // The fields stand in the same order as the cases below, because both are walked by one index.
    // A new field needs its case at the same position.
    const BsonDocument document = bsonDocument(R"j({
        "oid": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "null": null,
        "ts": {"$timestamp": {"t": 10, "i": 2}}, "code": {"$code": "f()"},
        "uuid": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}},
        "bytes": {"$binary": {"base64": "AQID", "subType": "00"}},
        "date": {"$date": {"$numberLong": "1709647629999"}}, "yes": true,
        "list": [1, 2, 3], "emptyList": [], "object": {"a": 1}, "emptyObject": {},
        "text": "say \"hi\"", "long": {"$numberLong": "-5"}, "int": {"$numberInt": "7"},
        "double": {"$numberDouble": "5.0"}, "decimal": {"$numberDecimal": "1.50"},
        "min": {"$minKey": 1}
    })j");
    // Some expectations are easy to misread. Inner quotes of a string are not escaped. The date
    // ends in 999 ms, yet shows second 09, so milliseconds are cut off and not rounded. A 64-bit
    // integer is labelled Int and a 32-bit one Int32. Arrays and objects can be unfolded only when
    // they have content, so the empty list still reads Array (0) but has no fold.
    const struct {
        const char *key;
        const char *value;
        const char *type;
        Token token;
        bool expandable;
    } cases[] = {
        {"oid", "ObjectId(\"5f1f0e2a9c1d4b3a2e1f0a9b\")", "ObjectId", Token::orange, false},
        {"null", "null", "Null", Token::gray, false},
        {"ts", "Timestamp(increment: 2, timestamp: 10)", "Timestamp", Token::purple, false},
        {"code", "JavaScriptCode(code: \"f()\")", "JavaScriptCode", Token::cyan, false},
        {"uuid", "12345678-9012-3456-7890-123456789012", "Binary", Token::cyan, false},
        {"bytes", "Binary.createFromBase64(AQID,  generic)", "Binary", Token::cyan, false},
        {"date", "2024-03-05T14:07:09Z", "Date", Token::purple, false},
        {"yes", "true", "Boolean", Token::green, false},
        {"list", "Array (3)", "Array", Token::secondary, true},
        {"emptyList", "Array (0)", "Array", Token::secondary, false},
        {"object", "Object", "Object", Token::secondary, true},
        {"emptyObject", "Object", "Object", Token::secondary, false},
        {"text", "\"say \"hi\"\"", "String", Token::green, false},
        {"long", "-5", "Int", Token::blue, false},
        {"int", "7", "Int32", Token::blue, false},
        {"double", "5.0", "Double", Token::blue, false},
        {"decimal", "1.50", "Number", Token::blue, false},
        {"min", "MinKey()", "String", Token::white, false},
    };
    const MongoFormattedDocumentPayload payload = MongoDBWrapper::formatDocument(document.get());
    // Stops here on a mismatch, since the loop would otherwise read past the shorter of the two
    // lists.
    ASSERT_EQ(payload.fields.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].key);
        const FormattedPrimitive primitive = FormattedPrimitive::fromPayload(payload.fields[i].formattedValue);
        EXPECT_EQ(primitive.value, cases[i].value);
        EXPECT_EQ(primitive.type, cases[i].type);
        EXPECT_EQ(primitive.isExpandable, cases[i].expandable);
        // Compares against the resolved token, so this proves the choice of token; the colours
        // behind the tokens are pinned by the next test.
        for (bool dark : {false, true})
            EXPECT_EQ(primitive.color(dark), colorForToken(cases[i].token, dark));
    }
}

TEST(FormattedPrimitive, TokensBecomeTheAppearancesColours)
{
    const struct {
        Token token;
        QColor light;
        QColor dark;
    } cases[] = {
        {Token::primary, systemColor(SystemColor::label, false), systemColor(SystemColor::label, true)},
        {Token::secondary, systemColor(SystemColor::secondaryLabel, false), systemColor(SystemColor::secondaryLabel, true)},
        {Token::gray, SystemColors::color(NamedTint::gray, false), SystemColors::color(NamedTint::gray, true)},
        {Token::orange, systemColor(SystemColor::systemOrange, false), systemColor(SystemColor::systemOrange, true)},
        {Token::purple, systemColor(SystemColor::systemPurple, false), systemColor(SystemColor::systemPurple, true)},
        {Token::cyan, systemColor(SystemColor::systemCyan, false), systemColor(SystemColor::systemCyan, true)},
        {Token::green, systemColor(SystemColor::systemGreen, false), systemColor(SystemColor::systemGreen, true)},
        {Token::blue, systemColor(SystemColor::systemBlue, false), systemColor(SystemColor::systemBlue, true)},
        {Token::white, QColor(Qt::white), QColor(Qt::white)},
    };
    // A token added to the enum makes this fail until it gets a row with its colours here.
    ASSERT_EQ(std::size(cases), allCases<Token>().size());
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.token).toStdString());
        EXPECT_EQ(colorForToken(c.token, false), c.light);
        EXPECT_EQ(colorForToken(c.token, true), c.dark);
    }
    // The primary text colour is dark on light and light on dark.
    EXPECT_LT(colorForToken(Token::primary, false).lightness(), 128);
    // Lightness runs from 0 to 255, so 128 is the middle. This holds the two appearances apart
    // even if the system colours themselves change.
    EXPECT_GT(colorForToken(Token::primary, true).lightness(), 128);
}

// Only the whole name counts, in upper or lower case. VARCHAR is green, but varchar(255) falls
// back to the primary colour, and so does text with a leading space, which shows that names are
// not trimmed. Names without a colour of their own, such as bigint, and the empty name end there
// too.
TEST(FormattedPrimitive, DataTypeNamesPickTheirColourWholeAndCaseInsensitively)
{
    const struct {
        const char *name;
        Token token;
    } cases[] = {
        {"string", Token::green},  {"TEXT", Token::green},     {"VARCHAR", Token::green},   {"char", Token::green},
        {"bool", Token::green},    {"Boolean", Token::green},  {"int", Token::blue},        {"Int32", Token::blue},
        {"int64", Token::blue},    {"INTEGER", Token::blue},   {"double", Token::blue},     {"float", Token::blue},
        {"Number", Token::blue},   {"numeric", Token::blue},   {"decimal", Token::blue},    {"Date", Token::purple},
        {"timestamp", Token::purple}, {"DateTime", Token::purple}, {"ObjectId", Token::orange}, {"Null", Token::gray},
        {"varchar(255)", Token::primary}, {"bigint", Token::primary}, {"jsonb", Token::primary}, {"", Token::primary},
        {" text", Token::primary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorTokenForDataType(c.name), c.token);
        // The direct lookup by name must give the same colour as going through the token.
        for (bool dark : {false, true})
            EXPECT_EQ(colorForDataType(c.name, dark), colorForToken(c.token, dark));
    }
}

TEST(FormattedPrimitive, CellsShowTheirFieldDataOrTheirValueInTheColourOfTheirType)
{
    // A cell with field data shows that data and not its own value; the text "ignored" would
    // surface if the value were used.
    MongoFormattedFieldPayload field;
    field.key = "n";
    field.formattedValue = MongoFormattedPrimitivePayload{"7", Token::blue, false, "Int32"};
    const QueryRowInfo fieldCell(DatabaseValue::makeString("ignored"), "Int32", std::nullopt, QueryRowMetadata::mongoField(field));
    EXPECT_EQ(FormattedPrimitive::fromCell(fieldCell), (FormattedPrimitive{"7", Token::blue, false, "Int32"}));

    // Without field data the cell shows the bare id, not the ObjectId("...") form that a formatted
    // payload carries. Its colour comes from the type name.
    const QueryRowInfo id(DatabaseValue::makeObjectID("5f1f0e2a9c1d4b3a2e1f0a9b"), "ObjectId");
    EXPECT_EQ(FormattedPrimitive::fromCell(id), (FormattedPrimitive{"5f1f0e2a9c1d4b3a2e1f0a9b", Token::orange, false, "ObjectId"}));

    // A missing value reads null but keeps the green of its column type; gray belongs to the type
    // name Null.
    const QueryRowInfo empty(std::nullopt, "VARCHAR");
    EXPECT_EQ(FormattedPrimitive::fromCell(empty), (FormattedPrimitive{"null", Token::green, false, "VARCHAR"}));

    // A whole document's display data is no field: the cell shows as a plain one.
    const QueryRowInfo document(DatabaseValue::makeString("{}"), "FormattedDocument", std::nullopt,
                                QueryRowMetadata::mongoDocument(MongoFormattedDocumentPayload{}));
    // FormattedDocument is not among the coloured type names, hence the primary colour.
    EXPECT_EQ(FormattedPrimitive::fromCell(document), (FormattedPrimitive{"{}", Token::primary, false, "FormattedDocument"}));
}

TEST(DocumentAction, RawTextsAndCaseOrder)
{
    // The order of the cases is fixed as well, with delete before update.
    EXPECT_EQ(allCases<DocumentAction>(), (std::vector{DocumentAction::delete_, DocumentAction::update}));
    EXPECT_EQ(rawValue(DocumentAction::delete_), "delete");
    EXPECT_EQ(fromRawValue<DocumentAction>("update"), DocumentAction::update);
    // Unlike data type names, raw texts are matched with their case, and an unknown text gives no
    // action.
    EXPECT_EQ(fromRawValue<DocumentAction>("Update"), std::nullopt);
}

} // namespace
