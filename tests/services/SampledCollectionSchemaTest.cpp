/*
 * Checks how documents become table columns by writing JSON documents into a MongoDB test server,
 * connecting the real driver to it and reading the schema back. Each column is flattened to one
 * line of text, so a whole schema is compared as a string list. The two tests cover how types and
 * nullability merge over several documents, and where reading stops.
 */
#include "services/SampledCollectionSchema.h"

#include "drivers/mongodb/MongoDBDriver.h"
#include "model/notebook/AggregationFunction.h"
#include "support/QStringPrinting.h"
#include "support/mongodb/MongoWireTestServer.h"

#include <gtest/gtest.h>

// A collection's columns are the fields of its first documents.
namespace {

// A column reads as position, name, type and nullability, with " key" added when it has a primary
// key constraint, as in "1 _id Int32 NO key".
QStringList described(const DatabaseSchemaResult &schema)
{
    QStringList lines;
    for (const DatabaseSchemaInfo &column : schema.columns)
        lines.append(QStringLiteral("%1 %2 %3 %4%5")
                         .arg(column.ordinalPosition.value_or(0))
                         .arg(column.columnName, column.dataType, column.isNullable,
                              column.primaryKeyConstraints().isEmpty() ? QString() : QStringLiteral(" key")));
    return lines;
}

TEST(SampledCollectionSchema, TheFirstDocumentsFieldsAreTheColumnsInTheOrderTheyAppear)
{
    MongoWireTestServer server;
    server.insertJSON("shop", "things", R"({"name": "lamp", "_id": 1, "price": 12, "a.b": "dotted", "größe": "L", "n": 1})");
    // A null counts like a missing field: größe is nullable yet stays String. The ints and the
    // double in n merge to Number, while price also meets text and becomes Mixed.
    server.insertJSON("shop", "things", R"({"_id": 2, "name": "desk", "price": 80.5, "größe": null, "n": 2.5, "tags": ["x"]})");
    server.insertJSON("shop", "things", R"({"_id": 3, "name": "pen", "price": "cheap", "n": 3, "at": {"$date": "2024-01-02T00:00:00Z"}})");
    MongoDBDriver driver;
    driver.connect(server.uri("shop"));
    const DatabaseSchemaResult schema = sampled_collection_schema::read(driver, "things");
    EXPECT_EQ(schema.tableName, "things");
    EXPECT_EQ(described(schema), (QStringList{"1 _id Int32 NO key", "2 name String NO", "3 price Mixed NO",
                                              "4 a.b String YES", "5 größe String YES", "6 n Number NO",
                                              "7 tags Array YES", "8 at Date YES"}));
    EXPECT_EQ(schema.totalCount, 8);
    EXPECT_TRUE(isNumericColumnType(schema.columns.at(5).dataType)) << "mixed numbers stay numbers";
    EXPECT_FALSE(isNumericColumnType(schema.columns.at(2).dataType)) << "a mix with text is no number";
    EXPECT_TRUE(isDateColumnType(schema.columns.at(7).dataType));
}

TEST(SampledCollectionSchema, OnlyTheSampleIsRead)
{
    MongoWireTestServer server;
    // Fills the sample exactly, so the document inserted next is the first one outside it; were it
    // read, late would show up as a third column.
    for (int i = 0; i < sampled_collection_schema::sampleSize; ++i)
        server.insertJSON("shop", "events", QStringLiteral(R"({"_id": %1, "kind": "click"})").arg(i));
    server.insertJSON("shop", "events", R"({"_id": 1000, "kind": "view", "late": true})");
    server.createCollection("shop", "empty");
    MongoDBDriver driver;
    driver.connect(server.uri("shop"));
    EXPECT_EQ(described(sampled_collection_schema::read(driver, "events")), (QStringList{"1 _id Int32 NO key", "2 kind String NO"}));
    EXPECT_TRUE(sampled_collection_schema::read(driver, "empty").columns.isEmpty());
}

} // namespace
