/*
 * Runs a single-value block's view model against a fake host and a scripted driver, and checks
 * what comes out on every side: figure, error text, stored configuration, cached result, open
 * sessions and analytics events. The fixture adds one Postgres connection, gives its "shop" driver
 * a two-column schema and a reading of 12.5, and keeps the block the model writes back to. Tests
 * usually store a configuration through makeModel(), start a load or a source change, then compare
 * model, block and host. Tasks are awaited with awaitTask(); calls that return no task are
 * followed by waitUntil() before their results are read.
 */
#include "services/notebook/SingleValueBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"

#include "model/UuidText.h"
#include "model/notebook/CachedBlockResults.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// Shapes a driver answer as one row with one float8 cell. The model takes that cell as its figure,
// so metric(12.5) ends up as singleValueResult() 12.5.
QueryResult metric(double value)
{
    QueryResult result({QueryColumnInfo{"metric_value", "float8", std::nullopt, 0}});
    result.appendRow({{"metric_value", QueryRowInfo(DatabaseValue::makeDouble(value), "float8")}});
    return result;
}

// The two column types matter: choosing the numeric "total" switches a block to sum, choosing the
// text "status" switches it to count. There is deliberately no "region" or "missing" column, as
// tests use those names for columns the table lacks.
DatabaseSchemaResult ordersSchema()
{
    DatabaseSchemaResult schema;
    schema.tableName = "orders";
    for (const auto &[name, type] : {std::pair{"total", "numeric"}, std::pair{"status", "text"}}) {
        DatabaseSchemaInfo column;
        column.columnName = name;
        column.dataType = type;
        schema.columns.append(column);
    }
    schema.totalCount = 2;
    return schema;
}

class SingleValueBlockViewModelTest : public ::testing::Test {
protected:
    SingleValueBlockViewModelTest() : block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0)
    {
        connection = host.addConnection(DatabaseType::postgres, "warehouse", QStringLiteral("shop"));
        // control() finds the driver by the connection's keychain id, so the connection has to be
        // added first; before that the shared pointer is null and cannot be dereferenced.
        control()->tableSchema = ordersSchema();
        control()->rawResults = {metric(12.5)};
    }

    // A complete configuration for a table read. Passing std::nullopt leaves out only the column,
    // which is enough to stop a load with "Select a column to display" while the table's schema
    // can still be read.
    SingleValueBlockConfig tableConfig(const std::optional<QString> &column = QStringLiteral("total"))
    {
        SingleValueBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.connectionName = connection->name();
        config.databaseType = "postgres";
        config.databaseName = "shop";
        config.schemaName = QStringLiteral("sales");
        config.tableName = "orders";
        config.column = column;
        config.aggregation = AggregationFunction::sum;
        return config;
    }
    // A block fed by another block's output: it carries a source block id and no connection id.
    // The id is written in lowercase without braces, whereas selectQuerySource() stores uppercase
    // text, so the lookup of an output must not depend on the letter case.
    SingleValueBlockConfig outputConfig(const QUuid &source)
    {
        SingleValueBlockConfig config;
        config.connectionName = "out";
        config.tableName = "out";
        config.column = QStringLiteral("v");
        config.aggregation = AggregationFunction::sum;
        config.sourceQueryBlockId = source.toString(QUuid::WithoutBraces);
        return config;
    }
    // The configuration reaches the model only through the block, so it is stored before the model
    // is built. With std::nullopt the block stays unconfigured. The model is given the addresses
    // of the fixture's block and host; as a local of the test body it is destroyed before them.
    std::unique_ptr<SingleValueBlockViewModel> makeModel(const std::optional<SingleValueBlockConfig> &config)
    {
        if (config)
            block.setSingleValueConfig(*config);
        return std::make_unique<SingleValueBlockViewModel>(&block, &host);
    }
    // The fake host keeps one control per connection and database name, so this reaches the "shop"
    // session only; tests with other databases ask the host for theirs.
    std::shared_ptr<FakeDriverControl> control() { return host.control(connection->keychainId(), "shop"); }

    FakeBlockHost host;
    NotebookBlock block;
    std::shared_ptr<Connection> connection;
};

