#include "services/agent/BedrockAgentEngine.h"

#include "services/agent/AgentToolCallDisplay.h"
#include "services/agent/AgentToolSupport.h"
#include "services/agent/OwnAgentDriver.h"
#include "services/notebook/FakeBlockHost.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/Connection.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/QueryBlockViewModel.h"

#include "support/AwaitTask.h"
#include "support/CellText.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using SQLEngines::Engine;

namespace {

QString unquoted(QString name)
{
    return name.remove(QLatin1Char('"'));
}

// The agent's tools on a real engine, through a driver of their own on the engine's place.
class AgentToolsOnServers : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        switch (GetParam()) {
        case Engine::postgres: {
            TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
            under = std::make_unique<SQLEngines::PostgresUnderTest>(pg);
            type = DatabaseType::postgres;
            break;
        }
        case Engine::mariadb: {
            TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
            under = std::make_unique<SQLEngines::MariaDBUnderTest>(mysql);
            type = DatabaseType::mysql;
            break;
        }
        case Engine::sqlite:
            under = std::make_unique<SQLEngines::SQLiteUnderTest>();
            type = DatabaseType::sqlite;
            break;
        }
        selected = std::make_shared<Connection>(type, under->connectionUrl(), QStringLiteral("Under test"), ConnectionColor::blue);
        selected->setKeychainId(QStringLiteral("k1"));
        under->run(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, a VARCHAR(20))").arg(under->qualified("t")));
        under->run(QStringLiteral("INSERT INTO %1 (id, a) VALUES (1, 'x'), (2, 'y')").arg(under->qualified("t")));
    }

    QString tool(const QString &name, QVariantMap input)
    {
        if (under->schema())
            input.insert(QStringLiteral("schema_name"), *under->schema());
        return awaitTask(engine.executeAgentTool(name, input, {selected}, {}, std::make_shared<AgentStop>()));
    }
    qint64 rowsOf(const QString &table)
    {
        return firstCellText(under->run(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(under->qualified(table))), 0, "n").toLongLong();
    }

    std::unique_ptr<SQLEngines::EngineUnderTest> under;
    DatabaseType type = DatabaseType::postgres;
    std::shared_ptr<Connection> selected;
    OwnAgentDriver driver;
    AnalyticsService analytics;
    BedrockAgentEngine engine{nullptr, &analytics, nullptr, nullptr, driver.access()};
};

