/*
 * Checks how a NotebookDataController creates, feeds, refreshes and drops the view models of a
 * notebook's blocks. A test first stores its blocks, then open() loads them into a controller
 * whose drivers are fakes, one control for each connection. Query results come from those
 * controls, and flow from a query block's view model to the single values and charts that name the
 * block as their source. Refresh tests hold both drivers back and release them one by one, so the
 * order in which queries end is fixed and not left to timing.
 */
#include "support/AwaitTask.h"
#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/UuidText.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "services/ConnectionStore.h"
#include "services/NotebookDataController.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// One row per value: a region named after its position, and the value as its total.
QueryResult totals(std::initializer_list<double> values)
{
    // The column names are shared with the block builders below: single values sum "total", charts
    // put "region" on x and "total" on y. So totals({2, 3}) gives the rows r0/2 and r1/3, with the
    // sum 5.
    QueryResult result({QueryColumnInfo{"region", "text", std::nullopt, 0}, QueryColumnInfo{"total", "float8", std::nullopt, 1}});
    int row = 0;
    for (const double value : values)
        result.appendRow({{"region", QueryRowInfo(DatabaseValue::makeString(QStringLiteral("r%1").arg(row++)), "text")},
                          {"total", QueryRowInfo(DatabaseValue::makeDouble(value), "float8")}});
    return result;
}

// A notebook over two saved connections, each answering through a driver of its own (the
// PostgreSQL one and the MariaDB one), so a test decides which answers first and how.
class NotebookViewModels : public testing::Test {
protected:
    // Only the records are saved here. No server is reached through these URLs, because open()
    // replaces the driver factory.
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        for (const auto &[name, type] : {std::pair{"warehouse", DatabaseType::postgres}, std::pair{"shop", DatabaseType::mysql}}) {
            Connection connection(type, QStringLiteral("%1://ann@127.0.0.1/%2").arg(rawValue(type), name), name,
                                  ConnectionColor::pink);
            ConnectionStore(*app.store).save(connection);
            // The store knows connections by this id, so the query blocks look it up by name.
            keychainIds[name] = connection.keychainId();
        }
    }

    // Stores a block at the next position. Call it before open(): the controller loads its own
    // blocks from the store, and the object returned here is afterwards good for its id, not for
    // watching changes.
    std::shared_ptr<NotebookBlock> queryBlock(const std::string &connection, const QString &outputName)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::query, stored++);
        QueryBlockConfig config;
        // Throws for a name that SetUp did not save, so a misspelt connection stops the test here
        // and is not taken for the MariaDB one below.
        config.connectionKeychainId = keychainIds.at(connection);
        config.connectionName = QString::fromStdString(connection);
        config.databaseType = connection == "warehouse" ? "postgres" : "mysql";
        config.queryText = "SELECT total FROM orders";
        config.outputName = outputName;
        config.rowLimit = 500;
        block->setQueryConfig(config);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    // The source is passed as text and not as a QUuid, so that a test can choose the case in which
    // the id is written.
    std::shared_ptr<NotebookBlock> singleValueBlock(const QString &sourceQueryBlockId)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::singleValue, stored++);
        SingleValueBlockConfig config;
        config.tableName = "revenue";
        config.column = "total";
        config.aggregation = AggregationFunction::sum;
        config.sourceQueryBlockId = sourceQueryBlockId;
        block->setSingleValueConfig(config);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    // The axes name the columns that totals() makes, one row giving one point.
    std::shared_ptr<NotebookBlock> chartBlock(const QString &sourceQueryBlockId)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::chart, stored++);
        ChartBlockConfig config;
        config.tableName = "orders";
        config.fields.insert("xAxis", {"region"});
        config.fields.insert("yAxis", {"total"});
        config.sourceQueryBlockId = sourceQueryBlockId;
        block->setChartConfig(config);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    std::shared_ptr<NotebookBlock> textBlock()
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::text, stored++);
        NotebookStore(*app.store).save(*block);
        return block;
    }

    // Opens the notebook; its blocks are the controller's from here on.
    void open()
    {
        controller = std::make_unique<NotebookDataController>(notebook->id(), app.environment);
        // Must be set before any query runs. The type is all the factory is told, which is why the
        // two connections need different types.
        controller->setDriverFactory([this](DatabaseType type) {
            return std::make_unique<FakeDriver>(type == DatabaseType::postgres ? warehouse : shop);
        });
        controller->load();
    }
    // The index is the position in the notebook, counting text blocks too.
    std::shared_ptr<NotebookBlock> at(qsizetype index) const { return controller->blocks().at(index); }
    // Reads through a fresh store, so it shows what was saved and not what the controller
    // remembers.
    std::optional<QDateTime> storedRefreshTime() { return NotebookStore(*app.store).notebook(notebook->id())->lastRefreshedAt(); }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::map<std::string, QString> keychainIds;
    std::shared_ptr<FakeDriverControl> warehouse = std::make_shared<FakeDriverControl>();
    std::shared_ptr<FakeDriverControl> shop = std::make_shared<FakeDriverControl>();
    // The position the next stored block gets; it gives the blocks the order in which a test
    // builds them.
    qint64 stored = 0;
    // Declared last and so destroyed first, while the environment and the driver controls it uses
    // still exist.
    std::unique_ptr<NotebookDataController> controller;
};

