/*
 * Checks the decision whether a statement may run as a read, which is made from its text and the
 * engine's kind, without a database. readStatementRefusal returns no value for a statement that
 * passes and a reason for one it refuses; one test compares the verdicts per dialect, the next the
 * exact wording. statementNames is tested by itself for the names it picks out of PostgreSQL text.
 * readOnlyQueryRefusal takes a DatabaseType instead of a dialect, and its test checks that each
 * type used there is judged by a fitting rule, be it for SQL, MongoDB commands or Convex code.
 */
#include "drivers/ReadOnlyQueryRule.h"
#include "drivers/sql/ReadStatementRule.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace sql;

// One statement with its expected verdict per dialect; true means that no refusal comes back. The
// flags are set by position in the table, so their order here must not change without the rows.
struct RuleCase {
    const char *statement;
    // Whether it may run as a read on each engine.
    bool postgres;
    bool mysql;
    bool sqlite;
};

// The rule judges text and does not run it, so a pass is not a promise that the engine accepts the
// statement: SHOW TABLES passes for SQLite too, which has no such statement.
TEST(ReadStatementRule, OnlyOneReadWithoutOutsideEffectsPasses)
{
    // Rows with mixed flags show where the dialects read the same text differently. In "SELECT $$
    // ; $$" the semicolon lies inside a PostgreSQL literal, but splits the text in two elsewhere.
    // After # the rest is a comment for MySQL alone. In 'a\' INTO OUTFILE the INTO is hidden if
    // the backslash escapes the quote and is code if it does not, so every dialect must refuse.
    // Arguments can decide as well: set_config passes with a literal true as its third argument,
    // but not with false or with (SELECT true), and ts_rewrite is refused with two arguments and
    // passes with three.
    const RuleCase cases[] = {
        // One read of the kinds that read.
        {"SELECT 1;", true, true, true},
        {"SELECT 1 ; ;  ", true, true, true},
        {"select * from t", true, true, true},
        {"-- first a comment\nSELECT * FROM t", true, true, true},
        {"/* block */ WITH x AS (SELECT 1) SELECT * FROM x", true, true, true},
        {"(SELECT 1) UNION (SELECT 2)", true, true, true},
        {"VALUES (1)", true, true, true},
        {"TABLE t", true, true, true},
        {"SHOW TABLES", true, true, true},
        {"DESC t", true, true, true},
        {"DESCRIBE t", true, true, true},
        {"EXPLAIN SELECT 1", true, true, true},
        {"EXPLAIN (FORMAT JSON) SELECT 1", true, true, true},
        {"SELECT * FROM t FOR UPDATE", true, true, true},
        // Words inside literals, quoted names and comments are no code.
        {"SELECT ';' AS semicolon", true, true, true},
        {"SELECT * FROM t WHERE note = 'drop into copy'", true, true, true},
        {"SELECT \"into\", \"begin\" FROM t -- commit", true, true, true},
        {"SELECT created_at, update_time, replace(name, 'a', 'b') FROM t", true, true, true},
        {"SELECT 1 -- ;", true, true, true},
        // The engine's read-only transaction refuses a data-changing WITH query.
        {"WITH gone AS (DELETE FROM t RETURNING id) SELECT * FROM gone", true, true, true},
        // Not one statement, or not a read.
        {"", false, false, false},
        {"  ;  ", false, false, false},
        {"SELECT 1; SELECT 2", false, false, false},
        {"SELECT 1; DELETE FROM t", false, false, false},
        {"UPDATE t SET a = 1 WHERE id = 2", false, false, false},
        {"INSERT INTO t VALUES (1)", false, false, false},
        {"PRAGMA user_version", false, false, false},
        {"ATTACH DATABASE 'x' AS y", false, false, false},
        {"DO $$ BEGIN PERFORM 1; END $$", false, false, false},
        {"CALL p()", false, false, false},
        // INTO, COPY and transaction control.
        {"SELECT 1 INTO OUTFILE '/tmp/x'", false, false, false},
        {"SELECT 1 INTO/**/OUTFILE '/tmp/x'", false, false, false},
        {"SELECT 1 INTO #c\nOUTFILE '/tmp/x'", false, false, false},
        {"SELECT 1 INTO -- c\nDUMPFILE '/tmp/x'", false, false, false},
        {"SELECT * INTO copied FROM t", false, false, false},
        {"SELECT 1 INTO @v", false, false, false},
        {"TABLE t INTO OUTFILE '/tmp/x'", false, false, false},
        {"COPY (SELECT 1) TO '/tmp/x'", false, false, false},
        {"WITH c AS (SELECT 1) SELECT * FROM c, COPY", false, false, false},
        {"SAVEPOINT a", false, false, false},
        {"BEGIN", false, false, false},
        {"SELECT 1 FROM t WHERE x = 1 AND BEGIN", false, false, false},
        {"EXPLAIN ANALYZE SELECT 1", false, false, false},
        {"EXPLAIN (ANALYZE, COSTS OFF) SELECT 1", false, false, false},
        {"DESCRIBE ANALYZE SELECT 1", false, false, false},
        // MySQL runs its executable comments; the other engines skip them.
        {"SELECT 1 /*!50000INTO OUTFILE '/tmp/x'*/", true, false, true},
        {"SELECT 1 /*!INTO*/ OUTFILE '/tmp/x'", true, false, true},
        {"SELECT 1 /*M!100000 INTO OUTFILE '/tmp/x' */", true, false, true},
        {"SELECT 1 /*! ; SELECT 2 */", true, false, true},
        {"/*!DROP TABLE t */ SELECT 1", true, false, true},
        {"SELECT /*!GET_LOCK('k', 0)*/", true, false, true},
        // A quote each engine may read two ways is read both ways.
        {"SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '", false, false, false},
        {"SELECT \"a\\\" INTO OUTFILE '/tmp/x' -- \"", false, false, false},
        {"SELECT 1 # ; DROP TABLE t", false, true, false},
        {"SELECT $$ ; $$", true, false, false},
        // Functions whose effects outlive the read, by name however the name is written.
        {"SELECT pg_create_physical_replication_slot('x')", false, true, true},
        {"SELECT pg_switch_wal()", false, true, true},
        {"SELECT pg_stat_reset()", false, true, true},
        {"SELECT pg_advisory_lock(42)", false, true, true},
        {"SELECT pg_catalog.pg_advisory_lock(42)", false, true, true},
        {"SELECT \"pg_advisory_lock\"(42)", false, true, true},
        {"SELECT PG_ADVISORY_LOCK /* x */ (42)", false, true, true},
        {"SELECT * FROM pg_try_advisory_lock(42)", false, true, true},
        {"SELECT U&\"pg_advisory_lock\"(42)", false, true, true},
        {"SELECT pg_terminate_backend(1)", false, true, true},
        {"SELECT lo_export(1, '/tmp/x')", false, true, true},
        {"SELECT pg_read_file('/etc/hostname')", false, true, true},
        {"SELECT dblink_exec('host=x', 'DELETE FROM t')", false, true, true},
        {"SELECT query_to_xml('SELECT pg_advisory_lock(1)', true, true, '')", false, true, true},
        {"SELECT * FROM ts_stat('SELECT v FROM docs')", false, true, true},
        {"SELECT ts_rewrite('a'::tsquery, 'SELECT t, s FROM aliases')", false, true, true},
        {"SELECT ts_rewrite('a & b'::tsquery, 'a'::tsquery, 'c'::tsquery)", true, true, true},
        {"SELECT brin_desummarize_range('i', 0)", false, true, true},
        {"SELECT gin_clean_pending_list('i')", false, true, true},
        {"SELECT set_config('app.x', 'y', true)", true, true, true},
        {"SELECT set_config('app.x', 'y', false)", false, true, true},
        {"SELECT set_config('app.x', 'y', (SELECT true))", false, true, true},
        {"SELECT GET_LOCK('k', 0)", true, false, true},
        {"SELECT `get_lock`('k', 0)", true, false, true},
        {"SELECT RELEASE_LOCK('k')", true, false, true},
        {"SELECT LOAD_FILE('/etc/hostname')", true, false, true},
        {"SELECT NEXTVAL(s)", true, false, true},
        {"SELECT SETVAL(s, 9)", true, false, true},
        {"SELECT NEXT VALUE FOR s", true, false, true},
        {"SELECT next /**/ value FOR s", true, false, true},
        {"SELECT PREVIOUS VALUE FOR s, LASTVAL(s)", true, true, true},
        {"SELECT next, value FROM t", true, true, true},
    };
    // Pairs each dialect with the flag that holds its expectation, so that one loop can check
    // every column. A flag added to RuleCase needs an entry here, or its values are not checked.
    const std::pair<LexicalDialect, bool RuleCase::*> engines[] = {
        {LexicalDialect::postgres, &RuleCase::postgres},
        {LexicalDialect::mysql, &RuleCase::mysql},
        {LexicalDialect::sqlite, &RuleCase::sqlite},
    };
    for (const RuleCase &c : cases) {
        for (const auto &[dialect, passes] : engines) {
            const std::optional<QString> refusal = readStatementRefusal(QString::fromUtf8(c.statement), dialect);
            // The presence of a reason is the verdict, so !refusal is compared with the flag. For
            // "SELECT GET_LOCK('k', 0)" that is true on PostgreSQL and SQLite, and false on MySQL.
            // When the comparison fails, the output shows the reason, or "passes" if there was
            // none.
            EXPECT_EQ(!refusal, c.*passes) << c.statement << " on dialect " << int(dialect) << ": "
                                           << refusal.value_or("passes").toStdString();
            // A refusal with an empty reason would satisfy the check above, yet tell the user
            // nothing.
            EXPECT_TRUE(!refusal || !refusal->isEmpty());
        }
    }
}

