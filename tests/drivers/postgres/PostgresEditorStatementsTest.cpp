/*
 * Runs whole SQL texts through the driver against live PostgreSQL servers and checks how they are
 * cut into statements, how their quotes are read and what each statement answers. Tests that
 * depend on standard_conforming_strings set it on a scratch database first and only then open the
 * connection under test, since the setting reaches new sessions only. Results are compared cell by
 * cell as text, and refusals by their message. One test also feeds the output of pg_dump back
 * through the driver and inspects the restored database over a second connection.
 */
#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>

// The editor's text runs as the server reads it, statement by statement: a routine's BEGIN ATOMIC
// body and a rule's list of actions whole, '...' strings as the session's standard_conforming_strings
// reads them, and each statement answered as psql's would be, a schema picked or not.

namespace {

// Both constants have the same optional type, so the brace lists below that mix them deduce one
// element type; a bare std::nullopt or QString in one of them would not compile.
const std::optional<QString> noSchemaPicked;
const std::optional<QString> publicPicked = QStringLiteral("public");

QString editorStatementsUrl(const TestServers::Address &server, const QString &database)
{
    return TestServers::url(server, QStringLiteral("postgresql"), TestServers::Password::included, database);
}

// ALTER DATABASE ... SET changes the default for sessions that start later, not for those already
// open, so call this before connecting the driver under test. The setting is pasted in as it
// stands and has to be a valid value such as on or off.
void setStringsOnDatabase(const TestServers::Address &server, const QString &database, const char *setting)
{
    PostgreSQLDriver admin;
    admin.connect(editorStatementsUrl(server, database));
    admin.executeRawQuery(QStringLiteral("ALTER DATABASE \"%1\" SET standard_conforming_strings = %2").arg(database, setting), noSchemaPicked);
}

// Gives the count as text, so callers compare it with "0" or "3" and not with a number. The table
// name is pasted into the query unquoted.
QString rowCount(PostgreSQLDriver &driver, const QString &table)
{
    return firstCell(driver.executeRawQuery(QStringLiteral("SELECT count(*) AS v FROM ") + table, noSchemaPicked));
}

// Straight and through a transaction pooler, which passes the setting on as the server reports it.
TEST(PostgresEditorStatements, EachStatementRunsAsTheSessionReadsItsQuotesAndShowsItsOwnResult)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TAVO_REQUIRE_SERVER(bouncer, "TAVO_TEST_PGBOUNCER");
    for (const char *setting : {"off", "on"}) {
        // A database of its own for each setting: a pooler keeps its server connections.
        const ExtraPostgresDatabase scratch(pg, QStringLiteral("editor_strings_"));
        setStringsOnDatabase(pg, scratch.name(), setting);
        // The servers are held as pointers so that the trace below can recognise the pooler by
        // comparing addresses; copies would never equal &bouncer.
        for (const auto &[server, schema] : {std::pair{&pg, noSchemaPicked}, std::pair{&pg, publicPicked}, std::pair{&bouncer, noSchemaPicked},
                                              std::pair{&bouncer, publicPicked}}) {
            SCOPED_TRACE(std::string("standard_conforming_strings ") + setting + (schema ? ", a schema picked" : ", no schema picked")
                         + (server == &bouncer ? ", through pgbouncer" : ""));
            PostgreSQLDriver driver;
            driver.connect(editorStatementsUrl(*server, scratch.name()));
            // The four rounds of one setting share the scratch database, and the off branch
            // empties t. Each round therefore builds t anew with three rows, on which the counts
            // checked below rest.
            driver.executeRawQuery(QStringLiteral("DROP TABLE IF EXISTS t; CREATE TABLE t (id int); INSERT INTO t VALUES (1), (2), (3)"),
                                   noSchemaPicked);
            const bool off = QByteArray(setting) == "off";
            if (off) {
                // The server receives 'it\'s'. With the setting off, the backslash escapes the
                // quote, so the value is it's and the semicolon after the alias parts two
                // statements.
                const QList<QueryResult> two = driver.executeRawQuery(QStringLiteral("SELECT 'it\\'s' AS a; SELECT 2 AS b"), schema);
                ASSERT_EQ(two.size(), 2);
                EXPECT_EQ(two.at(0).columnNames(), QStringList{"a"});
                EXPECT_EQ(two.at(0).rowCount(), 1);
                EXPECT_EQ(cellText(two.at(0), 0, "a"), "it's");
                EXPECT_EQ(cellText(two.at(1), 0, "b"), "2");
                // Read as the session reads it: a SELECT of "a', " and a DELETE, as psql runs them.
                const QList<QueryResult> hidden = driver.executeRawQuery(QStringLiteral("SELECT 'a\\', '; DELETE FROM t; --'"), schema);
                // The text sent is SELECT 'a\', '; DELETE FROM t; --'. With \' read as a quote
                // inside the string, the string closes just before the first semicolon, the DELETE
                // is a statement of its own, and --' is a comment that adds no third result.
                ASSERT_EQ(hidden.size(), 2);
                EXPECT_EQ(hidden.at(0).rowCount(), 1);
                EXPECT_EQ(hidden.at(0).columnNames().size(), 1);
                // The SELECT gives its column no alias, so the name to look up is taken from the
                // result itself.
                EXPECT_EQ(firstCellText(hidden, 0, hidden.at(0).columnNames().value(0)), "a', ");
                EXPECT_EQ(rowCount(driver, "t"), "0");
            } else {
                // With the setting on, the backslash is an ordinary character and 'it\' is a
                // complete string. The quote after the s then opens another one that runs to the
                // end of the text, which is the error expected here.
                EXPECT_TRUE(failureOf([&] { driver.executeRawQuery(QStringLiteral("SELECT 'it\\'s' AS a; SELECT 2 AS b"), schema); })
                                .contains(QStringLiteral("unterminated quoted string")));
                const QList<QueryResult> one = driver.executeRawQuery(QStringLiteral("SELECT 'a\\', '; DELETE FROM t; --' AS b"), schema);
                ASSERT_EQ(one.size(), 1);
                EXPECT_EQ(cellText(one.at(0), 0, "b"), "; DELETE FROM t; --");
                EXPECT_EQ(rowCount(driver, "t"), "3");
            }
            // A statement that changes the setting has the rest of the text read anew.
            const QString flip = off ? QStringLiteral("SET standard_conforming_strings = on; SELECT 'C:\\' AS p; SELECT 2 AS q")
                                     : QStringLiteral("SET standard_conforming_strings = off; SELECT 'C:\\\\' AS p; SELECT 2 AS q");
            const QList<QueryResult> flipped = driver.executeRawQuery(flip, schema);
            // SET answers with a result of its own, so p and q are at indexes 1 and 2. Starting
            // from off, a cut of the whole text made in advance would take the \' in 'C:\' for an
            // escaped quote and lose the end of that string. Starting from on, the doubled
            // backslash is read as one, so both directions give C:\.
            ASSERT_EQ(flipped.size(), 3);
            EXPECT_EQ(cellText(flipped.at(1), 0, "p"), "C:\\");
            EXPECT_EQ(cellText(flipped.at(2), 0, "q"), "2");
        }
    }
}

