/*
 * Checks how a script is cut into single statements. splitSQLStatements takes a dialect and
 * returns the texts; mysqlStatementsOf takes a full lexical reading and also reports where each
 * statement ended and by which delimiter, so that reading can resume from there. The tables go
 * from quotes and comments to compound bodies, DELIMITER lines and the sql_mode settings. The last
 * test covers two helpers that look for a raw query in a filter map.
 */
#include "drivers/sql/SQLStatementSplitter.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

TEST(SQLStatementSplitter, Table)
{
    const struct {
        SplitterDialect dialect;
        QString text;
        QStringList statements;
    } cases[] = {
        {SplitterDialect::mysql, "", {}},
        {SplitterDialect::mysql, " ; ;\n;", {}},
        {SplitterDialect::mysql, "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {SplitterDialect::mysql, "  SELECT 1 ;\n\n", {"SELECT 1"}},
        {SplitterDialect::mysql, "SELECT 'a;b'; SELECT \"c;d\"", {"SELECT 'a;b'", "SELECT \"c;d\""}},
        {SplitterDialect::mysql, "SELECT 'it''s; fine'; SELECT 2", {"SELECT 'it''s; fine'", "SELECT 2"}},
        // A backslash escapes the quote inside MySQL strings.
        {SplitterDialect::mysql, "SELECT 'a\\';b'; SELECT 2", {"SELECT 'a\\';b'", "SELECT 2"}},
        {SplitterDialect::mysql, "SELECT `we;ird` FROM t; SELECT 2", {"SELECT `we;ird` FROM t", "SELECT 2"}},
        {SplitterDialect::mysql, "SELECT 1 -- no; split\n; SELECT 2", {"SELECT 1 -- no; split", "SELECT 2"}},
        {SplitterDialect::mysql, "SELECT 1 # hash; comment\n;", {"SELECT 1 # hash; comment"}},
        {SplitterDialect::mysql, "SELECT /* a; b */ 1; SELECT 2", {"SELECT /* a; b */ 1", "SELECT 2"}},
        {SplitterDialect::mysql, "SELECT 1; -- only a comment", {"SELECT 1"}},
        {SplitterDialect::mysql, "/* hint */; SELECT 2", {"SELECT 2"}},
        {SplitterDialect::mysql, "/*!40101 SET NAMES utf8 */; SELECT 2", {"/*!40101 SET NAMES utf8 */", "SELECT 2"}},
        // "--" without a blank after it is arithmetic in MySQL.
        {SplitterDialect::mysql, "SELECT 1--1; SELECT 2", {"SELECT 1--1", "SELECT 2"}},
        {SplitterDialect::mysql, "SELECT 'unterminated; still", {"SELECT 'unterminated; still"}},
        {SplitterDialect::sqlite, "SELECT [a;b] FROM t; SELECT 2", {"SELECT [a;b] FROM t", "SELECT 2"}},
        // SQLite strings know no backslash escapes, and # is no comment.
        {SplitterDialect::sqlite, "SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
        {SplitterDialect::sqlite, "SELECT 1 #x; SELECT 2", {"SELECT 1 #x", "SELECT 2"}},
        {SplitterDialect::sqlite, "SELECT 1--c;\n; SELECT \"x;\"\"y\"", {"SELECT 1--c;", "SELECT \"x;\"\"y\""}},
        {SplitterDialect::sqlite, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END; SELECT 2",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END", "SELECT 2"}},
    };
    // The semicolon in "1--c;" belongs to a comment in SQLite, so the split comes at the one on
    // the next line. In the trigger the semicolons between BEGIN and END do not split; the one
    // after END does.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitSQLStatements(c.text, c.dialect), c.statements);
    }
}

