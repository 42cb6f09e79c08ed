// The reads of a notebook's blocks and of the agent under faults of their server: the server
// stopped while a read runs and started again, the read's backend ended from outside, and the SSH
// tunnel under the connection killed. Each read ends with an error well within its time, the event
// loop keeps turning meanwhile, and the next read works without reopening anything.
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/SSHProcesses.h"
#include "support/ScratchServer.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "drivers/postgres/PostgreSQLDriver.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "services/ConnectionStore.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/agent/AgentEngine.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "model/Connection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The value selects the setup in openReader(), the call in read() and the text in
// expectedAnswer(), so a new reader needs a branch in each, plus a name and an entry in
// allCases().
enum class Reader { queryBlock, chart, singleValue, agent };
// SetUp picks the server by this value, and the test body injects the fault and repairs it
// accordingly.
enum class Fault { serverStopped, backendEnded, tunnelKilled };

// The names become part of GoogleTest test names, which allow only letters, digits and
// underscores.
const char *readerName(Reader reader)
{
    switch (reader) {
    case Reader::queryBlock: return "QueryBlock";
    case Reader::chart: return "Chart";
    case Reader::singleValue: return "SingleValue";
    case Reader::agent: return "AgentRead";
    }
    return "";
}

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::serverStopped: return "ServerStoppedAndStarted";
    case Fault::backendEnded: return "BackendEndedFromOutside";
    case Fault::tunnelKilled: return "TunnelKilled";
    }
    return "";
}

struct Case {
    Reader reader;
    Fault fault;
    friend void PrintTo(const Case &c, std::ostream *out) { *out << readerName(c.reader) << " " << faultName(c.fault); }
};

// Joins both names, for example Chart_TunnelKilled. Each pair occurs once in allCases(), which
// keeps the names unique.
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(readerName(info.param.reader)) + "_" + faultName(info.param.fault);
}


// The longest time the event loop went without turning while a task ran.
struct LoopWatch {
    // A 10 ms timer measures the loop: restart() returns the milliseconds since the previous tick,
    // so a turning loop gives gaps near 10 and a 400 ms block gives one of at least 400. A block
    // is only recorded at the first tick after it ends.
    LoopWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestGap = std::max(longestGap, sinceLastTurn.restart());
        });
        sinceLastTurn.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer sinceLastTurn;
    qint64 longestGap = 0;
};

