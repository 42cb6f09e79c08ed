/*
 * Checks a chart block's view model from restore to drawn points, with FakeBlockHost in place of
 * real sessions, analytics and saving. A test scripts a connection's answers through its control,
 * writes a config into the block and starts the model. It then compares the logged statements, the
 * host's counters and events, and the points, note and error the model shows. Work is
 * asynchronous, so tests await a returned task or wait for a condition, and drain queued events
 * before claiming that nothing was published.
 */
#include "services/notebook/ChartBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"
#include "support/ChartFixture.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseDriverBox.h"

#include "support/SignalCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using chart_fixture::schemaOf;
using chart_fixture::triples;

// Keys of FakeBlockHost's sessions and controls.
QString sessionKey(const std::shared_ptr<Connection> &connection, const QString &database)
{
    // The text has to match the host's own keys exactly: a lookup in opens with another form would
    // read 0, and operator[] on sessions would insert an empty entry.
    return connection->keychainId() + QLatin1Char('/') + database;
}

// Sums over all session keys, so a result of 0 proves that no connection or database was opened,
// which a lookup of one key could not show.
int opened(const FakeBlockHost &host)
{
    int total = 0;
    for (const int count : host.opens)
        total += count;
    return total;
}

// Builds a result as a driver would return it, pairing cells with columns by position. A row must
// hold at least as many values as there are columns, because row.at(i) is out of range otherwise.
// All columns are declared "text" whatever their cells hold, so number() cells sit under a text
// column.
QueryResult rows(const QStringList &columns, const QList<QList<DatabaseValue>> &values)
{
    QList<QueryColumnInfo> infos;
    for (qsizetype i = 0; i < columns.size(); ++i)
        infos.append(QueryColumnInfo{columns.at(i), QStringLiteral("text"), std::nullopt, i});
    QueryResult result(infos);
    for (const QList<DatabaseValue> &row : values) {
        QueryRowCells cells;
        for (qsizetype i = 0; i < columns.size(); ++i)
            cells.insert(columns.at(i), QueryRowInfo(row.at(i), QString()));
        result.appendRow(cells);
    }
    // An equal total marks the result as complete. The query-fed test raises it above the row
    // count to get an output that counts as cut.
    result.totalCount = result.rowCount();
    return result;
}

DatabaseValue text(const QString &value)
{
    return DatabaseValue::makeString(value);
}

DatabaseValue number(double value)
{
    return DatabaseValue::makeDouble(value);
}

class ChartBlockViewModelTest : public ::testing::Test {
protected:
    // A column chart of orders.amount by month on a saved PostgreSQL connection.
    ChartBlockConfig directConfig(const std::shared_ptr<Connection> &connection) const
    {
        // No aggregation and no filter are set here, so a test that runs this config also
        // exercises the aggregation the model picks itself.
        ChartBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.connectionName = connection->name();
        config.databaseType = rawValue(connection->databaseType());
        config.databaseName = QStringLiteral("shop");
        config.schemaName = QStringLiteral("public");
        config.tableName = QStringLiteral("orders");
        config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
        return config;
    }
    // The config goes into the block before the model is built on it, so the model never sees a
    // block without one. A second call in the same test overwrites the block's config, and the new
    // model shares the block and host with the earlier ones.
    std::unique_ptr<ChartBlockViewModel> makeModel(const ChartBlockConfig &config)
    {
        block.setChartConfig(config);
        return std::make_unique<ChartBlockViewModel>(&block, &host);
    }

    // GoogleTest builds a new fixture for each test, so the counters, events and the block's cache
    // start out fresh. Both members outlive the models, which are locals of the test bodies and
    // are handed their addresses.
    FakeBlockHost host;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
};

