#include "drivers/mysql/MySQLScriptText.h"

#include "model/DatabaseError.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

// The editor's MySQL text is read one statement at a time, as the session's sql_mode reads its quotes
// once the statements before it ran.

namespace {

sql::LexicalReading scriptReading(bool backslashEscapes, bool doubleQuotedStrings)
{
    return sql::LexicalReading{.dialect = sql::LexicalDialect::mysql, .backslashEscapes = backslashEscapes,
                               .doubleQuotedStrings = doubleQuotedStrings};
}

// The statements as given, with the session's reading changed as each one named in changes ran.
QStringList scriptStatementsRun(const QString &text, sql::LexicalReading reading,
                                const QList<std::pair<QString, sql::LexicalReading>> &changes, QList<qsizetype> *counts = nullptr)
{
    mysql::MySQLScriptText script(text, [&] { return QList<sql::LexicalReading>{reading}; });
    QStringList ran;
    while (const std::optional<QString> statement = script.next()) {
        ran.append(*statement);
        for (const auto &[trigger, next] : changes)
            if (*statement == trigger)
                reading = next;
        if (counts)
            counts->append(script.count());
    }
    return ran;
}

} // namespace

TEST(MySQLScriptText, AStatementThatChangesTheSqlModeHasTheRestReadAnew)
{
    const sql::LexicalReading byDefault = scriptReading(true, true), noEscapes = scriptReading(false, true),
                              ansi = scriptReading(true, false);
    QList<qsizetype> counts;
    EXPECT_EQ(scriptStatementsRun("SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'a\\'; SELECT 2", byDefault,
                                  {{"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", noEscapes}}, &counts),
              (QStringList{"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", "SELECT 'a\\'", "SELECT 2"}));
    // Read before the change, the text held two statements; read anew after it, three.
    EXPECT_EQ(counts, (QList<qsizetype>{2, 3, 3}));
    // A dump sets its own mode back mid-text, under a DELIMITER of its own.
    const QString dump = QStringLiteral(
        "/*!40101 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\nINSERT INTO t VALUES ('it\\'s; \\\\');\n"
        "/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */ ;\nDELIMITER ;;\nCREATE PROCEDURE p()\nSELECT 'C:\\' AS path\n;;\n"
        "DELIMITER ;\n/*!50003 SET sql_mode = @saved_sql_mode */ ;\nSELECT 'x\\'y'");
    EXPECT_EQ(scriptStatementsRun(dump, noEscapes,
                                  {{"/*!40101 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */", byDefault},
                                   {"/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */", noEscapes},
                                   {"/*!50003 SET sql_mode = @saved_sql_mode */", byDefault}}),
              (QStringList{"/*!40101 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */", "INSERT INTO t VALUES ('it\\'s; \\\\')",
                           "/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */", "CREATE PROCEDURE p()\nSELECT 'C:\\' AS path",
                           "/*!50003 SET sql_mode = @saved_sql_mode */", "SELECT 'x\\'y'"}));
    EXPECT_EQ(scriptStatementsRun("SET sql_mode = 'ANSI_QUOTES'; SELECT \"a\\\" FROM t; SELECT 2", byDefault,
                                  {{"SET sql_mode = 'ANSI_QUOTES'", ansi}}),
              (QStringList{"SET sql_mode = 'ANSI_QUOTES'", "SELECT \"a\\\" FROM t", "SELECT 2"}));
}

TEST(MySQLScriptText, ATextReadOtherwiseUnderAModeTheSessionDidNotTellIsRefused)
{
    const QList<sql::LexicalReading> eitherQuotes = {scriptReading(true, true), scriptReading(true, false)};
    EXPECT_TRUE(mysql::MySQLScriptText("SELECT \"a\"; SELECT 'b\\''", [&] { return eitherQuotes; }).readable());
    EXPECT_FALSE(mysql::MySQLScriptText("SELECT \"a\\\"; SELECT 2", [&] { return eitherQuotes; }).readable());
    EXPECT_EQ(mysql::readOnlyStatementOf("SELECT \"a\" AS b", eitherQuotes), "SELECT \"a\" AS b");
    try {
        mysql::readOnlyStatementOf("SELECT \"a\\\"; SELECT 2", eitherQuotes);
        ADD_FAILURE() << "read";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.contains(QStringLiteral("ANSI_QUOTES"))) << error.message.toStdString();
    }
    // Told, the session's own reading alone decides: one statement of a string holding a semicolon.
    EXPECT_EQ(mysql::readOnlyStatementOf("SELECT 'it\\'s; x'", {scriptReading(true, true)}), "SELECT 'it\\'s; x'");
    EXPECT_EQ(mysql::readOnlyStatementOf("SELECT 'C:\\', 2", {scriptReading(false, true)}), "SELECT 'C:\\', 2");
}
