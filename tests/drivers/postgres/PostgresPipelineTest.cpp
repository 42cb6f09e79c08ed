#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "drivers/postgres/PostgresPipeline.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <stdexcept>

// Statements sent at once in pipeline mode, on the real server: a group's failure skips the rest of
// that group only and undoes what the group set, and a time-out or a failed row handler leaves the
// connection out of the pipeline and ready for the next statement.

namespace {

constexpr std::chrono::seconds limit(20);

class PostgresPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        connection = PgConnection::open(
            PostgreSQLConnectionStringParser::makeClientConfiguration(TestServers::url(pg, QStringLiteral("postgres"),
                                                                                       TestServers::Password::included)),
            limit);
    }

    // The connection answers a plain statement, outside any pipeline.
    void expectReady()
    {
        ASSERT_TRUE(connection->isUsable());
        EXPECT_EQ(connection->exec(QStringLiteral("SELECT 41 + 1"), {}, limit, {}, PgResultFormat::text).text(0, 0), "42");
        EXPECT_TRUE(connection->isOutsideTransaction());
    }

    QString setting(const char *name)
    {
        return connection->exec(QStringLiteral("SELECT COALESCE(current_setting($1, true), '')"), {PgParam::text(name)}, limit,
                                {}, PgResultFormat::text)
            .text(0, 0);
    }

    std::unique_ptr<PgConnection> connection;
};

TEST_F(PostgresPipeline, AFailureSkipsTheRestOfItsGroupAndUndoesWhatTheGroupSet)
{
    const QString path = setting("search_path");
    PgPipeline pipeline;
    const size_t set = pipeline.add(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false)"));
    const size_t fails = pipeline.add(QStringLiteral("SELECT 1/0"));
    const size_t skipped = pipeline.add(QStringLiteral("SELECT set_config('tavo_test.skipped', 'ran', false)"));
    pipeline.sync();
    const size_t after = pipeline.add(QStringLiteral("SELECT current_setting('search_path')"), {});
    PgPipelineAnswers answers = connection->runPipeline(pipeline);

    EXPECT_TRUE(answers.ran(set));
    ASSERT_TRUE(answers.at(fails).failure);
    EXPECT_TRUE(answers.at(skipped).skipped);
    EXPECT_FALSE(answers.at(skipped).failure);
    // What kept it from running is the failure of its group.
    const std::optional<PostgresWireError> reason = answers.firstFailure(skipped, skipped);
    ASSERT_TRUE(reason && reason->fields);
    EXPECT_EQ(reason->fields->sqlState, "22012");
    EXPECT_EQ(failureOf([&] { answers.take(skipped); }), failureOf([&] { answers.take(fails); }));
    // The next group runs, in the session the failed group's rollback left: the path it set is gone.
    ASSERT_TRUE(answers.ran(after));
    EXPECT_EQ(answers.take(after).text(0, 0), path);
    EXPECT_EQ(setting("tavo_test.skipped"), "");
    expectReady();
}

TEST_F(PostgresPipeline, ATimeOutCancelsTheStatementAndTheLaterGroupsStillRun)
{
    PgPipeline pipeline;
    pipeline.add(PgPipeline::Statement{.sql = QStringLiteral("SELECT pg_sleep(30)"), .limit = std::chrono::seconds(1)});
    pipeline.sync();
    // The server signals a cancelled backend twice (its process, then its process group): on a
    // loaded machine the second signal can end the statement right after the cancelled one. A
    // short sleep takes it, so that what the test reads is whether the groups after ran.
    pipeline.add(QStringLiteral("SELECT pg_sleep(0.5)"));
    pipeline.sync();
    pipeline.add(QStringLiteral("SELECT set_config('tavo_test.after', 'ran', false)"));
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf([&] { connection->runPipeline(pipeline); });
    EXPECT_EQ(failure, postgres::timeoutError(std::chrono::seconds(1)).message);
    EXPECT_LT(clock.elapsed(), 10000) << "the statement was cancelled on the server";
    EXPECT_EQ(setting("tavo_test.after"), "ran");
    expectReady();
}

TEST_F(PostgresPipeline, AFailedRowHandlerEndsThePipelineAndLeavesTheConnectionReady)
{
    PgPipeline pipeline;
    int handed = 0;
    pipeline.add(PgPipeline::Statement{.sql = QStringLiteral("SELECT g FROM generate_series(1, 2000000) g"),
                                       .onRows = [&](const PgResult &) {
                                           if (++handed == 3)
                                               throw std::runtime_error("reader gave up");
                                       }});
    pipeline.sync();
    pipeline.add(QStringLiteral("SELECT 1"));
    EXPECT_EQ(failureOf([&] { connection->runPipeline(pipeline); }), "reader gave up");
    EXPECT_EQ(handed, 3);
    expectReady();
}

// A statement whose rows were handed over one at a time leaves its row mode behind in libpq; the
// next pipeline's statements still answer whole.
TEST_F(PostgresPipeline, RowsStreamedBeforeLeaveTheNextPipelinesAnswersWhole)
{
    int rows = 0;
    connection->exec(QStringLiteral("SELECT g FROM generate_series(1, 5) g"), {}, limit, [&](const PgResult &some) { rows += some.rowCount(); });
    EXPECT_EQ(rows, 5);
    PgPipeline pipeline;
    const size_t whole = pipeline.add(QStringLiteral("SELECT g::text FROM generate_series(1, 3) g"));
    int streamed = 0;
    const size_t handed = pipeline.add(PgPipeline::Statement{.sql = QStringLiteral("SELECT g FROM generate_series(1, 4) g"),
                                                             .onRows = [&](const PgResult &some) { streamed += some.rowCount(); }});
    PgPipelineAnswers answers = connection->runPipeline(pipeline);
    const PgResult result = answers.take(whole);
    ASSERT_EQ(result.rowCount(), 3);
    EXPECT_EQ(result.text(2, 0), "3");
    EXPECT_TRUE(answers.ran(handed));
    EXPECT_EQ(streamed, 4);
    expectReady();
}

} // namespace