// Covers a block with no configuration and one whose configuration lacks just the column. Both
// stop before a run counts as started, which is why no analytics event is expected after either
// round.
TEST_F(SingleValueBlockViewModelTest, WithoutAColumnNothingRuns)
{
    for (const std::optional<SingleValueBlockConfig> &config :
         {std::optional<SingleValueBlockConfig>(), std::optional<SingleValueBlockConfig>(tableConfig(std::nullopt))}) {
        // A new block each round, so that the unconfigured round and the configured one share no
        // stored state.
        NotebookBlock fresh(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
        if (config)
            fresh.setSingleValueConfig(*config);
        SingleValueBlockViewModel model(&fresh, &host);
        awaitTask(model.loadSingleValue());
        EXPECT_EQ(model.singleValueError(), QStringLiteral("Select a column to display"));
        EXPECT_FALSE(model.isLoadingSingleValue());
    }
    EXPECT_TRUE(host.eventNames().isEmpty());
}

TEST_F(SingleValueBlockViewModelTest, FirstShowReadsTheFigureOnTheSharedSession)
{
    SingleValueBlockConfig config = tableConfig();
    ChartFilterCondition paid;
    paid.field = "status";
    paid.value = "paid";
    ChartFilterCondition unknown;
    unknown.field = "region";
    unknown.value = "EU";
    // One filter names a column of ordersSchema() and the other does not, so a single read shows
    // both outcomes.
    config.filters = {paid, unknown};
    auto model = makeModel(config);
    model->loadIfNeeded();
    // The second call comes before the event loop has run again. It must join or ignore the load
    // under way: the counts below allow one read, one connect and one cache save.
    model->loadIfNeeded();
    // loadIfNeeded() hands back no task, so the test polls for the figure and for the end of
    // connecting before it looks at the log.
    ASSERT_TRUE(waitUntil([&] { return model->singleValueResult().has_value() && !model->isConnecting(); }));
    EXPECT_EQ(model->singleValueResult(), 12.5);
    EXPECT_EQ(model->schemaResult(), ordersSchema());
    const QStringList reads = control()->log().filter("readOnly");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_TRUE(reads[0].contains("\"status\"")) << reads[0].toStdString();
    EXPECT_FALSE(reads[0].contains("region")) << "a filter on a column the table lacks is not sent";
    EXPECT_TRUE(reads[0].contains("\"sales\".\"orders\"")) << reads[0].toStdString();
    // filter() matches substrings, so any log entry that contains "connect" counts here, not only
    // one that starts with it.
    EXPECT_EQ(control()->log().filter("connect").size(), 1);
    EXPECT_EQ(block.cachedSingleValue(), CachedSingleValue{12.5});
    EXPECT_EQ(host.cacheSaves, 1);
    // The whole list is compared, so both the order and the absence of further events are part of
    // the check.
    EXPECT_EQ(host.eventNames(), (QStringList{"notebook_execution_started", "notebook_execution_succeeded",
                                              "first_notebook_value_received", "activation_completed"}));
    EXPECT_EQ(host.analytics.events()[0].properties.value("surface").toString(), "single_value");
    EXPECT_EQ(host.analytics.events()[0].properties.value("data_source").toString(), "direct_connection");
}

// Goes through four states of one source: no output yet, an output in the host, the output gone
// again, and an output handed in directly.
TEST_F(SingleValueBlockViewModelTest, AQueryOutputIsReducedInMemory)
{
    const QUuid source = QUuid::createUuid();
    auto model = makeModel(outputConfig(source));
    awaitTask(model->loadSingleValue());
    EXPECT_EQ(model->singleValueError(), QStringLiteral("Run the source query block first"));
    EXPECT_EQ(host.analytics.events().last().properties.value("error_category").toString(), "missing_source_result");
    // A failure on a query output must not name a database type, since no database is involved.
    EXPECT_FALSE(host.analytics.events().last().properties.contains("database_type"));

    // The integer 1 and the text "2.5" count as numbers, while the boolean and the null are left
    // out, so the sum is 1 + 2.5 = 3.5. Counting true as 1 would give 4.5.
    QueryResult output({QueryColumnInfo{"v", "text", std::nullopt, 0}});
    for (const DatabaseValue &cell : {DatabaseValue::makeInt(1), DatabaseValue::makeString("2.5"),
                                      DatabaseValue::makeBool(true), DatabaseValue::makeNull()})
        output.appendRow({{"v", QueryRowInfo(cell, "text")}});
    host.outputs[source] = output;
    awaitTask(model->reload());
    EXPECT_EQ(model->singleValueResult(), 3.5);
    EXPECT_FALSE(model->singleValueError());
    EXPECT_EQ(block.cachedSingleValue(), CachedSingleValue{3.5});
    EXPECT_TRUE(host.opens.isEmpty()) << "a query output needs no database";
    EXPECT_EQ(host.analytics.events()[2].properties.value("data_source").toString(), "query_block");

    // With its output removed, the next load fails as the first one did, but now there is a figure
    // to keep.
    host.outputs.erase(source);
    awaitTask(model->loadSingleValue());
    EXPECT_EQ(model->singleValueResult(), 3.5) << "a failed run keeps the previous figure";

    // A new output handed in is reduced as it is, with nothing read back from the host.
    QueryResult next({QueryColumnInfo{"v", "text", std::nullopt, 0}});
    next.appendRow({{"v", QueryRowInfo(DatabaseValue::makeInt(40), "text")}});
    // The host still has no output for this source, so 40 can only come from the result passed in.
    // The successful run also has to clear the error the failed one left.
    model->applySourceQueryResult(next);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingSingleValue(); }));
    EXPECT_EQ(model->singleValueResult(), 40);
    EXPECT_FALSE(model->singleValueError());
}

