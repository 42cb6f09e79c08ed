#include "drivers/mysql/MySQLStatementEffects.h"

#include <gtest/gtest.h>

// A wrong "no" leaves a change behind, so every way the server may read the code counts; a wrong
// "yes" only costs a look at the session.

// The reads a read must look at the session around: those that may change it; and those that run
// stored code, which may also write tables.
TEST(MySQLStatementEffects, ReadsThatMayChangeTheSession)
{
    const struct {
        const char *read;
        bool changes;
        bool callsStoredCode;
    } cases[] = {
        // What the filter bar writes, built-in functions, casts and derived tables change nothing.
        {"SELECT * FROM `t` WHERE `a` IN ('1', '2') AND `b` LIKE 'x%' ESCAPE '!'", false, false},
        {"SELECT COUNT(*), MAX(id), CONCAT(a, 'f('), CAST(n AS DECIMAL(10, 2)) FROM t GROUP BY a", false, false},
        {"SELECT * FROM t1 JOIN (SELECT 1 AS b) AS x ON (t1.a = x.b) WHERE NOT (a > 1)", false, false},
        {"SELECT LAST_INSERT_ID(), JSON_EXTRACT(doc, '$.a'), DATE_FORMAT(NOW(), '%Y') FROM t", false, false},
        // The columns of a common table expression are no call.
        {"WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT n FROM c", false, false},
        {"WITH `c` (n) AS (SELECT 1) SELECT n FROM c", false, false},
        // Names in literals and comments are no calls.
        {"SELECT 'f()', \"g()\" /* h() */ FROM t -- k()\n", false, false},
        // A stored function, however it is written, and anything that assigns.
        {"SELECT f() FROM t", true, true},
        {"SELECT id FROM t WHERE my_check (id)", true, true},
        {"SELECT db.concat('a')", true, true},
        {"SELECT `concat`('a')", true, true},
        {"SELECT 1 /*!50000 , f() */", true, true},
        {"WITH c AS (SELECT w() AS n) SELECT n FROM c", true, true},
        {"SELECT @v := 1", true, false},
        {"SELECT @a, @b:=@a + 1 FROM t", true, false},
        {"SELECT LAST_INSERT_ID(5)", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(mysql::readMayChangeSession(QString::fromUtf8(c.read)), c.changes);
        EXPECT_EQ(mysql::readCallsStoredCode(QString::fromUtf8(c.read)), c.callsStoredCode);
    }
}

// The statements after which a named lock of the session may be the user's.
TEST(MySQLStatementEffects, StatementsThatMayTakeNamedLocks)
{
    const struct {
        const char *statement;
        bool takesLocks;
    } cases[] = {
        // Definitions store their code without running it; transactions, drops and USE run nothing.
        {"CREATE FUNCTION f() RETURNS INT RETURN GET_LOCK('k', 0)", false},
        {"CREATE DEFINER=`u`@`%` PROCEDURE p() BEGIN SELECT GET_LOCK('k', 0); END", false},
        {"CREATE OR REPLACE VIEW v AS SELECT f() AS x", false},
        {"CREATE TABLE t (id INT PRIMARY KEY, n INT DEFAULT 0)", false},
        {"ALTER TABLE t ADD COLUMN c INT", false},
        {"DROP TABLE t", false},
        {"START TRANSACTION", false},
        {"BEGIN", false},
        {"COMMIT", false},
        {"USE `db`", false},
        // Whatever evaluates expressions or runs stored code may.
        {"CREATE TABLE t AS SELECT GET_LOCK('k', 0) AS g", true},
        {"BEGIN NOT ATOMIC SELECT 1; END", true},
        {"SELECT GET_LOCK('k', 0)", true},
        {"DO GET_LOCK('k', 0)", true},
        {"SET @x = f()", true},
        {"INSERT INTO t VALUES (1)", true},
        {"CALL p()", true},
        {"/*!50000 SELECT GET_LOCK('k', 0) */", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(mysql::mayTakeNamedLocks(QString::fromUtf8(c.statement)), c.takesLocks);
    }
}

// The statements after which the session learns again which views reach stored code.
TEST(MySQLStatementEffects, StatementsThatMayChangeViews)
{
    const struct {
        const char *statement;
        bool changesViews;
    } cases[] = {
        // Definitions of views, renames, and whatever runs statements it holds.
        {"CREATE VIEW v AS SELECT f() AS x", true},
        {"create or replace algorithm = merge definer = `u`@`%` sql security invoker view v as select 1", true},
        {"ALTER VIEW v AS SELECT 2", true},
        {"DROP VIEW IF EXISTS v", true},
        {"RENAME TABLE v TO w", true},
        {"CALL p()", true},
        {"EXECUTE s", true},
        {"BEGIN NOT ATOMIC CREATE VIEW v AS SELECT 1; END", true},
        {"SET STATEMENT max_statement_time = 5 FOR CREATE VIEW v AS SELECT 1", true},
        {"IF 1 THEN CREATE VIEW v AS SELECT 1; END IF", true},
        {"/*!50001 CREATE VIEW v AS SELECT 1 */", true},
        {"MYSTERY WORDS", true},
        // Queries, row writes, settings, transactions and other objects' definitions.
        {"SELECT * FROM v", false},
        {"INSERT INTO t SELECT * FROM v", false},
        {"UPDATE t SET a = f()", false},
        {"SET @v = 1, SESSION time_zone = '+01:00'", false},
        {"START TRANSACTION", false},
        {"BEGIN", false},
        {"USE db", false},
        {"CREATE TABLE t (id INT, view_name TEXT)", false},
        {"CREATE FUNCTION f() RETURNS INT RETURN 1", false},
        {"ALTER TABLE t ADD COLUMN c INT", false},
        {"DROP TABLE t", false},
        {"SELECT 'CREATE VIEW v AS SELECT 1'", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(mysql::mayChangeViews(QString::fromUtf8(c.statement)), c.changesViews);
    }
}
