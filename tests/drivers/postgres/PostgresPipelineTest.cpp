#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "drivers/postgres/PostgresClientLibrary.h"
#include "drivers/postgres/PostgresPipeline.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>

#include <stdexcept>

// Statements sent at once in pipeline mode, on the real server: a group's failure skips the rest of
// that group only and undoes what the group set, a failure at a group's end (its implicit COMMIT)
// is the failure of every statement of it, a group whose end never came stands as lost, and a
// time-out or a failed row handler leaves the connection out of the pipeline and ready for the next
// statement.

namespace {

constexpr std::chrono::seconds limit(20);

class PostgresPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        url = TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included);
        connection = PgConnection::open(PostgreSQLConnectionStringParser::makeClientConfiguration(url), limit);
        table = QStringLiteral("pipeline_") + TestServers::uniqueSuffix();
    }

    void TearDown() override
    {
        if (!table.isEmpty() && connection && connection->isUsable())
            run(QStringLiteral("DROP TABLE IF EXISTS %1_child; DROP TABLE IF EXISTS %1").arg(table));
    }

    // The connection answers a plain statement, outside any pipeline.
    void expectReady()
    {
        ASSERT_TRUE(connection->isUsable());
        EXPECT_EQ(connection->exec(QStringLiteral("SELECT 41 + 1"), {}, limit, PgResultFormat::text).text(0, 0), "42");
        EXPECT_TRUE(connection->isOutsideTransaction());
    }

    QString setting(const char *name)
    {
        return connection->exec(QStringLiteral("SELECT COALESCE(current_setting($1, true), '')"), {PgParam::text(name)}, limit,
                                PgResultFormat::text)
            .text(0, 0);
    }

    // Runs statements on a connection of their own, so that nothing of this connection's session
    // shares in them.
    void run(const QString &statements)
    {
        const std::unique_ptr<PgConnection> own = PgConnection::open(PostgreSQLConnectionStringParser::makeClientConfiguration(url), limit);
        for (const QString &statement : statements.split(QLatin1Char(';')))
            own->exec(statement, {}, limit);
    }

    QString rows() { return connection->exec(QStringLiteral("SELECT count(*)::text FROM %1_child").arg(table), {}, limit, PgResultFormat::text).text(0, 0); }

    // A parent table and a child whose foreign key is checked only at the COMMIT.
    void makeDeferredForeignKey()
    {
        run(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY);"
                           "CREATE TABLE %1_child (id int, parent int REFERENCES %1 DEFERRABLE INITIALLY DEFERRED)")
                .arg(table));
    }

    QString url;
    QString table;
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

