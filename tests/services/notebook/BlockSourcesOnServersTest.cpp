/*
 * Drives the chart and single-value view models end to end, with a fake host around them but
 * drivers from the production factory, so the results come from queries a server answered. Each
 * fixture seeds a few rows, registers a connection with the host and hands the host a driver
 * maker. A test then goes through the picker in order: connection, table, columns, result.
 * Selecting a connection or schema gives a task to await, while the column list and the computed
 * data arrive later and are polled for. The expected figures are sums worked out from the seeded
 * rows.
 */
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"

#include "drivers/DatabaseDriverFactory.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"
#include "support/mongodb/MongoWireTestServer.h"

#include <QUrl>

#include <gtest/gtest.h>

// Chart and single-value blocks on MariaDB, where a database is what a schema is elsewhere, and
// on MongoDB, whose collections' columns are their documents' fields: the source chosen, the
// lists, the columns, the points and the figure, all through the block view models on the real
// servers.
namespace {

using namespace SQLEngines;

// Turns the points into plain pairs that compare with a literal list. The order is kept, so the
// expectations check the sequence of the points as well as their values.
QList<std::pair<QString, double>> pointsOf(const ChartBlockViewModel &model)
{
    QList<std::pair<QString, double>> points;
    for (const ChartDataPoint &point : model.chartData())
        points.append({point.x, point.y});
    return points;
}

QStringList namesOf(const QList<CollectionWrapper> &tables)
{
    QStringList names;
    for (const CollectionWrapper &table : tables)
        names.append(table.name);
    return names;
}

QStringList namesOf(const QList<InformationSchema> &schemas)
{
    QStringList names;
    for (const InformationSchema &schema : schemas)
        names.append(schema.name);
    return names;
}

// Writes each column as name:type, for example "amount:int". A schema that never arrived gives an
// empty list, so the comparison fails with a readable difference and no empty optional is
// dereferenced.
QStringList columnsOf(const std::optional<DatabaseSchemaResult> &schema)
{
    QStringList names;
    if (schema)
        for (const DatabaseSchemaInfo &column : schema->columns)
            names.append(column.columnName + QLatin1Char(':') + column.dataType);
    return names;
}

// Holds two databases on one server: the one the connection names, with sales, and a second one,
// with refunds. The differing table and column names show which database an answer came from.
class BlockSourcesOnMariaDB : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine may still be null after this call, and everything below needs it, as does the
        // guard in TearDown.
        startEngine(Engine::mariadb, engine);
        if (!engine)
            return;
        // The URL's path starts with a slash, so "/shop" becomes "shop".
        database = QUrl(engine->connectionUrl()).path().mid(1);
        other = database + QStringLiteral("_other");
        engine->run(QStringLiteral("CREATE TABLE sales (region VARCHAR(8), amount INT)"));
        engine->run(QStringLiteral("INSERT INTO sales VALUES ('EU', 10), ('US', 12), ('EU', 20)"));
        // This database lies outside the one the engine was started with, so TearDown has to drop
        // it by name.
        engine->run(QStringLiteral("CREATE DATABASE `%1`").arg(other));
        engine->run(QStringLiteral("CREATE TABLE `%1`.refunds (reason VARCHAR(8), amount INT)").arg(other));
        engine->run(QStringLiteral("INSERT INTO `%1`.refunds VALUES ('late', 3), ('broken', 4), ('late', 5)").arg(other));
        connection = host.addConnection(DatabaseType::mysql, "Shop", database, engine->connectionUrl());
        // The driver follows the connection's own type, so the block's queries go through the real
        // MySQL driver.
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp returned early, hence the check. IF EXISTS
        // covers a setup that stopped before the second database was made.
        if (engine)
            engine->run(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(other));
    }

    std::unique_ptr<EngineUnderTest> engine;
    QString database;
    QString other;
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
};