TEST_F(SingleValueBlockViewModelTest, APublishedNotebookShowsItsCachedFigure)
{
    // The cache is filled before the model is built, and 7 differs from the driver's 12.5, so the
    // source of the shown figure is plain.
    block.setCachedSingleValue(CachedSingleValue{7});
    host.viewingPublished = true;
    auto model = makeModel(tableConfig());
    model->loadIfNeeded();
    EXPECT_EQ(model->singleValueResult(), 7);
    // Gives queued work a chance to run; without this, a session opened a moment later would
    // escape the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.opens.isEmpty());
}

// Selecting a connection takes several steps, and the block's configuration may change only after
// the last one. The first attempt fails while listing tables, the second succeeds on the same
// connection.
TEST_F(SingleValueBlockViewModelTest, ANewSourceAppliesOnlyWhenItsFlowCompletes)
{
    auto model = makeModel(tableConfig());
    const SingleValueBlockConfig before = *model->config();
    const auto broken = host.addConnection(DatabaseType::mysql, "crm", QStringLiteral("leads"));
    host.control(broken->keychainId(), "leads")->databases = {{QStringLiteral("leads")}};
    // Databases can be listed but tables cannot, so the flow breaks halfway, after the new
    // connection has already answered once.
    host.control(broken->keychainId(), "leads")->listCollectionsError =
        DatabaseError(DatabaseError::Code::operationFailed, "no tables for you");
    awaitTask(model->selectConnection(broken));
    EXPECT_EQ(model->connectionError(), QStringLiteral("no tables for you"));
    EXPECT_EQ(model->config(), before) << "a failed step keeps the old source";
    EXPECT_FALSE(model->isConnecting());
    EXPECT_EQ(host.blockSaves, 0);

    host.control(broken->keychainId(), "leads")->listCollectionsError.reset();
    host.control(broken->keychainId(), "leads")->collections = {CollectionWrapper{"1", "leads", "table"}};
    awaitTask(model->selectConnection(broken));
    ASSERT_TRUE(model->config());
    EXPECT_EQ(model->config()->connectionKeychainId, broken->keychainId());
    EXPECT_EQ(model->config()->databaseName, "leads");
    EXPECT_EQ(model->config()->tableName, "");
    // The old configuration used sum, so count proves that the aggregation is reset with the
    // source and not carried over; the table name is emptied in the same way.
    EXPECT_EQ(model->config()->aggregation, AggregationFunction::count);
    EXPECT_EQ(model->availableCollections().size(), 1);
    EXPECT_EQ(block.singleValueConfig(), model->config());
    // One save for the whole flow. The failed attempt added none, as checked above, so this one
    // belongs to the successful attempt.
    EXPECT_EQ(host.blockSaves, 1);
}