// The read-only query (the notebook's and the agent's) and the filter's own query read their quotes
// as the session does, straight and through a transaction pooler.
TEST(PostgresEditorStatements, TheReadOnlyQueryAndTheFilterReadTheirQuotesAsTheSession)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TAVO_REQUIRE_SERVER(bouncer, "TAVO_TEST_PGBOUNCER");
    for (const char *setting : {"off", "on"}) {
        const ExtraPostgresDatabase scratch(pg, QStringLiteral("read_strings_"));
        setStringsOnDatabase(pg, scratch.name(), setting);
        const bool off = QByteArray(setting) == "off";
        // Off: one string holding a quote and a semicolon. On: a string that ends in a backslash.
        const QString read = off ? QStringLiteral("SELECT 'it\\'s; x' AS a") : QStringLiteral("SELECT 'C:\\' AS a");
        const QString value = off ? QStringLiteral("it's; x") : QStringLiteral("C:\\");
        // Two statements as the session reads them, one under the other setting.
        const QString two = off ? QStringLiteral("SELECT 'a\\''; SELECT 2") : QStringLiteral("SELECT 'a\\'; SELECT 2 AS b");
        for (const TestServers::Address *server : {&pg, &bouncer}) {
            SCOPED_TRACE(std::string("standard_conforming_strings ") + setting + (server == &bouncer ? ", through pgbouncer" : ""));
            PostgreSQLDriver driver;
            driver.connect(editorStatementsUrl(*server, scratch.name()));
            // Both rounds reach the same database, one directly and one through the pooler, so the
            // second finds the table of the first and has to replace it.
            driver.executeRawQuery(QStringLiteral("DROP TABLE IF EXISTS t; CREATE TABLE t (id int); INSERT INTO t VALUES (1)"), noSchemaPicked);
            for (const ReadOnlyQueryAuthor author : {ReadOnlyQueryAuthor::person, ReadOnlyQueryAuthor::agent}) {
                const QueryResult result = driver.executeReadOnlyQuery(read, noSchemaPicked, {.author = author});
                ASSERT_EQ(result.rowCount(), 1);
                EXPECT_EQ(cellText(result, 0, "a"), value);
                // With off, 'a\'' is the complete string a' and the semicolon after it separates;
                // with on, 'a\' is already complete. Under the opposite setting that semicolon
                // would fall inside a string that never closes, so a count of 2 shows that the
                // session's own setting was used.
                EXPECT_TRUE(failureOf([&] { driver.executeReadOnlyQuery(two, noSchemaPicked, {.author = author}); })
                                .startsWith(QStringLiteral("Only one statement can run as a read-only query; the text holds 2")));
            }
            const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(read)}};
            // The page has a column a, which t lacks, so its rows come from the filter's own query
            // and not from the table named in the call.
            const QueryResult page = driver.findDocuments(QStringLiteral("t"), publicPicked, filter, 0, 100, std::nullopt, true);
            ASSERT_EQ(page.rowCount(), 1);
            EXPECT_EQ(cellText(page, 0, "a"), value);
            EXPECT_EQ(driver.countDocuments(QStringLiteral("t"), publicPicked, filter), 1);
            const DatabaseValueMap twoFilter{{"rawQuery", DatabaseValue::makeString(two)}};
            const QString refusal = failureOf([&] { driver.findDocuments(QStringLiteral("t"), publicPicked, twoFilter, 0, 100, std::nullopt, true); });
            // The message is looked for anywhere in the text, not at its start as for the direct
            // query, so words around it are accepted here.
            EXPECT_TRUE(refusal.contains(QStringLiteral("Only one statement can run as a read-only query; the text holds 2"))) << refusal.toStdString();
        }
    }
}

