/*
 * Convex values are followed from their raw form to what a table cell shows. A value is first
 * classified by field name and content, then displayed by its kind, and lists of documents become
 * columns and rows. Schema validators supply the declared types that can take the place of the
 * detected ones. The last test runs the same documents through two routes, as decoded values and
 * as maps, and requires equal cells, so a change to one route has to be matched in the other.
 */
#include "drivers/convex/ConvexValue.h"

#include "convex-client/bindings/ConvexResultValue.h"
#include "drivers/convex/ConvexDriver.h"
#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexResultBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds the one-key map in which Convex's JSON carries integers, bytes and special floats; the
// data itself is base64 text.
QVariantMap wrapper(const char *key, const QByteArray &bytes)
{
    return {{QString::fromLatin1(key), QString::fromLatin1(bytes.toBase64())}};
}

// Dates are displayed in the local time zone, so the expected texts hold in one zone only and the
// fixture sets UTC. TZ belongs to the whole process, so the setting reaches all threads while a
// test runs.
struct UtcZone : ::testing::Test {
    void SetUp() override
    {
        m_zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library keeps its own copy of the zone; without this call it could go on using the
        // previous one.
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", m_zone);
        tzset();
    }
    QByteArray m_zone;
};

} // namespace

TEST(ConvexValue, ClassifiesByFieldNameThenByKind)
{
    using Kind = ConvexValue::Kind;
    // The cases form pairs around each rule. The name wins over the content: a number or a null
    // under _id is still an id, and _creationTime is int64 even with a fraction. A text of 22
    // characters starting with j is an id, while 20 characters or another first letter make it a
    // string. Whole doubles count as int64, fractions as float64. A $integer wrapper needs exactly
    // eight bytes and no second key, otherwise it is an ordinary object.
    const struct {
        QVariant value;
        std::optional<QString> field;
        Kind kind;
    } cases[] = {
        {5.0, QStringLiteral("_id"), Kind::id},
        {QVariant(), QStringLiteral("_id"), Kind::id},
        {1700000000000.5, QStringLiteral("_creationTime"), Kind::int64},
        {QStringLiteral("j123456789012345678901"), std::nullopt, Kind::id},
        {QStringLiteral("j1234567890123456789"), std::nullopt, Kind::string},
        {QStringLiteral("k123456789012345678901"), std::nullopt, Kind::string},
        {3.0, std::nullopt, Kind::int64},
        {3.5, std::nullopt, Kind::float64},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, Kind::float64},
        {true, std::nullopt, Kind::boolean},
        {QByteArray("ab"), std::nullopt, Kind::bytes},
        {QVariantList{1.0}, std::nullopt, Kind::array},
        {wrapper("$integer", QByteArray::fromHex("0100000000000000")), std::nullopt, Kind::int64},
        {wrapper("$integer", QByteArray::fromHex("01000000")), std::nullopt, Kind::object},
        {wrapper("$bytes", QByteArray()), std::nullopt, Kind::bytes},
        {QVariantMap{{"$integer", "AQAAAAAAAAA="}, {"b", 1}}, std::nullopt, Kind::object},
        {QVariant(), std::nullopt, Kind::null},
    };
    // Each failure prints the value, because the loop would otherwise not tell which case it was.
    for (const auto &c : cases)
        EXPECT_EQ(ConvexValue::classify(c.value, c.field).kind(), c.kind) << c.value.toString().toStdString();
    // Eight bytes of FF are -1 in two's complement, so the sign survives the decoding.
    EXPECT_EQ(ConvexValue::classify(wrapper("$integer", QByteArray::fromHex("FFFFFFFFFFFFFFFF"))).payload().toLongLong(), -1);
    // 1e30 is whole but far beyond 64 bits; a plain cast to an integer would be undefined
    // behaviour in C++.
    EXPECT_EQ(ConvexValue::classify(1e30).kind(), Kind::int64) << "out of range does not trap";
}

