#include "drivers/sql/SQLStatementSplitter.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

TEST(SQLStatementSplitter, Table)
{
    const struct {
        SQLDialect dialect;
        QString text;
        QStringList statements;
    } cases[] = {
        {SQLDialect::mysql, "", {}},
        {SQLDialect::mysql, " ; ;\n;", {}},
        {SQLDialect::mysql, "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {SQLDialect::mysql, "  SELECT 1 ;\n\n", {"SELECT 1"}},
        {SQLDialect::mysql, "SELECT 'a;b'; SELECT \"c;d\"", {"SELECT 'a;b'", "SELECT \"c;d\""}},
        {SQLDialect::mysql, "SELECT 'it''s; fine'; SELECT 2", {"SELECT 'it''s; fine'", "SELECT 2"}},
        // A backslash escapes the quote inside MySQL strings.
        {SQLDialect::mysql, "SELECT 'a\\';b'; SELECT 2", {"SELECT 'a\\';b'", "SELECT 2"}},
        {SQLDialect::mysql, "SELECT `we;ird` FROM t; SELECT 2", {"SELECT `we;ird` FROM t", "SELECT 2"}},
        {SQLDialect::mysql, "SELECT 1 -- no; split\n; SELECT 2", {"SELECT 1 -- no; split", "SELECT 2"}},
        {SQLDialect::mysql, "SELECT 1 # hash; comment\n;", {"SELECT 1 # hash; comment"}},
        {SQLDialect::mysql, "SELECT /* a; b */ 1; SELECT 2", {"SELECT /* a; b */ 1", "SELECT 2"}},
        {SQLDialect::mysql, "SELECT 1; -- only a comment", {"SELECT 1"}},
        {SQLDialect::mysql, "/* hint */; SELECT 2", {"SELECT 2"}},
        {SQLDialect::mysql, "/*!40101 SET NAMES utf8 */; SELECT 2", {"/*!40101 SET NAMES utf8 */", "SELECT 2"}},
        // "--" without a blank after it is arithmetic in MySQL.
        {SQLDialect::mysql, "SELECT 1--1; SELECT 2", {"SELECT 1--1", "SELECT 2"}},
        {SQLDialect::mysql, "SELECT 'unterminated; still", {"SELECT 'unterminated; still"}},
        {SQLDialect::sqlite, "SELECT [a;b] FROM t; SELECT 2", {"SELECT [a;b] FROM t", "SELECT 2"}},
        // SQLite strings know no backslash escapes, and # is no comment.
        {SQLDialect::sqlite, "SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
        {SQLDialect::sqlite, "SELECT 1 #x; SELECT 2", {"SELECT 1 #x", "SELECT 2"}},
        {SQLDialect::sqlite, "SELECT 1--c;\n; SELECT \"x;\"\"y\"", {"SELECT 1--c;", "SELECT \"x;\"\"y\""}},
        {SQLDialect::sqlite, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END; SELECT 2",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END", "SELECT 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitSQLStatements(c.text, c.dialect), c.statements);
    }
}

TEST(SQLStatementSplitter, RawQueryKey)
{
    const DatabaseValueMap filter{{"status", DatabaseValue::makeString("on")},
                                  {"rawQuery", DatabaseValue::makeString("  ")},
                                  {"RawQuery", DatabaseValue::makeInt(1)}};
    const DatabaseValueMap rest = removingRawQueryKey(filter);
    EXPECT_EQ(rest.keys(), (QStringList{"status", "RawQuery"}));
    EXPECT_FALSE(rawQueryText(filter));
    EXPECT_FALSE(rawQueryText(DatabaseValueMap{{"rawQuery", DatabaseValue::makeInt(3)}}));
    EXPECT_EQ(rawQueryText(DatabaseValueMap{{"rawQuery", DatabaseValue::makeString(" SELECT 1 ")}}), " SELECT 1 ");
}
