/*
 * Checks on a live MariaDB server which database a stored block ends up reading. SetUp() creates a
 * sales table in the engine's own database and another in the decoy, openNotebook() saves a
 * connection and loads a notebook over it, and the block models then read through that notebook's
 * sessions. The figures tell the databases apart: EU 30 and US 12 come from the engine's own, EU
 * 1000 and XX 1 from the decoy. openNotebook() has to run before a test uses blockModels, which is
 * null until then.
 */
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/ServerConnections.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/ConnectionStore.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

// Stored chart and single-value blocks on MariaDB whose configuration names a table but no
// database (as the agent's chart tools may store them), through the notebook's own sessions,
// beside a decoy database that sorts first and holds a table of the same name with other figures.
namespace {

using namespace SQLEngines;

// Turns the chart's points into plain pairs that can be compared with a literal list. Their order
// is kept, so the tests also fix the order of the regions.
QList<std::pair<QString, double>> pointsOf(const ChartBlockViewModel &model)
{
    QList<std::pair<QString, double>> points;
    for (const ChartDataPoint &point : model.chartData())
        points.append({point.x, point.y});
    return points;
}

class StoredBlockDatabaseOnMariaDB : public ::testing::Test {
protected:
    void SetUp() override
    {
        startEngine(Engine::mariadb, engine);
        // Without an engine there is nothing to fill. TearDown() makes the same check, as it runs
        // after this early return too.
        if (!engine)
            return;
        // The path of the address starts with a slash, as in "/name"; mid(1) leaves the bare
        // database name.
        database = QUrl(engine->connectionUrl()).path().mid(1);
        // The leading 0 sorts before letters, so code that simply took the first listed database
        // would land here. The random suffix keeps runs on the same server from colliding.
        decoy = QStringLiteral("0decoy_") + QString::number(QRandomGenerator::global()->generate(), 16);
        engine->run(QStringLiteral("CREATE TABLE sales (region VARCHAR(8), amount INT)"));
        // Two EU rows make grouping visible: 10 + 20 = 30 for EU, 12 for US, and 42 over the whole
        // table.
        engine->run(QStringLiteral("INSERT INTO sales VALUES ('EU', 10), ('US', 12), ('EU', 20)"));
        engine->run(QStringLiteral("CREATE DATABASE `%1`").arg(decoy));
        engine->run(QStringLiteral("CREATE TABLE `%1`.sales (region VARCHAR(8), amount INT)").arg(decoy));
        engine->run(QStringLiteral("INSERT INTO `%1`.sales VALUES ('EU', 1000), ('XX', 1)").arg(decoy));
    }
    void TearDown() override
    {
        // The block models were built on a reference to the document, so they go first; the other
        // order would leave them referring to a destroyed object.
        blockModels.reset();
        document.reset();
        if (engine)
            engine->run(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(decoy));
    }

    // A saved connection whose address names no database, with the default database given, and the
    // notebook that reads it.
    std::shared_ptr<Connection> openNotebook(const std::optional<QString> &defaultDatabase)
    {
        const TestServers::Address mysql = *TestServers::find("TAVO_TEST_MYSQL"); // the engine started
        Connection record(DatabaseType::mysql, serverUrl(DatabaseType::mysql, mysql, false), "shop", ConnectionColor::blue,
                          std::nullopt, defaultDatabase);
        EXPECT_TRUE(record.setPassword(app.keychain, mysql.password));
        // The connection has to be in the store, and its password in the keychain, before the
        // document loads, because the document reads its connections from there.
        ConnectionStore(*app.store).save(record);
        const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
        document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        document->load();
        blockModels = std::make_unique<NotebookBlockModels>(*document);
        EXPECT_EQ(document->connections().size(), 1);
        // value(0) gives a null pointer when the list is empty, where indexing would be out of
        // range. Callers therefore assert on the result before dereferencing it.
        return document->connections().value(0);
    }