// A MySQL routine, trigger or event with a compound body is one statement, whatever its body's
// semicolons; so are MariaDB's blocks outside routines. Words that only look like blocks (IF() and
// REPEAT(), CASE expressions, IF EXISTS, FOR UPDATE, names) leave statements as they were.
TEST(SQLStatementSplitter, MySQLCompoundBodies)
{
    // One routine that nests most block forms, written without a final semicolon so that a row can
    // add its own. At its deepest the body is inside BEGIN, WHILE, IF and a CASE expression. The
    // bare END there closes only the expression, END IF and END WHILE close the next two, and
    // ELSEIF opens nothing new. A miscount at any of these would cut the routine early or swallow
    // the SELECT 2 after it.
    const QString sums = QStringLiteral(
        "CREATE DEFINER = `root`@`%` PROCEDURE db.sums(IN n INT, OUT total INT)\n"
        "COMMENT 'sums; loops' MODIFIES SQL DATA\n"
        "outer_block: BEGIN\n"
        "  DECLARE i INT DEFAULT IF(n > 0, 0, 1);\n"
        "  DECLARE done INT DEFAULT 0;\n"
        "  DECLARE c CURSOR FOR SELECT id FROM t FOR UPDATE;\n"
        "  DECLARE CONTINUE HANDLER FOR SQLSTATE VALUE '02000', NOT FOUND SET done = 1;\n"
        "  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;\n"
        "  SET total = 0;\n"
        "  counting: WHILE i < n DO\n"
        "    SET i = i + 1;\n"
        "    IF i = 2 THEN ITERATE counting; ELSEIF i = 3 THEN SET total = total + CASE WHEN i > 2 THEN 3 ELSE 0 END;\n"
        "    ELSE SET total = total + 1; END IF;\n"
        "  END WHILE counting;\n"
        "  REPEAT SET i = i - 1; UNTIL i <= 0 END REPEAT;\n"
        "  spin: LOOP LEAVE spin; END LOOP spin;\n"
        "  CASE total WHEN 0 THEN SELECT 'none'; ELSE BEGIN SELECT REPEAT('x', total); END; END CASE;\n"
        "END outer_block");
    // Where a word stands decides whether it opens a block. FOR opens one in "FOR i IN 1..3 DO"
    // but not in FOR EACH ROW, CURSOR FOR or FOR UPDATE, and IF does not in DROP TABLE IF EXISTS.
    // BEGIN followed by NOT ATOMIC holds its semicolons, while "BEGIN;" and "BEGIN WORK;" end at
    // once. A body that is never closed, as in the last row, takes all the remaining text,
    // including its semicolon.
    const struct {
        QString text;
        QStringList statements;
    } cases[] = {
        {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; CALL p()",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
        {sums + ";\nSELECT 2", {sums, "SELECT 2"}},
        {"CREATE PROCEDURE p() BEGIN END; SELECT 1", {"CREATE PROCEDURE p() BEGIN END", "SELECT 1"}},
        {"CREATE PROCEDURE p() `my label`: BEGIN SELECT 1; END `my label`; SELECT 2",
         {"CREATE PROCEDURE p() `my label`: BEGIN SELECT 1; END `my label`", "SELECT 2"}},
        {"create or replace procedure p() begin if 1 then select 1; end if; end; select 2",
         {"create or replace procedure p() begin if 1 then select 1; end if; end", "select 2"}},
        // Quoted text and comments in a body end nothing, and open nothing.
        {"CREATE PROCEDURE q() BEGIN SELECT 'END; IF'; -- END;\n SELECT `END`; /* END; */ END; SELECT 5",
         {"CREATE PROCEDURE q() BEGIN SELECT 'END; IF'; -- END;\n SELECT `END`; /* END; */ END", "SELECT 5"}},
        {"CREATE FUNCTION f(x INT) RETURNS VARCHAR(10) CHARACTER SET utf8mb4 DETERMINISTIC BEGIN IF x > 0 THEN "
         "RETURN 'a'; END IF; RETURN 'b'; END; SELECT f(1)",
         {"CREATE FUNCTION f(x INT) RETURNS VARCHAR(10) CHARACTER SET utf8mb4 DETERMINISTIC BEGIN IF x > 0 THEN "
          "RETURN 'a'; END IF; RETURN 'b'; END",
          "SELECT f(1)"}},
        {"CREATE FUNCTION s() RETURNS SET('a', 'b') RETURN 'a'; SELECT s()", {"CREATE FUNCTION s() RETURNS SET('a', 'b') RETURN 'a'", "SELECT s()"}},
        {"CREATE AGGREGATE FUNCTION agg(x INT) RETURNS INT BEGIN DECLARE t INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR "
         "NOT FOUND RETURN t; LOOP FETCH GROUP NEXT ROW; SET t = t + x; END LOOP; END; SELECT 1",
         {"CREATE AGGREGATE FUNCTION agg(x INT) RETURNS INT BEGIN DECLARE t INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR "
          "NOT FOUND RETURN t; LOOP FETCH GROUP NEXT ROW; SET t = t + x; END LOOP; END",
          "SELECT 1"}},
        // A body of one plain statement ends at its semicolon.
        {"CREATE FUNCTION g() RETURNS INT RETURN IF(1, CASE WHEN 1 THEN 2 END, 3); SELECT g()",
         {"CREATE FUNCTION g() RETURNS INT RETURN IF(1, CASE WHEN 1 THEN 2 END, 3)", "SELECT g()"}},
        {"CREATE PROCEDURE d() DROP TABLE IF EXISTS t; SELECT 1", {"CREATE PROCEDURE d() DROP TABLE IF EXISTS t", "SELECT 1"}},
        {"CREATE FUNCTION u RETURNS STRING SONAME 'u.so'; SELECT 1", {"CREATE FUNCTION u RETURNS STRING SONAME 'u.so'", "SELECT 1"}},
        {"CREATE TRIGGER tr BEFORE INSERT ON db.t FOR EACH ROW FOLLOWS other BEGIN IF NEW.a IS NULL THEN SET NEW.a = 0; "
         "END IF; END; INSERT INTO t VALUES (1)",
         {"CREATE TRIGGER tr BEFORE INSERT ON db.t FOR EACH ROW FOLLOWS other BEGIN IF NEW.a IS NULL THEN SET NEW.a = 0; "
          "END IF; END",
          "INSERT INTO t VALUES (1)"}},
        {"CREATE TRIGGER tr2 AFTER UPDATE ON t FOR EACH ROW SET @n = IF(@n, @n + 1, 1); SELECT 1",
         {"CREATE TRIGGER tr2 AFTER UPDATE ON t FOR EACH ROW SET @n = IF(@n, @n + 1, 1)", "SELECT 1"}},
        {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM log; INSERT INTO log VALUES (1); END; SELECT 3",
         {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM log; INSERT INTO log VALUES (1); END", "SELECT 3"}},
        {"ALTER EVENT e DO BEGIN SELECT 1; SELECT 2; END; ALTER EVENT e DISABLE; SELECT 3",
         {"ALTER EVENT e DO BEGIN SELECT 1; SELECT 2; END", "ALTER EVENT e DISABLE", "SELECT 3"}},
        // MariaDB's blocks outside routines; BEGIN alone begins a transaction.
        {"BEGIN NOT ATOMIC DECLARE x INT; IF x IS NULL THEN SET x = 1; END IF; END; SELECT 1",
         {"BEGIN NOT ATOMIC DECLARE x INT; IF x IS NULL THEN SET x = 1; END IF; END", "SELECT 1"}},
        {"BEGIN; INSERT INTO t VALUES (1); COMMIT", {"BEGIN", "INSERT INTO t VALUES (1)", "COMMIT"}},
        {"BEGIN WORK; SELECT 1", {"BEGIN WORK", "SELECT 1"}},
        {"IF (SELECT 1) = 1 THEN SELECT 'yes'; ELSE SELECT 'no'; END IF; SELECT 2",
         {"IF (SELECT 1) = 1 THEN SELECT 'yes'; ELSE SELECT 'no'; END IF", "SELECT 2"}},
        {"FOR i IN 1..3 DO SELECT i; END FOR; SELECT 4", {"FOR i IN 1..3 DO SELECT i; END FOR", "SELECT 4"}},
        {"top: LOOP LEAVE top; END LOOP; SELECT 4", {"top: LOOP LEAVE top; END LOOP", "SELECT 4"}},
        {"SELECT IF(a, 1, 2), REPEAT('x', 2), CASE WHEN b THEN 1 END FROM t FOR UPDATE; SELECT `end`, t.end, @begin FROM t",
         {"SELECT IF(a, 1, 2), REPEAT('x', 2), CASE WHEN b THEN 1 END FROM t FOR UPDATE", "SELECT `end`, t.end, @begin FROM t"}},
        {"CREATE TABLE t (trigger INT, event INT); SELECT 1", {"CREATE TABLE t (trigger INT, event INT)", "SELECT 1"}},
        {"CREATE VIEW v AS SELECT CASE WHEN a THEN 1 END AS c FROM t; SELECT 2",
         {"CREATE VIEW v AS SELECT CASE WHEN a THEN 1 END AS c FROM t", "SELECT 2"}},
        {"CREATE PROCEDURE open() BEGIN SELECT 1;", {"CREATE PROCEDURE open() BEGIN SELECT 1;"}},
    };
    // MariaDB's own forms are read under the mysql dialect too; there is no separate one for them
    // here.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitSQLStatements(c.text, SplitterDialect::mysql), c.statements);
    }
}

// The mysql client's DELIMITER lines: between statements, at the start of a line, they set what
// ends the statements that follow, whose text then goes whole to the server.
TEST(SQLStatementSplitter, MySQLDelimiterLines)
{
    // The command is matched in any letter case, with blanks before it, and the blanks and
    // carriage return after "$$" are not part of the delimiter. A comment line ahead of it still
    // counts as being between statements. Under "//" a quoted '//' is kept but a bare one splits,
    // so "1 // 2 AS b//" gives two pieces. With no delimiter after it, the word is ordinary
    // statement text.
    const struct {
        QString text;
        QStringList statements;
    } cases[] = {
        {"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\ndelimiter ;\nSELECT 2;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; END", "SELECT 2"}},
        {"  Delimiter $$  \r\nSELECT 1; SELECT 2$$\n-- done\nDELIMITER ;\nSELECT 3", {"SELECT 1; SELECT 2", "SELECT 3"}},
        {"DELIMITER //\nSELECT '//' AS a, 1 // 2 AS b//", {"SELECT '//' AS a, 1", "2 AS b"}},
        {"DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END "
         "*/;;\nDELIMITER ;",
         {"/*!50003 CREATE*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END */"}},
        // Inside a statement the word is no command.
        {"SELECT 1 AS x,\n  delimiter FROM d; SELECT 2", {"SELECT 1 AS x,\n  delimiter FROM d", "SELECT 2"}},
        {"SELECT 1 delimiter //\nSELECT 2", {"SELECT 1 delimiter //\nSELECT 2"}},
        {"DELIMITER\nSELECT 1", {"DELIMITER\nSELECT 1"}},
    };
    // The DELIMITER lines themselves never appear among the expected statements. With ";;" set,
    // the single semicolon inside the trigger's body no longer ends anything.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitSQLStatements(c.text, SplitterDialect::mysql), c.statements);
    }
    // SQLite's shell has no such command.
    EXPECT_EQ(splitSQLStatements("DELIMITER //\nSELECT 1; SELECT 2", SplitterDialect::sqlite),
              (QStringList{"DELIMITER //\nSELECT 1", "SELECT 2"}));
}

