/*
 * Checks how SQL text is classified before it runs: which keyword it opens with, whether it is one
 * statement, and whether it is a routine write. Each test walks a table of literals and compares
 * the classifier's answer with the expected columns. The rows lean towards caution: text that some
 * SQL dialect could read as a second statement is expected to be refused.
 */
#include "services/agent/StatementClassification.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace agent_statements;

namespace {

// The expected keyword is in upper case, and empty when the statement does not open with a word.
struct KeywordCase {
    const char *statement;
    const char *keyword;
};

TEST(StatementClassification, LeadingKeywordSkipsLeadingCommentsOnly)
{
    // The rows also fix where a keyword ends: underscores and accented letters belong to it, a
    // digit does not, so "_under_score1" gives "_UNDER_SCORE". A line comment ends at U+2028 as
    // well as at a newline.
    const KeywordCase cases[] = {
        {"select 1", "SELECT"},
        {"  \n\tWith x AS (SELECT 1) SELECT * FROM x", "WITH"},
        {"-- note\nselect 1", "SELECT"},
        {"-- note\r\nselect 1", "SELECT"},
        {"-- note\u2028update t", "UPDATE"},
        {"/* a */ /* b */ -- c\n delete from t", "DELETE"},
        {"-- only a comment", ""},
        {"/* unterminated select 1", ""},
        {"/*/ select 1 */ insert into t", "INSERT"}, // "/*/" does not close its own comment
        {"/*/ select 1", ""},
        {"(SELECT 1)", ""},
        {"1", ""},
        {"'select'", ""},
        {"_under_score1", "_UNDER_SCORE"},
        {"sélect 1", "SÉLECT"},
        {"", ""},
    };
    for (const KeywordCase &c : cases)
        EXPECT_EQ(leadingKeyword(QString::fromUtf8(c.statement)), QString::fromUtf8(c.keyword)) << c.statement;
    // Only what stands before the first code goes; the trailing comment stays in the text.
    EXPECT_EQ(stripLeadingComments(QStringLiteral("-- a\n  /* b */ SELECT 1 -- c")), QStringLiteral("SELECT 1 -- c"));
}

// The two answers are independent: a DELETE with 'a;b' in its WHERE is not single, yet it is a
// routine write.
struct StatementCase {
    const char *statement;
    bool single;
    bool routineWrite;
};

// One table for both tests; the routine column is what classifyWriteStatement answers. What may
// run as a read is the engines' read rule (tests/drivers/sql/ReadStatementRuleTest.cpp).
TEST(StatementClassification, SingleStatementsAndRoutineWrites)
{
    // Semicolons may only trail: "SELECT 1 ; ;" is single, while one inside quotes already makes
    // the answer false. UPDATE and DELETE need a WHERE outside comments and quotes to be routine;
    // INSERT does not. The dialect rows turn on two readings of the same text. In 'x\', 1); DROP
    // TABLE y; -- ' a backslash escape keeps the string open to the last quote and hides the DROP,
    // while without such escapes the string ends after the backslash and the DROP is code.
    const StatementCase cases[] = {
        // Single statements.
        {"SELECT 1;", true, false},
        {"SELECT 1 ; ;  ", true, false},
        {"SELECT 1; SELECT 2", false, false},
        {"SELECT 1; DELETE FROM t", false, false},
        {"SELECT ';' AS semicolon", false, false},
        // Reads.
        {"select * from t", true, false},
        {"-- first a comment\nSELECT * FROM t", true, false},
        {"/* block */ WITH x AS (SELECT 1) SELECT * FROM x", true, false},
        {"SELECT * FROM t WHERE note = 'drop'", true, false},
        {"SELECT created_at, update_time FROM t", true, false},
        {"SELECT replace(name, 'a', 'b') FROM t", true, false},
        {"EXPLAIN SELECT 1", true, false},
        {"SHOW TABLES", true, false},
        {"DESC t", true, false},
        {"VALUES (1)", true, false},
        {"UPDATE t SET a = 1 WHERE id = 2", true, true},
        {"", true, false},
        // Routine writes.
        {"INSERT INTO t VALUES (1)", true, true},
        {"INSERT INTO t SELECT * FROM u", true, true},
        {"UPDATE t SET a = 1", true, false},
        {"DELETE FROM t WHERE id IN (SELECT id FROM u)", true, true},
        {"WITH d AS (SELECT 1) DELETE FROM t WHERE id = 1", true, false},
        {"REPLACE INTO t VALUES (1)", true, false},
        {"INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING; DROP TABLE t", false, false},
        {"INSERT INTO t SELECT * FROM u WITH NO DATA", true, false},
        {"DELETE FROM t WHERE created_at < now()", true, true},
        {"UPDATE t SET a = 1 WHERE id = 2;", true, true},
        // Words in comments, quoted strings and quoted names do not count for writes...
        {"UPDATE t SET a = 1 -- where", true, false},
        {"UPDATE t SET a = 1 /* where */", true, false},
        {"UPDATE t SET a = 'where'", true, false},
        {"UPDATE t SET \"where\" = 1", true, false},
        {"UPDATE t SET `where` = 1", true, false},
        {"DELETE FROM t WHERE note = 'drop table'", true, true},
        {"DELETE FROM t WHERE note = 'a;b'", false, true},
        {"INSERT INTO \"create\" VALUES (1)", true, true},
        {"INSERT INTO t VALUES ($$ drop ; $$)", false, false}, // MySQL reads $$ as code
        {"INSERT INTO t VALUES ('it''s; fine')", false, true},
        {"-- leading note with where\nDELETE FROM t", true, false},
        // ...but a quote or comment that one dialect reads differently never hides code from another.
        {"INSERT INTO t VALUES ('a\\'); DROP TABLE x; --')", false, false},
        {"INSERT INTO t VALUES ('x\\', 1); DROP TABLE y; -- ')", false, false},
        {"INSERT INTO t SELECT 1 AS $q$; DROP TABLE y; SELECT 1 AS $q$", false, false},
        {"DELETE FROM t WHERE id = 1 --1; DROP TABLE x", false, false},
        {"DELETE FROM t WHERE id = 1 # ; DROP TABLE x", false, false},
        {"INSERT INTO t VALUES (1) /*! ; DROP TABLE x */", false, false},
        {"INSERT INTO t VALUES (1) /* /* nested */ ; DROP TABLE x */", false, false},
        {"INSERT INTO t VALUES (1) [; DROP TABLE x]", false, false},
        {"UPDATE t SET a = \"where\\\"\" -- x", true, false},
    };
    // Expectations do not end the test, so one run reports every failing row, each with its
    // statement.
    for (const StatementCase &c : cases) {
        const QString statement = QString::fromUtf8(c.statement);
        EXPECT_EQ(isSingleStatement(statement), c.single) << c.statement;
        EXPECT_EQ(classifyWriteStatement(statement), c.routineWrite) << c.statement;
    }
}

} // namespace
