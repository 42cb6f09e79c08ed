/*
 * Drives a query block's view model with a fake host and fake drivers, covering refusals, caching,
 * choice of connection, overtaken work and the release of sessions. Tests prepare a driver through
 * its control, start an operation on the model, and then compare the model, the block, the cache
 * and the host's records of openings, saves and events. Refreshing opens a session when one is
 * needed, while executing uses the session already held. The ordering tests hold one driver call,
 * let a newer one finish and then release the first.
 */
#include "services/notebook/QueryBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"

#include "model/notebook/CachedQueryData.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// Builds a one-column result that counts up from offset: numbers(2, 200) holds 200 and 201.
// Different offsets and lengths let a test tell whose rows it is looking at.
QueryResult numbers(int rowCount, int offset = 0)
{
    QueryResult result({QueryColumnInfo{"n", "int4", std::nullopt, 0}});
    for (int i = 0; i < rowCount; ++i)
        result.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(i + offset), "int4")}});
    return result;
}

class QueryBlockViewModelTest : public ::testing::Test {
protected:
    QueryBlockViewModelTest() : block(QUuid::createUuid(), NotebookBlockKind::query, 0)
    {
        connection = host.addConnection(DatabaseType::postgres, "warehouse", QStringLiteral("shop"));
    }

    // Takes the database from the connection's default, or an empty name if it has none. The fixed
    // schema, output name and row limit let the connection tests see which of them survive a
    // change of connection.
    QueryBlockConfig configFor(const std::shared_ptr<Connection> &on, const QString &statement)
    {
        QueryBlockConfig config;
        config.connectionKeychainId = on->keychainId();
        config.connectionName = on->name();
        config.databaseType = rawValue(on->databaseType());
        config.databaseName = on->defaultDatabase().value_or(QString());
        config.schemaName = QStringLiteral("sales");
        config.queryText = statement;
        config.outputName = QStringLiteral("orders");
        config.rowLimit = 500;
        return config;
    }
    // Stores the configuration on the fixture's block before the model is built on it; without one
    // the block stays as it was. Two models made this way share one block, so tests that need a
    // second block create their own.
    std::unique_ptr<QueryBlockViewModel> makeModel(const std::optional<QueryBlockConfig> &config)
    {
        if (config)
            block.setQueryConfig(*config);
        return std::make_unique<QueryBlockViewModel>(&block, &host);
    }
    // The controls of the fake driver for the fixture's connection and its shop database. They can
    // be set before a session exists, so results, errors and holds are in place when the model
    // first connects.
    std::shared_ptr<FakeDriverControl> control() { return host.control(connection->keychainId(), "shop"); }

    FakeBlockHost host;
    NotebookBlock block;
    std::shared_ptr<Connection> connection;
};