// The view model is created on first request and then handed out again; deleting the block drops
// it.
TEST_F(NotebookViewModels, EachBlockHasOneViewModelUntilItIsDeleted)
{
    queryBlock("warehouse", "orders");
    singleValueBlock(QString());
    open();
    SignalCounter queryModels(controller.get(), &NotebookDataController::queryViewModelsChanged);
    // A QPointer turns null when its object is destroyed, which is how the test sees the deletion
    // later.
    const QPointer<QueryBlockViewModel> first = controller->queryViewModel(at(0));
    EXPECT_EQ(controller->queryViewModel(at(0)), first);
    EXPECT_EQ(queryModels.count(), 1);
    EXPECT_EQ(controller->singleValueViewModel(at(1)), controller->singleValueViewModel(at(1)));

    // Keeps the block alive past its deletion, since its id and address are used below.
    const std::shared_ptr<NotebookBlock> deleted = at(0);
    controller->deleteBlock(deleted);
    EXPECT_EQ(controller->existingQueryViewModel(deleted->id()), nullptr);
    // One signal for the creation and one for the removal; asking again for an existing view model
    // gave none.
    EXPECT_EQ(queryModels.count(), 2);
    // Deferred deletions wait for the event loop. This carries them out now, without turning the
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QueryBlockViewModel *again = controller->queryViewModel(deleted);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->block(), deleted.get());
}

// Blocks 0 and 2 qualify. Block 1 runs but has no output name, and block 3 has a name but no
// result.
TEST_F(NotebookViewModels, OnlyRunQueryBlocksWithAnOutputNameAreDataSourcesInNotebookOrder)
{
    warehouse->rawResults = {totals({1, 2})};
    shop->rawResults = {totals({5})};
    queryBlock("shop", "second");
    queryBlock("warehouse", QString());
    queryBlock("warehouse", "first");
    queryBlock("shop", "never run");
    open();
    // Made in another order than the notebook's.
    for (const qsizetype index : {2, 1, 0}) {
        const QPointer<QueryBlockViewModel> ran = awaitTask(controller->runSourceQuery(at(index)->id()));
        ASSERT_EQ(ran, controller->existingQueryViewModel(at(index)->id()));
        ASSERT_TRUE(ran->queryResult());
    }
    // Gives the last block a view model without running it, so that only the missing result can
    // keep it out of the list.
    controller->queryViewModel(at(3));

    const QList<NotebookDataController::QueryDataSource> sources = controller->queryDataSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].blockId, at(0)->id());
    EXPECT_EQ(sources[0].outputName, "second");
    // The shop's result has one row and the warehouse's two, so the row counts show that each
    // source carries its own block's result.
    EXPECT_EQ(sources[0].result.rowCount(), 1);
    EXPECT_EQ(sources[1].blockId, at(2)->id());
    EXPECT_EQ(sources[1].outputName, "first");
    EXPECT_EQ(sources[1].result.rowCount(), 2);
}