class ReadSessionFault : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Required for every fault, even for the stopped server, which then runs on a scratch
        // server instead.
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        const Fault fault = GetParam().fault;
        std::optional<TestServers::Address> ssh;
        if (fault == Fault::tunnelKilled) {
            TAVO_REQUIRE_SERVER(sshServer, "TAVO_TEST_SSH");
            // The macro's variable ends with this block, so the address is kept in ssh for the
            // tunnel settings further down.
            ssh = sshServer;
        }
        if (fault == Fault::serverStopped) {
            // This case stops its server, so it gets one of its own; stopping the shared one would
            // break other tests using it.
            scratch = std::make_unique<ScratchServer>(ScratchServer::Kind::postgres);
            ASSERT_EQ(scratch->start(), QString());
            adminUrl = scratch->url(QStringLiteral("postgres"));
            record = makeConnection(DatabaseType::postgres, adminUrl);
        } else {
            adminUrl = QStringLiteral("postgres://%1:%2@%3:%4/%5").arg(pg.user, pg.password, pg.host).arg(pg.port).arg(pg.database);
            record = serverConnection(app.keychain, DatabaseType::postgres, pg);
        }
        schema = QStringLiteral("faults_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        // The rows fix the expected answers: three rows, n adding up to 2 + 4 = 6 for a and 3 for
        // b, and 9 in total. The pause of 60 seconds is far above the 15 seconds a read may take
        // to fail, so a read that merely waits out the view is told apart from one that notices
        // the fault.
        admin(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.items (id int PRIMARY KEY, name text, n int);"
                             "INSERT INTO %1.items VALUES (1, 'a', 2), (2, 'b', 3), (3, 'a', 4);"
                             "CREATE TABLE %1.pause (seconds float8); INSERT INTO %1.pause VALUES (60);"
                             // Every read of the view first waits as long as the pause says, on the server.
                             "CREATE VIEW %1.slow AS SELECT i.id, i.name, i.n FROM %1.items i "
                             "CROSS JOIN (SELECT pg_sleep((SELECT seconds FROM %1.pause))) AS waited")
                  .arg(schema));

        if (ssh) {
            // Askpass folders go to a folder of the test's own; no agent keys are offered.
            previousTemp = qgetenv("TMPDIR");
            // The environment belongs to the whole process, so TearDown writes the earlier value
            // back if there was one.
            qputenv("TMPDIR", app.folder.path().toUtf8());
            qunsetenv("SSH_AUTH_SOCK");
            app.tunnels.setSshExecutable(TestServers::writeSshWrapper(app.folder.path()));
            useTestSSH(*record, *ssh, app.keychain);
        }
        // Saved only after the tunnel settings are on the record, so the stored connection
        // includes them.
        ConnectionStore(*app.store).save(*record);
        notebook = NotebookStore(*app.store).createNotebook();
    }

    void TearDown() override
    {
        // The block models were built on a reference to the document, so they have to go before
        // it.
        blockModels.reset();
        document.reset();
        engine.reset();
        // The schema name is empty when SetUp stopped early, and a scratch server that is down
        // cannot be asked to drop anything.
        if (!schema.isEmpty() && (!scratch || serverRunning)) {
            // A read whose client went away sleeps on; it would hold the schema until it ends.
            for (const QString &pid : sleepingReaders())
                admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
            admin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        }
        if (!previousTemp.isNull())
            qputenv("TMPDIR", previousTemp);
    }

    // Opens a connection of its own for each call and goes straight to adminUrl, never through the
    // tunnel. That keeps it usable after the server was restarted or the tunnel killed. It blocks
    // the event loop while it runs.
    void admin(const QString &statements)
    {
        PostgreSQLDriver driver;
        driver.connect(adminUrl);
        driver.executeRawQuery(statements, std::nullopt);
        driver.disconnect();
    }

    // The backends sleeping in a read of this test's view (its lock tells them from other tests').
    QStringList sleepingReaders()
    {
        PostgreSQLDriver driver;
        driver.connect(adminUrl);
        // A running query holds a lock on the view it reads, which ties a sleeping backend to this
        // test's schema. DISTINCT is there because the join gives one row per matching lock, and
        // the query leaves out its own backend.
        const QList<QueryResult> results = driver.executeRawQuery(
            QStringLiteral("SELECT DISTINCT a.pid::text AS pid FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid "
                           "WHERE a.wait_event = 'PgSleep' AND l.relation = '%1.slow'::regclass AND a.pid <> pg_backend_pid()")
                .arg(schema),
            std::nullopt);
        QStringList pids;
        for (qint64 row = 0; !results.isEmpty() && row < results.first().rowCount(); ++row)
            pids.append(results.first().cell(row, QStringLiteral("pid"))->value()->description());
        return pids;
    }

    // The block of the reader's kind in a notebook of its own, opened as the notebook's document and its block models.
    void openReader()
    {
        const Reader reader = GetParam().reader;
        // The agent needs no notebook block, so document, blockModels and blockRecord stay null
        // for it.
        if (reader == Reader::agent) {
            engine = makeAgentEngine(app.environment);
            return;
        }
        const QString type = rawValue(DatabaseType::postgres);
        const QString database = record->defaultDatabase().value_or(QString());
        NotebookBlock block(notebook->id(),
                            reader == Reader::queryBlock ? NotebookBlockKind::query
                                : reader == Reader::chart ? NotebookBlockKind::chart
                                                          : NotebookBlockKind::singleValue,
                            0);
        if (reader == Reader::queryBlock) {
            // The query names slow without a schema, so it only works if the block's schema
            // setting is applied to the session.
            block.setQueryConfig({record->keychainId(), record->name(), type, database, schema,
                                  QStringLiteral("SELECT count(*) AS rows_read FROM slow"), QStringLiteral("out"), 500});
        } else if (reader == Reader::chart) {
            ChartBlockConfig config;
            config.connectionKeychainId = record->keychainId();
            config.connectionName = record->name();
            config.databaseType = type;
            config.databaseName = database;
            config.schemaName = schema;
            config.tableName = QStringLiteral("slow");
            // Groups by name on the x axis and, with the aggregation below, sums n on the y axis,
            // giving one point for a and one for b.
            config.fields = {{QStringLiteral("xAxis"), {QStringLiteral("name")}}, {QStringLiteral("yAxis"), {QStringLiteral("n")}}};
            config.setAggregation(AggregationFunction::sum, QStringLiteral("yAxis"), QStringLiteral("n"));
            block.setChartConfig(config);
        } else {
            SingleValueBlockConfig config;
            config.connectionKeychainId = record->keychainId();
            config.connectionName = record->name();
            config.databaseType = type;
            config.databaseName = database;
            config.schemaName = schema;
            config.tableName = QStringLiteral("slow");
            config.column = QStringLiteral("n");
            config.aggregation = AggregationFunction::sum;
            block.setSingleValueConfig(config);
        }
        // The document loads its blocks from the store, so the block must be saved first. From
        // then on the test uses the document's own block record, not the local one.
        NotebookStore(*app.store).save(block);
        document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        document->load();
        ASSERT_EQ(document->blocks().size(), 1);
        blockRecord = document->blocks().first();
        blockModels = std::make_unique<NotebookBlockModels>(*document);
    }

    // A failed read fills error and leaves answer empty. A read that ends with neither a result
    // nor an error leaves both empty, which the test's checks reject in either phase.
    struct Outcome {
        QString error;  // empty when the read gave its answer
        QString answer; // what the reader shows
    };

    // One read of the reader, run to its end while the event loop turns.
    QCoro::Task<Outcome> read()
    {
        // Each call goes through the same block models or engine that openReader() made, so the
        // second read shows whether they recover without being reopened. For the blocks, a
        // connection error is reported ahead of the block's own error.
        switch (GetParam().reader) {
        case Reader::queryBlock: {
            QueryBlockViewModel *model = blockModels->queryViewModel(blockRecord);
            auto running = model->refresh();
            co_await std::move(running);
            if (model->connectionError())
                co_return Outcome{*model->connectionError(), {}};
            if (model->queryError())
                co_return Outcome{*model->queryError(), {}};
            co_return Outcome{{}, model->queryResult() ? model->queryResult()->value(0, 0)->description() : QString()};
        }
        case Reader::chart: {
            ChartBlockViewModel *model = blockModels->chartViewModel(blockRecord);
            auto running = model->reload();
            co_await std::move(running);
            if (model->connectionError())
                co_return Outcome{*model->connectionError(), {}};
            if (model->chartError())
                co_return Outcome{*model->chartError(), {}};
            QStringList points;
            for (const ChartDataPoint &point : model->chartData())
                points.append(point.x + QLatin1Char('=') + QString::number(point.y));
            // The chart's points are sorted because SQL promises no group order; the text is
            // a=6,b=3 either way.
            points.sort();
            co_return Outcome{{}, points.join(u',')};
        }
        case Reader::singleValue: {
            SingleValueBlockViewModel *model = blockModels->singleValueViewModel(blockRecord);
            auto running = model->reload();
            co_await std::move(running);
            if (model->connectionError())
                co_return Outcome{*model->connectionError(), {}};
            if (model->singleValueError())
                co_return Outcome{*model->singleValueError(), {}};
            co_return Outcome{{}, model->singleValueResult() ? QString::number(*model->singleValueResult()) : QString()};
        }
        case Reader::agent: {
            auto running = engine->executeAgentTool(
                QStringLiteral("run_query"),
                {{QStringLiteral("query"), QStringLiteral("SELECT sum(n) AS total FROM slow")},
                 {QStringLiteral("schema_name"), schema}},
                {record}, {}, std::make_shared<AgentStop>());
            const QString text = co_await std::move(running);
            // The tool returns plain text for success and failure alike, so the leading word is
            // what tells them apart.
            if (text.startsWith(QStringLiteral("Error")))
                co_return Outcome{text, {}};
            co_return Outcome{{}, text};
        }
        }
        co_return Outcome{};
    }

    // What the reader shows once the view answers at once.
    QString expectedAnswer() const
    {
        // Derived from the three rows in SetUp. The agent's table is as wide as its heading total,
        // five characters, so the 9 is followed by four spaces.
        switch (GetParam().reader) {
        case Reader::queryBlock: return QStringLiteral("3");
        case Reader::chart: return QStringLiteral("a=6,b=3");
        case Reader::singleValue: return QStringLiteral("9");
        case Reader::agent: return QStringLiteral("total\n-----\n9    \n1 row(s) returned.\n");
        }
        return {};
    }

    // Declared first and therefore destroyed last, after the document, models and engine that were
    // built on its environment.
    TestApplicationEnvironment app;
    std::unique_ptr<ScratchServer> scratch;
    // Only says something about the scratch server; it stays true in the cases that use the shared
    // one.
    bool serverRunning = true;
    QString adminUrl;
    QString schema;
    QByteArray previousTemp;
    std::shared_ptr<Connection> record;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookDocument> document;
    std::unique_ptr<NotebookBlockModels> blockModels;
    std::shared_ptr<NotebookBlock> blockRecord;
    std::shared_ptr<AgentEngine> engine;
};