TEST_F(SingleValueBlockViewModelTest, AConvexConnectionPicksAListedDeployment)
{
    // The connection's default database, "gone", is missing from the deployments listed below, so
    // the model has to fall back to the first listed one.
    const auto convex = host.addConnection(DatabaseType::convex, "cx", QStringLiteral("gone"));
    // Deployments are listed through a session with an empty database name. Once one is picked, a
    // session under its own name takes over and the listing session must be closed.
    host.control(convex->keychainId(), "")->databases = {{"happy-otter-1"}, {"sad-cat-2"}};
    auto model = makeModel(std::nullopt);
    awaitTask(model->selectConnection(convex));
    ASSERT_TRUE(model->config());
    EXPECT_EQ(model->availableEnvironments(), (QStringList{"happy-otter-1", "sad-cat-2"}));
    EXPECT_EQ(model->selectedEnvironment(), QStringLiteral("happy-otter-1"));
    EXPECT_EQ(model->config()->databaseName, "happy-otter-1");
    EXPECT_TRUE(host.isSessionOpen(convex->keychainId(), "happy-otter-1"));
    EXPECT_FALSE(host.isSessionOpen(convex->keychainId(), "")) << "the listing session is let go";
}

TEST_F(SingleValueBlockViewModelTest, ChoosingAColumnSetsItsAggregationAndRecomputes)
{
    auto model = makeModel(tableConfig(std::nullopt));
    // Without a column no figure can be read, but the schema still loads. selectColumn() needs it
    // to tell numeric columns from text ones.
    awaitTask(model->reload());
    ASSERT_EQ(model->schemaResult(), ordersSchema());
    // A text column turns sum into count and a numeric one turns count into sum. A column the
    // schema does not know leaves the aggregation alone, so max stays max.
    struct Case {
        QString column;
        AggregationFunction before;
        AggregationFunction after;
    } cases[] = {
        {"status", AggregationFunction::sum, AggregationFunction::count},
        {"total", AggregationFunction::count, AggregationFunction::sum},
        {"missing", AggregationFunction::max, AggregationFunction::max},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        // Sets a starting value that differs from the expected one in the first two cases.
        // Changing the aggregation may itself start a read, so that has to settle before reads are
        // counted.
        model->setAggregation(c.before);
        ASSERT_TRUE(waitUntil([&] { return !model->isLoadingSingleValue(); }));
        const int reads = control()->count("readOnly");
        model->selectColumn(c.column);
        EXPECT_EQ(model->config()->aggregation, c.after);
        EXPECT_EQ(block.singleValueConfig()->column, c.column);
        // Waits for exactly one more read and for the load to end, so that nothing runs over into
        // the next case's count.
        ASSERT_TRUE(waitUntil([&] { return control()->count("readOnly") == reads + 1 && !model->isLoadingSingleValue(); }));
    }
    // An empty label is stored as no label at all, not as an empty string.
    model->setLabel("");
    EXPECT_FALSE(block.singleValueConfig()->label);
    model->setLabel("Revenue");
    EXPECT_EQ(block.singleValueConfig()->label, QStringLiteral("Revenue"));
}

