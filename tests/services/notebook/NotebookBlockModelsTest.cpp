/*
 * Checks the object that owns the view models of a notebook's blocks, runs and refreshes them, and
 * shares driver sessions between them. The first fixture writes blocks to a store and then opens a
 * document over it, so blocks have to be built before the document is opened. Fake drivers answer
 * from control objects, through which a test sets results or errors, holds queries back and reads
 * what was called. The second fixture works on the sessions directly: who shares one, when it
 * closes and how a failed opening is reported. Much of the work ends on a later turn of the event
 * loop, so the tests wait for a condition before they check it.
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
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// One row per value: a region named after its position, and the value as its total.
QueryResult totals(std::initializer_list<double> values)
{
    QueryResult result({QueryColumnInfo{"region", "text", std::nullopt, 0}, QueryColumnInfo{"total", "float8", std::nullopt, 1}});
    // Regions are numbered from r0, so the values 4 and 6 give the rows r0 with 4 and r1 with 6.
    // No values give a result with both columns and no rows.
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
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        for (const auto &[name, type] : {std::pair{"warehouse", DatabaseType::postgres}, std::pair{"shop", DatabaseType::mysql}}) {
            Connection connection(type, QStringLiteral("%1://ann@127.0.0.1/%2").arg(rawValue(type), name), name,
                                  ConnectionColor::pink);
            ConnectionStore(*app.store).save(connection);
            // Blocks refer to a connection by this id, so it is kept under the name the tests use.
            keychainIds[name] = connection.keychainId();
        }
    }

    std::shared_ptr<NotebookBlock> queryBlock(const std::string &connection, const QString &outputName)
    {
        // The running number gives each stored block its place, so blocks appear in the document
        // in the order a test builds them, and at(0) is the first one built.
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::query, stored++);
        QueryBlockConfig config;
        config.connectionKeychainId = keychainIds.at(connection);
        config.connectionName = QString::fromStdString(connection);
        // This has to agree with the type the connection was saved with in SetUp.
        config.databaseType = connection == "warehouse" ? "postgres" : "mysql";
        config.queryText = "SELECT total FROM orders";
        config.outputName = outputName;
        config.rowLimit = 500;
        block->setQueryConfig(config);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    // An empty source id leaves the block without a query to feed it. Otherwise the id has to be
    // written as upperCaseUuidText writes it, since the same id in lower case is not matched.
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
    std::shared_ptr<NotebookBlock> chartBlock(const QString &sourceQueryBlockId)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::chart, stored++);
        ChartBlockConfig config;
        config.tableName = "orders";
        // These are the two columns that totals() produces, so a chart fed by such a result can
        // draw it.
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

    // Opens the notebook; its blocks are the document's from here on.
    void open()
    {
        document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        blockModels = std::make_unique<NotebookBlockModels>(*document);
        // Set before the document loads, so that no block can ask for a driver before the fake
        // ones are in place. The type alone decides which control answers: PostgreSQL goes to
        // warehouse, anything else to shop.
        blockModels->setDriverFactory([this](DatabaseType type) {
            return std::make_unique<FakeDriver>(type == DatabaseType::postgres ? warehouse : shop);
        });
        QObject::connect(blockModels.get(), &NotebookBlockModels::refreshEnded, [this] { ++passesEnded; });
        document->load();
    }
    // Closes it as its tab does: the block models first.
    void close()
    {
        blockModels.reset();
        document.reset();
    }
    void refresh()
    {
        // Counted before the call, so that an end signalled from within refreshAll would be seen
        // as the end of this pass.
        ++passesStarted;
        blockModels->refreshAll();
    }
    bool refreshRunning() const { return passesEnded < passesStarted; }
    std::shared_ptr<NotebookBlock> at(qsizetype index) const { return document->blocks().at(index); }
    // Reads the notebook from the store again, so a test can tell a saved time from one that is
    // only set in the open document.
    std::optional<QDateTime> storedRefreshTime() { return NotebookStore(*app.store).notebook(notebook->id())->lastRefreshedAt(); }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::map<std::string, QString> keychainIds;
    std::shared_ptr<FakeDriverControl> warehouse = std::make_shared<FakeDriverControl>();
    std::shared_ptr<FakeDriverControl> shop = std::make_shared<FakeDriverControl>();
    qint64 stored = 0;
    // Members are destroyed in reverse order, so the block models, which were built on a reference
    // to the document, go before it, and the document goes before the application environment.
    std::unique_ptr<NotebookDocument> document;
    std::unique_ptr<NotebookBlockModels> blockModels;
    int passesStarted = 0;
    int passesEnded = 0;
};

TEST_F(NotebookViewModels, EachBlockHasOneViewModelUntilItIsDeleted)
{
    queryBlock("warehouse", "orders");
    singleValueBlock(QString());
    open();
    SignalCounter queryModels(blockModels.get(), &NotebookBlockModels::queryViewModelsChanged);
    // The QPointer turns null when the view model is destroyed, which is how the test sees its end
    // further down.
    const QPointer<QueryBlockViewModel> first = blockModels->queryViewModel(at(0));
    EXPECT_EQ(blockModels->queryViewModel(at(0)), first);
    // Making the view model signals once; asking for it a second time returns the same one without
    // a signal.
    EXPECT_EQ(queryModels.count(), 1);
    EXPECT_EQ(blockModels->singleValueViewModel(at(1)), blockModels->singleValueViewModel(at(1)));

    // This shared pointer keeps the block alive after its deletion from the document, so it can be
    // handed in again at the end.
    const std::shared_ptr<NotebookBlock> deleted = at(0);
    document->deleteBlock(deleted);
    EXPECT_EQ(blockModels->existingQueryViewModel(deleted->id()), nullptr);
    EXPECT_EQ(queryModels.count(), 2);
    // The view model is dropped from the lookup at once but destroyed through a deferred delete.
    // Such events are not handled by simply running on, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // A deleted block that is asked for again gets a new view model over the same block object.
    QueryBlockViewModel *again = blockModels->queryViewModel(deleted);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->block(), deleted.get());
}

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
        // The view models are made and run in the order 2, 1, 0, so a list in order of creation
        // would put "first" before "second" and fail below.
        const QPointer<QueryBlockViewModel> ran = awaitTask(blockModels->runSourceQuery(at(index)->id()));
        ASSERT_EQ(ran, blockModels->existingQueryViewModel(at(index)->id()));
        ASSERT_TRUE(ran->queryResult());
    }
    // This one gets a view model but never runs, which leaves it without a result to offer.
    blockModels->queryViewModel(at(3));

    const QList<NotebookBlockModels::QueryDataSource> sources = blockModels->queryDataSources();
    // Of four query blocks two remain: the one at 1 ran but has no output name, and the one at 3
    // has a name but no result.
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].blockId, at(0)->id());
    EXPECT_EQ(sources[0].outputName, "second");
    EXPECT_EQ(sources[0].result.rowCount(), 1);
    EXPECT_EQ(sources[1].blockId, at(2)->id());
    EXPECT_EQ(sources[1].outputName, "first");
    EXPECT_EQ(sources[1].result.rowCount(), 2);
}

TEST_F(NotebookViewModels, ASourceResultIsTheLiveOneElseTheCachedOne)
{
    warehouse->rawResults = {totals({1, 2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    // The cached result has one row and the live one three, so the row count alone tells which of
    // them was returned.
    query->setCachedQueryData(CachedQueryData::fromQueryResult(totals({9})));
    NotebookStore(*app.store).save(*query);
    const auto text = textBlock();
    open();

    ASSERT_TRUE(blockModels->sourceQueryResult(query->id()));
    EXPECT_EQ(blockModels->sourceQueryResult(query->id())->rowCount(), 1);
    // A block of another kind and an id the notebook does not know both give no result instead of
    // an error.
    EXPECT_EQ(blockModels->sourceQueryResult(text->id()), std::nullopt);
    EXPECT_EQ(blockModels->sourceQueryResult(QUuid::createUuid()), std::nullopt);

    awaitTask(blockModels->runSourceQuery(query->id()));
    ASSERT_TRUE(blockModels->sourceQueryResult(query->id()));
    EXPECT_EQ(blockModels->sourceQueryResult(query->id())->rowCount(), 3);

    // Not a query block of the notebook: nothing runs and no view model is made.
    EXPECT_EQ(awaitTask(blockModels->runSourceQuery(text->id())), nullptr);
    EXPECT_EQ(blockModels->existingQueryViewModel(text->id()), nullptr);
    // The one query that reached the driver is the run above; the text block caused none.
    EXPECT_EQ(warehouse->count("readOnly"), 1);
}

TEST_F(NotebookViewModels, ARunQueryReloadsOnlyTheSingleValuesNamingItsExactId)
{
    warehouse->rawResults = {totals({2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    // Ids are compared as text. The upper-case form matches the query block, the lower-case form
    // of the same id does not, and the third names no block here.
    singleValueBlock(upperCaseUuidText(query->id()));
    singleValueBlock(upperCaseUuidText(query->id()).toLower());
    singleValueBlock(upperCaseUuidText(QUuid::createUuid()));
    chartBlock(upperCaseUuidText(query->id()));
    chartBlock(upperCaseUuidText(query->id()).toLower());
    open();
    // All five view models exist before the query runs, so what they show afterwards reached them
    // through that run.
    SingleValueBlockViewModel *exact = blockModels->singleValueViewModel(at(1));
    SingleValueBlockViewModel *lowercase = blockModels->singleValueViewModel(at(2));
    SingleValueBlockViewModel *other = blockModels->singleValueViewModel(at(3));
    ChartBlockViewModel *fedChart = blockModels->chartViewModel(at(4));
    ChartBlockViewModel *lowercaseChart = blockModels->chartViewModel(at(5));

    awaitTask(blockModels->runSourceQuery(query->id()));
    EXPECT_EQ(exact->singleValueResult(), 5.0);
    EXPECT_EQ(lowercase->singleValueResult(), std::nullopt);
    // A block that is not fed must be left alone altogether: no value, no load under way and no
    // error.
    EXPECT_FALSE(lowercase->isLoadingSingleValue() || lowercase->singleValueError());
    EXPECT_EQ(other->singleValueResult(), std::nullopt);
    // The chart takes the output's columns as its schema and draws its rows.
    ASSERT_TRUE(fedChart->schemaResult());
    EXPECT_EQ(fedChart->schemaResult()->columns.size(), 2);
    // The schema is there as soon as the run ends, but the rows for drawing arrive later and have
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return fedChart->chartData().size() == 2; }));
    EXPECT_FALSE(lowercaseChart->schemaResult());
    EXPECT_TRUE(lowercaseChart->chartData().isEmpty());
}

TEST_F(NotebookViewModels, ASingleValuePointedAtAQueryOutputFollowsTheQuerysLaterRuns)
{
    warehouse->rawResults = {totals({2, 3})};
    const auto query = queryBlock("warehouse", "orders");
    textBlock();
    open();
    awaitTask(blockModels->runSourceQuery(query->id()));
    // Inserted after the run, so the figure has to take its first value from an output that
    // already exists. The text block at 1 makes 2 the end of the notebook.
    document->insertBlock(NotebookBlockKind::singleValue, 2, QString());
    SingleValueBlockViewModel *figure = blockModels->singleValueViewModel(at(2));
    figure->selectQuerySource(query->id(), "orders");
    figure->selectColumn("total");
    ASSERT_TRUE(waitUntil([&] { return figure->singleValueResult() == 5.0; }));
    ASSERT_TRUE(at(2)->singleValueConfig());
    // Choosing a source stores the id in upper case, the form that later runs look for when they
    // decide which blocks to reload.
    EXPECT_EQ(at(2)->singleValueConfig()->sourceQueryBlockId, upperCaseUuidText(query->id()));

    // The sum moves from 2 + 3 = 5 to 10 + 20 = 30, so a figure that kept its old value cannot
    // pass.
    warehouse->rawResults = {totals({10, 20})};
    awaitTask(blockModels->runSourceQuery(query->id()));
    EXPECT_TRUE(waitUntil([&] { return figure->singleValueResult() == 30.0; }))
        << "still " << figure->singleValueResult().value_or(-1);
}

// A refresh pass over two query blocks on two connections, and a single value and a chart fed by
// the first:
// the blocks end in the chosen order with the chosen outcome.
struct RefreshCase {
    const char *name;
    // Which of the two held queries is let go first; the other one ends the pass.
    bool warehouseFirst;
    bool warehouseFails;
    bool shopFails;
    // Counts blocks, not queries: a failed warehouse query also fails the single value and the
    // chart it feeds, which makes 3, while a failed shop query feeds nothing and makes 1.
    int failures;
};

// GoogleTest finds this by its name and signature and prints the case by name when a test fails.
void PrintTo(const RefreshCase &c, std::ostream *out) { *out << c.name; }

class NotebookRefresh : public NotebookViewModels, public testing::WithParamInterface<RefreshCase> { };

TEST_P(NotebookRefresh, StampsTheRefreshTimeOnlyWhenEveryBlockSucceeded)
{
    const RefreshCase &c = GetParam();
    const auto fed = queryBlock("warehouse", "orders");
    queryBlock("shop", "sales");
    singleValueBlock(upperCaseUuidText(fed->id()));
    textBlock();
    chartBlock(upperCaseUuidText(fed->id()));
    // Two days back, so that a new stamp is clearly later and a stamp left alone is recognised
    // exactly.
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-2);
    notebook->setLastRefreshedAt(earlier);
    NotebookStore(*app.store).save(*notebook);
    warehouse->rawResults = {totals({4, 6})};
    shop->rawResults = {totals({1})};
    if (c.warehouseFails)
        warehouse->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "relation does not exist");
    if (c.shopFails)
        shop->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "table is locked");
    // Both queries stop inside their drivers until released, which lets the test choose the order
    // in which they end.
    warehouse->holdReadOnly = shop->holdReadOnly = true;
    open();

    SignalCounter ended(blockModels.get(), &NotebookBlockModels::refreshEnded);
    refresh();
    EXPECT_TRUE(refreshRunning());
    // The text block has no view model; every other block got one.
    EXPECT_EQ(blockModels->existingQueryViewModel(at(3)->id()), nullptr);
    ASSERT_NE(blockModels->existingSingleValueViewModel(at(2)->id()), nullptr);
    ASSERT_NE(blockModels->existingChartViewModel(at(4)->id()), nullptr);

    const auto [first, second] = c.warehouseFirst ? std::pair{warehouse, shop} : std::pair{shop, warehouse};
    // Both queries have to be waiting in their drivers before one is released; only then does the
    // release alone decide which ends first.
    ASSERT_TRUE(waitUntil([&] { return first->count("readOnly") == 1 && second->count("readOnly") == 1; }));
    first->release();
    ASSERT_TRUE(waitUntil([&] {
        // The warehouse query is the block at 0 and the shop query the one at 1, whichever of them
        // goes first.
        QueryBlockViewModel *model = blockModels->existingQueryViewModel(at(first == warehouse ? 0 : 1)->id());
        return model && !model->isExecutingQuery();
    }));
    // Gives a pass that wrongly ended with its first query the time to show it before the checks
    // below.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(refreshRunning());
    EXPECT_EQ(document->lastRefreshedAt(), earlier);
    second->release();
    ASSERT_TRUE(waitUntil([&] { return !refreshRunning(); }));
    EXPECT_EQ(ended.count(), 1);

    EXPECT_EQ(blockModels->lastRefreshFailureCount(), c.failures);
    if (c.failures == 0) {
        ASSERT_TRUE(document->lastRefreshedAt());
        EXPECT_GT(*document->lastRefreshedAt(), earlier);
        EXPECT_EQ(storedRefreshTime(), document->lastRefreshedAt());
        // The fed blocks are part of the pass: 4 + 6 = 10 is already there when it ends, and so
        // are the chart's two rows, without another wait.
        EXPECT_EQ(blockModels->existingSingleValueViewModel(at(2)->id())->singleValueResult(), 10.0);
        EXPECT_EQ(blockModels->existingChartViewModel(at(4)->id())->chartData().size(), 2);
    } else {
        // One failed block is enough to keep the earlier time, both in the open document and in
        // the store.
        EXPECT_EQ(document->lastRefreshedAt(), earlier);
        EXPECT_EQ(storedRefreshTime(), earlier);
    }
}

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
    // The result is set along with the error, so that clearing the error is all the second refresh
    // needs to succeed.
    shop->rawResults = {totals({1})};
    shop->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "table is locked");
    open();
    refresh();
    ASSERT_TRUE(waitUntil([&] { return !refreshRunning(); }));
    EXPECT_EQ(blockModels->lastRefreshFailureCount(), 1);
    EXPECT_EQ(document->lastRefreshedAt(), std::nullopt);

    shop->rawQueryError.reset();
    // Starts counting after the failed pass. One change in the second pass means that the count
    // went straight from 1 to 0.
    SignalCounter warnings(blockModels.get(), &NotebookBlockModels::lastRefreshFailureCountChanged);
    refresh();
    ASSERT_TRUE(waitUntil([&] { return !refreshRunning(); }));
    EXPECT_EQ(blockModels->lastRefreshFailureCount(), 0);
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_TRUE(document->lastRefreshedAt());
}

TEST_F(NotebookViewModels, ARefreshOfNothingEndsOnTheNextTurn)
{
    textBlock();
    open();
    refresh();
    // With no block to refresh the pass still does not end inside the call, so whoever starts one
    // can rely on the end being signalled later. A pass without failures stamps the time even when
    // it ran nothing.
    EXPECT_TRUE(refreshRunning());
    EXPECT_EQ(document->lastRefreshedAt(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !refreshRunning(); }));
    EXPECT_TRUE(document->lastRefreshedAt());
    EXPECT_EQ(storedRefreshTime(), document->lastRefreshedAt());
}

TEST_F(NotebookViewModels, AChangedConfigurationReachesTheBlocksViewModelOnReload)
{
    warehouse->rawResults = {totals({1})};
    queryBlock("warehouse", "orders");
    open();
    QueryBlockViewModel *model = blockModels->queryViewModel(at(0));
    // A copy of the configuration; the block changes only when it is set again below.
    QueryBlockConfig changed = *at(0)->queryConfig();
    changed.queryText = "SELECT total FROM refunds";
    at(0)->setQueryConfig(changed);
    document->saveBlock(at(0));
    // Setting and saving the block does not touch the view model, which keeps its own
    // configuration until it is told to reload.
    EXPECT_EQ(model->config()->queryText, "SELECT total FROM orders");

    blockModels->reloadBlockView(at(0)->id());
    EXPECT_EQ(model->config()->queryText, "SELECT total FROM refunds");
    // The reload also runs the query again, with the new text.
    ASSERT_TRUE(waitUntil([&] { return warehouse->count("readOnly SELECT total FROM refunds") == 1; }));
}


// The driver sessions of a notebook over two saved PostgreSQL connections, every driver a fake
// one sharing one control.
class NotebookSessionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        for (const char *name : {"sales", "ops"}) {
            auto connection = std::make_shared<Connection>(DatabaseType::postgres,
                                                           QStringLiteral("postgresql://ann@127.0.0.1:5432/") + name,
                                                           name, ConnectionColor::pink);
            ConnectionStore(*app.store).save(*connection);
        }
        document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        document->load();
        blockModels = std::make_unique<NotebookBlockModels>(*document);
        // The tests use the connection objects the document loaded, looked up by name.
        for (const auto &connection : document->connections())
            saved[connection->name().toStdString()] = connection;
        blockModels->setDriverFactory([this](DatabaseType) {
            ++driversMade;
            // Since the drivers share one control, its log and counts add up over all sessions;
            // driversMade tells how many drivers there were.
            return std::make_unique<FakeDriver>(control);
        });
    }

    // A session as a block takes it: with the pair it connects for.
    struct Held {
        // Holding this pointer is what keeps the session open; clearing the Held gives it up.
        std::shared_ptr<DriverSession> session;
        std::shared_ptr<Connection> connection;
        QString database;
    };
    // Takes hold of a session; connecting it is a separate step. The name has to be "sales" or
    // "ops", as the map would add an empty connection for another one.
    Held acquire(const std::string &name, const QString &database)
    {
        return {blockModels->acquireSession(saved[name], database), saved[name], database};
    }

    // Connects them all at once and waits for every one.
    static void connectAll(const QList<Held> &sessions)
    {
        // Room for eight sessions at most.
        bool done[8] = {};
        std::exception_ptr errors[8];
        // Every connect is started before the first is waited for, so calls on the same session
        // overlap.
        for (qsizetype i = 0; i < sessions.size(); ++i)
            detail::runInto(sessions[i].session->connect(sessions[i].connection, sessions[i].database), &errors[i], &done[i]);
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            detail::pumpUntil(done[i]);
            if (errors[i])
                std::rethrow_exception(errors[i]);
        }
    }
    bool destroyedDrivers(int count)
    {
        // A driver may be destroyed some time after its session is closed, so the count has to be
        // waited for.
        return waitUntil([this, count] { return control->count("destroyed") == count; });
    }

    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    int driversMade = 0;
    std::map<std::string, std::shared_ptr<Connection>> saved;
    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookDocument> document;
    std::unique_ptr<NotebookBlockModels> blockModels;
};

TEST_F(NotebookSessionsTest, BlocksShareOneSessionPerConnectionAndDatabase)
{
    Held first = acquire("sales", "main");
    const Held second = acquire("sales", "main");
    const Held otherDatabase = acquire("sales", "other");
    const Held otherConnection = acquire("ops", "main");
    EXPECT_EQ(first.session, second.session);
    EXPECT_NE(first.session, otherDatabase.session);
    EXPECT_NE(first.session, otherConnection.session);
    // Three sessions for four holders: sales/main, which is shared, sales/other and ops/main.
    EXPECT_EQ(blockModels->openSessionCount(), 3);

    // Five connects reach three sessions, with sales/main asked three times, and make only three
    // drivers. The sales address is connected twice, once for each of its two databases.
    connectAll({first, second, otherDatabase, otherConnection, first});
    EXPECT_EQ(driversMade, 3);
    EXPECT_EQ(control->count("connect postgresql://ann@127.0.0.1:5432/sales"), 2);
    EXPECT_EQ(control->count("connect postgresql://ann@127.0.0.1:5432/ops"), 1);
    // The driver reports "main" as its database: only the other one is selected, once.
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{"selectDatabase other"});
    EXPECT_NO_THROW(first.session->driver());

    // The same session again while a block holds it: nothing new connects.
    first = {};
    // The session is still held by "second", so this finds it connected.
    connectAll({acquire("sales", "main")});
    EXPECT_EQ(driversMade, 3);
}

TEST_F(NotebookSessionsTest, ASessionClosesWithItsLastHolderAndAllCloseForGoodWithTheNotebook)
{
    Held shared = acquire("sales", "main");
    Held sharedAgain = acquire("sales", "main");
    const Held alone = acquire("ops", "main");
    connectAll({shared, alone});
    // Watches the session without being one of its holders.
    const std::weak_ptr<DriverSession> watched = shared.session;

    shared = {};
    EXPECT_TRUE(sharedAgain.session->isConnected());
    // Giving up one of two holds changes nothing; the session closes only when the second is given
    // up.
    EXPECT_EQ(control->count("disconnect"), 0);
    sharedAgain = {};
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(destroyedDrivers(1));
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_EQ(blockModels->openSessionCount(), 1);

    // The models go while "alone" still holds its session, which has to be closed all the same.
    blockModels.reset();
    EXPECT_FALSE(alone.session->isConnected());
    EXPECT_THROW(alone.session->driver(), DriverSessionError);
    // A session closed this way does not open again: the connect is refused, and the count of
    // drivers below stays at 2.
    EXPECT_THROW(awaitTask(alone.session->connect(alone.connection, alone.database)), DriverSessionError);
    EXPECT_TRUE(destroyedDrivers(2));
    EXPECT_EQ(control->count("disconnect"), 2);
    EXPECT_EQ(driversMade, 2);
}

TEST_F(NotebookSessionsTest, AnOpenedSessionIsConnectedAndHeldByItsLease)
{
    BlockSessionLease lease = awaitTask(blockModels->openBlockSession(saved["sales"], "other"));
    ASSERT_TRUE(lease.driver && lease.holder);
    EXPECT_EQ(blockModels->openSessionCount(), 1);
    // The acquired session is a temporary that lets go again at once, so from here on the lease is
    // again what keeps the session open.
    EXPECT_EQ(lease.driver, blockModels->acquireSession(saved["sales"], "other")->driver());
    control->rawResults = {QueryResult()};
    EXPECT_TRUE(finishes(
        lease.driver->run([](DatabaseDriver &target) { return target.executeReadOnlyQuery("SELECT 1", std::nullopt); })));
    EXPECT_EQ(control->count("readOnly SELECT 1"), 1);
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{"selectDatabase other"});

    // Clearing the lease gives up driver and holder together, and with them the last hold on the
    // session.
    lease = {};
    EXPECT_EQ(blockModels->openSessionCount(), 0);
    EXPECT_TRUE(destroyedDrivers(1));
}

TEST_F(NotebookSessionsTest, AFailedOpeningReachesEveryWaiterAndTheNextConnectTriesAgain)
{
    control->connectError = DatabaseError(DatabaseError::Code::connectionFailed, "refused");
    const auto session = blockModels->acquireSession(saved["sales"], "");
    bool done[2] = {};
    std::exception_ptr errors[2];
    // Both connects start before either is waited for, so the second joins the opening already
    // under way. One driver is made, and its error reaches both callers.
    detail::runInto(session->connect(saved["sales"], ""), &errors[0], &done[0]);
    detail::runInto(session->connect(saved["sales"], ""), &errors[1], &done[1]);
    detail::pumpUntil(done[0]);
    detail::pumpUntil(done[1]);
    for (const std::exception_ptr &error : errors) {
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const DatabaseError &failure) {
            EXPECT_EQ(failure.message, "refused");
        } catch (...) {
            ADD_FAILURE() << "the opening did not fail with the driver's error";
        }
    }
    EXPECT_EQ(driversMade, 1);
    EXPECT_FALSE(session->isConnected());

    control->connectError.reset();
    // The failure is not remembered: the same session connects with a second driver once the error
    // is gone.
    awaitTask(session->connect(saved["sales"], ""));
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(driversMade, 2);
    // An empty database name leaves the driver on the database it connected to, so none is
    // selected.
    EXPECT_EQ(control->log().filter("selectDatabase"), QStringList{});
}

} // namespace