// pg_dump's plain output of a database holding a BEGIN ATOMIC function with a CASE, a procedure and a
// rule of two actions, with a backslash ending a value.
QString editorStatementsDump(const TestServers::Address &server, const QString &database, const QStringList &options)
{
    // The password goes to pg_dump in its environment rather than among its arguments. The rest of
    // the system environment is kept, as the program is started by bare name and has to be found
    // through PATH.
    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), server.password);
    dump.setProcessEnvironment(environment);
    dump.start(QStringLiteral("pg_dump"), options + QStringList{QStringLiteral("--no-owner"), QStringLiteral("-h"), server.host,
                                                                QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-U"),
                                                                server.user, QStringLiteral("-d"), database});
    // waitForFinished is false both when the program could not start and when 60 seconds pass. The
    // exit code means something only after a normal exit, so the exit status is tested before it.
    if (!dump.waitForFinished(60000) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        ADD_FAILURE() << "pg_dump did not run: " << dump.errorString().toStdString() << " "
                      << QString::fromUtf8(dump.readAllStandardError()).toStdString();
        // ADD_FAILURE does not stop the test. The empty text does, since each caller next asserts
        // that the dump contains a certain phrase.
        return {};
    }
    return QString::fromUtf8(dump.readAllStandardOutput());
}