// A run without the axes it needs ends with an error text alone: no loading signal, no session, no
// analytics event. The pivot case fills "rows" and "values" but has no "xAxis", so it gets the
// X-axis message. The host is shared by the cases, so the zero counts also cover the earlier
// iterations.
TEST_F(ChartBlockViewModelTest, GuardsStopBeforeAnythingIsReadOrReported)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    const struct {
        const char *name;
        QMap<QString, QStringList> fields;
        ChartType type;
        QString error;
    } cases[] = {
        {"no x", {{"yAxis", {"amount"}}}, ChartType::groupedColumn, "Select an X-axis to render chart"},
        {"no y on columns", {{"xAxis", {"month"}}}, ChartType::groupedColumn, "Select X and Y axes to render chart"},
        {"pivot", {{"rows", {"month"}}, {"values", {"amount"}}}, ChartType::pivotTable, "Select an X-axis to render chart"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChartBlockConfig config = directConfig(connection);
        config.fields = c.fields;
        config.chartType = c.type;
        auto model = makeModel(config);
        // Attached after construction, so it counts just the signals of the run that follows.
        SignalCounter loading(model.get(), &ChartBlockViewModel::isLoadingChartChanged);
        awaitTask(model->runChartQuery());
        EXPECT_EQ(model->chartError(), c.error);
        EXPECT_EQ(loading.count(), 0);
        EXPECT_TRUE(opened(host) == 0);
        EXPECT_TRUE(host.analytics.events().isEmpty());
    }
}

// The restore takes the notebook's session for the connection and database, lists schemas and
// tables of that database, reads the columns and runs: one aggregated statement, the cap read one
// row past, the note and the cache written with the points.
TEST_F(ChartBlockViewModelTest, RestoreListsReadsAndRunsOnTheSharedSession)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    ChartBlockConfig config = directConfig(connection);
    // Without a configured schema the restore has to choose one from the list. It picks "public"
    // although "analytics" comes first.
    config.schemaName.reset();
    ChartFilterCondition status;
    status.field = "status";
    status.value = "paid";
    ChartFilterCondition unknown;
    unknown.field = "nowhere";
    unknown.value = "x";
    // "status" is a column of the table and "nowhere" is not. The first must reach the WHERE
    // clause, while the second is left out and counted in the note as "1 filter not applied".
    config.filters = {status, unknown};
    const auto control = host.control(connection->keychainId(), "shop");
    control->schemas = {{"analytics"}, {"public"}};
    control->collections = {{"orders", "orders"}, {"refunds", "refunds"}};
    control->tableSchema = schemaOf({{"month", "text"}, {"amount", "numeric"}, {"status", "text"}});
    QList<QList<DatabaseValue>> groups;
    // 201 groups are one more than the 200 that are kept, so the extra row shows that the cap was
    // hit. The names are padded to three digits, from m000 to m200.
    for (int i = 0; i < 201; ++i)
        groups.append({text(QStringLiteral("m%1").arg(i, 3, 10, QChar('0'))), number(i)});
    // The column name has to equal the alias in the statement, since the value is looked up as the
    // column name plus "_sum".
    control->rawResults = {rows({"month", "amount_sum"}, groups)};

    auto model = makeModel(config);
    awaitTask(model->connectAndLoad(config));

    // One open for this key and one in total: listing, reading the columns and running share a
    // single session.
    EXPECT_EQ(host.opens.value(sessionKey(connection, "shop")), 1);
    EXPECT_EQ(opened(host), 1);
    EXPECT_EQ(model->selectedPickerSchema(), QStringLiteral("public"));
    ASSERT_EQ(model->availableCollections().size(), 2);
    EXPECT_EQ(model->schemaResult(), control->tableSchema);
    const QStringList log = control->log();
    // Has to be an ASSERT, as first() in the next statement must not be called on an empty list.
    ASSERT_EQ(control->count("readOnly"), 1) << log.join('\n').toStdString();
    const QString statement = log.filter("readOnly").first();
    // The config names no aggregation, yet SUM is expected for the numeric column. The table stays
    // unqualified because the config has no schema, even though the picker now shows "public".
    EXPECT_TRUE(statement.contains(R"(SELECT "month", SUM("amount") AS "amount_sum" FROM "orders" WHERE "status" = 'paid')"))
        << statement.toStdString();
    EXPECT_TRUE(statement.contains("LIMIT 201")) << statement.toStdString();
    EXPECT_FALSE(statement.contains("nowhere"));
    EXPECT_LT(log.indexOf("listCollections public"), log.indexOf("fetchTableSchema orders"));

    EXPECT_EQ(model->chartError(), std::nullopt);
    EXPECT_FALSE(model->isLoadingChart());
    // Two cuts apply one after the other: 201 rows read become 200 groups at the cap, and those
    // are thinned to 160 categories.
    EXPECT_EQ(model->chartData().size(), 160);
    // The parts come in a fixed order, with the row cap first, then the thinning, then the
    // filters. The thinning counts from the 200 groups kept, not from the 201 read.
    EXPECT_EQ(model->chartNote(), QStringLiteral("Only the first 200 groups \u00B7 Showing 160 of 200 categories \u00B7 1 filter not applied"));
    // The cache holds the thinned points and the same note, so a later view from the cache can
    // still say what was cut.
    const auto cached = config_json::read<CachedChartData>(block.cachedResultJSON());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->points.size(), 160);
    EXPECT_EQ(cached->note, model->chartNote());
    EXPECT_EQ(host.cacheSaves, 1);
    // The whole list is compared, so the order counts and an extra event fails the test. The at(1)
    // and at(3) below depend on these positions.
    EXPECT_EQ(host.eventNames(),
              (QStringList{"notebook_execution_started", "notebook_execution_succeeded", "first_notebook_value_received",
                           "activation_completed"}));
    EXPECT_EQ(host.analytics.events().at(3).properties.value("activation_type"), QStringLiteral("notebook_chart"));
    // The event reports the groups kept after the cap, 200, and not the 160 points left after
    // thinning.
    EXPECT_EQ(host.analytics.events().at(1).properties.value("result_count").toLongLong(), 200);
}

