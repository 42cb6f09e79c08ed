#include "drivers/mysql/MySQLNamedTables.h"

#include <gtest/gtest.h>

namespace {

// The names, "database.name" where qualified, sorted and joined by spaces.
std::string namesOf(const char *statement)
{
    QStringList names;
    for (const sql::StatementName &name : mysql::tablesNamedIn(QString::fromUtf8(statement)))
        names.append(name.schema ? *name.schema + QLatin1Char('.') + name.name : name.name);
    names.sort();
    return names.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// A missed table may let a view's stored code run unseen, so every place a statement reads or
// writes a table counts; a keyword, a column or an alias taken for a name makes a view of that name
// seem read.
TEST(MySQLNamedTables, OnlyWhereAStatementNamesATable)
{
    const struct {
        const char *statement;
        const char *names;
    } cases[] = {
        // Keywords, variables, columns and aliases name nothing.
        {"SET SESSION time_zone = '+00:00'", ""},
        {"SET SESSION time_zone = DEFAULT, @processlist = 1", ""},
        {"SELECT 1 AS processlist", ""},
        {"SELECT 1 session, NOW() FROM DUAL", ""},
        {"SELECT session.n FROM plain AS session JOIN t processlist ON session.n = processlist.n", "plain t"},
        {"SELECT EXTRACT(YEAR FROM d), TRIM(' ' FROM s), SUBSTRING(s FROM 2) FROM t", "t"},
        {"SELECT a INTO @x FROM t", "t"},
        {"SELECT a FROM t INTO OUTFILE '/tmp/f'", "t"},
        {"SELECT a FROM t FOR UPDATE", "t"},
        {"SELECT REPLACE(a, 'x', 'y'), INSERT(a, 1, 1, 'z') FROM t", "t"},
        // Table lists, joins and what they nest.
        {"SELECT * FROM a, `db`.b AS x, c y", "a c db.b"},
        {"SELECT * FROM a LEFT JOIN b ON a.id = b.id, c NATURAL JOIN d STRAIGHT_JOIN e", "a b c d e"},
        {"SELECT * FROM a JOIN b USING (id), c", "a b c"},
        {"SELECT * FROM (a, b) JOIN (c JOIN d ON c.x = d.x) ON TRUE", "a b c d"},
        {"SELECT * FROM { OJ a LEFT OUTER JOIN b ON a.x = b.x }", "a b"},
        {"SELECT * FROM oj, lateral, t, LATERAL (SELECT * FROM u) AS l", "lateral oj t u"},
        {"INSERT INTO dumpfile SELECT * FROM outfile", "dumpfile outfile"},
        {"SELECT * FROM a USE INDEX FOR ORDER BY (i), b FORCE INDEX FOR JOIN (j), c", "a b c"},
        {"SELECT * FROM a PARTITION (p1, p2), b FOR SYSTEM_TIME ALL, c", "a b c"},
        {"SELECT * FROM (SELECT x, y FROM a) AS d, b, JSON_TABLE('[]', '$[*]' COLUMNS (v INT PATH '$')) AS j", "a b"},
        {"SELECT * FROM t WHERE x IN (SELECT x FROM u) AND EXISTS (SELECT 1 FROM v, w)", "t u v w"},
        {"SELECT (SELECT MAX(x) FROM u), f.y FROM t AS f WHERE x IN ((SELECT x FROM v) UNION SELECT x FROM w)",
         "t u v w"},
        {"WITH c AS (SELECT * FROM a) SELECT * FROM c, b", "a b c"},
        {"SELECT * FROM a UNION SELECT * FROM b EXCEPT TABLE c", "a b c"},
        {"SELECT * FROM db.sch.t", "sch.t"},
        {"SELECT * FROM 1abc", "1abc abc"},
        {"SELECT * FROM /*!50000 v */", "v"},
        {"/*!50000 SELECT session FROM v */", "v"},
        {"SELECT * FROM `a``b`, \"c\"", "a`b c"},
        {"SET @x = (SELECT COUNT(*) FROM v)", "v"},
        {"DO (SELECT f FROM v)", "v"},
        // The tables statements write, and the views they read.
        {"INSERT LOW_PRIORITY IGNORE INTO db.t (a, b) SELECT a, b FROM u, w", "db.t u w"},
        {"INSERT t VALUES (1), (2) ON DUPLICATE KEY UPDATE a = VALUES(a), b = 2", "t"},
        {"REPLACE INTO t SET a = 1", "t"},
        {"UPDATE LOW_PRIORITY a, b SET a.x = b.x, a.y = 1 WHERE a.id = b.id", "a b"},
        {"UPDATE a JOIN b ON a.id = b.id SET a.x = (SELECT MAX(y) FROM c)", "a b c"},
        {"DELETE a, b FROM a JOIN b ON a.id = b.id", "a b"},
        {"DELETE FROM a USING a JOIN b ON a.id = b.id", "a b"},
        {"DELETE FROM t WHERE id IN (SELECT id FROM v) RETURNING id", "t v"},
        {"WITH c AS (SELECT 1 AS id) DELETE FROM t WHERE id IN (SELECT id FROM c)", "c t"},
        {"LOAD DATA LOCAL INFILE 'f' REPLACE INTO TABLE t", "t"},
        {"CREATE TABLE n AS SELECT * FROM v", "v"},
        {"SET STATEMENT max_statement_time = 5 FOR SELECT * FROM v", "v"},
        // What listings and descriptions name.
        {"DESCRIBE db.t", "db.t"},
        {"EXPLAIN SELECT * FROM t", "t"},
        {"EXPLAIN FORMAT=JSON UPDATE t SET a = 1", "t"},
        {"SHOW COLUMNS FROM t IN db", "db t"},
        {"SHOW CREATE VIEW v", "v"},
        {"SHOW TABLE STATUS", ""},
        {"HANDLER t OPEN", "t"},
        // Other kinds of statement give every name.
        {"LOCK TABLES t READ", "LOCK READ TABLES t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(namesOf(c.statement), c.names);
    }
}