// MySQL's quotes read by the session's sql_mode: NO_BACKSLASH_ESCAPES makes a backslash an ordinary
// character of '...' and "...", ANSI_QUOTES makes "..." a quoted name, whose backslashes are its own.
TEST(SQLStatementSplitter, MySQLQuotesBySqlMode)
{
    // Both flags state what is allowed, so they run opposite to the sql_mode names:
    // NO_BACKSLASH_ESCAPES is backslashEscapes false, and ANSI_QUOTES is doubleQuotedStrings
    // false. The default reading has both true.
    const auto reading = [](bool backslashEscapes, bool doubleQuotedStrings) {
        return sql::LexicalReading{.dialect = sql::LexicalDialect::mysql, .backslashEscapes = backslashEscapes,
                                   .doubleQuotedStrings = doubleQuotedStrings};
    };
    const sql::LexicalReading byDefault = reading(true, true), noEscapes = reading(false, true), ansi = reading(true, false),
                              ansiNoEscapes = reading(false, false);
    const struct {
        QString text;
        // The readings that must all give the same statements; a text whose result depends on the
        // mode appears in several rows with the readings shared out between them.
        QList<sql::LexicalReading> readings;
        QStringList statements;
    } cases[] = {
        {"SELECT 'a\\'; SELECT 2", {byDefault, ansi}, {"SELECT 'a\\'; SELECT 2"}},
        {"SELECT 'a\\'; SELECT 2", {noEscapes, ansiNoEscapes}, {"SELECT 'a\\'", "SELECT 2"}},
        // A doubled quote after a backslash: one string without escapes, a string and more text with them.
        {"SELECT 'a\\''; SELECT 2'", {noEscapes, ansiNoEscapes}, {"SELECT 'a\\''; SELECT 2'"}},
        {"SELECT 'a\\''; SELECT 2'", {byDefault, ansi}, {"SELECT 'a\\''", "SELECT 2'"}},
        {"SELECT \"a\\\"; SELECT 2", {byDefault}, {"SELECT \"a\\\"; SELECT 2"}},
        {"SELECT \"a\\\"; SELECT 2", {noEscapes, ansi, ansiNoEscapes}, {"SELECT \"a\\\"", "SELECT 2"}},
        // Under ANSI_QUOTES alone '...' still takes escapes.
        {"SELECT 'x\\'; y' FROM \"t\\\"; SELECT 2", {ansi}, {"SELECT 'x\\'; y' FROM \"t\\\"", "SELECT 2"}},
        {"SELECT \"a\"\";b\"; SELECT `c\\`; SELECT 3", {byDefault, noEscapes, ansi, ansiNoEscapes},
         {"SELECT \"a\"\";b\"", "SELECT `c\\`", "SELECT 3"}},
        // DELIMITER lines and compound bodies read alike.
        {"DELIMITER //\nCREATE PROCEDURE p() SELECT 'C:\\' AS path//\nDELIMITER ;\nSELECT 2", {noEscapes, ansiNoEscapes},
         {"CREATE PROCEDURE p() SELECT 'C:\\' AS path", "SELECT 2"}},
        {"CREATE PROCEDURE p() BEGIN SELECT \"a\\\"; SELECT 'b\\'; END; SELECT 2", {ansiNoEscapes},
         {"CREATE PROCEDURE p() BEGIN SELECT \"a\\\"; SELECT 'b\\'; END", "SELECT 2"}},
    };
    // Take 'a\''; SELECT 2'. Without escapes the two quotes after the backslash are a doubled
    // quote, so the string runs on to the last quote and there is one statement. With escapes the
    // first of them is escaped and the second closes the string, so the semicolon splits and the
    // stray quote at the end stays in the second piece.
    for (const auto &c : cases) {
        for (const sql::LexicalReading &r : c.readings) {
            // The same text runs under several readings, so the trace names the modes that are on;
            // the text alone would not tell which run failed.
            SCOPED_TRACE(c.text.toStdString() + (r.backslashEscapes ? "" : ", NO_BACKSLASH_ESCAPES")
                         + (r.doubleQuotedStrings ? "" : ", ANSI_QUOTES"));
            QStringList texts;
            // Only the texts are compared here; the end and the delimiter of a statement are
            // checked further down.
            for (const MySQLTextStatement &statement : mysqlStatementsOf(c.text, r))
                texts.append(statement.text);
            EXPECT_EQ(texts, c.statements);
        }
    }
    // Each statement says where its piece ends and what ends a statement there; the text read on from
    // one reads as the rest of the whole.
    const QString text = QStringLiteral("SELECT 1;\nDELIMITER //\nSELECT 'a\\'//\nSELECT 3//\nDELIMITER ;\nSELECT 4");
    // Four statements are expected, as the two DELIMITER lines yield none. The reading without
    // escapes matters: with them the backslash in 'a\' would take the closing quote and the string
    // would run on past the "//".
    const QList<MySQLTextStatement> whole = mysqlStatementsOf(text, noEscapes);
    // Fatal, because the at() calls below need these elements to exist.
    ASSERT_EQ(whole.size(), 4);
    // "SELECT 1;" fills positions 0 to 8, so the end is 9, just past the semicolon and not at the
    // end of the trimmed text.
    EXPECT_EQ(whole.at(0).end, 9);
    EXPECT_EQ(whole.at(0).delimiter, ";");
    EXPECT_EQ(whole.at(1).text, "SELECT 'a\\'");
    // The delimiter is the one in force where the statement ended, so the first reports ";"
    // although a DELIMITER line follows it.
    EXPECT_EQ(whole.at(1).delimiter, "//");
    // The end also skips a delimiter of two characters, which leaves the newline after "//" as the
    // next one.
    EXPECT_EQ(text.mid(whole.at(1).end, 1), "\n");
    // The whole text is passed again with the statement to go on from. After the second one, a
    // position alone would not tell that "//" still ends statements, so the delimiter has to
    // travel with it. For the last statement mid(4) is empty, so reading on must give nothing.
    for (qsizetype i = 0; i < whole.size(); ++i)
        EXPECT_EQ(mysqlStatementsOf(text, noEscapes, &whole.at(i)), whole.mid(i + 1));
    // The editor's default reading is the server's default sql_mode.
    EXPECT_EQ(splitSQLStatements("SELECT 'a\\'; SELECT 2", SplitterDialect::mysql), QStringList{"SELECT 'a\\'; SELECT 2"});
}

