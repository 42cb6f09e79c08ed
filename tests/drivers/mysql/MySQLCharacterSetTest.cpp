#include "drivers/mysql/MySQLDriver.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

// The program reads and writes UTF-8 whatever the editor runs: a statement that would give the
// session another character set is refused, one that changes it out of sight (a procedure, a
// stored function in a query or in a statement without rows) has utf8mb4 set back, and then every
// read and every save of Latin and Japanese text keeps its characters.

namespace {

const QString typed = QStringLiteral("naïve 日本");
const QString typedHex = QStringLiteral("6E61C3AF766520E697A5E69CAC");

class MySQLCharacterSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<TestServers::Address> found = TestServers::find("TAVO_TEST_MYSQL");
        if (!found) {
            if (TestServers::runningUnderCI())
                FAIL() << "TAVO_TEST_MYSQL_* is not set: the test server did not start";
            GTEST_SKIP() << "TAVO_TEST_MYSQL_* is not set; run scripts/test-servers start";
        }
        server = *found;
        database = QStringLiteral("tavo_charset_") + TestServers::uniqueSuffix();
        owner.connect(TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included));
        // A database in latin1, the server's default here, as SET CHARACTER SET then takes it for
        // the connection; the table holds utf8mb4.
        owner.executeRawQuery(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET latin1").arg(database), std::nullopt);
        owner.selectDatabase(database);
        for (const char *statement : {
                 "CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(40) CHARACTER SET utf8mb4)",
                 "CREATE PROCEDURE latin1_names() BEGIN SET NAMES latin1; END",
                 "CREATE PROCEDURE latin1_rows() BEGIN SET character_set_results = latin1; SELECT 1 AS one; END",
                 "CREATE FUNCTION latin1_results() RETURNS INT BEGIN SET character_set_results = latin1; RETURN 1; END",
                 "CREATE PROCEDURE latin1_then_fail() BEGIN SET character_set_results = latin1; "
                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'failed after the change'; END",
             })
            owner.executeRawQuery(QString::fromUtf8(statement), std::nullopt);
        driver.connect(TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included, database));
    }

    void TearDown() override
    {
        if (database.isEmpty())
            return;
        driver.disconnect();
        owner.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database), std::nullopt);
        owner.disconnect();
    }

    QList<QueryResult> run(const QString &statement) { return driver.executeRawQuery(statement, std::nullopt); }

    // The editor's session reads and sends in utf8mb4.
    void expectEditorReadsKept()
    {
        EXPECT_EQ(firstCell(run(QStringLiteral("SELECT 'naïve 日本' AS v"))), typed) << "the editor's read";
        EXPECT_EQ(firstCell(run(QStringLiteral("SELECT CONCAT_WS(',', @@character_set_client, @@character_set_connection, "
                                               "@@character_set_results) AS v"))),
                  "utf8mb4,utf8mb4,utf8mb4");
    }

    // Saves and reads of the text, each through the program's session: the editor's INSERT (as Copy
    // as INSERT runs back), the grid's insert and update, then the grid's page and a read-only query.
    void expectSavesKept(int id)
    {
        run(QStringLiteral("INSERT INTO t VALUES (%1, 'naïve 日本')").arg(id));
        driver.insertDocument(QStringLiteral("t"), std::nullopt,
                              {{QStringLiteral("id"), DatabaseValue::makeInt(id + 1)}, {QStringLiteral("s"), DatabaseValue::makeString(typed)}});
        run(QStringLiteral("INSERT INTO t VALUES (%1, NULL)").arg(id + 2));
        driver.updateDocument(QStringLiteral("t"), std::nullopt, DatabaseRecordID{"id", DatabaseValue::makeInt(id + 2)},
                              {{QStringLiteral("s"), DatabaseValue::makeString(typed)}});
        const QueryResult stored =
            owner.executeRawQuery(QStringLiteral("SELECT id, HEX(s) AS hex FROM t WHERE id >= %1 AND id < %2 ORDER BY id").arg(id).arg(id + 3),
                                  std::nullopt)
                .first();
        ASSERT_EQ(stored.rowCount(), 3);
        for (qint64 row = 0; row < 3; ++row)
            EXPECT_EQ(cellText(stored, row, QStringLiteral("hex")), typedHex) << "the save of row " << row << " (editor, grid insert, grid update)";
        const QueryResult page =
            driver.findDocuments(QStringLiteral("t"), std::nullopt, {{QStringLiteral("id"), DatabaseValue::makeInt(id)}}, 0, 10, std::nullopt, true);
        EXPECT_EQ(cellText(page, 0, QStringLiteral("s")), typed) << "the grid's page";
        EXPECT_EQ(cellText(driver.executeReadOnlyQuery(QStringLiteral("SELECT s FROM t WHERE id = %1").arg(id + 1), std::nullopt), 0,
                           QStringLiteral("s")),
                  typed)
            << "a read-only query";
    }

    TestServers::Address server;
    QString database;
    MySQLDriver owner;
    MySQLDriver driver;
};