// Text that is empty or that the engine's read rule refuses never reaches a session and sends nothing.
TEST_F(QueryBlockViewModelTest, RefusedStatementsReachNoSession)
{
    // The expected error shows how far a text came. The first two messages come from the block's
    // own checks, while "Not connected to database" means that the text passed them and then found
    // no session.
    struct Case {
        std::optional<QString> statement; // none: no configuration at all
        QString databaseType;
        std::optional<QString> error;
    } cases[] = {
        {std::nullopt, "postgres", "Enter a query to execute"},
        {" \n\t ", "postgres", "Enter a query to execute"},
        {"  delete from orders", "postgres", "Only read-only queries are supported"},
        {"CREATED_AT is not a statement", "mysql", "Only read-only queries are supported"},
        {"\ntruncate orders", "sqlite", "Only read-only queries are supported"},
        // The engines' read rule: what acts outside the read never reaches a session.
        {"SELECT pg_advisory_lock(1)", "postgres", "Only read-only queries are supported"},
        {"SELECT 1 /*!INTO*/ OUTFILE '/tmp/x'", "mysql", "Only read-only queries are supported"},
        {"SAVEPOINT a", "sqlite", "Only read-only queries are supported"},
        // Convex statements are functions; the server decides.
        {"delete from orders", "convex", "Not connected to database"},
        {"select 1", "postgres", "Not connected to database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement.value_or("<none>").toStdString());
        std::optional<QueryBlockConfig> config;
        if (c.statement) {
            config = configFor(connection, *c.statement);
            // Overrides the type while the connection stays PostgreSQL, so the case is judged by
            // the rule of the type named in the configuration.
            config->databaseType = c.databaseType;
        }
        NotebookBlock fresh(QUuid::createUuid(), NotebookBlockKind::query, 0);
        if (config)
            fresh.setQueryConfig(*config);
        QueryBlockViewModel model(&fresh, &host);
        // The host is shared by all the cases, so events left from the previous one would spoil
        // the comparison.
        host.analytics.clearEvents();
        // Executing does not open a session by itself, which is why accepted texts stop at the
        // missing connection and the list of openings stays empty after the loop.
        awaitTask(model.executeQuery());
        EXPECT_EQ(model.queryError(), c.error);
        EXPECT_FALSE(model.isExecutingQuery());
        // A text refused by the checks sends no events at all; one that passes them counts as a
        // started and then failed execution.
        const bool reachedRun = c.error == QStringLiteral("Not connected to database");
        const QStringList expected =
            reachedRun ? QStringList{"notebook_execution_started", "notebook_execution_failed"} : QStringList{};
        EXPECT_EQ(host.eventNames(), expected);
    }
    EXPECT_TRUE(host.opens.isEmpty());
}

TEST_F(QueryBlockViewModelTest, FirstShowRunsOnTheSharedSessionAndCachesTheFirstRows)
{
    control()->rawResults = {numbers(1000)};
    auto model = makeModel(configFor(connection, "  select n from t  "));
    model->loadIfNeeded();
    model->loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return model->queryResult().has_value(); }));
    EXPECT_EQ(host.opens.value(connection->keychainId() + "/shop"), 1) << "a second first show does nothing";
    EXPECT_EQ(model->queryResult()->rowCount(), 1000) << "the live result is not cut";
    // The statement reaches the driver without its surrounding spaces and together with the
    // block's schema, and it is sent once despite the two calls.
    EXPECT_EQ(control()->log().filter("readOnly"), QStringList{"readOnly select n from t schema=sales"});
    EXPECT_EQ(control()->log().filter("selectDatabase"), QStringList{"selectDatabase shop"});
    const std::optional<CachedQueryData> cached = block.cachedQueryData();
    ASSERT_TRUE(cached);
    // Of the 1000 rows the cache keeps 500, but it records the full count, so a shortened cache
    // can be told from a complete one.
    EXPECT_EQ(cached->rows.size(), 500);
    EXPECT_EQ(cached->totalCount, 1000);
    EXPECT_EQ(host.savedCache, block.cachedResultJSON());
    EXPECT_EQ(host.handedOutputs, (QList<std::pair<QUuid, qsizetype>>{{block.id(), 1000}})) << "the whole live result";
    EXPECT_TRUE(model->executionTime().has_value());
    EXPECT_EQ(host.eventNames(), (QStringList{"notebook_execution_started", "notebook_execution_succeeded",
                                              "first_notebook_value_received", "activation_completed"}));
    // Positions 1 and 3 follow from the order of event names checked just above.
    const QVariantMap succeeded = host.analytics.events()[1].properties;
    EXPECT_EQ(succeeded.value("result_count").toLongLong(), 1000);
    EXPECT_EQ(succeeded.value("database_type").toString(), "postgres");
    EXPECT_EQ(host.analytics.events()[3].properties.value("activation_type").toString(), "notebook_query_block");

    host.analytics.clearEvents();
    awaitTask(model->executeQuery());
    EXPECT_EQ(host.eventNames(), (QStringList{"notebook_execution_started", "notebook_execution_succeeded"}))
        << "the once-only events are sent once per installation";
}

TEST_F(QueryBlockViewModelTest, AServerRefusalIsShownAndTheCacheKept)
{
    control()->rawResults = {numbers(3)};
    auto model = makeModel(configFor(connection, "select n from t"));
    awaitTask(model->refresh());
    // Kept as the raw JSON, so the comparison after the failure would notice any rewriting of the
    // cache.
    const QString cache = block.cachedResultJSON();
    ASSERT_FALSE(cache.isEmpty());
    // Fails the read and not the connection: the session from the refresh is still held, and the
    // error comes from running the statement. The live result is then cleared while the cached one
    // stays.
    control()->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, "cannot execute INSERT in a read-only transaction");
    awaitTask(model->executeQuery());
    EXPECT_EQ(model->queryError(), QStringLiteral("cannot execute INSERT in a read-only transaction"));
    EXPECT_FALSE(model->queryResult());
    EXPECT_EQ(block.cachedResultJSON(), cache);
    EXPECT_EQ(host.eventNames().last(), "notebook_execution_failed");
}