// A histogram needs an x column but no y. The database groups by x and returns one count per
// category, so the rows become points directly: 7 for "paid" and 2 for "open".
TEST_F(ChartBlockViewModelTest, HistogramsAreCountedInTheDatabase)
{
    const auto connection = host.addConnection(DatabaseType::mysql, "Shop");
    ChartBlockConfig config = directConfig(connection);
    // On MySQL the schema is the database.
    config.schemaName = config.databaseName;
    config.chartType = ChartType::histogram;
    config.fields = {{"xAxis", {"status"}}};
    const auto control = host.control(connection->keychainId(), "shop");
    control->tableSchema = schemaOf({{"status", "varchar"}});
    // The count has no column of its own, so its alias is built from "*" and "_count". The
    // scripted column must carry that same name to be found.
    control->rawResults = {rows({"status", "*_count"}, {{text("paid"), number(7)}, {text("open"), number(2)}})};
    auto model = makeModel(config);
    awaitTask(model->connectAndLoad(config));
    // value(0) yields an empty string when nothing was logged, so a missing statement shows up as
    // a failed expectation instead of an out-of-range access.
    const QString statement = control->log().filter("readOnly").value(0);
    EXPECT_TRUE(statement.contains("SELECT `status`, COUNT(*) AS `*_count` FROM `shop`.`orders` GROUP BY `status`"))
        << statement.toStdString();
    EXPECT_EQ(triples(model->chartData()), (QList<std::tuple<QString, double, QString>>{{"paid", 7, ""}, {"open", 2, ""}}));
    EXPECT_EQ(model->chartNote(), QString());
}