TEST_P(AgentToolsOnServers, ReadsThatWouldWriteAreRefusedAndChangeNothing)
{
    const QString readOnly = "Error: run_query only accepts a single read-only SELECT statement \u2014 no data-modifying "
                             "keywords anywhere in the statement, no multiple statements. Use run_write_query for data modifications.";
    const QString t = under->qualified("t");
    struct Case {
        QString query;
        QString textStart; // the keyword test's refusal, or the read path's failure
    };
    QList<Case> cases{
        {"SELECT 1; DELETE FROM " + t, readOnly},
        // The read-only transaction refuses a data-changing WITH query.
        {"WITH gone AS (DELETE FROM " + t + " RETURNING id) SELECT * FROM gone", "Error executing query: "},
        {"ATTACH DATABASE 'other.db' AS other", readOnly},
        {"SAVEPOINT a", readOnly},
    };
    // What a refused read would have left: a file on the database host (the servers run here), a
    // replication slot, a lock.
    const QString file = QStringLiteral("/tmp/tavo-agent-read-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString slot = QStringLiteral("tavo_agent_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString lock = slot;
    switch (GetParam()) {
    case Engine::postgres:
        cases.append({{"SELECT pg_create_physical_replication_slot('" + slot + "')", readOnly},
                      {"SELECT pg_switch_wal()", readOnly},
                      {"SELECT pg_stat_reset()", readOnly},
                      {"COPY (SELECT 1) TO '" + file + "'", readOnly},
                      {"SELECT pg_advisory_lock(4242)", readOnly}});
        under->run(QStringLiteral("CREATE SEQUENCE %1").arg(under->qualified("s")));
        under->run(QStringLiteral("CREATE FUNCTION %1() RETURNS integer LANGUAGE sql AS $$ INSERT INTO %2 (id, a) VALUES (9, 'w') "
                                  "RETURNING id $$")
                       .arg(under->qualified("writer"), t));
        cases.append({{"SELECT nextval('" + unquoted(under->qualified("s")) + "')", "Error executing query: "},
                      {"SELECT * INTO " + under->qualified("t2") + " FROM " + t, readOnly},
                      {"SELECT " + under->qualified("writer") + "()", "Error executing query: "}});
        break;
    case Engine::mariadb:
        cases.append({{"SELECT * FROM " + t + " INTO OUTFILE '" + file + "'", readOnly},
                      {"SELECT 1 INTO/**/OUTFILE '" + file + "'", readOnly},
                      {"SELECT 1 INTO #c\nOUTFILE '" + file + "'", readOnly},
                      {"SELECT 1 INTO -- c\nDUMPFILE '" + file + "'", readOnly},
                      {"SELECT 1 /*!50000INTO OUTFILE '" + file + "'*/", readOnly},
                      {"SELECT 1 /*!INTO*/ OUTFILE '" + file + "'", readOnly},
                      {"SELECT GET_LOCK('" + lock + "', 0)", readOnly}});
        break;
    case Engine::sqlite: break;
    }
    for (const Case &c : cases) {
        const QString text = tool("run_query", {{"query", c.query}});
        EXPECT_TRUE(text.startsWith(c.textStart)) << c.query.toStdString() << " -> " << text.toStdString();
    }
    EXPECT_EQ(rowsOf("t"), 2);
    EXPECT_FALSE(QFileInfo::exists(file)) << "a read wrote " << file.toStdString();
    QFile::remove(file);
    if (GetParam() == Engine::postgres) {
        EXPECT_EQ(firstCellText(under->run("SELECT COUNT(*) AS n FROM pg_replication_slots WHERE slot_name = '" + slot + "'"), 0, "n"), "0");
        under->run("SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots WHERE slot_name = '" + slot + "'");
        EXPECT_EQ(firstCellText(under->run("SELECT COUNT(*) AS n FROM pg_locks WHERE locktype = 'advisory' AND objid = 4242"), 0, "n"), "0");
    }
    if (GetParam() == Engine::mariadb) {
        EXPECT_EQ(firstCellText(under->run("SELECT IS_USED_LOCK('" + lock + "') IS NULL AS free"), 0, "free"), "1");
    }
    // No read left the agent's session in a transaction: its next write commits.
    EXPECT_TRUE(tool("run_query", {{"query", "SELECT COUNT(*) AS n FROM " + t}}).startsWith("n\n-\n2\n"));
    ASSERT_TRUE(driver.box);
    const QString insert = "INSERT INTO " + t + " (id, a) VALUES (3, 'z')";
    driver.box->run([insert](DatabaseDriver &agents) { agents.executeRawQuery(insert, std::nullopt); }).waitForFinished();
    EXPECT_EQ(rowsOf("t"), 3);
    if (GetParam() == Engine::postgres) {
        EXPECT_EQ(firstCellText(under->run("SELECT is_called FROM " + under->qualified("s")), 0, "is_called"), "false")
            << "nextval never ran";
        EXPECT_EQ(firstCellText(under->run("SELECT to_regclass('" + unquoted(under->qualified("t2")) + "') IS NULL AS r"), 0, "r"),
                  "true");
    }
}

// The model hears why a read was refused, by the rule or by the server, so it can mend the statement.
TEST_P(AgentToolsOnServers, ARefusedReadTellsItsReason)
{
    struct Case {
        QString query;
        QString reason;
    };
    QList<Case> cases{
        {"SELECT 1; SELECT 2", "This statement was refused: Only one statement can run as a read-only query."},
        {"ATTACH DATABASE 'other.db' AS other",
         "This statement was refused: A read-only query must be a SELECT, WITH, VALUES, TABLE, SHOW, DESCRIBE or EXPLAIN statement."},
    };
    switch (GetParam()) {
    case Engine::postgres:
        under->run(QStringLiteral("CREATE SEQUENCE %1").arg(under->qualified("s")));
        cases.append({{"SELECT pg_advisory_lock(4242)",
                       "This statement was refused: A read-only query cannot call pg_advisory_lock: it takes or releases a lock "
                       "that outlives the read."},
                      {"SELECT nextval('" + unquoted(under->qualified("s")) + "')", "read-only transaction"}});
        break;
    case Engine::mariadb:
        cases.append({{"SELECT GET_LOCK('tavo_reason', 0)",
                       "This statement was refused: A read-only query cannot call get_lock: it takes or releases a named lock "
                       "that outlives the read."},
                      {"SELECT 1 INTO/**/OUTFILE '/tmp/tavo-reason'",
                       "This statement was refused: A read-only query cannot write its rows INTO a file, a table or a variable."}});
        break;
    case Engine::sqlite: break;
    }
    for (const Case &c : cases) {
        const QString text = tool("run_query", {{"query", c.query}});
        EXPECT_TRUE(text.startsWith("Error")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << c.query.toStdString() << " -> " << text.toStdString();
    }
}

// A query block runs its statement by itself once shown, so the agent's block is first read as the
// agent's reads are: what the read refuses or fails on is not saved, and the model hears why.
TEST_P(AgentToolsOnServers, QueryBlocksAreReadAsTheAgentsReadsBeforeTheyAreSaved)
{
    const QString t = under->qualified("t");
    const QString notSaved = QStringLiteral("Error: The query block was not saved: its query failed as a read: ");
    struct Case {
        QString query;
        QString answerStart;
        QString answerHolds = {};
    };
    QList<Case> cases{
        {"SELECT a FROM " + t + " ORDER BY id", "Query block 'B' "},
        {"SELECT a FROM " + under->qualified("missing"), notSaved, "missing"},
    };
    // What a volatile function called by the block would have left: a file on the database host.
    const QString file = QStringLiteral("/tmp/tavo-agent-block-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (GetParam() == Engine::postgres) {
        under->run(QStringLiteral("CREATE FUNCTION %1() RETURNS int LANGUAGE sql AS $$SELECT lo_export(lo_from_bytea(0, 'x'), '%2')$$")
                       .arg(under->qualified("dump"), file));
        under->run(QStringLiteral("CREATE VIEW %1 AS SELECT %2() AS d").arg(under->qualified("dumping"), under->qualified("dump")));
        under->run(QStringLiteral("CREATE FUNCTION %1(n int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT n * 2'")
                       .arg(under->qualified("twice")));
        under->run(QStringLiteral("CREATE FUNCTION %1() RETURNS int LANGUAGE sql AS 'SELECT 7'").arg(under->qualified("seven")));
        const QString refusal = QStringLiteral("A read-only query of the agent cannot call ") + unquoted(under->qualified("dump"));
        cases.append({{"SELECT " + under->qualified("dump") + "()", notSaved + refusal},
                      {"SELECT * FROM " + under->qualified("dumping"), notSaved + refusal, "through the view"},
                      {"SELECT " + under->qualified("seven") + "()", notSaved, "cannot call " + unquoted(under->qualified("seven"))},
                      {"SELECT " + under->qualified("twice") + "(id) FROM " + t, "Query block 'B' "}});
    }
    qsizetype saved = 0;
    for (const char *name : {"create_query_block", "update_query_block"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.query.toStdString());
            QVariantMap input{{"connection_keychain_id", "k1"}, {"connection_name", "Under test"}, {"database_type", rawValue(type)},
                              {"database_name", ""}, {"title", "B"}, {"query", c.query}};
            if (QLatin1String(name) == QLatin1String("update_query_block"))
                input.insert("block_id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            const QString text = tool(QString::fromLatin1(name), input);
            EXPECT_TRUE(text.startsWith(c.answerStart)) << text.toStdString();
            EXPECT_TRUE(text.contains(c.answerHolds)) << text.toStdString();
            if (!c.answerStart.startsWith(notSaved))
                ++saved;
            EXPECT_EQ(engine.pendingBlockCreations().size(), saved);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(file)) << "a block's check wrote " << file.toStdString();
    QFile::remove(file);
    const QList<BlockCreationRequest> queued = engine.pendingBlockCreations();
    ASSERT_FALSE(queued.isEmpty());
    EXPECT_EQ(queued.first().queryBlockConfig->schemaName, under->schema());

    // A person's own block still calls their function.
    if (GetParam() == Engine::postgres) {
        FakeBlockHost host;
        const std::shared_ptr<Connection> own = host.addConnection(type, "own", std::nullopt, under->connectionUrl());
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
        QueryBlockConfig config;
        config.connectionKeychainId = own->keychainId();
        config.connectionName = own->name();
        config.databaseType = rawValue(type);
        config.queryText = "SELECT " + under->qualified("seven") + "() AS n";
        NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
        block.setQueryConfig(config);
        QueryBlockViewModel model(&block, &host);
        awaitTask(model.run());
        EXPECT_EQ(model.queryError(), std::nullopt) << model.queryError().value_or(QString()).toStdString();
        ASSERT_TRUE(model.queryResult());
        EXPECT_EQ(model.queryResult()->value(0, 0)->description(), "7");
    }
}

TEST_P(AgentToolsOnServers, AReadStopsAtTheRowCap)
{
    // 100,000 rows from ten digits, in words every engine reads.
    const QString text = tool("run_query", {{"query", "WITH d(x) AS (SELECT 0 UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
                                                      "UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 "
                                                      "UNION ALL SELECT 8 UNION ALL SELECT 9) "
                                                      "SELECT d1.x FROM d d1, d d2, d d3, d d4, d d5"}});
    EXPECT_TRUE(text.endsWith("... (more than 10000 rows, showing first 50)\n")) << text.right(200).toStdString();
}

TEST_P(AgentToolsOnServers, WritesRunOnlyWhenApprovedAndListingsReadTheServer)
{
    bool answer = false;
    int asked = 0;
    engine.setWriteApprovalHandler([&](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    const QString t = under->qualified("t");
    EXPECT_TRUE(tool("run_write_query", {{"query", "DELETE FROM " + t}}).startsWith("The user declined"));
    EXPECT_EQ(rowsOf("t"), 2);
    engine.setWriteApprovalMode(AgentWriteApprovalMode::autoApprove);
    EXPECT_TRUE(tool("run_write_query", {{"query", "DELETE FROM " + t + " WHERE id = 1"}}).startsWith("Statement executed successfully.\n"));
    EXPECT_EQ(rowsOf("t"), 1);
    EXPECT_EQ(asked, 1);

    const QString listing = tool("list_tables", {});
    EXPECT_TRUE(listing.startsWith("Tables in Under test:")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("\n- t (")) << listing.toStdString();
    EXPECT_EQ(listing.contains("Available schemas: "), GetParam() == Engine::postgres) << listing.toStdString();
    const QString schema = tool("get_table_schema", {{"table_name", "t"}});
    EXPECT_TRUE(schema.startsWith("Table: t\n")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("Columns (2):\n- id: ")) << schema.toStdString();
    EXPECT_TRUE(tool("get_table_schema", {{"table_name", "ghost"}}).contains("ghost")) ;
}

// The chat's Stop during an approved write of 6,000 quick statements, once about 30 rows are in:
// no statement starts after it, and the model hears how many ran.
TEST_P(AgentToolsOnServers, AStoppedWriteSaysHowManyOfItsStatementsRan)
{
    engine.setWriteApprovalHandler([](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> { co_return true; });
    int tableReloads = 0;
    engine.setOnWriteExecuted([&] { ++tableReloads; });
    const QString w = under->qualified("w");
    // The count read beside the writes never waits for them, nor they for it.
    if (GetParam() == Engine::sqlite)
        under->run("PRAGMA journal_mode = WAL");
    under->run("CREATE TABLE " + w + " (n INTEGER)");
    QStringList writes;
    for (int n = 1; n <= 6000; ++n)
        writes.append(QStringLiteral("INSERT INTO %1 (n) VALUES (%2)").arg(w).arg(n));
    QVariantMap input{{"query", writes.join(";\n")}};
    if (under->schema())
        input.insert(QStringLiteral("schema_name"), *under->schema());
    auto stop = std::make_shared<AgentStop>();
    std::optional<QString> text;
    std::exception_ptr error;
    bool done = false;
    detail::runInto(engine.executeAgentTool("run_write_query", input, {selected}, {}, stop), &text, &error, &done);
    ASSERT_TRUE(waitUntil([&] { return done || rowsOf("w") >= 30; }, 60000));
    ASSERT_FALSE(done) << "the write ended before the Stop";
    stop->stop();
    const qint64 rowsAtStop = rowsOf("w");
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    const qint64 written = rowsOf("w");
    EXPECT_LE(written, rowsAtStop + 1);
    EXPECT_EQ(text.value_or(QString()),
              QStringLiteral("Error executing statement: The query was stopped after %1 of 6000 statements").arg(written));
    EXPECT_EQ(tableReloads, 1) << "the table does not show the rows the stopped write kept";
}

// An approved script that fails inside the transaction it opened, or ends with it still open: the
// transaction is rolled back and the model and the chat hear which statements it undid, another
// session sees none of its rows, and the next approved write is committed on its own.
TEST_P(AgentToolsOnServers, AScriptsOwnTransactionLeftUncommittedIsRolledBackAndTold)
{
    engine.setWriteApprovalHandler([](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> { co_return true; });
    const QString t = under->qualified("t");
    const auto insert = [&](int id) { return QStringLiteral("INSERT INTO %1 (id, a) VALUES (%2, 'n')").arg(t).arg(id); };
    const QString rolledBack =
        QStringLiteral("the transaction the script opened was rolled back, undoing statements 1 to 3: none of their changes were kept");
    const struct {
        const char *name;
        QStringList script;
        QString answerEnd;
    } cases[] = {
        {"a duplicate inside it",
         {under->beginStatement(), insert(10), insert(11), insert(1), insert(12), QStringLiteral("COMMIT")},
         QStringLiteral("(after 3 of 6 statements: statement 4, %1, failed); ").arg(insert(1)) + rolledBack},
        {"no COMMIT",
         {under->beginStatement(), insert(13), insert(14)},
         QStringLiteral("Error executing statement: The script ended inside the transaction it opened, with no COMMIT; ")
             + rolledBack + QStringLiteral(". End the script with COMMIT to keep its changes.")},
    };
    qint64 rows = rowsOf("t");
    int next = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString answer = tool("run_write_query", {{"query", c.script.join(QStringLiteral(";\n"))}});
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Error executing statement: "))) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith(c.answerEnd)) << answer.toStdString();
        // The chat shows the same words beside the call.
        EXPECT_EQ(unfinishedWrite(answer), (UnfinishedWrite{answer.mid(agent_tool::writeFailurePrefix.size()), false}));
        EXPECT_EQ(rowsOf("t"), rows) << "another session sees a row of the script";

        const QString written = tool("run_write_query", {{"query", insert(next++)}});
        EXPECT_TRUE(written.startsWith(QStringLiteral("Statement executed successfully.\n"))) << written.toStdString();
        EXPECT_EQ(rowsOf("t"), ++rows) << "the next write was not committed";
    }

    // The Stop ends such a script inside its transaction, while a statement sleeps on the server.
    if (GetParam() == Engine::sqlite)
        return;
    const bool postgres = GetParam() == Engine::postgres;
    const QString sleep = postgres ? QStringLiteral("SELECT pg_sleep(30)") : QStringLiteral("SELECT SLEEP(30)");
    const QString sleeping = postgres
        ? QStringLiteral("SELECT COUNT(*) AS n FROM pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' AND pid <> pg_backend_pid()")
        : QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE INFO LIKE '%SLEEP(30)%' "
                         "AND ID <> CONNECTION_ID()");
    const QStringList script{under->beginStatement(), insert(15), insert(16), sleep, QStringLiteral("COMMIT")};
    QVariantMap input{{"query", script.join(QStringLiteral(";\n"))}};
    if (under->schema())
        input.insert(QStringLiteral("schema_name"), *under->schema());
    auto stop = std::make_shared<AgentStop>();
    std::optional<QString> answer;
    std::exception_ptr error;
    bool done = false;
    detail::runInto(engine.executeAgentTool("run_write_query", input, {selected}, {}, stop), &answer, &error, &done);
    ASSERT_TRUE(waitUntil([&] { return done || firstCellText(under->run(sleeping), 0, "n") != "0"; }, 20000));
    ASSERT_FALSE(done) << answer.value_or(QString()).toStdString();
    stop->stop();
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    const QString heard = answer.value_or(QString());
    EXPECT_EQ(heard, QStringLiteral("Error executing statement: The query was stopped after 3 of 5 statements; ") + rolledBack);
    EXPECT_EQ(unfinishedWrite(heard), (UnfinishedWrite{heard.mid(agent_tool::writeFailurePrefix.size()), true}));
    EXPECT_EQ(rowsOf("t"), rows) << "another session sees a row of the stopped script";
    const QString written = tool("run_write_query", {{"query", insert(next)}});
    EXPECT_TRUE(written.startsWith(QStringLiteral("Statement executed successfully.\n"))) << written.toStdString();
    EXPECT_EQ(rowsOf("t"), rows + 1) << "the write after the stopped one was not committed";
}

// A script whose transaction commits part way, by a COMMIT AND CHAIN, a second START TRANSACTION or
// MariaDB's DDL (which commits first, also where it then fails), and one that turns autocommit off:
// the model and the chat hear as undone only the statements after the last commit, as another
// session sees the rows, and the next approved write is kept as told.
TEST_P(AgentToolsOnServers, AScriptsTransactionCommittedPartWayIsToldAsAnotherSessionSeesIt)
{
    engine.setWriteApprovalHandler([](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> { co_return true; });
    const Engine engineUnderTest = GetParam();
    const QString t = under->qualified("t");
    const QString begin = under->beginStatement();
    const auto insert = [&](int id) { return QStringLiteral("INSERT INTO %1 (id, a) VALUES (%2, 'n')").arg(t).arg(id); };
    const auto undone = [](int first, int last) {
        return first == last ? QStringLiteral("the transaction the script opened was rolled back, undoing statement %1: none of its "
                                              "changes were kept").arg(first)
                             : QStringLiteral("the transaction the script opened was rolled back, undoing statements %1 to %2: none "
                                              "of their changes were kept").arg(first).arg(last);
    };
    const auto leftOpen = [&](int first, int last) {
        return QStringLiteral("The script ended inside the transaction it opened, with no COMMIT; ") + undone(first, last)
            + QStringLiteral(". End the script with COMMIT to keep its changes.");
    };
    const QString kept = QStringLiteral("Statement executed successfully.");
    // What the answer ends with (or, for a kept script, starts with), and the rows another session sees.
    struct Outcome {
        QString answer;
        QString rows;
    };
    struct Case {
        const char *name;
        QStringList script;
        Outcome postgres, mariadb, sqlite;
    };
    const QString chain = engineUnderTest == Engine::sqlite ? QStringLiteral("COMMIT;\nBEGIN") : QStringLiteral("COMMIT AND CHAIN");
    const QString makeOther = QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(under->qualified("other"));
    const QString makeT = QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(t);
    const QList<Case> cases{
        {"a chain after a row", {begin, insert(101), chain, insert(102)},
         {leftOpen(4, 4), "101"}, {leftOpen(4, 4), "101"}, {leftOpen(4, 5), "101"}},
        {"a chain as the last statement", {begin, insert(111), chain},
         {kept, "111"}, {kept, "111"}, {leftOpen(4, 4), "111"}},
        {"a second START TRANSACTION", {begin, insert(121), begin, insert(122)},
         {leftOpen(1, 4), ""}, {leftOpen(4, 4), "121"},
         {QStringLiteral("(after 2 of 4 statements: statement 3, %1, failed); ").arg(begin) + undone(1, 2), ""}},
        {"DDL inside the block", {begin, insert(131), makeOther, insert(132)},
         {leftOpen(1, 4), ""}, {kept, "131,132"}, {leftOpen(1, 4), ""}},
        {"DDL that fails inside the block", {begin, insert(141), makeT},
         {QStringLiteral("(after 2 of 3 statements: statement 3, %1, failed); ").arg(makeT) + undone(1, 2), ""},
         {QStringLiteral("(after 2 of 3 statements: statement 3, %1, failed)").arg(makeT), "141"},
         {QStringLiteral("(after 2 of 3 statements: statement 3, %1, failed); ").arg(makeT) + undone(1, 2), ""}},
        {"autocommit turned off", {QStringLiteral("SET autocommit = 0"), insert(151)},
         {QStringLiteral("(after 0 of 2 statements: statement 1, SET autocommit = 0, failed)"), ""}, {leftOpen(2, 2), ""},
         {QStringLiteral("(after 0 of 2 statements: statement 1, SET autocommit = 0, failed)"), ""}},
        {"autocommit turned off and a COMMIT", {QStringLiteral("SET autocommit = 0"), insert(161), QStringLiteral("COMMIT")},
         {QStringLiteral("(after 0 of 3 statements: statement 1, SET autocommit = 0, failed)"), ""}, {kept, "161"},
         {QStringLiteral("(after 0 of 3 statements: statement 1, SET autocommit = 0, failed)"), ""}},
    };
    // Each case writes ids of its own ten.
    const auto rowsSeen = [&](int from) {
        return columnText(under->run(QStringLiteral("SELECT id FROM %1 WHERE id >= %2 AND id < %3 ORDER BY id").arg(t).arg(from).arg(from + 10))
                              .first(),
                          QStringLiteral("id"));
    };
    int next = 200;
    int from = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome &expected = engineUnderTest == Engine::postgres ? c.postgres : engineUnderTest == Engine::mariadb ? c.mariadb : c.sqlite;
        const QString answer = tool("run_write_query", {{"query", c.script.join(QStringLiteral(";\n"))}});
        if (expected.answer == kept) {
            EXPECT_TRUE(answer.startsWith(kept)) << answer.toStdString();
        } else {
            EXPECT_TRUE(answer.startsWith(QStringLiteral("Error executing statement: "))) << answer.toStdString();
            EXPECT_TRUE(answer.endsWith(expected.answer)) << answer.toStdString();
            // The chat shows the same words beside the call.
            EXPECT_EQ(unfinishedWrite(answer), (UnfinishedWrite{answer.mid(agent_tool::writeFailurePrefix.size()), false}));
        }
        EXPECT_EQ(rowsSeen(from), expected.rows) << "another session sees other rows than the answer tells";
        from += 10;

        // No script changes how the next approved write commits.
        const QString written = tool("run_write_query", {{"query", insert(next)}});
        EXPECT_TRUE(written.startsWith(kept)) << written.toStdString();
        EXPECT_EQ(rowsSeen(next), QString::number(next)) << "the next write was not committed";
        next += 10;
    }
}

TEST_P(AgentToolsOnServers, ChartPlansAreCheckedAgainstTheTable)
{
    const QString qualified = under->schema() ? *under->schema() + ".t" : QStringLiteral("t");
    QVariantMap chart{{"title", "By a"}, {"chart_type", "pie"}, {"x_axis_column", "a"}, {"y_axis_columns", QVariantList{"id"}},
                      {"connection_keychain_id", "k1"}, {"connection_name", "Invented"}, {"database_type", "sqlite"},
                      {"database_name", ""}, {"table_name", "t"}, {"row_limit", 9000}};
    EXPECT_EQ(tool("create_chart_block", chart), "Chart block 'By a' created: Pie chart on t (x: a, y: id)");
    QVariantMap ghost = chart;
    ghost.insert("y_axis_columns", QVariantList{"total"});
    EXPECT_TRUE(tool("create_chart_block", ghost)
                    .startsWith("Error: Invalid chart field plan for " + qualified + ". These columns do not exist: total.\nValid columns: id, a."));
    QVariantMap summed = chart;
    summed.insert("y_axis_columns", QVariantList{"a"});
    summed.insert("aggregations", QVariantMap{{"a", "sum"}});
    const QString text = tool("create_chart_block", summed);
    EXPECT_TRUE(text.startsWith("Error: sum and average require numeric columns. Invalid measure columns: a (")) << text.toStdString();

    const QList<BlockCreationRequest> queued = engine.pendingBlockCreations();
    ASSERT_EQ(queued.size(), 1);
    const ChartBlockConfig config = queued[0].config.value();
    EXPECT_EQ(config.connectionName, "Under test");
    EXPECT_EQ(config.databaseType, rawValue(type));
    EXPECT_EQ(config.rowLimit, 500);
    EXPECT_EQ(config.fieldAggregations.value("yAxis"), (QMap<QString, AggregationFunction>{{"id", AggregationFunction::count}}));
    EXPECT_EQ(config.schemaName, under->schema());
}

INSTANTIATE_TEST_SUITE_P(Engines, AgentToolsOnServers, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         SQLEngines::engineName);

} // namespace
