#include "services/agent/StatementClassification.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace agent_statements;

namespace {

struct KeywordCase {
    const char *statement;
    const char *keyword;
};

TEST(StatementClassification, LeadingKeywordSkipsLeadingCommentsOnly)
{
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
    EXPECT_EQ(stripLeadingComments(QStringLiteral("-- a\n  /* b */ SELECT 1 -- c")), QStringLiteral("SELECT 1 -- c"));
}

struct StatementCase {
    const char *statement;
    bool single;
    bool readOnly;
    bool routineWrite;
};

// One table for the three tests; the routine column is what classifyWriteStatement answers.
TEST(StatementClassification, ReadsAndRoutineWrites)
{
    const StatementCase cases[] = {
        // Single statements.
        {"SELECT 1;", true, true, false},
        {"SELECT 1 ; ;  ", true, true, false},
        {"SELECT 1; SELECT 2", false, false, false},
        {"SELECT 1; DELETE FROM t", false, false, false},
        {"SELECT ';' AS semicolon", false, false, false},
        // Reads: the words count anywhere, comments and literals included.
        {"select * from t", true, true, false},
        {"-- first a comment\nSELECT * FROM t", true, true, false},
        {"/* block */ WITH x AS (SELECT 1) SELECT * FROM x", true, true, false},
        {"SELECT * FROM t WHERE note = 'drop'", true, false, false},
        {"SELECT created_at, update_time FROM t", true, true, false},
        {"SELECT replace(name, 'a', 'b') FROM t", true, false, false},
        {"EXPLAIN SELECT 1", true, true, false},
        {"SHOW TABLES", true, true, false},
        {"DESC t", true, true, false},
        {"VALUES (1)", true, false, false},
        {"UPDATE t SET a = 1 WHERE id = 2", true, false, true},
        {"", true, false, false},
        // Routine writes.
        {"INSERT INTO t VALUES (1)", true, false, true},
        {"INSERT INTO t SELECT * FROM u", true, false, true},
        {"UPDATE t SET a = 1", true, false, false},
        {"DELETE FROM t WHERE id IN (SELECT id FROM u)", true, false, true},
        {"WITH d AS (SELECT 1) DELETE FROM t WHERE id = 1", true, false, false},
        {"REPLACE INTO t VALUES (1)", true, false, false},
        {"INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING; DROP TABLE t", false, false, false},
        {"INSERT INTO t SELECT * FROM u WITH NO DATA", true, false, false},
        {"DELETE FROM t WHERE created_at < now()", true, false, true},
        {"UPDATE t SET a = 1 WHERE id = 2;", true, false, true},
        // Words in comments, quoted strings and quoted names do not count for writes...
        {"UPDATE t SET a = 1 -- where", true, false, false},
        {"UPDATE t SET a = 1 /* where */", true, false, false},
        {"UPDATE t SET a = 'where'", true, false, false},
        {"UPDATE t SET \"where\" = 1", true, false, false},
        {"UPDATE t SET `where` = 1", true, false, false},
        {"DELETE FROM t WHERE note = 'drop table'", true, false, true},
        {"DELETE FROM t WHERE note = 'a;b'", false, false, true},
        {"INSERT INTO \"create\" VALUES (1)", true, false, true},
        {"INSERT INTO t VALUES ($$ drop ; $$)", false, false, false}, // MySQL reads $$ as code
        {"INSERT INTO t VALUES ('it''s; fine')", false, false, true},
        {"-- leading note with where\nDELETE FROM t", true, false, false},
        // ...but a quote or comment that one dialect reads differently never hides code from another.
        {"INSERT INTO t VALUES ('a\\'); DROP TABLE x; --')", false, false, false},
        {"INSERT INTO t VALUES ('x\\', 1); DROP TABLE y; -- ')", false, false, false},
        {"INSERT INTO t SELECT 1 AS $q$; DROP TABLE y; SELECT 1 AS $q$", false, false, false},
        {"DELETE FROM t WHERE id = 1 --1; DROP TABLE x", false, false, false},
        {"DELETE FROM t WHERE id = 1 # ; DROP TABLE x", false, false, false},
        {"INSERT INTO t VALUES (1) /*! ; DROP TABLE x */", false, false, false},
        {"INSERT INTO t VALUES (1) /* /* nested */ ; DROP TABLE x */", false, false, false},
        {"INSERT INTO t VALUES (1) [; DROP TABLE x]", false, false, false},
        {"UPDATE t SET a = \"where\\\"\" -- x", true, false, false},
    };
    for (const StatementCase &c : cases) {
        const QString statement = QString::fromUtf8(c.statement);
        EXPECT_EQ(isSingleStatement(statement), c.single) << c.statement;
        EXPECT_EQ(isReadOnlyStatement(statement), c.readOnly) << c.statement;
        EXPECT_EQ(classifyWriteStatement(statement), c.routineWrite) << c.statement;
    }
}

struct CodeCase {
    const char *statement;
    LexicalDialect dialect;
    const char *code;
};

TEST(StatementClassification, CodeOnlyReadsEachDialectsQuotesAndComments)
{
    const CodeCase cases[] = {
        {"a 'b''c' d", LexicalDialect::postgres, "a   d"},
        {"a 'b\\' c", LexicalDialect::postgres, "a   c"},
        {"a E'b\\' c' d", LexicalDialect::postgres, "a E  d"},
        {"a 'b\\' c' d", LexicalDialect::mysql, "a   d"},
        {"a \"b\"\"c\" d", LexicalDialect::sqlite, "a   d"},
        {"a $tag$ x $ y $tag$ b", LexicalDialect::postgres, "a   b"},
        {"a$b$ c", LexicalDialect::postgres, "a$b$ c"},
        {"a $$ x $$ b", LexicalDialect::mysql, "a $$ x $$ b"},
        {"a `b` c", LexicalDialect::mysql, "a   c"},
        {"a `b` c", LexicalDialect::postgres, "a `b` c"},
        {"a [b] c", LexicalDialect::sqlite, "a   c"},
        {"a /* b /* c */ d */ e", LexicalDialect::postgres, "a   e"},
        {"a /* b /* c */ d */ e", LexicalDialect::sqlite, "a   d */ e"},
        {"a --b\nc", LexicalDialect::postgres, "a  \nc"},
        {"a --b\nc", LexicalDialect::mysql, "a --b\nc"},
        {"a -- b\nc", LexicalDialect::mysql, "a  \nc"},
        {"a # b\nc", LexicalDialect::mysql, "a  \nc"},
        {"a # b\nc", LexicalDialect::postgres, "a # b\nc"},
        {"a /*!50000 b */ c", LexicalDialect::mysql, "a  50000 b */ c"},
    };
    for (const CodeCase &c : cases)
        EXPECT_EQ(codeOnly(QString::fromUtf8(c.statement), c.dialect), QString::fromUtf8(c.code))
            << c.statement << " as dialect " << int(c.dialect);
}

} // namespace
