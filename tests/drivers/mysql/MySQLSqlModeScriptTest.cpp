#include "drivers/mysql/MySQLDriver.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ScratchServer.h"
#include "support/TestServers.h"

#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

// The editor's MySQL text runs as the server reads it under the session's sql_mode: with
// NO_BACKSLASH_ESCAPES a backslash is an ordinary character of a string, with ANSI_QUOTES "..." is a
// name; a SET in the text, the server's default and a dump's own settings mid-text all count.

namespace {

// A server the test reaches with the mariadb programs as well as with the driver.
struct SqlModeServer {
    QString host;
    int port = 0;
    QString user;
    std::optional<QString> password;

    QString url(const QString &database) const
    {
        const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
        // A scratch server, reached without a password, has no certificates.
        return QStringLiteral("mysql://") + encoded(user) + (password ? QLatin1Char(':') + encoded(*password) : QString())
            + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + encoded(database)
            + (password ? QString() : QStringLiteral("?sslmode=disable"));
    }
    QStringList clientOptions() const
    {
        QStringList options{QStringLiteral("--no-defaults"), QStringLiteral("--host=") + host, QStringLiteral("--port=%1").arg(port),
                            QStringLiteral("--user=") + user};
        if (password)
            options.append(QStringLiteral("--password=") + *password);
        return options;
    }
};

SqlModeServer sqlModeServerOf(const TestServers::Address &address)
{
    return {address.host, address.port, address.user, address.password};
}

// The program's output, or a failure of the test and nothing.
QString sqlModeProgramOutput(const QString &program, const QStringList &arguments, const QString &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        return {};
    }
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

class SqlModeDatabases {
public:
    explicit SqlModeDatabases(const SqlModeServer &server) : m_server(server)
    {
        m_admin.connect(server.url(QStringLiteral("tavo_test")));
    }
    ~SqlModeDatabases()
    {
        for (const QString &name : std::as_const(m_names))
            m_admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name), std::nullopt);
    }
    QString create(const QString &prefix)
    {
        const QString name = prefix + TestServers::uniqueSuffix();
        m_admin.executeRawQuery(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(name), std::nullopt);
        m_names.append(name);
        return name;
    }
    MySQLDriver &admin() { return m_admin; }

private:
    SqlModeServer m_server;
    MySQLDriver m_admin;
    QStringList m_names;
};

// Values that read otherwise with and without backslash escapes, and a procedure made under
// NO_BACKSLASH_ESCAPES, whose dump sets that mode again around it under a DELIMITER of its own.
void fillSqlModeSource(MySQLDriver &owner)
{
    owner.executeRawQuery(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v TEXT)"), std::nullopt);
    owner.executeRawQuery(QStringLiteral("INSERT INTO t VALUES (1, 'a\\\\b'), (2, 'it''s \"q\"; here'), (3, 'C:\\\\'), "
                                         "(4, '\\\\''; DROP TABLE t; -- '), (5, 'line\\nbreak\\ttab'), (6, '\\\\\\\\\"')"),
                          std::nullopt);
    owner.executeRawQuery(QStringLiteral("SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); "
                                         "CREATE PROCEDURE p() SELECT 'C:\\' AS path, \"it's\\\" AS q; SET sql_mode = DEFAULT"),
                          std::nullopt);
}

QString firstValue(const QList<QueryResult> &results, qsizetype at, const QString &column)
{
    return at < results.size() ? cellText(results.at(at), 0, column) : QStringLiteral("(no result %1)").arg(at);
}

// The rows and the procedure of a restored database, in a form to compare.
std::string sqlModeRestored(MySQLDriver &reader, const QString &database)
{
    const QList<QueryResult> read = reader.executeRawQuery(
        QStringLiteral("SELECT (SELECT GROUP_CONCAT(id, ':', HEX(v) ORDER BY id) FROM `%1`.t) AS v, "
                       "(SELECT CONCAT(HEX(ROUTINE_DEFINITION), '/', SQL_MODE) FROM information_schema.ROUTINES "
                       "WHERE ROUTINE_SCHEMA = '%1' AND ROUTINE_NAME = 'p') AS p")
            .arg(database),
        std::nullopt);
    return (cellText(read.first(), 0, QStringLiteral("v")) + QLatin1Char('|') + cellText(read.first(), 0, QStringLiteral("p"))).toStdString();
}