    // Leaves both the database name and the schema name unset, so each test adds only the one it
    // is about. Amounts are summed per region.
    static ChartBlockConfig chartNamingNoDatabase(const Connection &connection)
    {
        ChartBlockConfig config;
        config.connectionKeychainId = connection.keychainId();
        config.connectionName = connection.name();
        config.databaseType = rawValue(DatabaseType::mysql);
        config.tableName = QStringLiteral("sales");
        config.fields = {{"xAxis", {"region"}}, {"yAxis", {"amount"}}};
        config.setAggregation(AggregationFunction::sum, "yAxis", "amount");
        return config;
    }

    // The single-value counterpart, with the same gaps. It has no grouping, so the sum runs over
    // the whole table: 42 in the engine's own database, 1001 in the decoy.
    static SingleValueBlockConfig singleValueNamingNoDatabase(const Connection &connection)
    {
        SingleValueBlockConfig config;
        config.connectionKeychainId = connection.keychainId();
        config.connectionName = connection.name();
        config.databaseType = rawValue(DatabaseType::mysql);
        config.tableName = QStringLiteral("sales");
        config.column = QStringLiteral("amount");
        config.aggregation = AggregationFunction::sum;
        return config;
    }

    std::unique_ptr<EngineUnderTest> engine;
    QString database;
    QString decoy;
    // Members are destroyed in reverse order, so this environment outlives the document, and the
    // document outlives the block models built on it.
    TestApplicationEnvironment app;
    std::unique_ptr<NotebookDocument> document;
    std::unique_ptr<NotebookBlockModels> blockModels;
};

TEST_F(StoredBlockDatabaseOnMariaDB, BlocksNamingNoDatabaseReadTheConnectionsOwn)
{
    // The default database is the only place where a name is given, so a correct read shows that
    // the blocks fall back to it.
    const std::shared_ptr<Connection> connection = openNotebook(database);
    ASSERT_TRUE(connection);

    NotebookBlock chart(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    const ChartBlockConfig config = chartNamingNoDatabase(*connection);
    chart.setChartConfig(config);
    ChartBlockViewModel chartModel(&chart, blockModels.get());
    awaitTask(chartModel.connectAndLoad(config));
    EXPECT_EQ(chartModel.chartError(), std::nullopt) << chartModel.chartError().value_or(QString()).toStdString();
    // The picker must show the database that was actually used, although the configuration never
    // named one.
    EXPECT_EQ(chartModel.selectedPickerSchema(), database);
    EXPECT_EQ(pointsOf(chartModel), (QList<std::pair<QString, double>>{{"EU", 30}, {"US", 12}}));
    // A second run reads through the same session.
    awaitTask(chartModel.runChartQuery());
    EXPECT_EQ(chartModel.chartError(), std::nullopt) << chartModel.chartError().value_or(QString()).toStdString();
    EXPECT_EQ(pointsOf(chartModel), (QList<std::pair<QString, double>>{{"EU", 30}, {"US", 12}}));

    NotebookBlock single(QUuid::createUuid(), NotebookBlockKind::singleValue, 1);
    single.setSingleValueConfig(singleValueNamingNoDatabase(*connection));
    // Uses the same block models as the chart, so both blocks get their sessions from one
    // notebook.
    SingleValueBlockViewModel singleModel(&single, blockModels.get());
    awaitTask(singleModel.reload());
    EXPECT_EQ(singleModel.singleValueError(), std::nullopt) << singleModel.singleValueError().value_or(QString()).toStdString();
    EXPECT_EQ(singleModel.singleValueResult(), 42.0);
}

// A block whose schema names the database reads it, though its database name is empty.
TEST_F(StoredBlockDatabaseOnMariaDB, ABlockNamingItsDatabaseOnlyAsItsSchemaReadsThatDatabase)
{
    // The connection has no default here, which leaves the schema name set below as the only hint
    // to the database.
    const std::shared_ptr<Connection> connection = openNotebook(std::nullopt);
    ASSERT_TRUE(connection);
    NotebookBlock chart(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    ChartBlockConfig config = chartNamingNoDatabase(*connection);
    config.schemaName = database;
    chart.setChartConfig(config);
    ChartBlockViewModel chartModel(&chart, blockModels.get());
    awaitTask(chartModel.connectAndLoad(config));
    EXPECT_EQ(chartModel.chartError(), std::nullopt) << chartModel.chartError().value_or(QString()).toStdString();
    EXPECT_EQ(pointsOf(chartModel), (QList<std::pair<QString, double>>{{"EU", 30}, {"US", 12}}));
}

// A block whose schema names another database than its database name reads the schema's: the
// session it moves to reads the columns, not the one it left, which is closed by then.
TEST_F(StoredBlockDatabaseOnMariaDB, ABlockMovedToItsSchemasDatabaseReadsThroughTheNewSession)
{
    const std::shared_ptr<Connection> connection = openNotebook(database);
    ASSERT_TRUE(connection);
    NotebookBlock chart(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    ChartBlockConfig config = chartNamingNoDatabase(*connection);
    // The database name and the connection's default agree on the engine's own database, and only
    // the schema points to the decoy. The expected points are the decoy's, so the schema wins over
    // both.
    config.databaseName = database;
    config.schemaName = decoy;
    chart.setChartConfig(config);
    ChartBlockViewModel chartModel(&chart, blockModels.get());
    awaitTask(chartModel.connectAndLoad(config));
    EXPECT_EQ(chartModel.chartError(), std::nullopt) << chartModel.chartError().value_or(QString()).toStdString();
    EXPECT_EQ(chartModel.selectedPickerSchema(), decoy);
    EXPECT_EQ(pointsOf(chartModel), (QList<std::pair<QString, double>>{{"EU", 1000}, {"XX", 1}}));
}

// With no name in the block or the connection, both models must report an error. Falling back to a
// listed database would quietly show figures from the wrong one, such as the decoy's.
TEST_F(StoredBlockDatabaseOnMariaDB, BlocksWhoseConnectionNamesNoDatabaseSaySoAndReadNone)
{
    const std::shared_ptr<Connection> connection = openNotebook(std::nullopt);
    ASSERT_TRUE(connection);

    NotebookBlock chart(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    const ChartBlockConfig config = chartNamingNoDatabase(*connection);
    chart.setChartConfig(config);
    ChartBlockViewModel chartModel(&chart, blockModels.get());
    awaitTask(chartModel.connectAndLoad(config));
    // Asserted and not merely expected, since the next check dereferences the optional.
    ASSERT_TRUE(chartModel.chartError());
    // Said once: the driver's message is the code's own words.
    EXPECT_EQ(chartModel.chartError()->count("No database selected"), 1) << chartModel.chartError().value_or(QString()).toStdString();
    // Nothing may look selected or loaded after the failure: no schema in the picker, no tables to
    // choose from and no points.
    EXPECT_EQ(chartModel.selectedPickerSchema(), std::nullopt);
    EXPECT_TRUE(chartModel.availableCollections().isEmpty());
    EXPECT_TRUE(chartModel.chartData().isEmpty());

    NotebookBlock single(QUuid::createUuid(), NotebookBlockKind::singleValue, 1);
    single.setSingleValueConfig(singleValueNamingNoDatabase(*connection));
    SingleValueBlockViewModel singleModel(&single, blockModels.get());
    awaitTask(singleModel.reload());
    ASSERT_TRUE(singleModel.singleValueError());
    EXPECT_EQ(singleModel.singleValueError()->count("No database selected"), 1)
        << singleModel.singleValueError().value_or(QString()).toStdString();
    // The result is absent, not 0, so a failed read cannot be mistaken for the sum of an empty
    // table.
    EXPECT_EQ(singleModel.singleValueResult(), std::nullopt);
}

} // namespace