// A query-fed chart aggregates the output in memory with the same aliases; filters and a cut
// output are named in the note.
TEST_F(ChartBlockViewModelTest, QueryFedChartsAggregateTheOutputInMemory)
{
    const QUuid source = QUuid::createUuid();
    QueryResult output = rows({"region", "amount"}, {{text("EU"), number(2)}, {text("US"), number(5)}, {text("EU"), number(3)}});
    // Three rows are held but 900 are claimed, which is what makes the model report the output as
    // cut.
    output.totalCount = 900;
    host.outputs[source] = output;
    ChartBlockConfig config;
    config.tableName = "sales";
    // The host stores the output under a QUuid while the config holds its text, here in upper case
    // and without braces. The lookup therefore must not depend on how the id is spelled.
    config.sourceQueryBlockId = source.toString(QUuid::WithoutBraces).toUpper();
    config.fields = {{"xAxis", {"region"}}, {"yAxis", {"amount"}}};
    config.setAggregation(AggregationFunction::sum, "yAxis", "amount");
    ChartFilterCondition kept;
    kept.field = "region";
    kept.value = "EU";
    // The filter would keep just EU, but query-fed charts do not apply filters. US still appears
    // in the points and the note counts the filter.
    config.filters = {kept};
    auto model = makeModel(config);
    // loadIfNeeded gives the test no task to await, so the arrival of points is the sign that the
    // run is over.
    model->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model->chartData().isEmpty(); }));
    // EU adds up to 2 + 3 = 5 and US has its single 5. The groups keep the order in which they
    // first appear in the output.
    EXPECT_EQ(triples(model->chartData()), (QList<std::tuple<QString, double, QString>>{{"EU", 5, ""}, {"US", 5, ""}}));
    EXPECT_EQ(model->chartNote(), QStringLiteral("The query output was cut at its cache limit \u00B7 1 filter not applied"));
    ASSERT_TRUE(model->schemaResult());
    // The schema is derived from the output, one row per column, so region and amount give 2 and
    // no session is needed.
    EXPECT_EQ(model->schemaResult()->totalCount, 2);
    EXPECT_TRUE(opened(host) == 0);
    EXPECT_EQ(host.analytics.events().value(0).properties.value("data_source"), QStringLiteral("query_block"));

    // With the output gone, a new run reports the missing source but leaves the two points of the
    // last good run on screen.
    host.outputs.clear();
    awaitTask(model->runChartQuery());
    EXPECT_EQ(model->chartError(), ChartBlockViewModel::missingSourceText);
    EXPECT_EQ(model->chartData().size(), 2) << "the last points stay";
    EXPECT_EQ(host.analytics.events().last().properties.value("error_category"), QStringLiteral("missing_source_result"));

    // A new output handed in is charted as it is, with nothing read back from the host.
    const QueryResult next = rows({"region", "amount"}, {{text("EU"), number(1)}, {text("APAC"), number(8)}});
    // host.outputs is still empty at this point, so reading the source from the host again would
    // end in the missing-source error.
    model->applySourceQueryResult(next, config);
    // Waits for the error to clear and not for points, because the old points are still there and
    // would satisfy such a wait at once.
    ASSERT_TRUE(waitUntil([&] { return !model->chartError() && !model->isLoadingChart(); }));
    EXPECT_EQ(triples(model->chartData()), (QList<std::tuple<QString, double, QString>>{{"EU", 1, ""}, {"APAC", 8, ""}}));
}

// The first run succeeds and fills the points and the cache. The second fails in the driver and
// may change just the error text, the loading flag and the events. The driver's message is shown
// unaltered.
TEST_F(ChartBlockViewModelTest, AFailedRunKeepsThePointsAndTheCache)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    const ChartBlockConfig config = directConfig(connection);
    const auto control = host.control(connection->keychainId(), "shop");
    control->tableSchema = schemaOf({{"month", "text"}, {"amount", "int4"}});
    control->rawResults = {rows({"month", "amount_sum"}, {{text("Jan"), number(4)}})};
    auto model = makeModel(config);
    awaitTask(model->connectAndLoad(config));
    ASSERT_EQ(model->chartData().size(), 1);
    // Taken as text, so the later comparison notices any rewrite of the cache that changes its
    // content.
    const QString cache = block.cachedResultJSON();

    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "relation \"orders\" does not exist");
    awaitTask(model->runChartQuery());
    EXPECT_EQ(model->chartError(), QStringLiteral("relation \"orders\" does not exist"));
    EXPECT_EQ(model->chartData().size(), 1);
    EXPECT_EQ(block.cachedResultJSON(), cache);
    EXPECT_FALSE(model->isLoadingChart());
    EXPECT_EQ(host.eventNames().last(), QStringLiteral("notebook_execution_failed"));
    EXPECT_TRUE(host.analytics.events().last().properties.contains("error_category"));
}

