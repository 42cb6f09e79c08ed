/*
 * Checks how the driver turns the deployment's system queries into tables, schemas, columns and
 * indexes. Each test installs scripted answers in `deployment.functions`, connects a driver and
 * then compares the results, or looks at the calls the fake recorded. Answers are installed before
 * the driver that should see them is made, because its client keeps query answers.
 */
#include "ConvexDriverTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverTables, ListsUserTablesInCodePointOrder)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) {
        // Two entries are dropped: `_storage`, a system table, and 10004, whose value is not a
        // string. Of the rest, "Users" comes first because "U" is 0x55 and "m" is 0x6D; an order
        // that ignored case would put "messages" first.
        return Answer::ok(QJsonObject{{"10001", "messages"}, {"10002", "_storage"}, {"10003", "Users"}, {"10004", 5}});
    };
    auto driver = deployment.connectedDriver();
    const QList<CollectionWrapper> tables = driver->listCollections(std::nullopt);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].name, "Users");
    EXPECT_EQ(tables[1].name, "messages");
    EXPECT_EQ(tables[1].type, "table");
    EXPECT_NE(tables[0].id, tables[1].id);
    EXPECT_EQ(tables[0].schema, std::nullopt);

    // A new driver: its client has no answer of the same query kept.
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    auto other = deployment.connectedDriver();
    // An empty mapping is reported as an error and not as a deployment without tables.
    EXPECT_EQ(failureMessage([&] { other->listCollections(std::nullopt); }), "Empty response from _system/frontend/getTableMapping");
}

TEST(ConvexDriverTables, ComponentsResolveToTheirIdsAndAnUnknownOneIsNeverTheRoot)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/components:list"] = [](const QJsonObject &) {
        // The entry with the empty path is the root component, which the driver lists as "app".
        return Answer::ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"path", ""}, {"id", QJsonValue()}},
                                                           QJsonObject{{"path", "aggregate"}, {"id", "cmp1"}}}}});
    };
    deployment.functions["_system/frontend/getTableMapping"] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"1", "t"}}); };
    auto driver = deployment.connectedDriver();
    QStringList names;
    for (const InformationSchema &schema : driver->listSchemas())
        names.append(schema.name);
    EXPECT_EQ(names, (QStringList{"app", "aggregate"}));
    // Forgets the calls made so far, so that the single mapping call counted below is the one
    // `listCollections` makes.
    deployment.fake.clearCalls();
    driver->listCollections(QStringLiteral("aggregate"));
    const auto mapped = deployment.fake.calls("_system/frontend/getTableMapping");
    ASSERT_EQ(mapped.size(), 1);
    // Callers name a component by its path, but the query must carry its id: "aggregate" is sent
    // as "cmp1".
    EXPECT_EQ(mapped[0].args.value("componentId").toString(), "cmp1");

    deployment.fake.clearCalls();
    // Falling back to the root would read or write another component's table of the same name.
    // Both operations must therefore fail before their page or insert call is sent, which the
    // empty call lists below prove.
    EXPECT_EQ(failureMessage([&] { driver->findDocuments("t", QStringLiteral("missing"), {}, 0, 10, std::nullopt, true); }),
              "Component 'missing' is not a component of this deployment");
    EXPECT_EQ(failureMessage([&] { driver->insertDocument("t", QStringLiteral("missing"), {}); }),
              "Component 'missing' is not a component of this deployment");
    EXPECT_TRUE(deployment.fake.calls(pageFunction).isEmpty());
    EXPECT_TRUE(deployment.fake.calls("_system/frontend/addDocument").isEmpty());
}

TEST(ConvexDriverTables, DescribesDeclaredColumnsForeignKeysAndIndexes)
{
    ConvexTestDeployment deployment;
    deployment.functions["_system/frontend/indexes"] = [](const QJsonObject &) {
        // Five indexes are answered but four are expected: the last has no name and is skipped.
        // The others cover the primary key, a search index whose `fields` is an object instead of
        // an array, a running backfill and a staged index.
        return Answer::ok(QJsonArray{
            QJsonObject{{"name", "by_id"}, {"fields", QJsonArray{"_id"}}},
            QJsonObject{{"name", "search_body"}, {"fields", QJsonObject{{"searchField", "body"}, {"filterFields", QJsonArray{"author"}}}}},
            QJsonObject{{"name", "by_author"}, {"fields", QJsonArray{"author"}},
                        {"backfill", QJsonObject{{"state", "in_progress"}, {"stats", QJsonObject{{"numDocsIndexed", 120}, {"totalDocs", 500}}}}}},
            QJsonObject{{"name", "staged"}, {"fields", QJsonArray{"body"}}, {"staged", true}},
            QJsonObject{{"fields", QJsonArray{"x"}}},
        });
    };
    auto driver = deployment.connectedDriver();
    const DatabaseSchemaResult schema = driver->fetchTableSchema("messages", std::nullopt);
    QStringList columns;
    for (const DatabaseSchemaInfo &column : schema.columns)
        columns.append(column.columnName + ":" + column.dataType + ":" + column.isNullable);
    // `_id` is put first and `_creationTime` last, around the declared fields. An optional field
    // shows as nullable, as `likes` does.
    EXPECT_EQ(columns, (QStringList{"_id:id:NO", "author:id:NO", "body:string:NO", "count:int64:NO", "likes:float64:YES",
                                    "_creationTime:int64:NO"}));
    EXPECT_EQ(schema.schemaName, "default");
    EXPECT_EQ(schema.columns[1].foreignKey, "convex_fk_author_to_users");
    ASSERT_EQ(schema.columns[1].constraints.size(), 1);
    EXPECT_EQ(schema.columns[1].constraints[0].description, QStringLiteral("References table users"));
    // An unknown table gives an empty column list, not an error.
    EXPECT_TRUE(driver->fetchTableSchema("unknown", std::nullopt).columns.isEmpty());

    const QList<DatabaseIndexInfo> indexes = driver->listIndexes("messages", std::nullopt);
    ASSERT_EQ(indexes.size(), 4);
    EXPECT_TRUE(indexes[0].isPrimaryKey);
    EXPECT_EQ(indexes[1].indexType, IndexType::fulltext);
    // The filter fields of a search index are listed as its included columns.
    EXPECT_EQ(indexes[1].includeColumns, QStringList{"author"});
    EXPECT_EQ(indexes[2].comment, QStringLiteral("Backfill: in_progress, 120/500 docs"));
    EXPECT_EQ(indexes[3].comment, QStringLiteral("Staged"));
    const auto asked = deployment.fake.calls("_system/frontend/indexes");
    // The root namespace must be sent as an explicit JSON null: a key left out would read as
    // undefined, for which `isNull` is false.
    EXPECT_TRUE(asked.last().args.value("tableNamespace").isNull());

    // A cache invalidation reads the schemas again.
    const qsizetype reads = deployment.fake.calls("_system/frontend/getSchemas").size();
    driver->invalidateSchemaCache("messages", std::nullopt);
    driver->fetchTableSchema("messages", std::nullopt);
    // Counted against `reads`, so the number of earlier schema reads does not matter; the
    // invalidation and the fetch together must cost exactly one more.
    EXPECT_EQ(deployment.fake.calls("_system/frontend/getSchemas").size(), reads + 1);
}

} // namespace