// mariadb-dump's output of the source, plain with its procedure and for ANSI_QUOTES (names in "...",
// without routines, whose dump in that form the mariadb client cannot restore either), restored by
// the editor and by the mariadb client alike, under the server's default mode as it stands.
void expectDumpsRestoreWhole(const SqlModeServer &server, SqlModeDatabases &databases, const QString &source)
{
    const std::string expected = sqlModeRestored(databases.admin(), source);
    ASSERT_TRUE(expected.starts_with("1:615C62,2:")) << expected;
    // The same rows, with no procedure (a cell without a value).
    const std::string tableOnly = expected.substr(0, expected.find('|') + 1) + "<none>";
    for (const bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI dump" : "plain dump");
        const QString dump = sqlModeProgramOutput(
            QStringLiteral("mariadb-dump"),
            server.clientOptions() + (ansi ? QStringList{QStringLiteral("--compatible=ansi")} : QStringList{QStringLiteral("--routines")})
                + QStringList{source});
        ASSERT_TRUE(dump.contains(ansi ? QStringLiteral("CREATE TABLE \"t\"") : QStringLiteral("DELIMITER ;;"))) << dump.toStdString();
        const QString byEditor = databases.create(QStringLiteral("tavo_modes_editor_"));
        MySQLDriver editor;
        editor.connect(server.url(byEditor));
        EXPECT_EQ(failureOf([&] { editor.executeRawQuery(dump, std::nullopt); }).toStdString(), "");
        const QString byClient = databases.create(QStringLiteral("tavo_modes_client_"));
        sqlModeProgramOutput(QStringLiteral("mariadb"), server.clientOptions() + QStringList{byClient}, dump);
        EXPECT_EQ(sqlModeRestored(databases.admin(), byEditor), ansi ? tableOnly : expected);
        EXPECT_EQ(sqlModeRestored(databases.admin(), byClient), ansi ? tableOnly : expected);
        if (!ansi) {
            EXPECT_EQ(firstValue(editor.executeRawQuery(QStringLiteral("CALL p()"), std::nullopt), 0, QStringLiteral("path")).toStdString(),
                      "C:\\");
        }
    }
}

TEST(MySQLSqlModeScripts, ASetInTheTextChangesHowTheRestReads)
{
    TAVO_REQUIRE_SERVER(shared, "TAVO_TEST_MYSQL");
    const SqlModeServer server = sqlModeServerOf(shared);
    SqlModeDatabases databases(server);
    const QString database = databases.create(QStringLiteral("tavo_modes_"));
    MySQLDriver editor;
    editor.connect(server.url(database));
    const auto run = [&](const QString &text) { return editor.executeRawQuery(text, std::nullopt); };
    editor.executeRawQuery(QStringLiteral("CREATE TABLE q (id INT PRIMARY KEY)"), std::nullopt);

    // The server's default mode: a string holding an escaped quote and a semicolon is one read.
    EXPECT_EQ(cellText(editor.executeReadOnlyQuery(QStringLiteral("SELECT 'it\\'s; x' AS a"), std::nullopt), 0, "a"), "it's; x");

    const QList<QueryResult> noEscapes =
        run(QStringLiteral("SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); SELECT 'a\\' AS a; SELECT 2 AS b"));
    ASSERT_EQ(noEscapes.size(), 3);
    EXPECT_EQ(firstValue(noEscapes, 1, "a"), "a\\");
    EXPECT_EQ(firstValue(noEscapes, 2, "b"), "2");
    // The session keeps the mode for the next text: one string where escapes would read two statements.
    const QList<QueryResult> one = run(QStringLiteral("SELECT 'a\\''; SELECT 2' AS v"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(firstValue(one, 0, "v"), "a\\'; SELECT 2");
    EXPECT_EQ(cellText(editor.executeReadOnlyQuery(QStringLiteral("SELECT 'a\\''; SELECT 2' AS v"), std::nullopt), 0, "v"),
              "a\\'; SELECT 2");
    const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(QStringLiteral("SELECT id FROM q WHERE 'a\\''; SELECT 2' <> ''"))}};
    editor.executeRawQuery(QStringLiteral("INSERT INTO q VALUES (1)"), std::nullopt);
    const QueryResult page = editor.findDocuments(QStringLiteral("q"), std::nullopt, filter, 0, 100, std::nullopt, true);
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(cellText(page, 0, "id"), "1");
    EXPECT_EQ(editor.countDocuments(QStringLiteral("q"), std::nullopt, filter), 1);

    const QList<QueryResult> ansi = run(QStringLiteral(
        "SET sql_mode = 'ANSI_QUOTES'; CREATE TABLE n (\"c\\\" INT, s TEXT); INSERT INTO n VALUES (1, 'it\\'s; \"x\"'); "
        "SELECT \"c\\\" AS \"v\", s FROM n"));
    ASSERT_EQ(ansi.size(), 4);
    EXPECT_EQ(firstValue(ansi, 3, "v"), "1");
    EXPECT_EQ(firstValue(ansi, 3, "s"), "it's; \"x\"");
    EXPECT_EQ(cellText(editor.executeReadOnlyQuery(QStringLiteral("SELECT \"c\\\" AS v FROM n"), std::nullopt), 0, "v"), "1");
    // Back to the default in the same text.
    const QList<QueryResult> back = run(QStringLiteral("SET sql_mode = DEFAULT; SELECT \"a\\\"; b\" AS v; SELECT 2 AS w"));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(firstValue(back, 1, "v"), "a\"; b");
}