// Run one waits on one connection while the chart moves to another whose run ends first: the
// older outcome is dropped and only the newest run clears the loading flag.
TEST_F(ChartBlockViewModelTest, AnOvertakenRunLeavesNothingBehind)
{
    const auto first = host.addConnection(DatabaseType::postgres, "First");
    const auto second = host.addConnection(DatabaseType::postgres, "Second");
    const auto firstControl = host.control(first->keychainId(), "shop");
    const auto secondControl = host.control(second->keychainId(), "shop");
    for (const auto &control : {firstControl, secondControl})
        control->tableSchema = schemaOf({{"month", "text"}, {"amount", "int4"}});
    firstControl->rawResults = {rows({"month", "amount_sum"}, {{text("old"), number(1)}})};
    secondControl->rawResults = {rows({"month", "amount_sum"}, {{text("new"), number(2)}})};

    auto model = makeModel(directConfig(first));
    // Set before loading so that the read is held in the driver once it gets there.
    firstControl->holdReadOnly = true;
    model->loadIfNeeded();
    // The first run must have reached its read before the config changes. Otherwise the change
    // would overtake the restore, which is the case of the next test.
    ASSERT_TRUE(waitUntil([&] { return firstControl->count("readOnly") == 1; }));
    EXPECT_TRUE(model->isLoadingChart());

    // applyConfig takes no argument, so the new config has to be in the block before the call.
    block.setChartConfig(directConfig(second));
    secondControl->holdReadOnly = true;
    model->applyConfig();
    ASSERT_TRUE(waitUntil([&] { return secondControl->count("readOnly") == 1; }));
    const std::shared_ptr<DatabaseDriverBox> firstBox = host.sessions[sessionKey(first, "shop")].lock();
    ASSERT_TRUE(firstBox);
    firstControl->release();
    // The box runs its calls in order: once a later one is done, the held read has ended.
    ASSERT_TRUE(finishes(firstBox->run([](DatabaseDriver &) {})));
    // Finishing the read does not mean its outcome has been delivered. Draining the queue gives a
    // wrong publication the chance to happen before the checks below.
    runQueuedEvents();
    EXPECT_TRUE(model->chartData().isEmpty()) << "the overtaken run publishes nothing";
    EXPECT_TRUE(model->isLoadingChart()) << "only the newest run clears the flag";

    secondControl->release();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingChart(); }));
    EXPECT_EQ(triples(model->chartData()), (QList<std::tuple<QString, double, QString>>{{"new", 2, ""}}));
}

// A restore overtaken by a newer one keeps none of its lists.
TEST_F(ChartBlockViewModelTest, AnOvertakenRestoreIsDropped)
{
    const auto first = host.addConnection(DatabaseType::postgres, "First");
    const auto second = host.addConnection(DatabaseType::postgres, "Second");
    const auto firstControl = host.control(first->keychainId(), "shop");
    const auto secondControl = host.control(second->keychainId(), "shop");
    firstControl->collections = {{"stale", "stale"}};
    secondControl->collections = {{"fresh", "fresh"}};
    // Holds the first restore at the connect step, before it can list anything.
    firstControl->holdConnect = true;
    ChartBlockConfig config = directConfig(first);
    // Without fields there is nothing to run, so the restore ends with the lists and columns and
    // no chart query gets in the way.
    config.fields.clear();
    auto model = makeModel(config);
    model->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return firstControl->connectStarted.load(); }));

    ChartBlockConfig next = directConfig(second);
    next.fields.clear();
    block.setChartConfig(next);
    model->applyConfig();
    // The columns are read after the collections, as the restore test checks, so by now "fresh"
    // has been listed.
    ASSERT_TRUE(waitUntil([&] { return secondControl->count("fetchTableSchema") == 1; }));
    firstControl->release();
    // The overtaken connect still completes and its session is registered. That is the sign that
    // the old restore has got past the connect and could go on.
    ASSERT_TRUE(waitUntil([&] { return host.sessions.count(sessionKey(first, "shop")) == 1; }));
    runQueuedEvents();
    ASSERT_EQ(model->availableCollections().size(), 1);
    EXPECT_EQ(model->availableCollections().first().name, QStringLiteral("fresh"));
    // Stronger than comparing the lists: the old restore stops right after connecting and does not
    // even ask for the collections.
    EXPECT_EQ(firstControl->count("listCollections"), 0);
}