// These texts are compared word for word, so a change of wording in the rule has to be made here
// as well.
TEST(ReadStatementRule, RefusalsSayWhatWasRefused)
{
    // The function is named in lower case however the statement writes it: GET_LOCK is reported as
    // get_lock and NEXTVAL as nextval. The last two rows keep two refusals apart, the wrong kind
    // of statement and more than one statement.
    const struct {
        const char *statement;
        LexicalDialect dialect;
        const char *reason;
    } cases[] = {
        {"SELECT pg_advisory_lock(42)", LexicalDialect::postgres,
         "A read-only query cannot call pg_advisory_lock: it takes or releases a lock that outlives the read"},
        {"SELECT GET_LOCK('k', 0)", LexicalDialect::mysql,
         "A read-only query cannot call get_lock: it takes or releases a named lock that outlives the read"},
        {"SELECT NEXTVAL(s)", LexicalDialect::mysql,
         "A read-only query cannot call nextval: it advances or sets a sequence, which no rollback undoes"},
        {"SELECT NEXT VALUE FOR s", LexicalDialect::mysql,
         "A read-only query cannot take a sequence's NEXT VALUE: no rollback undoes it"},
        {"SELECT 1 INTO/**/OUTFILE '/tmp/x'", LexicalDialect::mysql,
         "A read-only query cannot write its rows INTO a file, a table or a variable"},
        {"SAVEPOINT a", LexicalDialect::sqlite,
         "A read-only query must be a SELECT, WITH, VALUES, TABLE, SHOW, DESCRIBE or EXPLAIN statement"},
        {"SELECT 1; SELECT 2", LexicalDialect::sqlite, "Only one statement can run as a read-only query"},
    };
    // The result is an optional compared with plain text, so a statement that passes by mistake
    // has no value and fails here too.
    for (const auto &c : cases)
        EXPECT_EQ(readStatementRefusal(QString::fromUtf8(c.statement), c.dialect), QString::fromUtf8(c.reason)) << c.statement;
}