TEST(MySQLSqlModeScripts, AMariaDBDumpOfBackslashesAndQuotesRestoresWhole)
{
    TAVO_REQUIRE_SERVER(shared, "TAVO_TEST_MYSQL");
    const SqlModeServer server = sqlModeServerOf(shared);
    SqlModeDatabases databases(server);
    const QString source = databases.create(QStringLiteral("tavo_modes_source_"));
    MySQLDriver owner;
    owner.connect(server.url(source));
    fillSqlModeSource(owner);
    expectDumpsRestoreWhole(server, databases, source);
}

// The server's global mode, on a server of the test's own: a session starts in it, and the editor reads
// the text's first statement so.
TEST(MySQLSqlModeScripts, TheServersDefaultModeReadsTheTextFromItsFirstStatement)
{
    TAVO_REQUIRE_SERVER(shared, "TAVO_TEST_MYSQL");
    (void)shared;
    ScratchServer scratch(ScratchServer::Kind::mariadb);
    ASSERT_EQ(scratch.start(), QString());
    const SqlModeServer server{QStringLiteral("127.0.0.1"), scratch.port(), QStringLiteral("tavo"), std::nullopt};
    SqlModeDatabases databases(server);
    const QString source = databases.create(QStringLiteral("tavo_modes_source_"));
    {
        MySQLDriver owner;
        owner.connect(server.url(source));
        fillSqlModeSource(owner);
    }
    for (const char *mode : {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES"}) {
        SCOPED_TRACE(mode);
        databases.admin().executeRawQuery(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(QString::fromLatin1(mode)), std::nullopt);
        MySQLDriver editor;
        editor.connect(server.url(source));
        const QList<QueryResult> two = QByteArray(mode) == "ANSI_QUOTES"
                                           ? editor.executeRawQuery(QStringLiteral("SELECT 1 AS \"v\\\"; SELECT 2 AS w"), std::nullopt)
                                           : editor.executeRawQuery(QStringLiteral("SELECT 'C:\\' AS v; SELECT 2 AS w"), std::nullopt);
        ASSERT_EQ(two.size(), 2);
        EXPECT_EQ(firstValue(two, 1, "w"), "2");
        EXPECT_EQ(two.at(0).columnNames(), QStringList{QByteArray(mode) == "ANSI_QUOTES" ? "v\\" : "v"});
        expectDumpsRestoreWhole(server, databases, source);
    }
}

} // namespace