TEST_F(UtcZone, DisplaysDatesBooleansSpecialFloatsAndNestedValues)
{
    using ConvexValues::displayValue;
    EXPECT_EQ(ConvexValues::formatTimestamp(1700000000000), "11/14/2023, 10:13:20 PM");
    // Times before 1970 round down to their second, down to the lowest number a document can hold.
    EXPECT_EQ(ConvexValues::formatTimestamp(-1), "12/31/1969, 11:59:59 PM");
    const QString lowest = ConvexValues::formatTimestamp(std::numeric_limits<qint64>::min());
    // The lowest number of milliseconds lies in a year before zero, so a minus sign follows the
    // last slash.
    EXPECT_TRUE(lowest.contains(QLatin1String("/-"))) << lowest.toStdString();
    // Both times fall within the same second, so rounding down gives the same text. Rounding must
    // not step below the smallest 64-bit value on the way.
    EXPECT_EQ(ConvexValues::formatTimestamp(std::numeric_limits<qint64>::min() + 1), lowest);
    // The creation time is shown as a date whatever its size; 5 milliseconds fall within the first
    // second of 1970.
    EXPECT_EQ(displayValue(5.0, QStringLiteral("_creationTime"), "int64"), QVariant("1/1/1970, 12:00:00 AM"));
    // For an ordinary field the size decides. 1000000000000 itself is still a number, one more is
    // shown as a date text, and 4100000000000 is a number again.
    EXPECT_EQ(displayValue(1000000000000.0, QStringLiteral("count"), "int64"), QVariant::fromValue(qint64(1000000000000)));
    EXPECT_EQ(displayValue(1000000000001.0, QStringLiteral("count"), "int64").typeId(), QMetaType::QString);
    EXPECT_EQ(displayValue(4100000000000.0, QStringLiteral("count"), "int64").typeId(), QMetaType::LongLong);
    // The eight bytes of a double are stored lowest first, so the sign and exponent are at the
    // end: F07F is positive infinity, F0FF has the sign bit set as well, and F87F is not a number.
    EXPECT_EQ(displayValue(wrapper("$float", QByteArray::fromHex("000000000000F07F")), std::nullopt, "float64"), QVariant("Infinity"));
    EXPECT_EQ(displayValue(wrapper("$float", QByteArray::fromHex("000000000000F0FF")), std::nullopt, "float64"), QVariant("-Infinity"));
    EXPECT_EQ(displayValue(wrapper("$float", QByteArray::fromHex("000000000000F87F")), std::nullopt, "float64"), QVariant("NaN"));
    EXPECT_EQ(displayValue(true, std::nullopt, "boolean"), QVariant("true"));
    // The field name lets this text be read as a date; the same text under name further down is
    // left alone.
    EXPECT_EQ(displayValue(QStringLiteral("2024-01-15"), QStringLiteral("updatedAt"), "string"), QVariant("1/15/2024, 12:00:00 AM"));
    // 25 cannot be a month, so the text is read with the day first and shown with the month first.
    EXPECT_EQ(displayValue(QStringLiteral("25/12/2024"), QStringLiteral("date"), "string"), QVariant("12/25/2024, 12:00:00 AM"));
    EXPECT_EQ(displayValue(QStringLiteral("active"), QStringLiteral("status"), "string"), QVariant("active"));
    EXPECT_EQ(displayValue(QStringLiteral("2024-01-15"), QStringLiteral("name"), "string"), QVariant("2024-01-15"));
    EXPECT_EQ(displayValue(QByteArray::fromHex("010203"), std::nullopt, "bytes"), QVariant("AQID"));
    // Keys come out sorted, because QVariantMap keeps them so; whole numbers have no decimals and
    // the slash is not escaped.
    EXPECT_EQ(displayValue(QVariantMap{{"b", 1.0}, {"a", "x/y"}}, std::nullopt, "object"), QVariant(R"({"a":"x/y","b":1})"));
    // Quotes, backslash, line break and control characters are escaped, while é stays as it is. A
    // null QString inside the list becomes an empty text, not a JSON null.
    EXPECT_EQ(displayValue(QVariantList{QStringLiteral("\"q\" a\\b\n\u0001é"), QString()}, std::nullopt, "array"),
              QVariant(R"(["\"q\" a\\b\n\u0001é",""])"));
    // JSON has no form for NaN, so an object that contains it falls back to a text that starts
    // with a bracket instead of a brace.
    EXPECT_TRUE(displayValue(QVariantMap{{"n", std::nan("")}}, std::nullopt, "object").toString().startsWith("["));
    // The cell keeps boolean as its type even though its value has become the text "true".
    const QueryRowInfo cell = ConvexValues::rowInfo(true, QStringLiteral("done"));
    EXPECT_EQ(cell.dataType(), "boolean");
    EXPECT_EQ(cell.value(), DatabaseValue::makeString("true"));
}