TEST_F(MySQLCharacterSet, TheEditorNeverChangesTheProgramsCharacterSet)
{
    const char *const refused = "Tavo keeps the connection's character set at utf8mb4";
    const struct {
        std::vector<const char *> runs;
        const char *failure; // of the last run, a part of its message; none for a run without one
    } cases[] = {
        {{"SET NAMES latin1"}, refused},
        {{"SET CHARACTER SET latin1"}, refused},
        {{"SET CHARSET 'sjis'"}, refused},
        {{"SET character_set_client = latin1"}, refused},
        {{"SET SESSION character_set_connection = 'latin1'"}, refused},
        {{"SET @@character_set_results = latin1"}, refused},
        {{"SET @@session.character_set_results := NULL"}, refused},
        {{"SET @a = 1, LOCAL character_set_client = DEFAULT"}, refused},
        {{"SET collation_connection = latin1_swedish_ci"}, refused},
        {{"/*!40101 SET NAMES latin1 */"}, refused},
        {{"BEGIN", "SET NAMES latin1"}, refused},
        {{"SET STATEMENT character_set_results = latin1 FOR SELECT 'naïve 日本' AS v"}, refused},
        {{"SET NAMES utf8mb4"}, nullptr},
        {{"SET NAMES 'utf8mb4' COLLATE 'utf8mb4_bin'"}, nullptr},
        {{"SET @character_set_client = 'latin1'"}, nullptr},
        // utf8 (utf8mb3), as an older dump sets it, runs; the session goes back to utf8mb4 at once.
        {{"/*!40101 SET NAMES utf8 */"}, nullptr},
        {{"SET NAMES utf8mb3"}, nullptr},
        {{"SET NAMES 'utf8' COLLATE 'utf8_general_ci'"}, nullptr},
        {{"SET character_set_client = utf8"}, nullptr},
        {{"SET character_set_results = utf8mb3, collation_connection = utf8mb3_bin"}, nullptr},
        {{"SET STATEMENT character_set_client = utf8 FOR SELECT 'naïve 日本' AS v"}, refused},
        // A dump's put-back of what it saved runs; another set than utf8mb4 goes back at once.
        {{"SET @saved_cs_client = @@character_set_client", "SET character_set_client = @saved_cs_client"}, nullptr},
        {{"SET @saved = 'latin1'", "SET SESSION character_set_results = @saved"}, nullptr},
        // The server does not report the connection's collation: its set is asked for.
        {{"SET @saved_col = 'latin1_swedish_ci'", "SET collation_connection = @saved_col"}, nullptr},
        // In a latin1 database the connection takes latin1, which goes back at once.
        {{"SET CHARACTER SET utf8mb4"}, nullptr},
        {{"CALL latin1_names()"}, nullptr},
        {{"CALL latin1_rows()"}, nullptr},
        {{"SELECT latin1_results() AS v"}, nullptr},
        {{"DO latin1_results()"}, nullptr},
        {{"BEGIN", "SELECT latin1_results() AS v"}, nullptr},
        {{"CALL latin1_then_fail()"}, "failed after the change"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runs.back());
        for (size_t at = 0; at < c.runs.size(); ++at) {
            const QString failure = failureOf([&] { run(QString::fromUtf8(c.runs[at])); });
            if (at + 1 < c.runs.size() || !c.failure) {
                EXPECT_EQ(failure, QString()) << c.runs[at];
                continue;
            }
            EXPECT_TRUE(failure.contains(QString::fromUtf8(c.failure))) << failure.toStdString();
        }
        expectEditorReadsKept();
        run(QStringLiteral("ROLLBACK"));
        expectSavesKept(id);
        id += 10;
    }
}

// A procedure's rows after it changed the character set come in that set; those before it, and
// every read after it, in utf8mb4.
TEST_F(MySQLCharacterSet, AProceduresChangeGoesBackBeforeTheNextStatement)
{
    run(QStringLiteral("CREATE PROCEDURE mixed() BEGIN SELECT 'naïve 日本' AS v; SET character_set_results = latin1; END"));
    EXPECT_EQ(firstCell(run(QStringLiteral("CALL mixed()"))), typed);
    EXPECT_EQ(firstCell(run(QStringLiteral("SELECT @@character_set_results AS v"))), "utf8mb4");
    // The grid's page right after it, with no statement of the editor between.
    run(QStringLiteral("INSERT INTO t VALUES (1, 'naïve 日本')"));
    run(QStringLiteral("CALL mixed()"));
    EXPECT_EQ(cellText(driver.findDocuments(QStringLiteral("t"), std::nullopt, {}, 0, 10, std::nullopt, true), 0, QStringLiteral("s")), typed);
}