// The cached result has one row and the live one three, so the row count tells which of them was
// returned.
TEST_F(NotebookViewModels, ASourceResultIsTheLiveOneElseTheCachedOne)
{
    warehouse->rawResults = {totals({1, 2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    query->setCachedQueryData(CachedQueryData::fromQueryResult(totals({9})));
    // queryBlock() saved the block before it had a cached result, so it has to be saved again for
    // the controller to load one.
    NotebookStore(*app.store).save(*query);
    const auto text = textBlock();
    open();

    ASSERT_TRUE(controller->sourceQueryResult(query->id()));
    EXPECT_EQ(controller->sourceQueryResult(query->id())->rowCount(), 1);
    EXPECT_EQ(controller->sourceQueryResult(text->id()), std::nullopt);
    EXPECT_EQ(controller->sourceQueryResult(QUuid::createUuid()), std::nullopt);

    awaitTask(controller->runSourceQuery(query->id()));
    ASSERT_TRUE(controller->sourceQueryResult(query->id()));
    EXPECT_EQ(controller->sourceQueryResult(query->id())->rowCount(), 3);

    // Not a query block of the notebook: nothing runs and no view model is made.
    EXPECT_EQ(awaitTask(controller->runSourceQuery(text->id())), nullptr);
    EXPECT_EQ(controller->existingQueryViewModel(text->id()), nullptr);
    // The only run that reached the driver is the earlier one of the query block.
    EXPECT_EQ(warehouse->count("readOnly"), 1);
}

// Source ids are compared as text, and case counts: blocks 1 and 4 name the query in upper case
// and are fed, while blocks 2 and 5 name it in lower case and are left alone.
TEST_F(NotebookViewModels, ARunQueryReloadsOnlyTheSingleValuesNamingItsExactId)
{
    warehouse->rawResults = {totals({2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    singleValueBlock(upperCaseUuidText(query->id()));
    singleValueBlock(upperCaseUuidText(query->id()).toLower());
    singleValueBlock(upperCaseUuidText(QUuid::createUuid()));
    chartBlock(upperCaseUuidText(query->id()));
    chartBlock(upperCaseUuidText(query->id()).toLower());
    open();
    // The view models have to exist before the run, since it is their reaction to it that is
    // checked.
    SingleValueBlockViewModel *exact = controller->singleValueViewModel(at(1));
    SingleValueBlockViewModel *lowercase = controller->singleValueViewModel(at(2));
    SingleValueBlockViewModel *other = controller->singleValueViewModel(at(3));
    ChartBlockViewModel *fedChart = controller->chartViewModel(at(4));
    ChartBlockViewModel *lowercaseChart = controller->chartViewModel(at(5));

    awaitTask(controller->runSourceQuery(query->id()));
    // 2 + 3. There is no wait here: the single value is up to date as soon as the run's task ends.
    EXPECT_EQ(exact->singleValueResult(), 5.0);
    EXPECT_EQ(lowercase->singleValueResult(), std::nullopt);
    // Neither loading nor failed, so the block was not reloaded at all, rather than reloaded
    // without success.
    EXPECT_FALSE(lowercase->isLoadingSingleValue() || lowercase->singleValueError());
    EXPECT_EQ(other->singleValueResult(), std::nullopt);
    // The chart takes the output's columns as its schema and draws its rows.
    ASSERT_TRUE(fedChart->schemaResult());
    EXPECT_EQ(fedChart->schemaResult()->columns.size(), 2);
    // The points may come after the run has ended, hence the wait; one is expected for each of the
    // two rows.
    ASSERT_TRUE(waitUntil([&] { return fedChart->chartData().size() == 2; }));
    EXPECT_FALSE(lowercaseChart->schemaResult());
    EXPECT_TRUE(lowercaseChart->chartData().isEmpty());
}

// Here the source is chosen on the view model after the query has run, not stored beforehand, and
// a later run must still reach the figure.
TEST_F(NotebookViewModels, ASingleValuePointedAtAQueryOutputFollowsTheQuerysLaterRuns)
{
    warehouse->rawResults = {totals({2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    textBlock();
    open();
    awaitTask(controller->runSourceQuery(query->id()));
    controller->insertBlock(NotebookBlockKind::singleValue, 2, QString());
    SingleValueBlockViewModel *figure = controller->singleValueViewModel(at(2));
    figure->selectQuerySource(query->id(), "orders");
    figure->selectColumn("total");
    ASSERT_TRUE(waitUntil([&] { return figure->singleValueResult() == 5.0; }));
    ASSERT_TRUE(at(2)->singleValueConfig());
    // The id must be saved in upper case, the form that later runs are matched against.
    EXPECT_EQ(at(2)->singleValueConfig()->sourceQueryBlockId, upperCaseUuidText(query->id()));

    warehouse->rawResults = {totals({10, 20})};
    awaitTask(controller->runSourceQuery(query->id()));
    // Nothing touched the figure since it showed 5; the new sum of 10 + 20 comes from the query's
    // run alone.
    EXPECT_TRUE(waitUntil([&] { return figure->singleValueResult() == 30.0; }))
        << "still " << figure->singleValueResult().value_or(-1);
}

// A refresh pass over two query blocks on two connections, and a single value and a chart fed by
// the first:
// the blocks end in the chosen order with the chosen outcome.
struct RefreshCase {
    const char *name;
    // Which driver is released first, and so which query ends first.
    bool warehouseFirst;
    bool warehouseFails;
    bool shopFails;
    // The number of blocks expected to fail, counting those fed by a failed query.
    int failures;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its bytes.
void PrintTo(const RefreshCase &c, std::ostream *out) { *out << c.name; }

class NotebookRefresh : public NotebookViewModels, public testing::WithParamInterface<RefreshCase> { };

// Positions used below: 0 the warehouse query, 1 the shop query, 2 the single value, 3 the text, 4
// the chart.
TEST_P(NotebookRefresh, StampsTheRefreshTimeOnlyWhenEveryBlockSucceeded)
{
    const RefreshCase &c = GetParam();
    const auto fed = queryBlock("warehouse", "orders");
    queryBlock("shop", "sales");
    singleValueBlock(upperCaseUuidText(fed->id()));
    textBlock();
    chartBlock(upperCaseUuidText(fed->id()));
    // Two days back, so a new stamp is clearly later. It is saved before open(), which makes it
    // the time the controller starts from.
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-2);
    notebook->setLastRefreshedAt(earlier);
    NotebookStore(*app.store).save(*notebook);
    warehouse->rawResults = {totals({4, 6})};
    shop->rawResults = {totals({1})};
    if (c.warehouseFails)
        warehouse->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "relation does not exist");
    if (c.shopFails)
        shop->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "table is locked");
    // Neither query can end before its release(), which is what makes the chosen order certain.
    warehouse->holdReadOnly = shop->holdReadOnly = true;
    open();

    SignalCounter refreshing(controller.get(), &NotebookDataController::isRefreshingChanged);
    controller->refreshAll();
    EXPECT_TRUE(controller->isRefreshing());
    // The text block has no view model; every other block got one.
    EXPECT_EQ(controller->existingQueryViewModel(at(3)->id()), nullptr);
    ASSERT_NE(controller->existingSingleValueViewModel(at(2)->id()), nullptr);
    ASSERT_NE(controller->existingChartViewModel(at(4)->id()), nullptr);

    const auto [first, second] = c.warehouseFirst ? std::pair{warehouse, shop} : std::pair{shop, warehouse};
    // Both queries have to be waiting in their drivers at once. If the pass ran them one after the
    // other, the second would never start while the first is held.
    ASSERT_TRUE(waitUntil([&] { return first->count("readOnly") == 1 && second->count("readOnly") == 1; }));
    first->release();
    ASSERT_TRUE(waitUntil([&] {
        QueryBlockViewModel *model = controller->existingQueryViewModel(at(first == warehouse ? 0 : 1)->id());
        return model && !model->isExecutingQuery();
    }));
    // Lets pending events run, so that a pass ending too early would show in the next check
    // instead of passing unseen.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isRefreshing());
    EXPECT_EQ(controller->lastRefreshedAt(), earlier);
    second->release();
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing(); }));
    // One change to refreshing and one back.
    EXPECT_EQ(refreshing.count(), 2);

    EXPECT_EQ(controller->lastRefreshFailureCount(), c.failures);
    if (c.failures == 0) {
        ASSERT_TRUE(controller->lastRefreshedAt());
        EXPECT_GT(*controller->lastRefreshedAt(), earlier);
        EXPECT_EQ(storedRefreshTime(), controller->lastRefreshedAt());
        // 4 + 6: the single value was worked out from the result of this pass.
        EXPECT_EQ(controller->existingSingleValueViewModel(at(2)->id())->singleValueResult(), 10.0);
        EXPECT_EQ(controller->existingChartViewModel(at(4)->id())->chartData().size(), 2);
    } else {
        // A single failure is enough to leave the old time standing, both in the controller and in
        // the store.
        EXPECT_EQ(controller->lastRefreshedAt(), earlier);
        EXPECT_EQ(storedRefreshTime(), earlier);
    }
}

// A failing shop query counts 1, as nothing is fed by it. A failing warehouse query counts 3:
// itself, the single value and the chart. The lambda's names become part of the test names, so
// each must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(, NotebookRefresh,
                         testing::Values(RefreshCase{"AllSucceedTheFirstLast", false, false, false, 0},
                                         RefreshCase{"AllSucceedTheFirstFirst", true, false, false, 0},
                                         RefreshCase{"TheLastToEndFails", true, false, true, 1},
                                         RefreshCase{"TheFirstToEndFails", false, false, true, 1},
                                         RefreshCase{"AFailedSourceFailsTheBlocksItFeeds", true, true, false, 3}),
                         [](const testing::TestParamInfo<RefreshCase> &info) { return std::string(info.param.name); });

TEST_F(NotebookViewModels, AFailedPassKeepsItsWarningUntilARefreshSucceeds)
{
    queryBlock("shop", "sales");
    shop->rawResults = {totals({1})};
    // With both set, the error wins over the result, so clearing it later is enough to make the
    // query succeed.
    shop->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "table is locked");
    open();
    controller->refreshAll();
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing(); }));
    EXPECT_EQ(controller->lastRefreshFailureCount(), 1);
    EXPECT_EQ(controller->lastRefreshedAt(), std::nullopt);

    shop->rawQueryError.reset();
    // Attached after the failed pass, so it counts only the change from 1 to 0.
    SignalCounter warnings(controller.get(), &NotebookDataController::lastRefreshFailureCountChanged);
    controller->refreshAll();
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing(); }));
    EXPECT_EQ(controller->lastRefreshFailureCount(), 0);
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_TRUE(controller->lastRefreshedAt());
}