TEST_P(ReadSessionFault, TheReadFailsInTimeTheLoopTurnsAndTheNextReadWorks)
{
    openReader();
    // A failed ASSERT inside openReader() only leaves that function, so the test has to stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());

    std::optional<Outcome> first;
    std::exception_ptr error;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    // Starts the read without waiting for it. The three locals receive its result, exception and
    // end, so they must live until done is set.
    detail::runInto(read(), &first, &error, &done);
    QStringList readers;
    // The fault must hit a read that is already running, so this waits until a backend is seen
    // sleeping in the view. The condition also keeps the process ids for the case that ends them.
    ASSERT_TRUE(waitUntil([&] { return done || !(readers = sleepingReaders()).isEmpty(); }, 30000))
        << "the read never reached the server";
    ASSERT_FALSE(done) << "the read ended before the fault: " << first->error.toStdString();

    QList<qint64> sshProcesses;
    switch (GetParam().fault) {
    case Fault::serverStopped:
        scratch->stop();
        // Noted at once, so that TearDown does not try to reach the stopped server if a check
        // below fails.
        serverRunning = false;
        break;
    case Fault::backendEnded:
        for (const QString &pid : readers)
            admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        break;
    case Fault::tunnelKilled:
        sshProcesses = childSSHProcesses();
        // With exactly one child ssh process, the signal is sure to hit the tunnel. SIGKILL cannot
        // be caught, so ssh gets no chance to shut down in an orderly way.
        ASSERT_EQ(sshProcesses.size(), 1);
        ASSERT_EQ(::kill(pid_t(sshProcesses.first()), SIGKILL), 0);
        break;
    }
    // The limit below counts from here, so the wait of up to 30 seconds for the read to reach the
    // server does not use it up.
    const qint64 faultAt = clock.elapsed();
    // Watched from the fault on: the test's own look at the server blocks the loop until then.
    LoopWatch watch;
    detail::pumpUntil(done);
    // A failure is expected as text in the outcome; an exception leaving read() is a test failure
    // of its own.
    ASSERT_FALSE(error) << describeException(error).toStdString();
    EXPECT_LT(clock.elapsed() - faultAt, 15000) << "the read waited for the view instead of failing";
    EXPECT_FALSE(first->error.isEmpty()) << "the read answered " << first->answer.toStdString();
    EXPECT_EQ(first->answer.toStdString(), "");
    EXPECT_LT(watch.longestGap, 1000) << "the event loop stood still";

    if (GetParam().fault == Fault::serverStopped) {
        ASSERT_EQ(scratch->start(), QString());
        serverRunning = true;
    }
    if (GetParam().fault == Fault::tunnelKilled) {
        // The dead tunnel must be gone from the count before the next read, or the check for
        // exactly one tunnel could not tell it from a new one.
        ASSERT_TRUE(waitUntil([&] { return app.tunnels.tunnelCount() == 0; }, 10000)) << "the ended tunnel was never noticed";
    }
    // The view now answers at once. A backend still asleep in the old read does not block this,
    // since reading and updating a table take locks that do not conflict.
    admin(QStringLiteral("UPDATE %1.pause SET seconds = 0").arg(schema));
    const Outcome next = awaitTask(read());
    EXPECT_EQ(next.error.toStdString(), "");
    EXPECT_EQ(next.answer.toStdString(), expectedAnswer().toStdString());

    if (GetParam().fault == Fault::tunnelKilled) {
        EXPECT_EQ(app.tunnels.tunnelCount(), 1) << "the next read opened one new tunnel";
        // Releases the readers in the same order as TearDown, whose own resets then find null
        // pointers. With no reader left, the tunnel count has to fall back to zero.
        blockModels.reset();
        document.reset();
        engine.reset();
        EXPECT_TRUE(waitUntil([&] { return app.tunnels.tunnelCount() == 0; }, 10000)) << "a tunnel was left open";
        // The list was taken before the kill, so this follows the killed process until it is gone;
        // the newer tunnel is covered by the count above.
        for (const qint64 pid : sshProcesses)
            EXPECT_TRUE(waitUntil([pid] { return !runsSSH(pid); }, 5000)) << "ssh " << pid << " is still running";
    }
}

// Three faults times four readers give 12 cases, grouped by fault.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Fault fault : {Fault::serverStopped, Fault::backendEnded, Fault::tunnelKilled})
        for (const Reader reader : {Reader::queryBlock, Reader::chart, Reader::singleValue, Reader::agent})
            cases.push_back({reader, fault});
    return cases;
}

// The last argument names the cases, so a single one can be picked with a filter such as
// *Chart_TunnelKilled.
INSTANTIATE_TEST_SUITE_P(Readers, ReadSessionFault, ::testing::ValuesIn(allCases()), caseName);

} // namespace