// A dump of MySQL 5.7 or an older MariaDB, written in utf8 (utf8mb3), restores through the editor
// as the mariadb client restores it: the same bytes in a utf8 and a latin1 column, and in a view.
TEST_F(MySQLCharacterSet, AnOlderUtf8DumpRestoresAsTheClientRestoresIt)
{
    const QString dump = QStringLiteral(R"(-- MySQL dump 10.13  Distrib 5.7.44, for Linux (x86_64)
/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;
/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;
/*!40101 SET NAMES utf8 */;
/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;
/*!40103 SET TIME_ZONE='+00:00' */;
/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;
DROP TABLE IF EXISTS `city`;
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8 */;
CREATE TABLE `city` (
  `id` int(11) NOT NULL,
  `name` varchar(50) NOT NULL COMMENT 'ville, 都市',
  `latin` varchar(50) CHARACTER SET latin1 NOT NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;
/*!40101 SET character_set_client = @saved_cs_client */;
LOCK TABLES `city` WRITE;
/*!40000 ALTER TABLE `city` DISABLE KEYS */;
INSERT INTO `city` VALUES (1,'naïve 日本','Zürich'),(2,'Ελληνικά — “€”','façade ½');
/*!40000 ALTER TABLE `city` ENABLE KEYS */;
UNLOCK TABLES;
/*!50001 SET @saved_cs_client          = @@character_set_client */;
/*!50001 SET @saved_cs_results         = @@character_set_results */;
/*!50001 SET @saved_col_connection     = @@collation_connection */;
/*!50001 SET character_set_client      = utf8 */;
/*!50001 SET character_set_results     = utf8 */;
/*!50001 SET collation_connection      = utf8_general_ci */;
/*!50001 CREATE ALGORITHM=UNDEFINED */
/*!50001 VIEW `city_label` AS select `city`.`id` AS `id`,concat(`city`.`name`,' → ',`city`.`latin`) AS `label` from `city` */;
/*!50001 SET character_set_client      = @saved_cs_client */;
/*!50001 SET character_set_results     = @saved_cs_results */;
/*!50001 SET collation_connection      = @saved_col_connection */;
/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;
/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;
/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;
/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;
/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;
)");
    const QString byClient = database + QStringLiteral("_client");
    owner.executeRawQuery(QStringLiteral("CREATE DATABASE `%1`").arg(byClient), std::nullopt);
    QProcess client;
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--host=") + server.host,
                                              QStringLiteral("--port=%1").arg(server.port), QStringLiteral("--user=") + server.user,
                                              QStringLiteral("--password=") + server.password, byClient});
    ASSERT_TRUE(client.waitForStarted(10000)) << client.errorString().toStdString();
    client.write(dump.toUtf8());
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(60000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

    EXPECT_EQ(failureOf([&] { run(dump); }), QString()) << "the editor's restore";
    expectEditorReadsKept();

    const auto stored = [&](const QString &in) {
        return owner
            .executeRawQuery(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', c.id, HEX(c.name), HEX(c.latin), HEX(v.label)) ORDER BY c.id) AS v, "
                                            "(SELECT HEX(COLUMN_COMMENT) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                                            "AND TABLE_NAME = 'city' AND COLUMN_NAME = 'name') AS comment "
                                            "FROM `%1`.city c JOIN `%1`.city_label v ON v.id = c.id")
                                 .arg(in),
                             std::nullopt)
            .first();
    };
    const QueryResult restored = stored(database);
    const QueryResult clients = stored(byClient);
    owner.executeRawQuery(QStringLiteral("DROP DATABASE `%1`").arg(byClient), std::nullopt);
    EXPECT_TRUE(cellText(restored, 0, QStringLiteral("v")).startsWith(QStringLiteral("1:") + typedHex + QLatin1Char(':')))
        << cellText(restored, 0, QStringLiteral("v")).toStdString();
    EXPECT_EQ(cellText(restored, 0, QStringLiteral("v")), cellText(clients, 0, QStringLiteral("v")));
    EXPECT_EQ(cellText(restored, 0, QStringLiteral("comment")), cellText(clients, 0, QStringLiteral("comment")));
}

} // namespace