TEST_F(BlockSourcesOnMariaDB, AChartListsTheDatabasesAsSchemasAndDrawsFromTheChosenOne)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    ChartBlockViewModel model(&block, &host);
    awaitTask(model.selectConnection(connection));
    // The streamed message is evaluated only when the assertion fails, that is, when an error is
    // present, so dereferencing the optional there is sound. The same pattern recurs below.
    ASSERT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    const QStringList schemas = namesOf(model.availableSchemas());
    // Checks for membership and not for an exact list, since a server can list databases of its
    // own beside these two.
    EXPECT_TRUE(schemas.contains(database) && schemas.contains(other)) << schemas.join(", ").toStdString();
    EXPECT_EQ(model.selectedPickerSchema(), database) << "the connection's own database first";
    EXPECT_EQ(namesOf(model.availableCollections()), QStringList{"sales"});
    // No table has been selected here: the columns are expected to follow from choosing the
    // connection alone. Stopping on an error as well lets a failure show at once instead of using
    // up the whole wait.
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.chartError(); }, 10000));
    EXPECT_EQ(model.chartError(), std::nullopt) << model.chartError()->toStdString();
    EXPECT_EQ(columnsOf(model.schemaResult()), (QStringList{"region:varchar", "amount:int"}));
    model.setColumn("xAxis", "region");
    model.addColumn("yAxis", "amount");
    ASSERT_TRUE(waitUntil([&] { return !model.chartData().isEmpty() || model.chartError(); }, 10000));
    EXPECT_EQ(model.chartError(), std::nullopt) << model.chartError()->toStdString();
    // The two EU rows fold into one point, 10 + 20 = 30, and US keeps its single 12.
    EXPECT_EQ(pointsOf(model), (QList<std::pair<QString, double>>{{"EU", 30}, {"US", 12}}));

    // Another database is another schema: its tables are listed and read, and the choice is kept.
    awaitTask(model.selectSchema(other));
    EXPECT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    EXPECT_EQ(namesOf(model.availableCollections()), QStringList{"refunds"});
    model.selectTable("refunds");
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.chartError(); }, 10000));
    EXPECT_EQ(columnsOf(model.schemaResult()), (QStringList{"reason:varchar", "amount:int"}));
    model.setColumn("xAxis", "reason");
    model.addColumn("yAxis", "amount");
    ASSERT_TRUE(waitUntil([&] { return pointsOf(model).size() == 2 || model.chartError(); }, 10000));
    EXPECT_EQ(model.chartError(), std::nullopt) << model.chartError()->toStdString();
    // The late rows add up to 3 + 5 = 8. The broken point is expected first although a late row
    // was inserted before it.
    EXPECT_EQ(pointsOf(model), (QList<std::pair<QString, double>>{{"broken", 4}, {"late", 8}}));
    ASSERT_TRUE(model.config());
    // The chosen database is stored under both names, because on this server a schema and a
    // database are the same thing.
    EXPECT_EQ(model.config()->databaseName, other);
    EXPECT_EQ(model.config()->schemaName, other);

    // A later restore of the stored block reads the same database.
    ChartBlockViewModel restored(&block, &host);
    // The second model gets only the configuration the first one left in the block. The points are
    // checked without polling, so the awaited task must cover loading the data too.
    awaitTask(restored.connectAndLoad(*block.chartConfig()));
    EXPECT_EQ(restored.chartError(), std::nullopt) << restored.chartError()->toStdString();
    EXPECT_EQ(restored.selectedPickerSchema(), other);
    EXPECT_EQ(pointsOf(restored), (QList<std::pair<QString, double>>{{"broken", 4}, {"late", 8}}));
}

TEST_F(BlockSourcesOnMariaDB, ASingleValueListsTheDatabasesAsSchemasAndComputesFromTheChosenOne)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    SingleValueBlockViewModel model(&block, &host);
    awaitTask(model.selectConnection(connection));
    ASSERT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    EXPECT_TRUE(namesOf(model.availableSchemas()).contains(other));
    EXPECT_EQ(model.selectedPickerSchema(), database);
    EXPECT_EQ(namesOf(model.availableCollections()), QStringList{"sales"});
    model.selectTable("sales");
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.singleValueError(); }, 10000));
    model.selectColumn("amount");
    ASSERT_TRUE(waitUntil([&] { return model.singleValueResult().has_value() || model.singleValueError(); }, 10000));
    EXPECT_EQ(model.singleValueError(), std::nullopt) << model.singleValueError()->toStdString();
    // 10 + 12 + 20 over all the sales rows, with no grouping.
    EXPECT_EQ(model.singleValueResult(), 42.0);

    awaitTask(model.selectSchema(other));
    EXPECT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    EXPECT_EQ(namesOf(model.availableCollections()), QStringList{"refunds"});
    model.selectTable("refunds");
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.singleValueError(); }, 10000));
    model.selectColumn("amount");
    // Waits for the value itself, 3 + 4 + 5 = 12, because merely having a result would also be
    // satisfied by the 42 from sales. An empty optional compares unequal to 12.0, so polling goes
    // on until then.
    ASSERT_TRUE(waitUntil([&] { return model.singleValueResult() == 12.0 || model.singleValueError(); }, 10000));
    EXPECT_EQ(model.singleValueError(), std::nullopt) << model.singleValueError()->toStdString();
    ASSERT_TRUE(model.config());
    EXPECT_EQ(model.config()->databaseName, other);
}

