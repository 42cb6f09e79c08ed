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

// How a statement may take a named lock, after which a named lock of the session may be the user's.
TEST(MySQLStatementEffects, HowStatementsMayTakeNamedLocks)
{
    using Reach = mysql::NamedLockReach;
    const struct {
        const char *statement;
        Reach reach;
    } cases[] = {
        // Definitions store their code without running it; transactions, drops and USE run nothing.
        {"CREATE FUNCTION f() RETURNS INT RETURN GET_LOCK('k', 0)", Reach::none},
        {"CREATE DEFINER=`u`@`%` PROCEDURE p() BEGIN SELECT GET_LOCK('k', 0); END", Reach::none},
        {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.n = GET_LOCK('k', 0)", Reach::none},
        {"CREATE OR REPLACE VIEW v AS SELECT f() AS x", Reach::none},
        {"CREATE TABLE IF NOT EXISTS t (id INT PRIMARY KEY, n INT DEFAULT 0)", Reach::none},
        {"ALTER TABLE t ADD COLUMN c INT", Reach::none},
        {"ANALYZE TABLE t", Reach::none},
        {"DROP TABLE t", Reach::none},
        {"START TRANSACTION", Reach::none},
        {"BEGIN", Reach::none},
        {"COMMIT", Reach::none},
        {"USE `db`", Reach::none},
        // Reads and settings run stored code only through the views they name.
        {"SELECT LAST_INSERT_ID()", Reach::namedViews},
        {"SELECT * FROM t WHERE a = 1", Reach::namedViews},
        {"SET @x = (SELECT COUNT(*) FROM v), SESSION time_zone = '+01:00'", Reach::namedViews},
        {"DESCRIBE t", Reach::namedViews},
        {"EXPLAIN UPDATE t SET a = 1", Reach::namedViews},
        {"CREATE TABLE t (id INT) AS SELECT id FROM v", Reach::namedViews},
        // Row writes also through the triggers of the tables they name, column lists or not.
        {"INSERT INTO t VALUES (1)", Reach::namedTables},
        {"INSERT INTO `db`.`t` (a, b) VALUES (1, 2) ON DUPLICATE KEY UPDATE b = VALUES(b)", Reach::namedTables},
        {"INSERT t (a) SELECT a FROM u", Reach::namedTables},
        {"REPLACE INTO t (a) VALUES (1)", Reach::namedTables},
        {"UPDATE t JOIN u USING (id) SET t.a = u.a", Reach::namedTables},
        {"DELETE FROM t WHERE id = 1", Reach::namedTables},
        {"LOAD DATA INFILE 'f' INTO TABLE t", Reach::namedTables},
        {"SET STATEMENT max_statement_time = 5 FOR INSERT INTO t VALUES (1)", Reach::namedTables},
        {"ANALYZE DELETE FROM t", Reach::namedTables},
        {"EXPLAIN ANALYZE DELETE FROM t", Reach::namedTables},
        // GET_LOCK or stored code in the statement's own code, and whatever runs code it holds.
        {"CREATE TABLE t AS SELECT GET_LOCK('k', 0) AS g", Reach::certain},
        {"BEGIN NOT ATOMIC SELECT 1; END", Reach::certain},
        {"SELECT GET_LOCK('k', 0)", Reach::certain},
        {"DO GET_LOCK('k', 0)", Reach::certain},
        {"SET @x = f()", Reach::certain},
        {"INSERT INTO t (a) VALUES (f())", Reach::certain},
        {"SET STATEMENT max_statement_time = 5 FOR SELECT f()", Reach::certain},
        {"CALL p()", Reach::certain},
        {"EXECUTE s", Reach::certain},
        {"EXECUTE IMMEDIATE 'SELECT 1'", Reach::certain},
        {"SET STATEMENT max_statement_time = 5 FOR EXECUTE s", Reach::certain},
        {"IF 1 THEN SELECT 1; END IF", Reach::certain},
        {"/*!50000 SELECT GET_LOCK('k', 0) */", Reach::certain},
        {"SELECT 1 /*!50000 , GET_LOCK('k', 0) */", Reach::certain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(int(mysql::namedLockReach(QString::fromUtf8(c.statement))), int(c.reach));
    }
}

// The statements after which the session learns again which views reach stored code, which tables
// have triggers and what a table's schema holds, and asks which database it is in.
TEST(MySQLStatementEffects, StatementsThatMayChangeViewsTriggersTablesOrTheDatabase)
{
    const struct {
        const char *statement;
        bool changesViews;
        bool changesTriggers;
        bool changesTables;
        bool changesDatabase;
    } cases[] = {
        // Definitions of views, renames, and whatever runs statements it holds.
        {"CREATE VIEW v AS SELECT f() AS x", true, true, true, false},
        {"create or replace algorithm = merge definer = `u`@`%` sql security invoker view v as select 1", true, true, true, false},
        {"ALTER VIEW v AS SELECT 2", true, true, true, false},
        {"DROP VIEW IF EXISTS v", true, true, true, false},
        {"RENAME TABLE v TO w", true, true, true, true},
        {"CALL p()", true, true, true, true},
        {"EXECUTE s", true, true, true, true},
        {"BEGIN NOT ATOMIC CREATE VIEW v AS SELECT 1; END", true, true, true, true},
        {"SET STATEMENT max_statement_time = 5 FOR CREATE VIEW v AS SELECT 1", true, true, true, true},
        {"IF 1 THEN CREATE VIEW v AS SELECT 1; END IF", true, true, true, true},
        {"/*!50001 CREATE VIEW v AS SELECT 1 */", true, true, true, true},
        {"MYSTERY WORDS", true, true, true, true},
        // Triggers, and tables, which a trigger belongs to and a rename takes it along with.
        {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.a = 1", false, true, false, false},
        {"create definer = `u`@`%` trigger if not exists tr after update on t for each row set @a = 1", false, true, false, false},
        {"ALTER TABLE t RENAME TO u", false, true, true, false},
        {"ALTER TABLE t ADD COLUMN c INT", false, true, true, false},
        {"CREATE TABLE t (id INT, view_name TEXT)", false, true, true, false},
        {"DROP TABLE t", false, true, true, false},
        // Indexes, one of which may be the primary key, and databases, whose tables go with them.
        {"CREATE INDEX i ON t (a)", false, false, true, false},
        {"DROP INDEX `PRIMARY` ON t", false, false, true, false},
        {"CREATE DATABASE d", false, false, true, false},
        // The session's database, which its drop leaves.
        {"USE db", false, false, false, true},
        {"use `other db`", false, false, false, true},
        {"DROP DATABASE d", false, false, true, true},
        {"drop schema if exists `d`", false, false, true, true},
        // Queries, row writes, settings, transactions and other objects' definitions.
        {"SELECT * FROM v", false, false, false, false},
        {"INSERT INTO t SELECT * FROM v", false, false, false, false},
        {"UPDATE t SET a = f()", false, false, false, false},
        {"SET @v = 1, SESSION time_zone = '+01:00'", false, false, false, false},
        {"START TRANSACTION", false, false, false, false},
        {"BEGIN", false, false, false, false},
        {"TRUNCATE TABLE t", false, false, false, false},
        {"CREATE FUNCTION f() RETURNS INT RETURN 1", false, false, false, false},
        {"SELECT 'CREATE VIEW v AS SELECT 1'", false, false, false, false},
        {"SELECT 'USE db'", false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const QString statement = QString::fromUtf8(c.statement);
        EXPECT_EQ(mysql::mayChangeViews(statement), c.changesViews);
        EXPECT_EQ(mysql::mayChangeTriggers(statement), c.changesTriggers);
        EXPECT_EQ(mysql::mayChangeTableDefinitions(statement), c.changesTables);
        EXPECT_EQ(mysql::mayChangeDatabase(statement), c.changesDatabase);
    }
}

// The statements after which the person holds no named lock: those that only release them all.
TEST(MySQLStatementEffects, StatementsReleasingEveryNamedLock)
{
    const struct {
        const char *statement;
        bool releasesAll;
    } cases[] = {
        {"SELECT RELEASE_ALL_LOCKS()", true},
        {"select release_all_locks() as released;", true},
        {"SELECT RELEASE_ALL_LOCKS() 'n'", true},
        {"DO RELEASE_ALL_LOCKS()", true},
        // A lock taken beside the release, or after it, may still be held.
        {"SELECT RELEASE_ALL_LOCKS(), GET_LOCK('k', 0)", false},
        {"SELECT GET_LOCK('k', 0) FROM t WHERE RELEASE_ALL_LOCKS()", false},
        {"SELECT RELEASE_ALL_LOCKS() FROM v", false},
        {"SELECT RELEASE_LOCK('k')", false},
        {"SELECT 'RELEASE_ALL_LOCKS()'", false},
        {"SELECT RELEASE_ALL_LOCKS() /*!50000 , GET_LOCK('k', 0) */", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(mysql::releasesAllNamedLocks(QString::fromUtf8(c.statement)), c.releasesAll);
    }
}

// The statements the editor refuses because they would give the session another character set than
// the utf8mb4 the program reads and writes, or one their text does not tell; the server's own
// runs of them are tested against the server.
TEST(MySQLStatementEffects, StatementsGivingTheSessionAnotherCharacterSet)
{
    const struct {
        const char *statement;
        bool sets;
    } cases[] = {
        {"set names cp932", true},
        {"SET NAMES DEFAULT", true},
        {"SET CHARACTER SET 'latin1'", true},
        {"SET SESSION character_set_results = @@character_set_server", true},
        {"SET @@local.character_set_client = 'latin1'", true},
        {"SET `character_set_connection` = \"latin1\"", true},
        {"SET collation_connection = 'latin1_bin'", true},
        {"SET @a = IF(1, 2, 3), character_set_results = latin1", true},
        {"SET GLOBAL max_connections = 200, SESSION character_set_client = latin1", true},
        {"SET STATEMENT sql_mode = '', character_set_client = latin1 FOR INSERT INTO t VALUES ('x')", true},
        {"/*!40101 SET character_set_client = latin1 */", true},
        {"SET STATEMENT max_statement_time = 1 FOR SET NAMES latin1", true},
        // The statement after FOR would go and come back in utf8mb3.
        {"SET STATEMENT character_set_client = utf8 FOR INSERT INTO t VALUES ('x')", true},
        {"SET STATEMENT collation_connection = utf8mb3_bin FOR SELECT 'x'", true},
        {"SET NAMES utf8mb4", false},
        {"SET NAMES `utf8mb4` COLLATE utf8mb4_unicode_ci", false},
        {"SET character_set_client = 'UTF8MB4', collation_connection = utf8mb4_bin", false},
        {"/*!40101 SET character_set_client = utf8mb4 */", false},
        // utf8 (utf8mb3), a subset of utf8mb4, as an older dump sets it: set back as it ends.
        {"/*!40101 SET NAMES utf8 */", false},
        {"SET NAMES utf8mb3", false},
        {"SET NAMES 'UTF8' COLLATE 'utf8_general_ci'", false},
        {"/*!40101 SET character_set_client = utf8 */", false},
        {"SET character_set_results = utf8mb3, collation_connection = utf8mb3_bin", false},
        {"SET CHARACTER SET utf8", false},
        {"SET STATEMENT max_statement_time = 1 FOR SET NAMES utf8", false},
        {"SET NAMES utf8mb3x", true},
        {"SET collation_connection = utf8mb3x_bin", true},
        // Not the session's.
        {"SET GLOBAL character_set_client = latin1", false},
        {"SET GLOBAL max_connections = 200, character_set_results = latin1", false},
        {"SET @@global.character_set_results = latin1", false},
        {"SET @character_set_client = 'latin1'", false},
        // A user variable's value is set back after the statement where it is another.
        {"/*!40101 SET character_set_client = @saved_cs_client */", false},
        {"SET STATEMENT max_statement_time = 1 FOR SET @names = 'latin1'", false},
        {"SELECT 'SET NAMES latin1'", false},
        {"SET sql_mode = 'ANSI' -- NAMES latin1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(mysql::setsCharacterSet(QString::fromUtf8(c.statement)), c.sets);
    }
}