TEST_F(QueryBlockViewModelTest, APublishedNotebookShowsItsCacheWithoutConnecting)
{
    block.setCachedQueryData(CachedQueryData::fromQueryResult(numbers(4)));
    host.viewingPublished = true;
    auto model = makeModel(configFor(connection, "select n from t"));
    model->loadIfNeeded();
    // Checked without waiting, since the cached rows are put in place during loadIfNeeded itself.
    ASSERT_TRUE(model->queryResult());
    EXPECT_EQ(model->queryResult()->rowCount(), 4);
    // Lets queued work run first, so that a connection attempted in the background would show up
    // in the openings.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.opens.isEmpty());

    // The host still counts as viewing a published notebook here; the difference from the block
    // above is the missing cache.
    NotebookBlock uncached(QUuid::createUuid(), NotebookBlockKind::query, 1);
    uncached.setQueryConfig(configFor(connection, "select n from t"));
    control()->rawResults = {numbers(2)};
    QueryBlockViewModel live(&uncached, &host);
    live.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return live.queryResult().has_value(); })) << "without a cache it loads live";
    EXPECT_EQ(live.queryResult()->rowCount(), 2);
}

TEST_F(QueryBlockViewModelTest, ChoosingAConnectionKeepsTheStatementAndAFailureKeepsTheOldOne)
{
    auto model = makeModel(configFor(connection, "select n from t"));
    const auto other = host.addConnection(DatabaseType::mysql, "crm", QStringLiteral("leads"));
    // Set before the choice is made, so the first attempt to connect to crm fails.
    host.control(other->keychainId(), "leads")->connectError =
        DatabaseError(DatabaseError::Code::connectionFailed, "Access denied");
    awaitTask(model->selectConnection(other));
    EXPECT_EQ(model->connectionError(), QStringLiteral("Access denied"));
    // The whole configuration is compared, so a failed choice may not leave even one field
    // changed, and nothing is saved.
    EXPECT_EQ(model->config(), configFor(connection, "select n from t"));
    EXPECT_FALSE(model->isConnecting());
    EXPECT_EQ(host.blockSaves, 0);

    // With the error removed, the same choice is repeated and now succeeds.
    host.control(other->keychainId(), "leads")->connectError.reset();
    awaitTask(model->selectConnection(other));
    ASSERT_TRUE(model->config());
    EXPECT_EQ(model->config()->connectionKeychainId, other->keychainId());
    EXPECT_EQ(model->config()->databaseType, "mysql");
    // The database becomes the new connection's default. The statement, output name and row limit
    // carry over, but the schema is cleared, as sales named a place in the old database.
    EXPECT_EQ(model->config()->databaseName, "leads");
    EXPECT_EQ(model->config()->queryText, "select n from t");
    EXPECT_EQ(model->config()->outputName, "orders");
    EXPECT_EQ(model->config()->rowLimit, 500);
    EXPECT_FALSE(model->config()->schemaName);
    EXPECT_EQ(block.queryConfig(), model->config());
    // One save in total: the successful choice made it and the failed one before it added none.
    EXPECT_EQ(host.blockSaves, 1);
    EXPECT_FALSE(model->connectionError());
}

// Two connection choices ending in the wrong order: the later choice stays, and the session of
// the overtaken one is not held.
TEST_F(QueryBlockViewModelTest, AnOvertakenConnectionChoiceIsDropped)
{
    auto model = makeModel(configFor(connection, "select n from t"));
    const auto slow = host.addConnection(DatabaseType::postgres, "slow", QStringLiteral("a"));
    const auto fast = host.addConnection(DatabaseType::postgres, "fast", QStringLiteral("b"));
    // Keeps the connection attempt waiting until release() is called, so the test decides when the
    // first choice ends.
    host.control(slow->keychainId(), "a")->holdConnect = true;
    bool slowDone = false;
    // The coroutine takes what it needs as parameters, because these are kept in its frame across
    // a suspension, whereas captures would live in the lambda object.
    const auto choose = [](QueryBlockViewModel *m, std::shared_ptr<Connection> c, bool *done) -> QCoro::Task<void> {
        co_await m->selectConnection(std::move(c));
        *done = true;
    };
    auto slowChoice = choose(model.get(), slow, &slowDone);
    // Makes sure that the slow choice is already inside its connection attempt. Without this wait
    // the fast choice might start first, and nothing would be overtaken.
    ASSERT_TRUE(waitUntil([&] { return host.control(slow->keychainId(), "a")->connectStarted.load(); }));
    awaitTask(model->selectConnection(fast));
    EXPECT_EQ(model->config()->connectionKeychainId, fast->keychainId());
    // The slow attempt is still held at this point, yet the connecting state has ended with the
    // later choice.
    EXPECT_FALSE(model->isConnecting());
    // The slow connection may now succeed, but its choice must change neither the model nor the
    // block, and its session must be closed again.
    host.control(slow->keychainId(), "a")->release();
    ASSERT_TRUE(waitUntil([&] { return slowDone; }));
    EXPECT_EQ(model->config()->connectionKeychainId, fast->keychainId());
    EXPECT_EQ(block.queryConfig()->connectionKeychainId, fast->keychainId());
    EXPECT_FALSE(host.isSessionOpen(slow->keychainId(), "a"));
    EXPECT_TRUE(host.isSessionOpen(fast->keychainId(), "b"));
}