TEST_F(ChartBlockViewModelTest, APublishedViewShowsItsCacheAndNeverConnects)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    CachedChartData cached = CachedChartData::fromDataPoints({{QUuid::createUuid(), "Jan", 3, ""}});
    cached.note = QStringLiteral("Only the first 200 rows");
    block.setCachedResultJSON(*cached.toJsonText());
    // Has to be set before loadIfNeeded, where the choice between the cache and a restore is made.
    host.viewingPublished = true;
    auto model = makeModel(directConfig(connection));
    model->loadIfNeeded();
    // The repeated call must not start a restore either. The expectations below hold for both
    // calls together.
    model->loadIfNeeded();
    runQueuedEvents();
    EXPECT_EQ(triples(model->chartData()), (QList<std::tuple<QString, double, QString>>{{"Jan", 3, ""}}));
    EXPECT_EQ(model->chartNote(), cached.note);
    EXPECT_TRUE(opened(host) == 0);
    EXPECT_TRUE(host.analytics.events().isEmpty());

    // Without cached points the published view restores like any other.
    NotebookBlock empty(QUuid::createUuid(), NotebookBlockKind::chart, 1);
    empty.setChartConfig(directConfig(connection));
    // Needs a block of its own, because the fixture's block already carries the cached points. The
    // block is declared first and so is destroyed after the model that points at it.
    ChartBlockViewModel uncached(&empty, &host);
    uncached.loadIfNeeded();
    EXPECT_TRUE(waitUntil([&] { return opened(host) == 1; }));
}

TEST_F(ChartBlockViewModelTest, AFailedPreviewClearsThePreviewAndAStaleOneIsDropped)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    const auto control = host.control(connection->keychainId(), "shop");
    ChartBlockConfig config = directConfig(connection);
    auto model = makeModel(config);
    control->tableSchema = schemaOf({{"month", "text"}});
    awaitTask(model->connectAndLoad(config));
    control->rawResults = {rows({"id"}, {{number(1)}})};
    awaitTask(model->loadPreview("orders"));
    ASSERT_TRUE(model->previewResult());
    // last() picks the preview's statement, since the restore before it may have logged one of its
    // own. Here the config names a schema, so the table is qualified with it.
    EXPECT_TRUE(control->log().filter("readOnly").last().contains(R"(SELECT * FROM "public"."orders" LIMIT 51)"));

    // A failed preview behaves differently from a failed run: the old rows are removed instead of
    // kept, and the message goes to connectionError, not chartError.
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "permission denied");
    awaitTask(model->loadPreview("orders"));
    EXPECT_FALSE(model->previewResult());
    EXPECT_EQ(model->connectionError(), QStringLiteral("permission denied"));
    EXPECT_FALSE(model->isLoadingPreview());
}

TEST_F(ChartBlockViewModelTest, FieldEditsSaveAndChooseTheirDefaultAggregation)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    ChartBlockConfig config = directConfig(connection);
    config.fields = {{"xAxis", {"month"}}};
    auto model = makeModel(config);
    // Handed in directly, so the column types are known without a connection. They decide the
    // default: sum for a numeric column, count for a text one, and count on a pie even for a
    // numeric one.
    model->setSchemaResult(schemaOf({{"month", "text"}, {"amount", "numeric"}, {"status", "text"}}));
    const struct {
        ChartType type;
        QString column;
        AggregationFunction expected;
    } cases[] = {
        {ChartType::groupedColumn, "amount", AggregationFunction::sum},
        {ChartType::groupedColumn, "status", AggregationFunction::count},
        {ChartType::pie, "amount", AggregationFunction::count},
    };
    for (const auto &c : cases) {
        ChartBlockConfig changed = *model->config();
        changed.chartType = c.type;
        // Cleared so that the choice made in the previous case cannot stand in for a new one.
        changed.fieldAggregations.clear();
        model->setConfig(changed);
        model->setColumn("yAxis", c.column);
        EXPECT_EQ(model->config()->fieldAggregations.value("yAxis").value(c.column), c.expected);
        EXPECT_EQ(block.chartConfig(), model->config()) << "written into the block at once";
    }
    // The last case left "amount" in the yAxis slot. Adding it again saves nothing, removing it
    // saves once, and updating a filter the config does not hold saves nothing, which makes saves
    // + 1 at the end.
    const int saves = host.blockSaves;
    model->addColumn("yAxis", "amount");
    EXPECT_EQ(host.blockSaves, saves) << "a column already in the slot changes nothing";
    // Removing the last column of a slot also removes the slot's key from the fields and the
    // aggregations, so no empty list stays behind.
    model->removeColumn("yAxis", "amount");
    EXPECT_FALSE(model->config()->fields.contains("yAxis"));
    EXPECT_FALSE(model->config()->fieldAggregations.contains("yAxis"));
    ChartFilterCondition stray;
    model->updateFilter(stray);
    EXPECT_EQ(host.blockSaves, saves + 1);
}

} // namespace