// The names the server is asked about: folded as PostgreSQL folds them, calls told apart, each once
// per use, none from a literal or a comment; a name after a "." may also be a function called in
// attribute notation.
TEST(ReadStatementRule, StatementNamesAreTheCodesNames)
{
    using Names = QList<StatementName>;
    using Use = StatementName::Use;
    // Passing {} for the schema gives an optional without a value, which means that the name was
    // written without a qualifier; this is not the same as an empty schema name.
    const auto called = [](std::optional<QString> schema, QString name) { return StatementName{schema, name, Use::called}; };
    const auto named = [](std::optional<QString> schema, QString name) { return StatementName{schema, name, Use::named}; };
    // An attribute carries no schema, because what stands before the dot is then a value and not a
    // schema.
    const auto attribute = [](QString name) { return StatementName{std::nullopt, name, Use::attribute}; };
    // Unquoted names are folded to lower case and quoted ones keep theirs, so Ender gives ender
    // and "S"."F" stays as it is. Of db.s.v the nearest qualifier is kept, giving v in schema s,
    // and both s and v may also be attributes. The bare v after the comma is an entry of its own,
    // since its schema differs. In f(f(1)) the repeated call is listed once, and the table alias x
    // at the end of the last statement adds nothing because (x) has already named it. Keywords
    // such as select count as names too.
    const struct {
        const char *statement;
        Names names;
    } cases[] = {
        {"SELECT Ender(1)", {named({}, "select"), called({}, "ender")}},
        {"SELECT \"S\".\"F\" (1), s.g()", {named({}, "select"), called("S", "F"), called("s", "g")}},
        {"SELECT * FROM db.s.v, v",
         {named({}, "select"), named({}, "from"), named("s", "v"), attribute("s"), attribute("v"), named({}, "v")}},
        {"SELECT f(f(1)) -- g(1)\n, 'h(1)', $$k()$$", {named({}, "select"), called({}, "f")}},
        {"SELECT x.F, (x).\"G\" FROM t x",
         {named({}, "select"), named("x", "f"), attribute("f"), named({}, "x"), named({}, "G"), attribute("G"), named({}, "from"),
          named({}, "t")}},
    };
    for (const auto &c : cases) {
        const Names names = statementNames(QString::fromUtf8(c.statement), LexicalDialect::postgres);
        // Lists are compared in order, so the names must come in the order in which they first
        // appear in the statement.
        EXPECT_EQ(names, c.names) << c.statement;
    }
}