// With no block to run the pass still ends later and not inside refreshAll(), so callers see the
// same start and end as usual. It counts as a success and is stamped and saved.
TEST_F(NotebookViewModels, ARefreshOfNothingEndsOnTheNextTurn)
{
    textBlock();
    open();
    controller->refreshAll();
    EXPECT_TRUE(controller->isRefreshing());
    EXPECT_EQ(controller->lastRefreshedAt(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing(); }));
    EXPECT_TRUE(controller->lastRefreshedAt());
    EXPECT_EQ(storedRefreshTime(), controller->lastRefreshedAt());
}

// Saving a block does not touch its view model, which works on its own copy of the configuration;
// the reload is what carries the change over.
TEST_F(NotebookViewModels, TheAgentsChangedConfigurationReachesTheBlocksViewModel)
{
    warehouse->rawResults = {totals({1})};
    queryBlock("warehouse", "orders");
    open();
    QueryBlockViewModel *model = controller->queryViewModel(at(0));
    QueryBlockConfig changed = *at(0)->queryConfig();
    changed.queryText = "SELECT total FROM refunds";
    at(0)->setQueryConfig(changed);
    controller->saveBlock(at(0));
    EXPECT_EQ(model->config()->queryText, "SELECT total FROM orders");

    // Held weakly, so that the test does not itself keep the object alive for the last check.
    const std::weak_ptr<AgentNotebookBlocks> agentSide = controller->agentBlocks();
    agentSide.lock()->reloadBlockView(at(0)->id());
    EXPECT_EQ(model->config()->queryText, "SELECT total FROM refunds");
    // The reload also runs the new statement, without the test asking for a run.
    ASSERT_TRUE(waitUntil([&] { return warehouse->count("readOnly SELECT total FROM refunds") == 1; }));

    // The agent's side ends with the controller, so whoever holds it must lock the pointer and
    // check it before each use.
    controller.reset();
    EXPECT_TRUE(agentSide.expired());
}

} // namespace