// The key is matched with its exact letter case, so "RawQuery" is an ordinary entry: it survives
// the removal and is not taken for a raw query.
TEST(SQLStatementSplitter, RawQueryKey)
{
    const DatabaseValueMap filter{{"status", DatabaseValue::makeString("on")},
                                  {"rawQuery", DatabaseValue::makeString("  ")},
                                  {"RawQuery", DatabaseValue::makeInt(1)}};
    const DatabaseValueMap rest = removingRawQueryKey(filter);
    // The keys are expected in the order they were put in; sorted, "RawQuery" would come before
    // "status".
    EXPECT_EQ(rest.keys(), (QStringList{"status", "RawQuery"}));
    // A text of only blanks counts as no raw query, although its key is still removed from the map
    // above.
    EXPECT_FALSE(rawQueryText(filter));
    // A value that is not a string gives no text either; the number is not converted to "3".
    EXPECT_FALSE(rawQueryText(DatabaseValueMap{{"rawQuery", DatabaseValue::makeInt(3)}}));
    // Blanks are ignored only when deciding whether there is a query. The text itself comes back
    // untrimmed.
    EXPECT_EQ(rawQueryText(DatabaseValueMap{{"rawQuery", DatabaseValue::makeString(" SELECT 1 ")}}), " SELECT 1 ");
}