TEST(PostgresEditorStatements, APgDumpWithABeginAtomicFunctionAndATwoActionRuleRestoresWhole)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase source(pg, QStringLiteral("editor_dump_source_"));
    {
        PostgreSQLDriver owner;
        owner.connect(editorStatementsUrl(pg, source.name()));
        // The rows enter t before the rule exists, so a and b are still empty when dumped; the
        // sums checked at the end rely on this. The function's text holds two traps for a
        // splitter: a semicolon inside 'positive;' and the END of the CASE, which comes before the
        // END that closes the body.
        owner.executeRawQuery(
            QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, path text);\n"
                           "CREATE TABLE a (x int);\n"
                           "CREATE TABLE b (x int);\n"
                           "INSERT INTO t VALUES (1, 'C:\\dir\\'), (2, 'it''s; here'), (3, 'a\\b');\n"
                           "CREATE FUNCTION sign_word(x int) RETURNS text LANGUAGE sql\n"
                           "BEGIN ATOMIC\n"
                           "  SELECT CASE WHEN x > 0 THEN 'positive;' WHEN x < 0 THEN 'negative' ELSE 'zero' END;\n"
                           "END;\n"
                           "CREATE PROCEDURE add_both(v int) LANGUAGE sql BEGIN ATOMIC INSERT INTO a VALUES (v); INSERT INTO b VALUES (v); END;\n"
                           "CREATE RULE t_log AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (NEW.id); INSERT INTO b VALUES (NEW.id * 10));"),
            noSchemaPicked);
    }
    // With --inserts the rows come as INSERT statements, which can run as plain SQL, unlike the
    // COPY data of the default form.
    const QString dump = editorStatementsDump(pg, source.name(), {QStringLiteral("--inserts")});
    ASSERT_TRUE(dump.contains(QStringLiteral("BEGIN ATOMIC")));
    ASSERT_TRUE(dump.contains(QStringLiteral("CREATE RULE")));
    // psql's own lines, which a current pg_dump writes around the dump, are not SQL.
    static const QRegularExpression psqlLines(QStringLiteral("^\\\\(un)?restrict [^\\n]*$"), QRegularExpression::MultilineOption);
    // Noted before the lines are removed, because a pg_dump that does not write them leaves
    // nothing to refuse. The untouched dump is kept for that check, and only the copy in sql is
    // stripped.
    const bool restricted = dump.contains(psqlLines);
    QString sql = dump;
    sql.remove(psqlLines);
    // pg_dump's default form, whose rows follow each COPY ... FROM stdin as lines of data.
    QString copied = editorStatementsDump(pg, source.name(), {});
    ASSERT_TRUE(copied.contains(QStringLiteral("FROM stdin;")));
    copied.remove(psqlLines);

    for (const char *setting : {"on", "off"}) {
        SCOPED_TRACE(std::string("standard_conforming_strings ") + setting);
        const ExtraPostgresDatabase target(pg, QStringLiteral("editor_dump_target_"));
        // The dump sets standard_conforming_strings itself near its top. On a target that starts
        // with off, the text after that SET has to be read under the new value, or the backslash
        // ending 'C:\dir\' would swallow the closing quote.
        setStringsOnDatabase(pg, target.name(), setting);
        PostgreSQLDriver editor;
        editor.connect(editorStatementsUrl(pg, target.name()));
        if (restricted) {
            const QString refusal = failureOf([&] { editor.executeRawQuery(dump, noSchemaPicked); });
            EXPECT_TRUE(refusal.contains(QStringLiteral("\\restrict is a command of psql, not SQL"))) << refusal.toStdString();
            // Zero statements done means that the refusal came before anything ran, so the target
            // is still empty for the steps that follow.
            EXPECT_TRUE(refusal.contains(QStringLiteral("after 0 of"))) << refusal.toStdString();
        }
        // A separate session is used for reading because a dump empties the search_path of the
        // session that runs it. It also sees only what the editor's session has committed.
        PostgreSQLDriver reader;
        reader.connect(editorStatementsUrl(pg, target.name()));
        const QString copyRefusal = failureOf([&] { editor.executeRawQuery(copied, noSchemaPicked); });
        EXPECT_TRUE(copyRefusal.startsWith(QStringLiteral("COPY to or from the client is not supported: the text holds COPY ... FROM stdin")))
            << copyRefusal.toStdString();
        // The CREATE TABLE statements stand before the first COPY in the text, so a count of 0
        // shows that the refusal left none of them behind. The restore below needs this too, as
        // its own CREATE statements would otherwise collide.
        EXPECT_EQ(firstCell(reader.executeRawQuery(QStringLiteral("SELECT count(*) AS v FROM pg_class WHERE relnamespace = 'public'::regnamespace"),
                                                   noSchemaPicked)),
                  "0");
        editor.executeRawQuery(sql, noSchemaPicked);
        const QList<QueryResult> rows = reader.executeRawQuery(QStringLiteral("SELECT id, path FROM public.t ORDER BY id"), noSchemaPicked);
        ASSERT_EQ(rows.size(), 1);
        ASSERT_EQ(rows.at(0).rowCount(), 3);
        EXPECT_EQ(cellText(rows.at(0), 0, "path"), "C:\\dir\\");
        EXPECT_EQ(cellText(rows.at(0), 1, "path"), "it's; here");
        EXPECT_EQ(cellText(rows.at(0), 2, "path"), "a\\b");
        // The calls give negative for -2, zero for 0 and "positive;" for 5, so every branch of the
        // restored CASE is exercised, including the one holding a semicolon.
        EXPECT_EQ(firstCell(reader.executeRawQuery(
                      QStringLiteral("SELECT public.sign_word(-2) || public.sign_word(0) || public.sign_word(5) AS v"), noSchemaPicked)),
                  "negativezeropositive;");
        reader.executeRawQuery(QStringLiteral("CALL public.add_both(7); INSERT INTO public.t VALUES (4, 'x')"), noSchemaPicked);
        // The procedure puts 7 into both tables. Inserting id 4 fires the rule, whose two actions
        // add 4 to a and 4 * 10 = 40 to b. A rule cut after its first action would leave b without
        // the 40.
        EXPECT_EQ(firstCell(reader.executeRawQuery(QStringLiteral("SELECT string_agg(x::text, ',' ORDER BY x) AS v FROM public.a"),
                                                   noSchemaPicked)),
                  "4,7");
        EXPECT_EQ(firstCell(reader.executeRawQuery(QStringLiteral("SELECT string_agg(x::text, ',' ORDER BY x) AS v FROM public.b"),
                                                   noSchemaPicked)),
                  "7,40");
    }
}