// What libpq gives, result by result, for a group whose statements all answer and whose implicit
// COMMIT then fails (here a deferred foreign key): the server's error comes after the last
// statement's answer and before the Sync's, and ends in a null result of its own. The pipeline
// reads it as the failure of every statement of that group; the group after runs.
TEST_F(PostgresPipeline, AGroupThatFailsAtItsCommitFailsEveryStatementOfIt)
{
    makeDeferredForeignKey();
    const QString insert = QStringLiteral("INSERT INTO %1_child VALUES (10, 99)").arg(table);

    ASSERT_FALSE(loadPostgresClientLibrary());
    const QByteArray address = url.toUtf8();
    const char *keywords[] = {"dbname", nullptr};
    const char *values[] = {address.constData(), nullptr};
    PGconn *plain = PQconnectStartParams(keywords, values, 1);
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING; state != PGRES_POLLING_OK;) {
        ASSERT_NE(state, PGRES_POLLING_FAILED) << PQerrorMessage(plain);
        pollfd socket{PQsocket(plain), short(state == PGRES_POLLING_WRITING ? POLLOUT : POLLIN), 0};
        ::poll(&socket, 1, 20000);
        state = PQconnectPoll(plain);
    }
    ASSERT_TRUE(PQenterPipelineMode(plain));
    for (const QString &statement : {QStringLiteral("SELECT 1"), insert, QString(), QStringLiteral("SELECT 2"), QString()}) {
        const QByteArray text = statement.toUtf8();
        ASSERT_TRUE(statement.isEmpty() ? PQpipelineSync(plain) : PQsendQueryParams(plain, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    }
    QStringList results;
    for (int syncs = 0; syncs < 2 && results.size() < 20;) {
        PGresult *result = PQgetResult(plain);
        switch (result ? PQresultStatus(result) : PGRES_EMPTY_QUERY) {
        case PGRES_TUPLES_OK: results.append(QStringLiteral("rows")); break;
        case PGRES_COMMAND_OK: results.append(QStringLiteral("command")); break;
        case PGRES_FATAL_ERROR: results.append(QStringLiteral("error ") + QString::fromUtf8(PQresultErrorField(result, PG_DIAG_SQLSTATE))); break;
        case PGRES_PIPELINE_SYNC: results.append(QStringLiteral("sync")); ++syncs; break;
        default: results.append(result ? QStringLiteral("other") : QStringLiteral("null")); break;
        }
        PQclear(result);
    }
    PQfinish(plain);
    EXPECT_EQ(results, QStringList({"rows", "null", "command", "null", "error 23503", "null", "sync", "rows", "null", "sync"}));

    PgPipeline pipeline;
    const size_t first = pipeline.add(QStringLiteral("SELECT 1"));
    const size_t inserted = pipeline.add(insert);
    pipeline.sync();
    const size_t after = pipeline.add(QStringLiteral("SELECT 2"));
    PgPipelineAnswers answers = connection->runPipeline(pipeline);
    for (const size_t statement : {first, inserted}) {
        SCOPED_TRACE(statement);
        ASSERT_FALSE(answers.ran(statement));
        ASSERT_TRUE(answers.at(statement).failure->fields);
        EXPECT_EQ(answers.at(statement).failure->fields->sqlState, "23503");
    }
    EXPECT_EQ(answers.firstFailure(inserted, inserted)->fields->sqlState, "23503");
    EXPECT_EQ(answers.take(after).rowCount(), 1);
    EXPECT_EQ(rows(), "0");
    expectReady();
}

// The session ends after a statement of the group answered, before the group's end: the
// statement's answer stands as lost with the session (it may have been kept), or fails with the
// server's reason for ending the session where the group gave one, never as written.
TEST_F(PostgresPipeline, AGroupWhoseEndNeverCameStandsAsLost)
{
    makeDeferredForeignKey();
    run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    PgPipeline pipeline;
    const size_t inserted = pipeline.add(QStringLiteral("INSERT INTO %1_child VALUES (1, 1)").arg(table));
    pipeline.add(QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())"));
    pipeline.sync();
    const size_t after = pipeline.add(QStringLiteral("SELECT 1"));
    const PgPipelineAnswers answers = connection->runPipeline(pipeline);
    ASSERT_FALSE(answers.ran(inserted));
    ASSERT_TRUE(answers.at(inserted).failure->fields);
    EXPECT_EQ(answers.at(inserted).failure->fields->sqlState, "57P01");
    ASSERT_FALSE(answers.ran(after));
    EXPECT_EQ(answers.at(after).failure->lostOutcome, ConnectionLostError::Outcome::mayHaveRun);
    EXPECT_FALSE(connection->isUsable());
    connection = PgConnection::open(PostgreSQLConnectionStringParser::makeClientConfiguration(url), limit);
    EXPECT_EQ(rows(), "0");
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

// A Query message in which the server finds more statements than it was sent with fails, and
// hands over no row of those beyond: no result shows another's rows under its columns.
TEST_F(PostgresPipeline, AQueryHoldingMoreStatementsThanCountedFailsWithoutMixingTheirRows)
{
    QStringList handed;
    const QString failure = failureOf([&] {
        connection->execInOneQuery(QStringLiteral("SELECT 'first' AS a; SELECT 'second' AS b"), 1, [&](const PgResult &some) {
            for (int r = 0; r < some.rowCount(); ++r)
                handed.append(QString::fromUtf8(some.value(r, 0)));
        });
    });
    EXPECT_TRUE(failure.contains(QStringLiteral("more than one statement"))) << failure.toStdString();
    EXPECT_EQ(handed, QStringList{"first"});
    expectReady();
    int rows = 0;
    connection->execInOneQuery(QStringLiteral("SELECT 1; SELECT g FROM generate_series(1, 2) g"), 2,
                               [&](const PgResult &some) { rows += some.rowCount(); });
    EXPECT_EQ(rows, 3);
}

// A statement outside a pipeline whose rows were handed over one at a time leaves its row mode
// behind in libpq: the next pipeline's statements still answer whole.
TEST_F(PostgresPipeline, RowsStreamedBeforeLeaveTheNextPipelinesAnswersWhole)
{
    int rows = 0;
    connection->execInOneQuery(QStringLiteral("SELECT g FROM generate_series(1, 5) g"), 1, [&](const PgResult &some) { rows += some.rowCount(); });
    EXPECT_EQ(rows, 5);
    PgPipeline pipeline;
    const size_t whole = pipeline.add(QStringLiteral("SELECT g::text FROM generate_series(1, 3) g"));
    int handed = 0;
    const size_t streaming = pipeline.add(PgPipeline::Statement{.sql = QStringLiteral("SELECT g FROM generate_series(1, 4) g"),
                                                                .onRows = [&](const PgResult &some) { handed += some.rowCount(); }});
    PgPipelineAnswers answers = connection->runPipeline(pipeline);
    const PgResult result = answers.take(whole);
    ASSERT_EQ(result.rowCount(), 3);
    EXPECT_EQ(result.text(2, 0), "3");
    EXPECT_TRUE(answers.ran(streaming));
    EXPECT_EQ(handed, 4);
    expectReady();
}

} // namespace