// The same text can pass for one type and be refused for another, so most checks come in pairs
// that differ in the type or in one detail of the query.
TEST(ReadOnlyQueryRule, EachEngineTakesItsOwnKindOfRead)
{
    const QString find = QStringLiteral(R"({"find": "orders", "filter": {"status": "open"}, "limit": 2})");
    const QString aggregate = QStringLiteral(R"({"aggregate": "orders", "pipeline": [{"$count": "n"}]})");
    // Has the same shape as the aggregate above except for its stage: $out stores the result in a
    // collection, so the rule has to look into the pipeline and cannot go by the command's name.
    const QString writingAggregate = QStringLiteral(R"({"aggregate": "orders", "pipeline": [{"$out": "copy"}]})");
    EXPECT_FALSE(readOnlyQueryRefusal(DatabaseType::mongodb, find));
    EXPECT_FALSE(readOnlyQueryRefusal(DatabaseType::mongodb, aggregate));
    EXPECT_TRUE(readOnlyQueryRefusal(DatabaseType::mongodb, writingAggregate));
    // SQL is no MongoDB command, and the check after it is the reverse: a MongoDB command is no
    // SQL read.
    EXPECT_TRUE(readOnlyQueryRefusal(DatabaseType::mongodb, QStringLiteral("SELECT * FROM orders")));
    EXPECT_TRUE(readOnlyQueryRefusal(DatabaseType::postgres, find));
    // Supabase is held to the PostgreSQL list of functions. MySQL lets the same call pass, since
    // pg_switch_wal is not a function its rule refuses.
    EXPECT_TRUE(readOnlyQueryRefusal(DatabaseType::supabase, QStringLiteral("SELECT pg_switch_wal()")));
    EXPECT_FALSE(readOnlyQueryRefusal(DatabaseType::mysql, QStringLiteral("SELECT pg_switch_wal()")));
    EXPECT_TRUE(readOnlyQueryRefusal(DatabaseType::mysql, QStringLiteral("SELECT 1 /*!INTO*/ OUTFILE '/x'")));
    EXPECT_FALSE(readOnlyQueryRefusal(DatabaseType::sqlite, QStringLiteral("SELECT 1 /*!INTO*/ OUTFILE '/x'")));
    // Convex queries are JavaScript the deployment runs as a query.
    EXPECT_FALSE(readOnlyQueryRefusal(DatabaseType::convex, QStringLiteral("export default query(...)")));
}

} // namespace