// A run on the old session that ends after a newer run: its rows never replace the newer ones,
// and only the newer run cleared the running state.
TEST_F(QueryBlockViewModelTest, AnOvertakenRunIsDropped)
{
    control()->rawResults = {numbers(1, 100)};
    auto model = makeModel(configFor(connection, "select n from t"));
    awaitTask(model->refresh());
    // Set after the refresh, so that the first run ends normally and just the next one is held.
    control()->holdReadOnly = true;
    bool oldDone = false;
    const auto run = [](QueryBlockViewModel *m, bool *done) -> QCoro::Task<void> {
        co_await m->executeQuery();
        *done = true;
    };
    auto oldRun = run(model.get(), &oldDone);
    // The refresh made the first readOnly entry, so a count of 2 means that the old run is now
    // waiting inside the driver.
    ASSERT_TRUE(waitUntil([&] { return control()->count("readOnly") == 2; }));
    EXPECT_TRUE(model->isExecutingQuery());

    // This database is also called shop, so the keychain id is what keeps the two sessions and
    // their controls apart.
    const auto other = host.addConnection(DatabaseType::postgres, "replica", QStringLiteral("shop"));
    host.control(other->keychainId(), "shop")->rawResults = {numbers(2, 200)};
    awaitTask(model->selectConnection(other));
    awaitTask(model->executeQuery());
    ASSERT_TRUE(model->queryResult());
    EXPECT_EQ(model->queryResult()->rowCount(), 2);
    // The old run is still held, so this shows that the running state follows the newest run.
    EXPECT_FALSE(model->isExecutingQuery());

    // The newer run left two rows starting at 200. Neither the earlier single row of 100 nor these
    // five rows from 300 match that, so a late overwrite would show in the row count or the first
    // value.
    control()->rawResults = {numbers(5, 300)};
    control()->release();
    ASSERT_TRUE(waitUntil([&] { return oldDone; }));
    EXPECT_EQ(model->queryResult()->rowCount(), 2);
    EXPECT_EQ(model->queryResult()->value(0, 0), DatabaseValue::makeInt(200));
    EXPECT_FALSE(model->isExecutingQuery());
    // The cache is checked too, because the late run could have left the live result alone and
    // still replaced the stored rows.
    EXPECT_EQ(block.cachedQueryData()->rows.size(), 2);
}

TEST_F(QueryBlockViewModelTest, TheSessionGoesWithTheLastBlock)
{
    control()->rawResults = {numbers(1)};
    auto first = makeModel(configFor(connection, "select n from t"));
    NotebookBlock second(QUuid::createUuid(), NotebookBlockKind::query, 1);
    second.setQueryConfig(configFor(connection, "select n from t"));
    auto other = std::make_unique<QueryBlockViewModel>(&second, &host);
    awaitTask(first->refresh());
    awaitTask(other->refresh());
    EXPECT_EQ(host.controls.size(), 1u) << "both blocks read one session";
    // The two blocks let go in different ways: the first by being destroyed, the second through
    // releaseSession() while its model lives on. The session closes after the second, when nobody
    // holds it.
    first.reset();
    EXPECT_TRUE(host.isSessionOpen(connection->keychainId(), "shop"));
    other->releaseSession();
    EXPECT_FALSE(other->holdsSession());
    EXPECT_FALSE(host.isSessionOpen(connection->keychainId(), "shop"));
}

TEST_F(QueryBlockViewModelTest, AConfigurationWithoutAKnownConnectionLoadsNothing)
{
    QueryBlockConfig config = configFor(connection, "select 1");
    // This id belongs to no connection of the host, although the other fields look valid.
    config.connectionKeychainId = QStringLiteral("not-saved");
    auto model = makeModel(config);
    model->loadIfNeeded();
    // Both ways of loading are tried, and both end quietly: no session is opened and neither kind
    // of error is set.
    awaitTask(model->refresh());
    EXPECT_TRUE(host.opens.isEmpty());
    EXPECT_FALSE(model->queryError());
    EXPECT_FALSE(model->connectionError());
    // Loading counts as started even though there was nothing to connect to.
    EXPECT_TRUE(model->hasStartedLoading());
}

} // namespace