TEST(ConvexValue, ReadsFieldTypesFromSchemaValidators)
{
    // Optional is given twice with different values; the one beside fieldType counts, not the one
    // inside it.
    const ConvexFieldType reference = ConvexFieldType::fromFieldDefinition(
        {{"fieldType", QVariantMap{{"type", "id"}, {"table_name", "users"}, {"optional", false}}}, {"optional", true}});
    EXPECT_EQ(reference.type, "id");
    EXPECT_TRUE(reference.optional);
    EXPECT_TRUE(reference.isForeignKey);
    EXPECT_EQ(reference.referencedTableName, QStringLiteral("users"));
    // An id that does not name its table is no foreign key, as there is nothing to refer to.
    EXPECT_FALSE(ConvexFieldType::fromFieldDefinition({{"fieldType", QVariantMap{{"type", "id"}}}}).isForeignKey);
    // The null member comes first on purpose: it must be passed over, so that a union of null and
    // string maps to string.
    const QVariantList members{QVariantMap{{"type", "null"}}, QVariantMap{{"type", "string"}}};
    EXPECT_EQ(ConvexFieldType::fromFieldDefinition({{"fieldType", QVariantMap{{"type", "union"}, {"value", members}}}}).mappedTypeName(),
              "string");
    // Without members there is no type to pick, so the name union remains.
    EXPECT_EQ(ConvexFieldType::fromFieldDefinition({{"fieldType", QVariantMap{{"type", "union"}}}}).mappedTypeName(), "union");
    EXPECT_EQ(ConvexFieldType::fromFieldDefinition({{"fieldType", QVariantMap{{"type", "number"}}}}).mappedTypeName(), "float64");
    try {
        // A definition without fieldType has to throw. If it returns, the next line marks the test
        // as failed, which a try block alone would not do.
        ConvexFieldType::fromFieldDefinition({{"optional", true}});
        ADD_FAILURE() << "no error";
    } catch (const ConvexError &error) {
        EXPECT_EQ(error.errorDescription(), "Failed to decode response: Invalid field type structure");
    }
}

TEST(ConvexValue, DocumentsBecomeColumnsInTheirOrder)
{
    // The documents share no field. The columns are the union of their fields, with _id and
    // _creationTime in front; by plain name order _creationTime would come before _id.
    const QVariantList documents{QVariantMap{{"b", 1.0}, {"a", 2.0}, {"_id", "x"}},
                                 QVariantMap{{"c", QVariant()}, {"_creationTime", 5.0}}};
    const QueryResult result = ConvexValues::queryResult(documents);
    EXPECT_EQ(result.columnNames(), (QStringList{"_id", "_creationTime", "a", "b", "c"}));
    EXPECT_EQ(result.totalCount, 2);
    // The second document has no _id, yet its cell is typed id, because the field name decides;
    // the value is null.
    EXPECT_EQ(result.cell(1, "_id")->dataType(), "id");
    EXPECT_EQ(result.cell(1, "_id")->value(), DatabaseValue());
    // No document gives c a value other than null, so the column has no better type than null.
    EXPECT_EQ(result.columns()[4].dataType, "null");

    // Values that are not documents get a single column. It is typed text as a whole, while each
    // cell keeps the type of its own value.
    const QueryResult values = ConvexValues::queryResult(QVariantList{1.0, 2.5});
    EXPECT_EQ(values.columnNames(), QStringList{"value"});
    EXPECT_EQ(values.columns()[0].dataType, "text");
    EXPECT_EQ(values.cell(1, "value")->dataType(), "float64");
    // An empty list gives no column at all, not an empty value column.
    EXPECT_EQ(ConvexValues::queryResult(QVariantList()).columns().size(), 0);
    EXPECT_EQ(ConvexValues::queryResult(QVariant()).rowCount(), 0);
}

namespace {

// Documents whose fields differ in kind, presence and name order (bytes against UTF-16 units: the
// fullwidth "Ａ" sorts before "😀" in UTF-8 and after it in UTF-16), with texts near the id rule.
const char *const decodedPage = R"({"page": [
    {"_id": "j57a00001bcdefghijklmnopqrs", "_creationTime": 1700000000000, "name": "Ada", "age": 36, "score": 1.5,
     "ok": true, "updatedAt": "2024-01-15T10:30:00Z", "tags": ["a", "b"], "address": {"zip": "1000", "n": 2},
     "Ａ": "wide", "😀": "face", "note": null},
    {"_id": "j57a00002bcdefghijklmnopqrs", "_creationTime": 1700000000001.5, "name": "jééééééééé", "age": 1.25,
     "score": 1700000000000, "ok": "yes", "updatedAt": "soon", "tags": "none", "address": 3,
     "Ａ": false, "😀": "j😀😀😀😀😀😀😀😀😀😀", "note": "jabcdefghijklmnopqrstu"},
    {"_id": 7, "name": "", "age": null, "ok": false, "extra": "x", "Ａ": "j😀😀😀😀😀"},
    {},
    {"name": "last"}
], "totalCount": 5})";