TEST(PostgresEditorStatements, AStatementThatNeedsATransactionBlockGetsTheServersAnswerWithAndWithoutASchema)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase scratch(pg, QStringLiteral("editor_block_"));
    PostgreSQLDriver driver;
    driver.connect(editorStatementsUrl(pg, scratch.name()));
    driver.executeRawQuery(QStringLiteral("CREATE TABLE t (id int)"), noSchemaPicked);
    for (const std::optional<QString> &schema : {noSchemaPicked, publicPicked}) {
        SCOPED_TRACE(schema ? "a schema picked" : "no schema picked");
        // The whole message is compared, for both schema choices. Were the driver to wrap the
        // statement in a transaction of its own to apply the schema, LOCK TABLE would succeed and
        // there would be no failure to compare.
        EXPECT_EQ(failureOf([&] { driver.executeRawQuery(QStringLiteral("LOCK TABLE t IN SHARE MODE"), schema); }),
                  "LOCK TABLE can only be used in transaction blocks");
        EXPECT_EQ(failureOf([&] { driver.executeRawQuery(QStringLiteral("DECLARE c CURSOR FOR SELECT 1"), schema); }),
                  "DECLARE CURSOR can only be used in transaction blocks");
        const QList<QueryResult> inBlock = driver.executeRawQuery(
            QStringLiteral("BEGIN; LOCK TABLE t IN SHARE MODE; DECLARE c CURSOR FOR SELECT 1 AS v; FETCH c; COMMIT"), schema);
        // Each of the five statements has its own result, and FETCH is the fourth, at index 3.
        // COMMIT ends both the lock and cursor c, so the next round can declare c again on the
        // same connection.
        ASSERT_EQ(inBlock.size(), 5);
        EXPECT_EQ(cellText(inBlock.at(3), 0, "v"), "1");
        // A cursor WITH HOLD outlives the transaction that made it, so it can be declared outside
        // a block and still be there for the FETCH. It would last until the session ends, so CLOSE
        // is needed before the next round declares h again.
        const QList<QueryResult> held =
            driver.executeRawQuery(QStringLiteral("DECLARE h CURSOR WITH HOLD FOR SELECT 2 AS v; FETCH h; CLOSE h"), schema);
        ASSERT_EQ(held.size(), 3);
        EXPECT_EQ(cellText(held.at(1), 0, "v"), "2");
    }
}

} // namespace