// Seeds documents that differ on purpose: one amount has a fraction, and only the third document
// has a note.
class BlockSourcesOnMongoDB : public ::testing::Test {
protected:
    BlockSourcesOnMongoDB()
    {
        server.insertJSON("shop", "sales", R"({"_id": 1, "region": "EU", "amount": 10})");
        server.insertJSON("shop", "sales", R"({"_id": 2, "region": "US", "amount": 12.5})");
        server.insertJSON("shop", "sales", R"({"_id": 3, "region": "EU", "amount": 20, "note": "late"})");
        connection = host.addConnection(DatabaseType::mongodb, "Docs", QStringLiteral("shop"), server.uri("shop"));
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
    }

    // Declared first and so destroyed last, after the host and the connection that refer to it.
    MongoWireTestServer server;
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
};

TEST_F(BlockSourcesOnMongoDB, AChartTakesTheCollectionsColumnsFromItsDocumentsAndDraws)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    ChartBlockViewModel model(&block, &host);
    awaitTask(model.selectConnection(connection));
    ASSERT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    EXPECT_EQ(namesOf(model.availableCollections()), QStringList{"sales"});
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.chartError(); }, 10000));
    EXPECT_EQ(model.chartError(), std::nullopt) << model.chartError()->toStdString();
    // The columns are the union of the fields over the documents, so note appears although one
    // document alone has it. The _id values are all whole and stay Int32, while amount mixes 10
    // and 20 with 12.5 and becomes Number.
    EXPECT_EQ(columnsOf(model.schemaResult()), (QStringList{"_id:Int32", "region:String", "amount:Number", "note:String"}));
    EXPECT_EQ(model.numericColumns().size(), 2) << "_id and amount";
    model.setColumn("xAxis", "region");
    model.addColumn("yAxis", "amount");
    // The test sets no aggregation: sum is the default for the added column, and it is in place as
    // soon as addColumn returns.
    EXPECT_EQ(model.aggregation("yAxis", "amount"), AggregationFunction::sum);
    ASSERT_TRUE(waitUntil([&] { return !model.chartData().isEmpty() || model.chartError(); }, 10000));
    EXPECT_EQ(model.chartError(), std::nullopt) << model.chartError()->toStdString();
    // EU is 10 + 20 = 30, and US keeps the fraction of its 12.5.
    EXPECT_EQ(pointsOf(model), (QList<std::pair<QString, double>>{{"EU", 30}, {"US", 12.5}}));
}

TEST_F(BlockSourcesOnMongoDB, ASingleValueTakesTheCollectionsColumnsFromItsDocumentsAndComputes)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    SingleValueBlockViewModel model(&block, &host);
    awaitTask(model.selectConnection(connection));
    ASSERT_EQ(model.connectionError(), std::nullopt) << model.connectionError()->toStdString();
    model.selectTable("sales");
    ASSERT_TRUE(waitUntil([&] { return model.schemaResult().has_value() || model.singleValueError(); }, 10000));
    EXPECT_EQ(model.singleValueError(), std::nullopt) << model.singleValueError()->toStdString();
    EXPECT_EQ(columnsOf(model.schemaResult()), (QStringList{"_id:Int32", "region:String", "amount:Number", "note:String"}));
    model.selectColumn("amount");
    // Read before any waiting, so selecting the column must have written the configuration
    // already.
    EXPECT_EQ(model.config()->aggregation, AggregationFunction::sum) << "a number column sums";
    ASSERT_TRUE(waitUntil([&] { return model.singleValueResult().has_value() || model.singleValueError(); }, 10000));
    EXPECT_EQ(model.singleValueError(), std::nullopt) << model.singleValueError()->toStdString();
    // 10 + 12.5 + 20, so whole and fractional amounts are added together without rounding.
    EXPECT_EQ(model.singleValueResult(), 42.5);
}

} // namespace