// Builds a schema reply for one table, people, from pairs of field name and type. Every field is
// marked as not optional.
QVariantMap schemaWith(const QVariantMap &fieldTypes)
{
    QJsonObject fields;
    for (auto it = fieldTypes.cbegin(); it != fieldTypes.cend(); ++it)
        fields.insert(it.key(), QJsonObject{{"fieldType", QJsonObject{{"type", it.value().toString()}}}, {"optional", false}});
    const QJsonObject active{{"tables", QJsonArray{QJsonObject{{"tableName", "people"},
                                                               {"documentType", QJsonObject{{"type", "object"}, {"value", fields}}}}}}};
    // The schema is stored under active as JSON text, not as a nested map, so whoever reads it has
    // to parse it first.
    return {{"active", QString::fromUtf8(QJsonDocument(active).toJson(QJsonDocument::Compact))}};
}

// The same columns (in any order: maps order their keys by UTF-16 units, decoded objects by bytes)
// and the same cells.
void expectSameCells(const QueryResult &actual, const QueryResult &expected)
{
    // The names are copied and sorted, so the order of the columns plays no part in the
    // comparison.
    QStringList actualNames = actual.columnNames(), expectedNames = expected.columnNames();
    actualNames.sort();
    expectedNames.sort();
    // An ASSERT ends this helper but not the test that called it, so later comparisons in that
    // test still run.
    ASSERT_EQ(actualNames, expectedNames);
    ASSERT_EQ(actual.rowCount(), expected.rowCount());
    for (qint64 row = 0; row < expected.rowCount(); ++row)
        for (const QString &name : expectedNames) {
            // Cells are found by name, since the same column may have a different index in the two
            // results.
            const std::optional<QueryRowInfo> a = actual.cell(row, name), e = expected.cell(row, name);
            // After this check both cells exist or neither does, so testing one of them below is
            // enough before both are read.
            ASSERT_EQ(a.has_value(), e.has_value()) << row << " " << qPrintable(name);
            if (!e)
                continue;
            EXPECT_EQ(a->value(), e->value()) << row << " " << qPrintable(name);
            EXPECT_EQ(a->dataType(), e->dataType()) << row << " " << qPrintable(name);
        }
}

} // namespace

// Decoded documents are written straight from their values where they can be: the cells are
// those of the same documents read as maps.
TEST(ConvexValue, DecodedDocumentsGiveTheCellsOfTheirMaps)
{
    const convex::ConvexResultValue page = convex::ConvexResultValue::fromJsonText(decodedPage);
    // Holds addresses, not copies: the documents must stay alive and in place for as long as the
    // view built on this list is used.
    std::vector<const convex::ConvexResultValue *> decoded;
    QVariantList maps;
    for (const convex::ConvexResultValue &document : *page["page"]->arrayValue()) {
        decoded.push_back(&document);
        // The same document in generic form, which gives the second route its input in the same
        // row order.
        maps.append(document.anyValue());
    }

    // The documents' own columns, typed cell by cell.
    ConvexResultDocuments decodedDocuments(decoded);
    ConvexVariantDocuments variantDocuments(maps);
    expectSameCells(ConvexValues::documentsResult(decodedDocuments), ConvexValues::documentsResult(variantDocuments));

    // Declared columns: each cell is the display of its field by the column's declared type.
    const QVariantMap fieldTypes{{"name", "string"}, {"age", "int64"},   {"score", "number"}, {"ok", "boolean"},
                                 {"updatedAt", "string"}, {"tags", "array"}, {"address", "object"}, {"Ａ", "bytes"},
                                 {"😀", "id"},          {"note", "null"},   {"absent", "string"}};
    // The declared types often disagree with the values: tags is declared an array but holds a
    // text in one document. The field absent is in no document, and extra is in one without being
    // declared.
    const QueryResult result = ConvexDriver::subscriptionPageResult(page, schemaWith(fieldTypes), QStringLiteral("people"));
    // The expected result borrows its columns from the actual one, so this comparison checks the
    // cells; a wrong set of columns would not show up here.
    ConvexResultBuilder builder(result.columns(), maps.size());
    for (qsizetype row = 0; row < maps.size(); ++row)
        for (const QueryColumnInfo &column : result.columns()) {
            // A field that a document lacks comes out of the map as an invalid QVariant and takes
            // the same path as a null.
            const QVariant display =
                ConvexValues::displayValue(maps[row].toMap().value(column.name), column.name, ConvexValues::displayKindOf(column.dataType),
                                           ConvexValues::isDateLikeFieldName(column.name));
            // The type comes from the declared column, not from the value, so a mismatched value
            // still gets the column's type.
            builder.setCell(row, column.index, ConvexResultBuilder::cellValue(display), builder.type(column.dataType, column.format));
        }
    expectSameCells(result, builder.finish());
}