// Clearing the source while a figure is being read: the late figure is dropped, the cache stays
// empty and the session is let go.
TEST_F(SingleValueBlockViewModelTest, ClearingTheSourceDropsALateFigureAndTheSession)
{
    block.setCachedSingleValue(CachedSingleValue{1});
    auto model = makeModel(tableConfig());
    awaitTask(model->reload());
    ASSERT_TRUE(model->holdsSession());
    // From here a read is logged but gets no answer until release(), which leaves time to clear
    // the source in the middle of it.
    control()->holdReadOnly = true;
    bool done = false;
    // The model and the flag come in as parameters, which are copied into the coroutine's frame.
    // Captures would stay in the lambda object and be valid only as long as it lives.
    const auto compute = [](SingleValueBlockViewModel *m, bool *finished) -> QCoro::Task<void> {
        co_await m->loadSingleValue();
        *finished = true;
    };
    auto running = compute(model.get(), &done);
    // reload() made the first read, so a count of 2 means the held one has reached the driver.
    ASSERT_TRUE(waitUntil([&] { return control()->count("readOnly") == 2; }));
    model->clearSource();
    EXPECT_FALSE(model->config());
    EXPECT_EQ(block.configJSON(), "");
    EXPECT_EQ(block.cachedResultJSON(), "");
    EXPECT_FALSE(model->holdsSession());
    // 99 differs from the earlier 12.5, so a late answer that was wrongly taken over would be
    // recognisable.
    control()->rawResults = {metric(99)};
    control()->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(model->singleValueResult());
    EXPECT_EQ(block.cachedResultJSON(), "");
    EXPECT_FALSE(model->isLoadingSingleValue());
    // The model gives up its session at once, but the host closes it later, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !host.isSessionOpen(connection->keychainId(), "shop"); }));
}

TEST_F(SingleValueBlockViewModelTest, AFailedReadKeepsThePreviousFigure)
{
    auto model = makeModel(tableConfig());
    awaitTask(model->reload());
    ASSERT_EQ(model->singleValueResult(), 12.5);
    // Set only after a good read, so there is a figure of 12.5 that the failure could wrongly wipe
    // out.
    control()->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "permission denied for table orders");
    awaitTask(model->loadSingleValue());
    EXPECT_EQ(model->singleValueResult(), 12.5);
    EXPECT_EQ(model->singleValueError(), QStringLiteral("permission denied for table orders"));
    EXPECT_EQ(host.analytics.events().last().name, "notebook_execution_failed");
    // The expected category is computed from the same message, so the test follows the categories
    // if they are renamed.
    EXPECT_EQ(host.analytics.events().last().properties.value("error_category").toString(),
              AnalyticsService::categorizeError(QStringLiteral("permission denied for table orders")));
}

// An output can be chosen only once its block has a result. Until then the call reports an error
// and leaves the table configuration untouched.
TEST_F(SingleValueBlockViewModelTest, ChoosingAQueryOutputNeedsItsResult)
{
    auto model = makeModel(tableConfig());
    const QUuid source = QUuid::createUuid();
    model->selectQuerySource(source, "revenue");
    EXPECT_EQ(model->singleValueError(), QStringLiteral("Run the source query block first"));
    EXPECT_EQ(model->config(), tableConfig());
    // A result with columns but no rows is enough, because choosing the source needs only the
    // column list.
    host.outputs[source] = QueryResult({QueryColumnInfo{"total", "numeric", std::nullopt, 0}});
    model->selectQuerySource(source, "revenue");
    ASSERT_TRUE(model->config());
    EXPECT_EQ(model->config()->sourceQueryBlockId, upperCaseUuidText(source));
    EXPECT_EQ(model->config()->tableName, "revenue");
    // Switching to an output drops the link to the old connection, and the schema then comes from
    // the output's single column instead of the two of the table.
    EXPECT_EQ(model->config()->connectionKeychainId, "");
    ASSERT_TRUE(model->schemaResult());
    EXPECT_EQ(model->schemaResult()->columns.size(), 1);
    EXPECT_EQ(block.singleValueConfig(), model->config());
}

} // namespace
