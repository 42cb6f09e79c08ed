#include "drivers/mysql/MySQLDriver.h"
#include "drivers/mysql/MySQLTriggeredTables.h"

#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/ReadPaths.h"
#include "support/TestServers.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString mysqlURL(const TestServers::Address &server, const QString &database, const QString &query = {},
               const std::optional<QString> &password = std::nullopt, const QString &host = {})
{
    return QStringLiteral("mysql://") + encoded(server.user) + QLatin1Char(':') + encoded(password.value_or(server.password))
        + QLatin1Char('@') + (host.isEmpty() ? server.host : host) + QLatin1Char(':') + QString::number(server.port)
        + QLatin1Char('/') + encoded(database) + query;
}

// A fresh database per test, dropped afterwards.
class MySQLServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto found = TestServers::find("TAVO_TEST_MYSQL");
        if (!found) {
            if (TestServers::runningUnderCI())
                FAIL() << "TAVO_TEST_MYSQL_* is not set: the test server did not start";
            GTEST_SKIP() << "TAVO_TEST_MYSQL_* is not set; run scripts/test-servers start";
        }
        server = *found;
        database = QStringLiteral("tavo_my_") + QString::number(QRandomGenerator::global()->generate(), 16);
        admin.connect(mysqlURL(server, server.database));
        admin.executeRawQuery(QStringLiteral("CREATE DATABASE `") + database + QStringLiteral("` CHARACTER SET utf8mb4"),
                              std::nullopt);
        driver.connect(mysqlURL(server, database));
    }

    void TearDown() override
    {
        if (!database.isEmpty()) {
            driver.disconnect();
            for (const QString &user : std::as_const(accounts))
                admin.executeRawQuery(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(user), std::nullopt);
            for (const QString &other : std::as_const(otherDatabases))
                admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(other), std::nullopt);
            admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `") + database + QLatin1Char('`'), std::nullopt);
            admin.disconnect();
        }
    }

    QList<QueryResult> run(const QString &sql) { return driver.executeRawQuery(sql, std::nullopt); }

    // An account of this test only (dropped with its database), granted privileges on the database.
    TestServers::Address account(const QString &suffix, const QString &privileges)
    {
        TestServers::Address address = server;
        address.user = database + QLatin1Char('_') + suffix;
        address.password = suffix + QStringLiteral("-pw");
        accounts.append(address.user);
        run(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(address.user, address.password));
        run(QStringLiteral("GRANT %1 ON `%2`.* TO '%3'@'%'").arg(privileges, database, address.user));
        return address;
    }

    // A second database of this test only, dropped with it.
    QString otherDatabase()
    {
        const QString name = database + QStringLiteral("_b");
        otherDatabases.append(name);
        admin.executeRawQuery(QStringLiteral("CREATE DATABASE `%1`").arg(name), std::nullopt);
        return name;
    }

    QueryResult page(const QString &table, const DatabaseValueMap &filter = {}, qint64 skip = 0, qint64 limit = 100,
                     const std::optional<QString> &sortBy = std::nullopt, bool ascending = true)
    {
        return driver.findDocuments(table, std::nullopt, filter, skip, limit, sortBy, ascending);
    }

    TestServers::Address server;
    QString database;
    MySQLDriver admin;
    MySQLDriver driver;
    QStringList accounts;
    QStringList otherDatabases;
};

} // namespace

TEST_F(MySQLServer, ConnectVersionAndListings)
{
    EXPECT_EQ(driver.currentDatabase(), database);
    const auto [version, kind] = driver.serverVersion();
    EXPECT_TRUE(version.contains("MariaDB")) << version.toStdString();
    // The greeting's version, which the server's own function gives too.
    EXPECT_EQ(version, firstCell(run("SELECT VERSION() AS v")));
    EXPECT_EQ(kind, DatabaseType::mysql);

    run("CREATE TABLE orders (id INT PRIMARY KEY); CREATE TABLE users (id INT PRIMARY KEY); "
        "CREATE VIEW v_users AS SELECT id FROM users");
    // The listing with metadata counts each database's tables; the connect's list, which shows
    // names alone, does not read the whole server's catalog for them.
    const QList<DatabaseWrapper> databases = driver.listDatabasesWithMetadata();
    const QList<DatabaseWrapper> named = driver.listDatabases();
    auto findIn = [&](const QList<DatabaseWrapper> &list, const QString &name) -> const DatabaseWrapper * {
        for (const DatabaseWrapper &d : list) {
            if (d.name == name)
                return &d;
        }
        return nullptr;
    };
    auto find = [&](const QString &name) { return findIn(databases, name); };
    ASSERT_TRUE(find(database));
    EXPECT_EQ(find(database)->tableCount, 3);
    EXPECT_FALSE(find(database)->size);
    ASSERT_TRUE(find("information_schema"));
    EXPECT_GT(find("mysql")->tableCount.value_or(0), 0);
    ASSERT_TRUE(findIn(named, database));
    ASSERT_TRUE(findIn(named, "mysql"));
    for (const DatabaseWrapper &d : named) {
        EXPECT_FALSE(d.tableCount) << d.name.toStdString();
        EXPECT_FALSE(d.size) << d.name.toStdString();
    }

    QStringList names;
    for (const CollectionWrapper &c : driver.listCollections(std::nullopt)) {
        names.append(c.name);
        EXPECT_EQ(c.type, "table");
        EXPECT_FALSE(c.schema);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"orders", "users", "v_users"}));

    const QString prompt = driver.quickActionPrompt();
    EXPECT_NE(prompt.indexOf("<available_tables>\n"), -1);
    EXPECT_NE(prompt.indexOf("- orders (table)"), -1);
    EXPECT_TRUE(prompt.contains(QRegularExpression("Current date: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")));

    // A URL without database connects with none selected and keeps the known one.
    MySQLDriver bare;
    EXPECT_EQ(bare.connect(mysqlURL(server, QString())).name, "");
    EXPECT_FALSE(bare.currentDatabase());
    EXPECT_EQ(databaseErrorOf([&] { bare.listCollections(std::nullopt); }).message, "No database selected");
    EXPECT_EQ(databaseErrorOf([&] { bare.fetchTableSchema("t", std::nullopt); }).code,
              DatabaseError::Code::noDatabaseSelected);
    bare.selectDatabase(database);
    EXPECT_EQ(bare.currentDatabase(), database);
    EXPECT_EQ(bare.listCollections(std::nullopt).size(), 3);
}

TEST_F(MySQLServer, ValueDecoding)
{
    run("CREATE TABLE kinds (id INT PRIMARY KEY, big BIGINT UNSIGNED, amount DECIMAL(10,3), ratio DOUBLE, "
        "day DATE, stamp DATETIME(6), clock TIME, yr YEAR, doc JSON, size ENUM('s','m'), flags SET('a','b'), "
        "blob_col BLOB, bin VARBINARY(8), bits BIT(8), word CHAR(3), note TEXT, nothing INT, place POINT, "
        "story MEDIUMTEXT, tiny TINYINT)");
    run("INSERT INTO kinds VALUES (42, 18446744073709551615, 1.500, 2.5, '2024-05-01', '2024-05-01 10:20:30.123456', "
        "'12:34:56', 2024, '{\"a\": 1}', 'm', 'a,b', X'00FF80', X'C328', b'10100101', 'abc', 'héllo', NULL, POINT(1, 2), "
        "'tale', -1)");
    const QList<QueryResult> results = run("SELECT * FROM kinds");
    ASSERT_EQ(results.size(), 1);
    const QueryResult &r = results.front();
    ASSERT_EQ(r.totalCount, 1);
    // Each cell is typed as the server names its column, a NULL one too.
    const struct {
        const char *column;
        const char *dataType;
        QString text;
        const char *cellType;
    } cases[] = {
        {"id", "long", "42", "INT"},
        {"big", "longlong", "18446744073709551615", "BIGINT UNSIGNED"},
        {"amount", "newdecimal", "1.500", "DECIMAL"},
        {"ratio", "double", "2.5", "DOUBLE"},
        {"day", "date", "2024-05-01", "DATE"},
        {"stamp", "datetime", "2024-05-01 10:20:30.123456", "DATETIME"},
        {"clock", "time", "12:34:56", "TIME"},
        {"yr", "year", "2024", "YEAR"},
        {"doc", "blob", "{\"a\": 1}", "JSON"},
        {"size", "string", "m", "ENUM"},
        {"flags", "string", "a,b", "SET"},
        {"blob_col", "blob", "<data:00ff80>", "BLOB"},
        {"bin", "var_string", "<data:c328>", "VARBINARY"},
        {"bits", "bit", "10100101", "BIT"},
        {"word", "string", "abc", "CHAR"},
        {"note", "blob", QString::fromUtf8("héllo"), "TEXT"},
        {"nothing", "long", "<none>", "INT"},
        {"place", "geometry", "POINT(1 2)", "POINT"},
        {"story", "blob", "tale", "MEDIUMTEXT"},
        {"tiny", "tiny", "-1", "TINYINT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const QueryColumnInfo *column = r.column(c.column);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->dataType, c.dataType);
        EXPECT_EQ(cellText(r, 0, c.column), c.text);
        EXPECT_EQ(r.cell(0, c.column)->dataType(), c.cellType);
    }
    EXPECT_EQ(r.cell(0, "id")->format(), "text");
    ASSERT_TRUE(r.rawRows().first().contains("nothing"));
    EXPECT_FALSE(r.rawRows().first().value("nothing").value());

    // Writing the bytes back leaves them as they were.
    driver.updateDocument("kinds", std::nullopt, {"id", DatabaseValue::makeInt(42)},
                          DatabaseValueMap{{"blob_col", r.cell(0, "blob_col")->value().value()}});
    EXPECT_EQ(cellText(run("SELECT HEX(blob_col) AS h FROM kinds").front(), 0, "h"), "00FF80");
}

TEST_F(MySQLServer, RawStatements)
{
    EXPECT_EQ(run("").size(), 1);
    const QList<QueryResult> empty = run(" ; ; ");
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty.front().columns().isEmpty());
    EXPECT_EQ(empty.front().totalCount, 0);

    run("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    const QList<QueryResult> two = run("INSERT INTO t VALUES (1, 'a;b'); SELECT * FROM t WHERE name = 'a;b'");
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two.at(0).columns().isEmpty());
    EXPECT_EQ(two.at(1).totalCount, 1);
    EXPECT_EQ(two.at(1).columns().size(), 2);

    const QList<QueryResult> none = run("SELECT * FROM t WHERE id = 99");
    EXPECT_TRUE(none.front().columns().isEmpty());

    // The second of three fails: the first stays, the third is not sent.
    const DatabaseError error = databaseErrorOf(
        [&] { run("INSERT INTO t VALUES (2, 'x'); SELECT * FROM missing_table; INSERT INTO t VALUES (3, 'y')"); });
    EXPECT_EQ(error.code, DatabaseError::Code::operationFailed);
    EXPECT_TRUE(error.message.startsWith("Failed to execute statement: MySQL error: Server error: "))
        << error.message.toStdString();
    EXPECT_EQ(cellText(run("SELECT GROUP_CONCAT(id ORDER BY id) AS ids FROM t").front(), 0, "ids"), "1,2");
    EXPECT_TRUE(databaseErrorOf([&] { run("INSERT INTO t VALUES (1, 'dup')"); })
                    .message.startsWith("Failed to execute statement: MySQL error: Duplicate entry: "));
    EXPECT_TRUE(databaseErrorOf([&] { run("SELEKT 1"); })
                    .message.startsWith("Failed to execute statement: MySQL error: Invalid syntax: "));

    // Same-named columns both appear; the row holds the first one's value.
    const QueryResult join = run("SELECT 1 AS x, 2 AS x").front();
    ASSERT_EQ(join.columns().size(), 2);
    EXPECT_EQ(join.columns().at(1).index, 1);
    EXPECT_EQ(cellText(join, 0, "x"), "1");
}

// A script from the editor that defines routines, triggers, events or MariaDB's blocks with
// compound bodies runs as written: each body reaches the server whole, and what the script calls
// next runs it.
TEST_F(MySQLServer, CompoundBodiesFromTheEditorRunWhole)
{
    const struct {
        const char *what;
        const char *script;
        const char *value;
    } cases[] = {
        {"procedure",
         "CREATE PROCEDURE sums(IN n INT, OUT total INT)\n"
         "BEGIN\n"
         "  DECLARE i INT DEFAULT 0;\n"
         "  DECLARE CONTINUE HANDLER FOR SQLSTATE '22012' SET total = -1;\n"
         "  SET total = 0;\n"
         "  counting: WHILE i < n DO\n"
         "    SET i = i + 1;\n"
         "    IF i = 2 THEN ITERATE counting; END IF;\n"
         "    SET total = total + CASE WHEN i > 3 THEN 10 ELSE i END;\n"
         "  END WHILE counting;\n"
         "  REPEAT SET i = i - 1; UNTIL i <= 0 END REPEAT;\n"
         "  spin: LOOP LEAVE spin; END LOOP spin;\n"
         "END;\n"
         "CALL sums(5, @total);\n"
         "SELECT @total AS v",
         "24"},
        {"function between DELIMITER lines",
         "DELIMITER //\n"
         "CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC\n"
         "BEGIN\n"
         "  IF x IS NULL THEN RETURN 0; END IF;\n"
         "  RETURN x * 2;\n"
         "END//\n"
         "DELIMITER ;\n"
         "SELECT twice(21) AS v;",
         "42"},
        {"trigger",
         "CREATE TABLE labels (id INT PRIMARY KEY, label VARCHAR(20));\n"
         "CREATE TRIGGER labelled BEFORE INSERT ON labels FOR EACH ROW\n"
         "BEGIN\n"
         "  IF NEW.label IS NULL THEN SET NEW.label = CONCAT('row ', NEW.id); END IF;\n"
         "END;\n"
         "INSERT INTO labels (id) VALUES (7);\n"
         "SELECT label AS v FROM labels",
         "row 7"},
        {"event",
         "CREATE TABLE ticks (n INT);\n"
         "CREATE EVENT tick ON SCHEDULE AT CURRENT_TIMESTAMP + INTERVAL 1 DAY DISABLE\n"
         "DO BEGIN INSERT INTO ticks VALUES (1); INSERT INTO ticks VALUES (2); END;\n"
         "SELECT EVENT_DEFINITION AS v FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() AND EVENT_NAME = 'tick'",
         "BEGIN INSERT INTO ticks VALUES (1); INSERT INTO ticks VALUES (2); END"},
        {"block outside a routine",
         "BEGIN NOT ATOMIC\n"
         "  DECLARE x INT DEFAULT 1;\n"
         "  FOR i IN 1..3 DO SET x = x * 2; END FOR;\n"
         "  SET @x = x;\n"
         "END;\n"
         "SELECT @x AS v",
         "8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QueryResult> results;
        EXPECT_EQ(failureOf([&] { results = run(QString::fromUtf8(c.script)); }), "");
        EXPECT_EQ(lastCellText(results, 0, "v").toStdString(), c.value);
    }
}

TEST_F(MySQLServer, PagesSortAndFilter)
{
    run("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(40), status VARCHAR(10), deleted INT NULL)");
    QStringList values;
    for (int i = 1; i <= 25; ++i)
        values.append(QStringLiteral("(%1, 'p%2', '%3', %4)").arg(i).arg(i, 2, 10, QLatin1Char('0'))
                          .arg(i % 2 ? "active" : "idle").arg(i % 5 ? "NULL" : "1"));
    run("INSERT INTO people VALUES " + values.join(", "));

    const QueryResult last = page("people", {}, 20, 10, QString("id"), false);
    ASSERT_EQ(last.totalCount, 5);
    EXPECT_EQ(cellText(last, 0, "id"), "5");
    EXPECT_EQ(cellText(last, 4, "id"), "1");
    QStringList columns;
    for (const QueryColumnInfo &c : last.columns())
        columns.append(c.name + ":" + c.dataType);
    EXPECT_EQ(columns, (QStringList{"id:int", "name:varchar", "status:varchar", "deleted:int"}));

    const QueryResult past = page("people", {}, 100, 10);
    EXPECT_EQ(past.totalCount, 0);
    EXPECT_EQ(past.columns().size(), 4);

    const QueryResult filtered = page("people", DatabaseValueMap{{"status", DatabaseValue::makeString("active")},
                                                                 {"deleted", DatabaseValue()}},
                                      0, 100, QString("name"), true);
    EXPECT_EQ(filtered.totalCount, 10);
    EXPECT_EQ(cellText(filtered, 0, "name"), "p01");

    // A raw statement is read a page at a time and is shaped by the table's columns.
    const DatabaseValueMap rawFilter{{"rawQuery", DatabaseValue::makeString("SELECT id, UPPER(name) AS shout FROM people WHERE id <= 3 ORDER BY id")}};
    const QueryResult raw = page("people", rawFilter, 0, 3);
    EXPECT_EQ(raw.totalCount, 3);
    EXPECT_EQ(page("people", rawFilter, 2, 5).totalCount, 1) << "the last page of the statement's rows";
    EXPECT_EQ(driver.countDocuments("people", std::nullopt, rawFilter), 3);
    EXPECT_EQ(raw.columns().size(), 4);
    EXPECT_EQ(cellText(raw, 0, "id"), "1");
    // A table column the statement does not return is a value not read: no cell, in both views of
    // the one store, where a cell without a value would read as NULL.
    EXPECT_FALSE(raw.cell(0, "name"));
    EXPECT_FALSE(raw.rawRows().first().contains("name"));
    EXPECT_FALSE(raw.cell(0, "shout"));
    // A blank or non-text rawQuery is ignored.
    EXPECT_EQ(page("people", DatabaseValueMap{{"rawQuery", DatabaseValue::makeString("  ")}}, 0, 7).totalCount, 7);
    EXPECT_EQ(page("people", DatabaseValueMap{{"rawQuery", DatabaseValue::makeInt(5)}}, 0, 7).totalCount, 7);

    const QList<FilterCondition> conditions{
        FilterCondition::make(FilterConjunction::whereClause, "status", FilterOperator::equals, "idle"),
        FilterCondition::make(FilterConjunction::and_, "name", FilterOperator::startsWith, "p1"),
    };
    const QString filterText = MySQLDriver::filterQuery(conditions, "people");
    const DatabaseValueMap filterMap{{"rawQuery", DatabaseValue::makeString(filterText)}};
    EXPECT_EQ(page("people", filterMap).totalCount, 5);
    EXPECT_EQ(page("people", filterMap, 0, 2).totalCount, 2);

    // The count covers every row the read pages through.
    EXPECT_EQ(driver.countDocuments("people", std::nullopt, {}), page("people", {}, 0, 1000).totalCount);
    EXPECT_EQ(driver.countDocuments("people", std::nullopt, DatabaseValueMap{{"status", DatabaseValue::makeString("active")},
                                                                            {"deleted", DatabaseValue()}}),
              10);
    EXPECT_EQ(driver.countDocuments("people", std::nullopt, filterMap), 5);
}

TEST_F(MySQLServer, HostileLiteralsStayLiterals)
{
    run("CREATE TABLE notes (id INT PRIMARY KEY, body VARCHAR(100))");
    const QString hostile = QStringLiteral("O'Brien\\' OR 1=1 -- ");
    driver.insertDocument("notes", std::nullopt, DatabaseValueMap{{"id", DatabaseValue::makeInt(1)},
                                                                  {"body", DatabaseValue::makeString(hostile)}});
    driver.insertDocument("notes", std::nullopt, DatabaseValueMap{{"id", DatabaseValue::makeInt(2)},
                                                                  {"body", DatabaseValue::makeString("other")}});
    const QueryResult byMap = page("notes", DatabaseValueMap{{"body", DatabaseValue::makeString(hostile)}});
    ASSERT_EQ(byMap.totalCount, 1);
    EXPECT_EQ(cellText(byMap, 0, "body"), hostile);

    const QString filterText = MySQLDriver::filterQuery(
        {FilterCondition::make(FilterConjunction::whereClause, "body", FilterOperator::equals, hostile)}, "notes");
    EXPECT_EQ(page("notes", DatabaseValueMap{{"rawQuery", DatabaseValue::makeString(filterText)}}).totalCount, 1);
    // With backslashes taken literally the text still finds its row and nothing else.
    run("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    EXPECT_EQ(page("notes", DatabaseValueMap{{"rawQuery", DatabaseValue::makeString(filterText)}}).totalCount, 1);
    const QueryResult escapedLive = page("notes", DatabaseValueMap{{"body", DatabaseValue::makeString(hostile)}});
    EXPECT_EQ(escapedLive.totalCount, 1);
}

// Filter text is built before it reaches the session, whose backslash mode it cannot know:
// values holding backslashes find their rows with and without NO_BACKSLASH_ESCAPES, and
// none leaves its literal.
TEST_F(MySQLServer, FilterValuesWithBackslashesInBothModes)
{
    run("CREATE TABLE notes (id INT PRIMARY KEY, body VARCHAR(100))");
    const QStringList bodies = {"a\\b", "O'Brien\\' OR 1=1 -- ", "x\\", "\\\\'", "plain", "a!b", "!\\", "100%"};
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        driver.insertDocument("notes", std::nullopt, DatabaseValueMap{{"id", DatabaseValue::makeInt(i + 1)},
                                                                      {"body", DatabaseValue::makeString(bodies.at(i))}});
    }
    const struct {
        FilterOperator filterOperator;
        const char *value;
        QList<qint64> ids;
    } cases[] = {
        {FilterOperator::equals, "a\\b", {1}},
        {FilterOperator::equals, "O'Brien\\' OR 1=1 -- ", {2}},
        {FilterOperator::equals, "x\\", {3}},
        {FilterOperator::equals, "\\\\'", {4}},
        {FilterOperator::equals, "\\' OR 1=1 -- ", {}},
        {FilterOperator::equals, "' OR '1'='1", {}},
        {FilterOperator::notEquals, "a\\b", {2, 3, 4, 5, 6, 7, 8}},
        {FilterOperator::greaterThanOrEquals, "x\\", {3, 4}}, // general_ci weighs "x" as "X", below "\\"
        {FilterOperator::like, "a\\b", {1}},
        {FilterOperator::like, "%\\'%", {2, 4}},
        {FilterOperator::like, "!\\", {7}},
        {FilterOperator::like, "a!b", {6}},
        {FilterOperator::notLike, "%\\%", {5, 6, 8}},
        {FilterOperator::startsWith, "O'Brien\\", {2}},
        {FilterOperator::endsWith, "\\", {3, 7}},
        // Starts-with and ends-with match the typed text itself: a backslash, % or _ is itself.
        {FilterOperator::startsWith, "\\", {4}},
        {FilterOperator::startsWith, "!", {7}},
        {FilterOperator::startsWith, "A!", {6}},
        {FilterOperator::startsWith, "_", {}},
        {FilterOperator::startsWith, "1%", {}},
        {FilterOperator::endsWith, "0%", {8}},
        {FilterOperator::endsWith, "%", {8}},
        {FilterOperator::endsWith, "_\\", {}},
        {FilterOperator::isIn, "a\\b, plain, x\\", {1, 3, 5}},
    };
    for (const char *mode : {"default", "NO_BACKSLASH_ESCAPES"}) {
        if (std::string_view(mode) != "default")
            run("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        for (const auto &c : cases) {
            const QString text = MySQLDriver::filterQuery(
                {FilterCondition::make(FilterConjunction::whereClause, "body", c.filterOperator, QString::fromUtf8(c.value))},
                "notes");
            SCOPED_TRACE(std::string(mode) + ": " + text.toStdString());
            const QueryResult found = page("notes", DatabaseValueMap{{"rawQuery", DatabaseValue::makeString(text)}});
            QList<qint64> ids;
            for (qint64 row = 0; row < found.totalCount; ++row)
                ids.append(cellText(found, row, "id").toLongLong());
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, c.ids);
        }
    }
}

TEST_F(MySQLServer, RowWritesChangeExactlyOneRow)
{
    run("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(20), tag VARCHAR(10), at DATETIME(6), u CHAR(36))");
    driver.insertDocument("items", std::nullopt,
                          DatabaseValueMap{{"name", DatabaseValue::makeString("Ann")}, {"id", DatabaseValue::makeInt(1)},
                                           {"tag", DatabaseValue::makeString("x")},
                                           {"at", DatabaseValue::makeDate(QDateTime(QDate(2024, 5, 1), QTime(12, 30, 15, 250), Qt::UTC))},
                                           {"u", DatabaseValue::makeUuid(QUuid("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"))}});
    driver.insertDocument("items", std::nullopt,
                          DatabaseValueMap{{"id", DatabaseValue::makeInt(2)}, {"tag", DatabaseValue::makeString("x")}});
    const QueryResult first = page("items", DatabaseValueMap{{"id", DatabaseValue::makeInt(1)}});
    EXPECT_EQ(cellText(first, 0, "at"), "2024-05-01 12:30:15.250000");
    EXPECT_EQ(cellText(first, 0, "u"), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");

    driver.updateDocument("items", std::nullopt, {"id", DatabaseValue::makeInt(1)},
                          DatabaseValueMap{{"name", DatabaseValue::makeString("Bea")}, {"tag", DatabaseValue()}});
    EXPECT_EQ(cellText(page("items", DatabaseValueMap{{"id", DatabaseValue::makeInt(1)}}), 0, "name"), "Bea");

    EXPECT_EQ(databaseErrorOf([&] { driver.updateDocument("items", std::nullopt, {"id", DatabaseValue::makeInt(1)}, {}); }).message,
              "No changes detected to update");
    // No row, several rows and the user's own transaction are in the driver contract.
    driver.deleteDocument("items", std::nullopt, {"id", DatabaseValue::makeInt(2)});
    EXPECT_EQ(page("items").totalCount, 1);
    const DatabaseError missingColumn =
        databaseErrorOf([&] { driver.deleteDocument("items", std::nullopt, {"nope", DatabaseValue::makeInt(2)}); });
    EXPECT_EQ(missingColumn.code, DatabaseError::Code::operationFailed);
    EXPECT_TRUE(missingColumn.message.contains("Unknown column")) << missingColumn.message.toStdString();

    // After the failed one the session writes on.
    for (const char *name : {"Cy", "Dee", "Eve"})
        driver.updateDocument("items", std::nullopt, {"id", DatabaseValue::makeInt(1)},
                              DatabaseValueMap{{"name", DatabaseValue::makeString(name)}});
    EXPECT_EQ(cellText(page("items"), 0, "name"), "Eve");
}

// A grid's insert does what the same row inserted by INSERT ... VALUES does, in every sql_mode: the
// server refuses the same rows with the same error, stores the same values and gives the same
// warnings, as the server itself decides them.
TEST_F(MySQLServer, AGridInsertIsTheServersOwnSingleRowInsert)
{
    // Its columns named in the order the grid writes them, by name.
    run("CREATE TABLE typed (id INT PRIMARY KEY, n INT NOT NULL, s VARCHAR(4) NOT NULL, t TINYINT)");
    run("CREATE TABLE grid LIKE typed");
    const auto text = [](const char *value) { return DatabaseValue::makeString(QString::fromUtf8(value)); };
    const struct {
        const char *what;
        const char *values;
        DatabaseValueMap row;
    } rows[] = {
        {"NULL into NOT NULL", "NULL, NULL, NULL", {{"n", DatabaseValue()}, {"s", DatabaseValue()}, {"t", DatabaseValue()}}},
        {"an over-long text", "1, 'too long', 1", {{"n", DatabaseValue::makeInt(1)}, {"s", text("too long")}, {"t", DatabaseValue::makeInt(1)}}},
        {"an out-of-range number", "1, 'ok', 300", {{"n", DatabaseValue::makeInt(1)}, {"s", text("ok")}, {"t", DatabaseValue::makeInt(300)}}},
        {"a text that is no number", "'abc', 'ok', '-1x'", {{"n", text("abc")}, {"s", text("ok")}, {"t", text("-1x")}}},
        {"a row that fits", "7, 'fits', -5", {{"n", DatabaseValue::makeInt(7)}, {"s", text("fits")}, {"t", text("-5")}}},
    };
    const auto warnings = [&] {
        QStringList said;
        const QueryResult shown = run("SHOW WARNINGS").front();
        for (qint64 row = 0; row < shown.rowCount(); ++row)
            said.append(cellText(shown, row, "Code") + ' ' + cellText(shown, row, "Message"));
        return said.join(QStringLiteral("; "));
    };
    // The server names the table in some of its texts.
    const auto asGrids = [](QString text) { return text.replace(QStringLiteral("`typed`"), QStringLiteral("`grid`")).toStdString(); };
    const auto stored = [&](const char *table) {
        return firstCell(run(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', id, n, s, t) ORDER BY id SEPARATOR ' ') AS v FROM ")
                             + table))
            .toStdString();
    };
    int id = 0;
    for (const char *mode : {"", "STRICT_TRANS_TABLES", "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES"}) {
        run(QStringLiteral("SET SESSION sql_mode = '%1'").arg(mode));
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string("sql_mode '") + mode + "', " + row.what);
            ++id;
            const QString typedFailure =
                failureOf([&] { run(QStringLiteral("INSERT INTO typed (id, n, s, t) VALUES (%1, %2)").arg(id).arg(row.values)); });
            const QString typedWarnings = typedFailure.isEmpty() ? warnings() : QString();
            DatabaseValueMap values = row.row;
            values.insert("id", DatabaseValue::makeInt(id));
            const QString gridFailure = failureOf([&] { driver.insertDocument("grid", std::nullopt, values); });
            // The editor tells its statement's failure with the same words in front.
            EXPECT_EQ(asGrids(typedFailure), gridFailure.isEmpty() ? "" : "Failed to execute statement: " + gridFailure.toStdString());
            if (gridFailure.isEmpty()) {
                EXPECT_EQ(warnings().toStdString(), asGrids(typedWarnings));
            }
        }
        EXPECT_EQ(stored("grid"), stored("typed"));
    }
}

// The driver keeps each table's schema, which the grid's page, its filter and the row writes take the
// columns and their types from. It reads it anew after the session itself changed the table (in the
// editor or through the driver), on a Refresh, and when a read of the table's rows or a failed write
// shows that another session changed it: the schema and the next page have the table's columns, and a
// value goes to a column as its type now takes it.
TEST_F(MySQLServer, ATableSchemaIsReadAnewOnceItMayHaveChanged)
{
    MySQLDriver other;
    other.connect(mysqlURL(server, database));
    const auto byOther = [&](const QString &statement) { other.executeRawQuery(statement, std::nullopt); };
    const struct {
        const char *change;
        std::function<void(const QString &table)> apply;
        // What shows the driver the change after it; none when the change itself does.
        std::function<void(const QString &table)> notice;
    } cases[] = {
        {"the editor alters the table", [&](const QString &t) { run("ALTER TABLE " + t + " ADD COLUMN added INT"); }, {}},
        {"the editor alters it in a script",
         [&](const QString &t) { run("SELECT 1; ALTER TABLE " + t + " ADD COLUMN added INT; SELECT 2"); }, {}},
        {"the driver adds a column",
         [&](const QString &t) {
             DatabaseSchemaInfo added;
             added.columnName = "added";
             added.dataType = "int";
             driver.addColumn(t, std::nullopt, added);
         },
         {}},
        {"the editor drops and makes the table again",
         [&](const QString &t) {
             run("DROP TABLE " + t + "; CREATE TABLE " + t + " (id INT PRIMARY KEY, a INT, added INT); INSERT INTO " + t
                 + " VALUES (1, 2, 3)");
         },
         {}},
        {"another session alters it, then a Refresh", [&](const QString &t) { byOther("ALTER TABLE " + t + " ADD COLUMN added INT"); },
         [&](const QString &t) { driver.invalidateSchemaCache(t, std::nullopt); }},
        {"another session alters it, then a page read", [&](const QString &t) { byOther("ALTER TABLE " + t + " ADD COLUMN added INT"); },
         [&](const QString &t) { EXPECT_TRUE(page(t).columns().size() == 3) << "the page lacks the new column"; }},
        {"another session renames a column, then a write of it fails",
         [&](const QString &t) { byOther("ALTER TABLE " + t + " CHANGE a added INT"); },
         [&](const QString &t) {
             EXPECT_NE(failureOf([&] {
                           driver.updateDocument(t, std::nullopt, {"id", DatabaseValue::makeInt(1)},
                                                 DatabaseValueMap{{"a", DatabaseValue::makeInt(5)}});
                       }),
                       "");
         }},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        const QString table = QStringLiteral("t%1").arg(++made);
        run("CREATE TABLE " + table + " (id INT PRIMARY KEY, a INT); INSERT INTO " + table + " VALUES (1, 2)");
        ASSERT_EQ(driver.fetchTableSchema(table, std::nullopt).columns.size(), 2);
        ASSERT_EQ(page(table).columns().size(), 2);
        c.apply(table);
        if (c.notice)
            c.notice(table);
        QStringList names;
        for (const DatabaseSchemaInfo &column : driver.fetchTableSchema(table, std::nullopt).columns)
            names.append(column.columnName);
        EXPECT_TRUE(names.contains("added")) << names.join(",").toStdString();
        const QueryResult read = page(table);
        QStringList shown;
        for (const QueryColumnInfo &column : read.columns())
            shown.append(column.name);
        EXPECT_EQ(shown, names);
    }

    // A column another session made BIT reads as bits, and takes a value as bits from then on.
    run("CREATE TABLE flags (id INT PRIMARY KEY, f INT); INSERT INTO flags VALUES (1, 2)");
    driver.fetchTableSchema("flags", std::nullopt);
    byOther("ALTER TABLE flags MODIFY f BIT(4)");
    const QueryResult flags = page("flags");
    EXPECT_EQ(cellText(flags, 0, "f"), "10");
    EXPECT_EQ(flags.columns().at(1).dataType, "bit");
    driver.updateDocument("flags", std::nullopt, {"id", DatabaseValue::makeInt(1)},
                          DatabaseValueMap{{"f", DatabaseValue::makeString("101")}});
    EXPECT_EQ(firstCell(run("SELECT f + 0 AS v FROM flags")), "5");
}

// A row's Commit after another client or the editor changed a column's type stores the text typed
// as the column takes it now, before the page is read again and after: a BIT or POINT column made
// VARCHAR takes the digits or the text as they are.
TEST_F(MySQLServer, ACommitStoresTheTypedTextAsTheColumnTakesItNow)
{
    MySQLDriver other;
    other.connect(mysqlURL(server, database));
    const struct {
        const char *change;
        bool inEditor;
        bool pageReadFirst;
    } cases[] = {
        {"ALTER TABLE t MODIFY flags VARCHAR(10), DROP spot, ADD spot VARCHAR(40), MODIFY code VARCHAR(10)", false, false},
        {"ALTER TABLE t MODIFY flags VARCHAR(10), DROP spot, ADD spot VARCHAR(40), MODIFY code VARCHAR(10)", false, true},
        {"ALTER TABLE t MODIFY flags VARCHAR(10), DROP spot, ADD spot VARCHAR(40), MODIFY code VARCHAR(10)", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.change) + (c.inEditor ? ", in the editor" : ", by another client")
                     + (c.pageReadFirst ? ", the page read again first" : ", the page not read again"));
        run("DROP TABLE IF EXISTS t; CREATE TABLE t (id INT PRIMARY KEY, flags BIT(3), spot POINT, code INT); "
            "INSERT INTO t VALUES (1, b'1', POINT(1, 2), 7), (2, b'10', POINT(3, 4), 8)");
        ASSERT_EQ(page("t").rowCount(), 2);
        if (c.inEditor)
            run(c.change);
        else
            other.executeRawQuery(c.change, std::nullopt);
        if (c.pageReadFirst) {
            ASSERT_EQ(page("t").rowCount(), 2);
        }
        const auto text = [](const char *value) { return DatabaseValue::makeString(QString::fromUtf8(value)); };
        EXPECT_EQ(failureOf([&] {
                      driver.updateDocument("t", std::nullopt, {"id", DatabaseValue::makeInt(1)},
                                            {{"flags", text("101")}, {"spot", text("POINT(5 6)")}, {"code", text("007")}});
                  }),
                  "");
        EXPECT_EQ(failureOf([&] {
                      driver.insertDocument("t", std::nullopt,
                                            {{"id", DatabaseValue::makeInt(3)}, {"flags", text("x10")}, {"spot", text("POINT(7 8)")}, {"code", text("009")}});
                  }),
                  "");
        EXPECT_EQ(failureOf([&] { driver.deleteDocument("t", std::nullopt, {"id", DatabaseValue::makeInt(2)}); }), "");
        EXPECT_EQ(firstCell(other.executeRawQuery(
                      "SELECT GROUP_CONCAT(CONCAT_WS(':', id, flags, spot, code) ORDER BY id SEPARATOR ' ') AS v FROM t", std::nullopt)),
                  "1:101:POINT(5 6):007 3:x10:POINT(7 8):009");
    }

    // An insert alone, into columns another client retyped since the page was read.
    run("CREATE TABLE fresh (id INT PRIMARY KEY, flags BIT(3), spot POINT)");
    ASSERT_EQ(page("fresh").rowCount(), 0);
    other.executeRawQuery("ALTER TABLE fresh MODIFY flags VARCHAR(10), MODIFY spot VARCHAR(40)", std::nullopt);
    EXPECT_EQ(failureOf([&] {
                  driver.insertDocument("fresh", std::nullopt,
                                        {{"id", DatabaseValue::makeInt(1)}, {"flags", DatabaseValue::makeString("101")},
                                         {"spot", DatabaseValue::makeString("POINT(7 8)")}});
              }),
              "");
    EXPECT_EQ(firstCell(other.executeRawQuery("SELECT CONCAT_WS(':', id, flags, spot) AS v FROM fresh", std::nullopt)),
              "1:101:POINT(7 8)");

    // A column another client retyped reads as its new type on the next page, and so does its schema.
    run("DROP TABLE IF EXISTS t; CREATE TABLE t (id INT PRIMARY KEY, code INT, stamp DATE); INSERT INTO t VALUES (1, 7, '2026-01-02')");
    ASSERT_EQ(page("t").rowCount(), 1);
    other.executeRawQuery("ALTER TABLE t MODIFY code VARCHAR(10), MODIFY stamp INT", std::nullopt);
    ASSERT_EQ(page("t").rowCount(), 1);
    QStringList types;
    for (const DatabaseSchemaInfo &column : driver.fetchTableSchema("t", std::nullopt).columns)
        types.append(column.dataType);
    EXPECT_EQ(types, (QStringList{"int", "varchar", "int"}));

    // The key renamed or dropped under the grid: the page, and a Commit by the key the page shows.
    run("DROP TABLE IF EXISTS t; CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (2, 'b'), (1, 'a')");
    ASSERT_EQ(page("t", {}, 0, 100, QStringLiteral("id")).rowCount(), 2);
    other.executeRawQuery("ALTER TABLE t CHANGE id k INT", std::nullopt);
    EXPECT_NE(failureOf([&] { page("t", {}, 0, 100, QStringLiteral("id")); }), "") << "the grid's sort names a column that is gone";
    const QueryResult renamed = page("t", {}, 0, 100, QStringLiteral("k"));
    ASSERT_EQ(renamed.rowCount(), 2);
    EXPECT_EQ(cellText(renamed, 0, "k"), "1");
    driver.updateDocument("t", std::nullopt, {"k", DatabaseValue::makeString(cellText(renamed, 0, "k"))}, {{"name", DatabaseValue::makeString("A")}});
    other.executeRawQuery("ALTER TABLE t DROP PRIMARY KEY, DROP k", std::nullopt);
    const QueryResult dropped = page("t");
    ASSERT_EQ(dropped.columns().size(), 1);
    EXPECT_EQ(firstCell(other.executeRawQuery("SELECT GROUP_CONCAT(name ORDER BY name) AS v FROM t", std::nullopt)), "A,b");
}

// After the editor's USE of another database holding a table of the same name and shape, the grid's
// page, count, filter, Commits and schema changes still reach the table of the database the sidebar
// shows it under; the editor's next statements run where the USE put the session, after a reconnect too.
TEST_F(MySQLServer, AfterTheEditorsUseTheGridStillReachesItsOwnTable)
{
    const QString otherName = otherDatabase();
    const auto rows = [&](const QString &db) {
        return firstCell(admin.executeRawQuery(
            QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, ':', name) ORDER BY id SEPARATOR ' ') AS v FROM `%1`.t").arg(db), std::nullopt));
    };
    run("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a1'), (2, 'a2')");
    admin.executeRawQuery(QStringLiteral("CREATE TABLE `%1`.t (id INT PRIMARY KEY, name VARCHAR(20)); "
                                         "INSERT INTO `%1`.t VALUES (1, 'o1'), (2, 'o2'), (3, 'o3')").arg(otherName),
                          std::nullopt);
    ASSERT_EQ(page("t").rowCount(), 2);
    run("USE `" + otherName + "`");

    const QueryResult read = page("t");
    ASSERT_EQ(read.rowCount(), 2);
    EXPECT_EQ(cellText(read, 1, "name"), "a2");
    EXPECT_EQ(driver.countDocuments("t", std::nullopt, {}), 2);
    const QString filterText = MySQLDriver::filterQuery({FilterCondition::make(FilterConjunction::whereClause, "id", FilterOperator::equals, "2")}, "t");
    const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(filterText)}};
    const QueryResult filtered = page("t", filter);
    ASSERT_EQ(filtered.rowCount(), 1);
    EXPECT_EQ(cellText(filtered, 0, "name"), "a2");
    EXPECT_EQ(driver.countDocuments("t", std::nullopt, filter), 1);
    EXPECT_EQ(firstCell(run("SELECT DATABASE() AS v")), otherName) << "the filter's read put the session back";

    driver.updateDocument("t", std::nullopt, {"id", DatabaseValue::makeInt(1)}, {{"name", DatabaseValue::makeString("changed")}});
    driver.insertDocument("t", std::nullopt, {{"id", DatabaseValue::makeInt(4)}, {"name", DatabaseValue::makeString("new")}});
    driver.deleteDocument("t", std::nullopt, {"id", DatabaseValue::makeInt(2)});
    DatabaseSchemaInfo added;
    added.columnName = "added";
    added.dataType = "int";
    driver.addColumn("t", std::nullopt, added);
    EXPECT_EQ(rows(database), "1:changed 4:new");
    EXPECT_EQ(rows(otherName), "1:o1 2:o2 3:o3");
    EXPECT_EQ(firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*) AS v FROM information_schema.COLUMNS "
                                                             "WHERE TABLE_SCHEMA = '%1' AND COLUMN_NAME = 'added'").arg(otherName),
                                              std::nullopt)),
              "0");
    EXPECT_EQ(firstCell(run("SELECT DATABASE() AS v")), otherName);
    EXPECT_EQ(driver.currentDatabase(), database);

    // A new session after the old one was closed stands where the USE put the old one.
    const QString before = firstCell(run("SELECT CONNECTION_ID() AS v"));
    admin.executeRawQuery("KILL " + before, std::nullopt);
    for (int i = 0; i < 100; ++i) {
        const QString left = firstCell(admin.executeRawQuery(
            "SELECT COUNT(*) AS v FROM information_schema.PROCESSLIST WHERE ID = " + before, std::nullopt));
        if (left == "0")
            break;
        QThread::msleep(20);
    }
    const QueryResult now = run("SELECT CONNECTION_ID() AS id, DATABASE() AS d").front();
    EXPECT_NE(cellText(now, 0, "id"), before);
    EXPECT_EQ(cellText(now, 0, "d"), otherName);
    EXPECT_EQ(cellText(page("t"), 0, "name"), "changed");
}

// The database the editor's USE put the session in is dropped, by the editor itself or by another
// session: the grid's filter read and count of its own table give their rows, and the session
// stands in the sidebar's database after them.
TEST_F(MySQLServer, TheGridReadsOnOnceTheSessionsDatabaseIsDropped)
{
    run("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a1'), (2, 'a2')");
    const QString filterText =
        MySQLDriver::filterQuery({FilterCondition::make(FilterConjunction::whereClause, "id", FilterOperator::equals, "2")}, "t");
    const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(filterText)}};
    for (const bool byTheEditor : {true, false}) {
        SCOPED_TRACE(byTheEditor ? "dropped by the editor" : "dropped by another session");
        const QString dropped = otherDatabase();
        run("USE `" + dropped + "`");
        const QString drop = "DROP DATABASE `" + dropped + "`";
        if (byTheEditor)
            run(drop);
        else
            admin.executeRawQuery(drop, std::nullopt);
        QueryResult filtered;
        EXPECT_EQ(failureOf([&] { filtered = page("t", filter); }), "");
        EXPECT_EQ(cellText(filtered, 0, "name"), "a2");
        EXPECT_EQ(driver.countDocuments("t", std::nullopt, filter), 1);
        EXPECT_EQ(firstCell(run("SELECT DATABASE() AS v")), database);
    }
}

// A column in several foreign keys is one column of the schema, holding each of them.
TEST_F(MySQLServer, AColumnOfSeveralForeignKeysIsOneColumn)
{
    run("CREATE TABLE a (id INT PRIMARY KEY); CREATE TABLE b (id INT PRIMARY KEY); CREATE TABLE c (id INT PRIMARY KEY, "
        "r INT, CONSTRAINT to_a FOREIGN KEY (r) REFERENCES a(id), CONSTRAINT to_b FOREIGN KEY (r) REFERENCES b(id))");
    const DatabaseSchemaResult schema = driver.fetchTableSchema("c", std::nullopt);
    QStringList columns;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        QStringList constraints;
        for (const ConstraintInfo &constraint : column.constraints)
            constraints.append(constraint.name + "->" + constraint.referencedTable.value_or("") + "."
                               + constraint.referencedColumns.value_or(QStringList()).join(","));
        constraints.sort();
        columns.append(column.columnName + "[" + constraints.join(" ") + "]");
    }
    EXPECT_EQ(columns, (QStringList{"id[PRIMARY->.]", "r[to_a->a.id to_b->b.id]"}));
    EXPECT_EQ(schema.totalCount, 2);
    const QueryResult read = page("c");
    QStringList shown;
    for (const QueryColumnInfo &column : read.columns())
        shown.append(column.name);
    EXPECT_EQ(shown, (QStringList{"id", "r"}));
}

TEST_F(MySQLServer, CatalogReads)
{
    run("CREATE TABLE shop_orders (id INT PRIMARY KEY)");
    run("CREATE TABLE order_lines (id INT AUTO_INCREMENT PRIMARY KEY, "
        "order_id INT NOT NULL, size ENUM('small','medium','large') NOT NULL DEFAULT 'small' COMMENT 'the size', "
        "last_name VARCHAR(20) DEFAULT 'NULL', first_name VARCHAR(20), body TEXT, total INT AS (id * 2) VIRTUAL, "
        "CONSTRAINT fk_order FOREIGN KEY (order_id) REFERENCES shop_orders(id) ON DELETE CASCADE, "
        "INDEX ix_name (last_name, first_name), FULLTEXT INDEX ft_body (body))");
    const DatabaseSchemaResult schema = driver.fetchTableSchema("order_lines", std::nullopt);
    EXPECT_EQ(schema.schemaName, database);
    ASSERT_EQ(schema.totalCount, 7);
    const DatabaseSchemaInfo &orderId = schema.columns.at(1);
    EXPECT_EQ(orderId.columnName, "order_id");
    EXPECT_EQ(orderId.foreignKey, "fk_order");
    ASSERT_EQ(orderId.constraints.size(), 1);
    EXPECT_EQ(orderId.constraints.front().type, ConstraintType::foreignKey);
    EXPECT_EQ(orderId.constraints.front().referencedTable, "shop_orders");
    EXPECT_EQ(orderId.constraints.front().referencedSchema, database);
    EXPECT_EQ(orderId.constraints.front().referencedColumns, QStringList{"id"});
    EXPECT_EQ(orderId.constraints.front().onDelete, "cascade");
    EXPECT_EQ(orderId.constraints.front().onUpdate, "restrict");
    const DatabaseSchemaInfo &size = schema.columns.at(2);
    EXPECT_EQ(size.dataType, "enum");
    EXPECT_EQ(size.formatType, "enum('small','medium','large')");
    EXPECT_EQ(size.enumValues, (QStringList{"small", "medium", "large"}));
    EXPECT_EQ(size.isNullable, "NO");
    EXPECT_EQ(size.columnDefault, "'small'");
    EXPECT_EQ(size.comment, "the size");
    EXPECT_EQ(schema.columns.at(0).numericPrecision, 0);
    EXPECT_FALSE(schema.columns.at(0).enumValues);
    // No default reads as none; the text 'NULL' as a default stays that text.
    EXPECT_EQ(schema.columns.at(4).columnName, "first_name");
    EXPECT_FALSE(schema.columns.at(4).columnDefault);
    EXPECT_EQ(schema.columns.at(3).columnDefault, "'NULL'");

    const QList<DatabaseIndexInfo> indexes = driver.listIndexes("order_lines", std::nullopt);
    QStringList summary;
    for (const DatabaseIndexInfo &index : indexes)
        summary.append(index.name + "(" + index.columns.join(",") + ")" + (index.isUnique ? " unique" : "")
                       + (index.isPrimaryKey ? " primary" : "") + " " + rawValue(index.indexType));
    EXPECT_EQ(summary, (QStringList{"fk_order(order_id) btree", "ft_body(body) fulltext",
                                    "ix_name(last_name,first_name) btree", "PRIMARY(id) unique primary btree"}));

    // Names with quotes and backslashes reach the catalog as bound values.
    run("CREATE TABLE `it's\\odd` (id INT PRIMARY KEY)");
    EXPECT_EQ(driver.fetchTableSchema("it's\\odd", std::nullopt).totalCount, 1);
    EXPECT_EQ(driver.listIndexes("it's\\odd", std::nullopt).size(), 1);
    EXPECT_EQ(driver.fetchTableSchema("missing", std::nullopt).totalCount, 0);
    EXPECT_TRUE(driver.listIndexes("missing", std::nullopt).isEmpty());

    const QString prompt = driver.naturalLanguageQueryPrompt("order_lines", std::nullopt);
    EXPECT_NE(prompt.indexOf("Table: order_lines\nSchema: " + database + "\nColumns:\nid: int NOT NULL\norder_id: int NOT NULL\n"
                             "size: enum NOT NULL DEFAULT 'small'\n"),
              -1)
        << prompt.toStdString();
}

// The schema read asks the catalog of its own table only: the server then opens that table alone,
// however many the server holds, and a foreign key of the same name in another database stays its own.
TEST_F(MySQLServer, ASchemaReadOpensOnlyItsTablesCatalog)
{
    const QString other = database + QStringLiteral("_other");
    otherDatabases.append(other);
    run(QStringLiteral("CREATE DATABASE `%1`").arg(other));
    run(QStringLiteral("CREATE TABLE `%1`.parents (id INT PRIMARY KEY); CREATE TABLE `%1`.kids (id INT PRIMARY KEY, p INT, "
                       "CONSTRAINT fk_parent FOREIGN KEY (p) REFERENCES `%1`.parents(id) ON DELETE CASCADE)")
            .arg(other));
    run("CREATE TABLE parents (id INT PRIMARY KEY); CREATE TABLE kids (id INT PRIMARY KEY, p INT, "
        "CONSTRAINT fk_parent FOREIGN KEY (p) REFERENCES parents(id) ON DELETE SET NULL)");
    const QList<QueryResult> plan = run(QStringLiteral("EXPLAIN ") + MySQLDriver::tableSchemaStatement(database, QStringLiteral("kids")));
    ASSERT_FALSE(plan.isEmpty());
    ASSERT_GT(plan.first().rowCount(), 0);
    for (qint64 row = 0; row < plan.first().rowCount(); ++row)
        EXPECT_FALSE(cellText(plan.first(), row, QStringLiteral("Extra")).contains(QStringLiteral("Scanned all databases")))
            << cellText(plan.first(), row, QStringLiteral("table")).toStdString() << ": "
            << cellText(plan.first(), row, QStringLiteral("Extra")).toStdString();
    const DatabaseSchemaResult schema = driver.fetchTableSchema("kids", std::nullopt);
    ASSERT_EQ(schema.totalCount, 2);
    ASSERT_EQ(schema.columns.at(1).constraints.size(), 1);
    const ConstraintInfo &key = schema.columns.at(1).constraints.front();
    EXPECT_EQ(key.name, "fk_parent");
    EXPECT_EQ(key.referencedSchema, database);
    EXPECT_EQ(key.referencedTable, "parents");
    EXPECT_EQ(key.onDelete, "set null");
}

// A row write's look-up of triggers asks for those of the session's database and for each table of
// another database by its database and name: the server then opens that database's files and those
// tables' alone, however many databases and tables it holds, and finds the triggers of the tables
// asked for, not of one of the same name in another database.
TEST_F(MySQLServer, ATriggerLookUpOpensOnlyTheTablesItAsksFor)
{
    const QString other = database + QStringLiteral("_other");
    const QString third = database + QStringLiteral("_third");
    otherDatabases.append(other);
    otherDatabases.append(third);
    run(QStringLiteral("CREATE DATABASE `%1`; CREATE DATABASE `%2`").arg(other, third));
    run(QStringLiteral("CREATE TABLE `%1`.fired (n INT); CREATE TRIGGER `%1`.fires BEFORE INSERT ON `%1`.fired FOR EACH ROW "
                       "SET NEW.n = 1; CREATE TABLE `%1`.quiet (n INT); CREATE TABLE `%2`.quiet (n INT); CREATE TRIGGER "
                       "`%2`.fires BEFORE INSERT ON `%2`.quiet FOR EACH ROW SET NEW.n = 3")
            .arg(other, third));
    run("CREATE TABLE fired (n INT); CREATE TABLE quiet (n INT); CREATE TRIGGER fires BEFORE INSERT ON quiet FOR EACH ROW "
        "SET NEW.n = 2");
    const QList<sql::StatementName> names{{other, QStringLiteral("fired")}, {other, QStringLiteral("quiet")},
                                          {other, QStringLiteral("it's\\odd")}};
    const QString lookUp = MySQLTriggeredTables::lookUpStatement(names, true, true);
    const QList<QueryResult> plan = run(QStringLiteral("EXPLAIN ") + lookUp);
    ASSERT_FALSE(plan.isEmpty());
    qsizetype triggerReads = 0;
    for (qint64 row = 0; row < plan.first().rowCount(); ++row) {
        const QString extra = cellText(plan.first(), row, QStringLiteral("Extra"));
        if (cellText(plan.first(), row, QStringLiteral("table")) != QStringLiteral("TRIGGERS"))
            continue;
        ++triggerReads;
        EXPECT_FALSE(extra.contains(QStringLiteral("Scanned all databases"))) << extra.toStdString();
        EXPECT_TRUE(extra.contains(QStringLiteral("Scanned 0 databases")) || extra.contains(QStringLiteral("Scanned 1 database")))
            << extra.toStdString();
    }
    EXPECT_EQ(triggerReads, names.size() + 1);
    const QList<QueryResult> found = run(lookUp);
    ASSERT_FALSE(found.isEmpty());
    QStringList rows;
    for (qint64 row = 0; row < found.first().rowCount(); ++row)
        rows.append(cellText(found.first(), row, QStringLiteral("database")) + QStringLiteral(" ")
                    + cellText(found.first(), row, QStringLiteral("DATABASE()")) + QStringLiteral(" ")
                    + cellText(found.first(), row, QStringLiteral("NULL")));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"database " + database + " <none>", "trigger " + database + " quiet", "trigger " + other + " fired"}));
}

TEST_F(MySQLServer, SchemaChanges)
{
    run("CREATE TABLE t (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'row id', "
        "name VARCHAR(20) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT 'n/a' COMMENT 'who', "
        "changed TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
        "twice INT AS (id * 2) VIRTUAL)");
    auto definitionOf = [&](const QString &column) {
        return cellText(run("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, '-'), EXTRA, "
                            "COLUMN_COMMENT, IFNULL(CHARACTER_SET_NAME, '-'), IFNULL(COLLATION_NAME, '-')) AS d "
                            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't' "
                            "AND COLUMN_NAME = '" + column + "'")
                            .front(),
                        0, "d");
    };
    DatabaseSchemaInfo id;
    id.columnName = "id";
    id.formatType = "bigint unsigned";
    id.isNullable = "NO";
    driver.modifyColumn("t", std::nullopt, "id", id);
    EXPECT_EQ(definitionOf("id"), "bigint(20) unsigned|NO|-|auto_increment|row id|-|-");

    DatabaseSchemaInfo name;
    name.columnName = "full_name";
    name.formatType = "varchar(40)";
    name.isNullable = "NO";
    name.columnDefault = "'nobody'";
    driver.modifyColumn("t", std::nullopt, "name", name);
    EXPECT_EQ(definitionOf("full_name"), "varchar(40)|NO|'nobody'||who|latin1|latin1_bin");

    DatabaseSchemaInfo changed;
    changed.columnName = "changed";
    changed.formatType = "timestamp(3)";
    changed.isNullable = "NO";
    changed.columnDefault = "CURRENT_TIMESTAMP(3)";
    driver.modifyColumn("t", std::nullopt, "changed", changed);
    EXPECT_EQ(definitionOf("changed"), "timestamp(3)|NO|current_timestamp(3)|on update current_timestamp(3)||-|-");

    DatabaseSchemaInfo twice;
    twice.columnName = "twice";
    twice.formatType = "bigint";
    driver.modifyColumn("t", std::nullopt, "twice", twice);
    EXPECT_EQ(cellText(run("SELECT GENERATION_EXPRESSION AS g FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                           "DATABASE() AND TABLE_NAME = 't' AND COLUMN_NAME = 'twice'")
                           .front(),
                       0, "g"),
              "`id` * 2");

    const DatabaseError missing = databaseErrorOf([&] { driver.modifyColumn("t", std::nullopt, "nope", name); });
    EXPECT_TRUE(missing.message.startsWith("Failed to modify column 'nope': ")) << missing.message.toStdString();

    DatabaseSchemaInfo email;
    email.columnName = "em`ail";
    email.dataType = "varchar(255)";
    email.isNullable = "NO";
    email.columnDefault = "'n/a'";
    driver.addColumn("t", std::nullopt, email);
    EXPECT_EQ(definitionOf("em`ail"), "varchar(255)|NO|'n/a'|||utf8mb4|utf8mb4_general_ci");
    DatabaseSchemaInfo blank;
    blank.columnName = "blank";
    blank.dataType = "int";
    blank.columnDefault = " \t ";
    driver.addColumn("t", std::nullopt, blank);
    EXPECT_EQ(definitionOf("blank"), "int(11)|YES|NULL|||-|-");
    const DatabaseError badAdd = databaseErrorOf([&] { driver.addColumn("t", std::nullopt, blank); });
    EXPECT_TRUE(badAdd.message.startsWith("Failed to add column 'blank': MySQL error: Server error: "));
    EXPECT_EQ(badAdd.query, "ALTER TABLE `" + database + "`.`t` ADD COLUMN `blank` int");
    driver.dropColumn("t", std::nullopt, "blank");

    DatabaseIndexInfo hash;
    hash.name = "ix";
    hash.columns = {"full_name", "em`ail"};
    hash.indexType = IndexType::hash;
    hash.isUnique = true;
    driver.createIndex("t", std::nullopt, hash);
    DatabaseIndexInfo fulltext;
    fulltext.name = "ft";
    fulltext.columns = {"full_name"};
    fulltext.indexType = IndexType::fulltext;
    fulltext.isUnique = true;
    driver.createIndex("t", std::nullopt, fulltext);
    QStringList names;
    for (const DatabaseIndexInfo &index : driver.listIndexes("t", std::nullopt))
        names.append(index.name + (index.isUnique ? "!" : "") + ":" + rawValue(index.indexType));
    EXPECT_EQ(names, (QStringList{"ft:fulltext", "ix!:btree", "PRIMARY!:btree"}));
    driver.dropIndex("ix", "t", std::nullopt);
    EXPECT_TRUE(databaseErrorOf([&] { driver.dropIndex("ix", "t", std::nullopt); })
                    .message.startsWith("Failed to drop index 'ix': "));

    driver.renameTable(std::nullopt, "t", "t2");
    driver.dropTable("t2", std::nullopt);
    EXPECT_TRUE(driver.listCollections(std::nullopt).isEmpty());

    const QString other = database + "_x";
    driver.createDatabase(other, DatabaseOptions{std::nullopt, QString("utf8mb4"), QString("utf8mb4_unicode_ci")});
    EXPECT_EQ(cellText(run("SELECT DEFAULT_COLLATION_NAME AS c FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + other + "'").front(), 0, "c"),
              "utf8mb4_unicode_ci");
    EXPECT_EQ(driver.currentDatabase(), database);
    const DatabaseError duplicate = databaseErrorOf([&] { driver.createDatabase(other, {}); });
    EXPECT_TRUE(duplicate.message.startsWith("Failed to create database: "));
    EXPECT_EQ(duplicate.query, "CREATE DATABASE `" + other + "`");
    run("DROP DATABASE `" + other + "`");
}

TEST_F(MySQLServer, SelectDatabaseWithBacktick)
{
    const QString odd = database + "`q";
    run("CREATE DATABASE `" + QString(odd).replace("`", "``") + "`");
    driver.selectDatabase(odd);
    EXPECT_EQ(driver.currentDatabase(), odd);
    EXPECT_EQ(cellText(run("SELECT DATABASE() AS d").front(), 0, "d"), odd);
    run("DROP DATABASE `" + QString(odd).replace("`", "``") + "`");
}

TEST_F(MySQLServer, ReconnectsAfterTheServerClosedTheConnection)
{
    const QString id = cellText(run("SELECT CONNECTION_ID() AS id").front(), 0, "id");
    admin.executeRawQuery("KILL " + id, std::nullopt);
    const QString again = cellText(run("SELECT CONNECTION_ID() AS id").front(), 0, "id");
    EXPECT_NE(again, id);
    driver.testConnection();

    // The database chosen after connecting is the one the new session uses.
    const QString other = database + "_other";
    run("CREATE DATABASE `" + other + "`");
    driver.selectDatabase(other);
    const QString before = cellText(run("SELECT CONNECTION_ID() AS id").front(), 0, "id");
    admin.executeRawQuery("KILL " + before, std::nullopt);
    // KILL returns before the session is gone; wait for it, so the next statement reconnects.
    for (int i = 0; i < 100; ++i) {
        const QueryResult left = admin.executeRawQuery(
            "SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = " + before, std::nullopt).front();
        if (cellText(left, 0, "n") == "0")
            break;
        QThread::msleep(20);
    }
    const QueryResult now = run("SELECT CONNECTION_ID() AS id, DATABASE() AS d").front();
    EXPECT_NE(cellText(now, 0, "id"), before);
    EXPECT_EQ(cellText(now, 0, "d"), other);
    EXPECT_EQ(driver.currentDatabase(), other);
    run("DROP DATABASE `" + other + "`");

    driver.disconnect();
    const DatabaseError error = databaseErrorOf([&] { driver.serverVersion(); });
    EXPECT_EQ(error.code, DatabaseError::Code::configurationError);
    EXPECT_EQ(error.message, "No connection URI stored for reconnection");
}

TEST_F(MySQLServer, ConnectFailuresAndPing)
{
    driver.ping(mysqlURL(server, database));
    const DatabaseError ping = databaseErrorOf([&] { driver.ping(mysqlURL(server, database, {}, QString("wrong"))); });
    EXPECT_EQ(ping.code, DatabaseError::Code::connectionFailed);
    EXPECT_TRUE(ping.message.startsWith("Ping failed: MySQL error: Server error: Access denied")) << ping.message.toStdString();
    EXPECT_EQ(driver.listCollections(std::nullopt).size(), 0); // own connection untouched

    MySQLDriver other;
    const DatabaseError wrong = databaseErrorOf([&] { other.connect(mysqlURL(server, database, {}, QString("wrong"))); });
    EXPECT_EQ(wrong.code, DatabaseError::Code::connectionFailed);
    const QString prefix = "Failed to connect to MySQL at " + server.host + ":" + QString::number(server.port) + " - ";
    EXPECT_TRUE(wrong.message.startsWith(prefix + "MySQL error: Server error: Access denied")) << wrong.message.toStdString();
    // The URI stays stored: the next operation tries again (and fails the same way).
    EXPECT_EQ(databaseErrorOf([&] { other.serverVersion(); }).code, DatabaseError::Code::connectionFailed);
}

TEST_F(MySQLServer, TLSModes)
{
    auto cipher = [](MySQLDriver &d) {
        return cellText(d.executeRawQuery("SHOW SESSION STATUS LIKE 'Ssl_cipher'", std::nullopt).front(), 0, "Value");
    };
    MySQLDriver plain;
    plain.connect(mysqlURL(server, database, "?sslmode=disable"));
    EXPECT_EQ(cipher(plain), "");

    MySQLDriver preferred;
    preferred.connect(mysqlURL(server, database));
    EXPECT_NE(cipher(preferred), "");

    MySQLDriver required;
    required.connect(mysqlURL(server, database, "?ssl-mode=REQUIRED"));
    EXPECT_NE(cipher(required), "");

    // The server's certificate comes from a private CA: full verification fails without it,
    // and nothing is retried in the clear.
    MySQLDriver unverified;
    const DatabaseError untrusted = databaseErrorOf([&] { unverified.connect(mysqlURL(server, database, "?sslmode=verify-full", {}, "localhost")); });
    EXPECT_EQ(untrusted.code, DatabaseError::Code::connectionFailed);
    EXPECT_FALSE(unverified.currentDatabase());

    const QString ca = qEnvironmentVariable("TAVO_TEST_MYSQL_CA");
    if (!ca.isEmpty()) {
        MySQLDriver verified;
        verified.connect(mysqlURL(server, database, "?sslmode=verify-full&sslrootcert=" + encoded(ca), {}, "localhost"));
        EXPECT_NE(cipher(verified), "");
        MySQLDriver wrongName;
        EXPECT_EQ(databaseErrorOf([&] {
                      wrongName.connect(mysqlURL(server, database, "?sslmode=verify-full&sslrootcert=" + encoded(ca), {},
                                               "127.0.0.2"));
                  }).code,
                  DatabaseError::Code::connectionFailed);
    }
}

TEST_F(MySQLServer, SocketURLUsesTheSocket)
{
    if (server.socketFolder.isEmpty())
        GTEST_SKIP() << "the server has no socket";
    MySQLDriver local;
    local.connect("mysql+uds://" + encoded(server.user) + ":" + encoded(server.password) + "@localhost" + server.socketFolder
                  + "#" + database);
    EXPECT_EQ(local.currentDatabase(), database);
    // The server sees a socket login: no client address.
    EXPECT_EQ(cellText(local.executeRawQuery("SELECT USER() AS u", std::nullopt).front(), 0, "u"), server.user + "@localhost");
    EXPECT_EQ(cellText(local.executeRawQuery("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()", std::nullopt).front(), 0, "HOST"),
              "localhost");

    MySQLDriver nowhere;
    const DatabaseError error = databaseErrorOf(
        [&] { nowhere.connect("mysql+uds://" + encoded(server.user) + ":" + encoded(server.password) + "@/tmp/no-such-dir/mysqld.sock"); });
    EXPECT_EQ(error.code, DatabaseError::Code::connectionFailed);
    EXPECT_TRUE(error.message.startsWith("Failed to connect to MySQL at /tmp/no-such-dir/mysqld.sock - ")) << error.message.toStdString();
}

// A read leaves the session's user variables and insert id as it found them, whatever it assigns.
TEST_F(MySQLServer, AReadLeavesTheSessionAsItFoundIt)
{
    run("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name TEXT); INSERT INTO t (name) VALUES ('a'), ('b')");
    // Its body sets two variables; the read names neither.
    run("CREATE FUNCTION set_v() RETURNS INT RETURN LENGTH(@v := 'from a function') * 0 + (@made := 1)");
    run("SET @v = _utf8mb4 'before \xc3\xa4 \xf0\x9f\x98\x80', @n = 12.50, @d = 1.25e0, @i = -7, @b = X'00FF', @u = NULL");
    run("SELECT LAST_INSERT_ID(41)");
    const QString state = QStringLiteral(
        "SELECT CAST(CONCAT_WS('|', HEX(@v), CHARSET(@v), COLLATION(@v), @n, @d + 0 = 1.25e0, @i, HEX(@b), CHARSET(@b), "
        "COALESCE(@u, 'null'), COALESCE(@made, 'null'), COALESCE(@new, 'null'), LAST_INSERT_ID()) AS CHAR) AS s");
    const QString before = cellText(run(state).first(), 0, "s");
    ASSERT_TRUE(before.endsWith("|null|null|null|41")) << before.toStdString();

    const char *reads[] = {
        "SELECT @v := 'x' AS a",
        "SELECT @new := 1, @n := @n + 1, @i := 'text now' AS a",
        "SELECT set_v() AS a",
        "SELECT LAST_INSERT_ID(99) AS a",
        "SELECT name, @b := CONCAT(@b, name) AS a FROM t",
        "SELECT @d := 'z', @u := 5 AS a",
    };
    for (const char *read : reads) {
        SCOPED_TRACE(read);
        EXPECT_GE(driver.executeReadOnlyQuery(QString::fromUtf8(read), std::nullopt).rowCount(), 1);
        EXPECT_EQ(cellText(run(state).first(), 0, "s").toStdString(), before.toStdString());
    }
    // A filter read on the window's session, and a read that fails after it assigned.
    page("t", DatabaseValueMap{{QStringLiteral("rawQuery"), DatabaseValue::makeString(QStringLiteral("SELECT id, @v := name AS a FROM t"))}});
    EXPECT_EQ(cellText(run(state).first(), 0, "s").toStdString(), before.toStdString());
    EXPECT_FALSE(failureOf([&] { driver.executeReadOnlyQuery(QStringLiteral("SELECT @v := 'y', (SELECT id FROM t) AS a"), std::nullopt); })
                     .isEmpty());
    EXPECT_EQ(cellText(run(state).first(), 0, "s").toStdString(), before.toStdString());
}

// A stored function a read calls may set the session's own settings; each read puts them back, so
// the editor's next statement runs as the user left the session. The user's own settings stay too,
// also under the row limit a read sets for itself.
TEST_F(MySQLServer, AReadPutsBackTheSettingsItsFunctionsChange)
{
    run("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3), (4), (5)");
    run("CREATE FUNCTION unsettle() RETURNS INT BEGIN SET SESSION time_zone = '+05:00'; SET SESSION sql_select_limit = 3; "
        "SET SESSION sql_mode = 'ANSI_QUOTES'; SET SESSION div_precision_increment = 9; RETURN 1; END");
    run("SET SESSION time_zone = '-02:00', SESSION div_precision_increment = 2, SESSION max_statement_time = 7");
    const QString settings = QStringLiteral(
        "SELECT CONCAT_WS('|', @@session.time_zone, @@session.sql_select_limit, @@session.sql_mode, "
        "@@session.div_precision_increment, @@session.max_statement_time) AS s");
    const QString before = cellText(run(settings).first(), 0, "s");
    ASSERT_TRUE(before.startsWith("-02:00|18446744073709551615|")) << before.toStdString();

    QString calling = QStringLiteral("SELECT id FROM t WHERE unsettle() = 1");
    std::vector<ReadPath> reads = readPaths(driver, "t", std::nullopt, calling);
    reads.push_back({"a failing read", [&] {
                         return failureOf([&] { driver.executeReadOnlyQuery("SELECT unsettle(), (SELECT id FROM t) AS a", std::nullopt); })
                                 .isEmpty()
                             ? -1
                             : 5;
                     }});
    for (const ReadPath &c : reads) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.read(), 5);
        EXPECT_EQ(cellText(run(settings).first(), 0, "s").toStdString(), before.toStdString());
        EXPECT_EQ(run("SELECT * FROM t").first().rowCount(), 5) << "the editor's next statement is cut";
    }

    // What one read left is what the next finds, until another statement of the session runs: a
    // setting of the user's, or another database with settings of its own.
    const auto settingAfterReads = [&](const char *setting) {
        driver.executeReadOnlyQuery(calling, std::nullopt);
        return cellText(driver.executeReadOnlyQuery(QStringLiteral("SELECT @@session.%1 AS s").arg(setting), std::nullopt), 0, "s");
    };
    driver.executeReadOnlyQuery(calling, std::nullopt);
    run("SET SESSION time_zone = '+01:00'");
    EXPECT_EQ(settingAfterReads("time_zone"), "+01:00");
    const QString latin = database + QStringLiteral("_latin");
    admin.executeRawQuery(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET latin1").arg(latin), std::nullopt);
    driver.selectDatabase(latin);
    calling = QStringLiteral("SELECT id FROM `%1`.t WHERE `%1`.unsettle() = 1").arg(database);
    EXPECT_EQ(settingAfterReads("character_set_database"), "latin1");
    driver.selectDatabase(database);
    admin.executeRawQuery(QStringLiteral("DROP DATABASE `%1`").arg(latin), std::nullopt);

    // The user's own row limit stays under a read's.
    run("SET SESSION sql_select_limit = 4");
    EXPECT_EQ(driver.executeReadOnlyQuery("SELECT id FROM t", std::nullopt, {.maxRows = 2}).rowCount(), 2);
    EXPECT_EQ(run("SELECT * FROM t").first().rowCount(), 4);
}

// A read that names no function may still run one: a view's definition may call it, or read a
// view that does. Such a read puts the session back as a read calling the function does; views the
// session defines, replaces or renames after its first read count as well.
TEST_F(MySQLServer, AReadOfAViewPutsBackWhatItsFunctionsChange)
{
    run("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)");
    run("CREATE FUNCTION unsettle() RETURNS INT BEGIN SET SESSION time_zone = '+05:00'; SET @v := 'changed'; "
        "RETURN LAST_INSERT_ID(77) * 0 + 1; END");
    // The server evaluates a view's WHERE for every row, a column only when the read takes it.
    run("CREATE VIEW reaching AS SELECT id FROM t WHERE unsettle() = 1");
    run("CREATE VIEW nested AS SELECT id FROM reaching");
    run("CREATE VIEW harmless AS SELECT id FROM t");
    run("SET SESSION time_zone = '-02:00', @v = 'mine'");
    run("SELECT LAST_INSERT_ID(41)");
    const QString state = QStringLiteral("SELECT CONCAT_WS('|', @@session.time_zone, @v, LAST_INSERT_ID()) AS v");
    const std::string before = firstCell(run(state)).toStdString();
    ASSERT_EQ(before, "-02:00|mine|41");

    const auto readAllWays = [&](const QString &statement) {
        for (const ReadPath &c : readPaths(driver, "t", std::nullopt, statement)) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(c.read(), 3);
            EXPECT_EQ(firstCell(run(state)).toStdString(), before);
        }
    };
    const QString readsOfViews[] = {
        QStringLiteral("SELECT id FROM reaching"),
        QStringLiteral("SELECT id FROM `%1`.`nested`").arg(database),
        QStringLiteral("SELECT id FROM t WHERE id IN (SELECT id FROM nested)"),
    };
    for (const QString &read : readsOfViews) {
        SCOPED_TRACE(read.toStdString());
        readAllWays(read);
    }

    // Views the session changes after it learnt its views.
    run("CREATE VIEW later AS SELECT id FROM t WHERE unsettle() = 1");
    readAllWays("SELECT id FROM later");
    run("CREATE OR REPLACE VIEW harmless AS SELECT id FROM t WHERE unsettle() = 1");
    readAllWays("SELECT id FROM harmless");
    run("RENAME TABLE later TO renamed");
    readAllWays("SELECT id FROM renamed");
    driver.renameTable(std::nullopt, "renamed", "renamed_again");
    readAllWays("SELECT id FROM renamed_again");
}

// The server shows an account without SHOW VIEW every view's definition as empty: that account's
// read of a view is taken to reach stored code, and its session is put back as well.
TEST_F(MySQLServer, AReadOfAViewWhoseDefinitionTheAccountMayNotSeePutsTheSessionBack)
{
    run("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)");
    run("CREATE FUNCTION unsettle() RETURNS INT BEGIN SET SESSION time_zone = '+05:00'; RETURN 1; END");
    run("CREATE VIEW reaching AS SELECT id FROM t WHERE unsettle() = 1");
    const TestServers::Address reader = account(QStringLiteral("r"), QStringLiteral("SELECT"));
    {
        MySQLDriver session;
        session.connect(mysqlURL(reader, database));
        const QList<QueryResult> hidden = session.executeRawQuery(
            "SELECT COUNT(*) AS v FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() AND VIEW_DEFINITION = ''",
            std::nullopt);
        EXPECT_EQ(firstCell(hidden), "1");
        session.executeRawQuery("SET SESSION time_zone = '-02:00'", std::nullopt);
        for (const ReadPath &c : readPaths(session, "t", std::nullopt, "SELECT id FROM reaching")) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(c.read(), 3);
            EXPECT_EQ(firstCell(session.executeRawQuery("SELECT @@session.time_zone AS v", std::nullopt)), "-02:00");
        }
    }
}

// Inside the user's block a read runs under a savepoint, which undoes only what transactional tables
// hold: a read that runs stored code (a function, or a view over one, also a view another session
// made after this one learnt its views, or a view over that) is refused there with the reason,
// however the block was opened, and the block keeps exactly the user's work. Plain reads, of such
// views too, still run in it.
TEST_F(MySQLServer, InsideTheUsersBlockAReadRunningStoredCodeIsRefused)
{
    run("CREATE TABLE log (n INT) ENGINE=Aria; CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO t VALUES (1)");
    run("CREATE FUNCTION w() RETURNS INT BEGIN INSERT INTO log VALUES (1); RETURN 1; END");
    run("CREATE VIEW writing AS SELECT id FROM t WHERE w() = 1");
    const QString openBlockRefusal = QStringLiteral("A transaction is open in this session: commit or roll it back first");
    const QString storedCodeRefusal = QStringLiteral(
        "A transaction is open in this session, and this read runs stored code, which may write tables no rollback "
        "undoes: commit or roll it back first");
    const struct {
        const char *opening; // %1: the id of the user's row
        bool commits;
    } blocks[] = {
        {"START TRANSACTION; INSERT INTO t VALUES (%1)", false},
        {"START TRANSACTION; INSERT INTO t VALUES (%1)", true},
        {"SET autocommit = 0; INSERT INTO t VALUES (%1)", false},
        {"SET autocommit = 0; INSERT INTO t VALUES (%1)", true},
    };
    const auto othersSee = [&](const char *table) {
        return firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*) AS v FROM `%1`.%2").arg(database, table), std::nullopt));
    };
    int lastId = 1;
    qint64 kept = 1;
    const std::vector<ReadPath> plainReads = readPaths(driver, "t", std::nullopt, "SELECT id FROM t");
    for (const auto &block : blocks) {
        // %1: the id of the user's row, which names the views another session makes in the block.
        for (const char *writing : {"SELECT id FROM t WHERE w() = 1", "SELECT id FROM writing", "SELECT id FROM late_%1",
                                    "SELECT id FROM over_late_%1"}) {
            for (size_t i = 0; i < plainReads.size(); ++i) {
                run(QString::fromUtf8(block.opening).arg(++lastId));
                const QString read = QString::fromUtf8(writing).replace("%1", QString::number(lastId));
                const ReadPath writingRead = readPaths(driver, "t", std::nullopt, read).at(i);
                SCOPED_TRACE(std::string(block.opening) + (block.commits ? ", COMMIT: " : ", ROLLBACK: ") + read.toStdString()
                             + ", " + writingRead.path);
                const bool byTheAgent = std::string_view(writingRead.path) == "agent's read";
                if (!byTheAgent) {
                    EXPECT_EQ(plainReads[i].read(), kept + 1) << "the read does not see the user's row";
                }
                admin.executeRawQuery(QStringLiteral("CREATE VIEW `%1`.late_%2 AS SELECT `%1`.w() AS id; "
                                                     "CREATE VIEW `%1`.over_late_%2 AS SELECT id FROM `%1`.late_%2; "
                                                     "CREATE VIEW `%1`.plain_late_%2 AS SELECT id FROM `%1`.t")
                                          .arg(database)
                                          .arg(lastId),
                                      std::nullopt);
                EXPECT_EQ(failureOf([&] { writingRead.read(); }), byTheAgent ? openBlockRefusal : storedCodeRefusal);
                if (!byTheAgent) {
                    const QString plainLate = QStringLiteral("SELECT id FROM plain_late_%1").arg(lastId);
                    EXPECT_EQ(readPaths(driver, "t", std::nullopt, plainLate).at(i).read(), kept + 1);
                }
                run(block.commits ? "COMMIT" : "ROLLBACK");
                run("SET autocommit = 1");
                kept += block.commits ? 1 : 0;
                EXPECT_EQ(othersSee("log"), "0") << "the read wrote what the user's end kept";
                EXPECT_EQ(othersSee("t"), QString::number(kept));
            }
        }
    }

    // The server cannot look up a name beyond its catalog's characters, so what it names is not told.
    const QString untoldRefusal = QStringLiteral(
        "A transaction is open in this session, and the server could not tell whether the tables this read names are "
        "views that run stored code, which may write tables no rollback undoes: commit or roll it back first");
    run(QStringLiteral("START TRANSACTION; INSERT INTO t VALUES (%1)").arg(++lastId));
    for (const ReadPath &c : readPaths(driver, "t", std::nullopt, QStringLiteral("SELECT id FROM `l\U0001F600g`"))) {
        SCOPED_TRACE(c.path);
        if (std::string_view(c.path) != "agent's read") {
            EXPECT_EQ(failureOf([&] { c.read(); }), untoldRefusal);
        }
    }
    run("ROLLBACK");
    EXPECT_EQ(othersSee("t"), QString::number(kept));
}

// Inside the user's block, a view another session makes after this one met a table of the same name
// in another database is looked up before a read of it runs: named with its database, or alone after
// the person chose that database. Its stored code would write a table no rollback undoes, so the read
// is refused, and the block keeps exactly the user's rows whether they commit or roll back.
TEST_F(MySQLServer, InsideTheUsersBlockALateViewOfAnotherDatabaseIsLookedUp)
{
    const QString other = otherDatabase();
    run("CREATE TABLE log (n INT) ENGINE=Aria; CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO t VALUES (1)");
    run("CREATE FUNCTION w() RETURNS INT BEGIN INSERT INTO log VALUES (1); RETURN 1; END");
    const QString storedCodeRefusal = QStringLiteral(
        "A transaction is open in this session, and this read runs stored code, which may write tables no rollback "
        "undoes: commit or roll it back first");
    const QString openBlockRefusal = QStringLiteral("A transaction is open in this session: commit or roll it back first");
    const struct {
        const char *choosing; // what the person runs in the block before the read; %1: the other database
        const char *read;     // %1: the name met, %2: the other database
    } cases[] = {
        {nullptr, "SELECT id FROM `%2`.%1"},
        {"USE `%1`", "SELECT id FROM %1"},
    };
    const auto othersSee = [&](const char *table) {
        return firstCell(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*) AS v FROM `%1`.%2").arg(database, table), std::nullopt));
    };
    int lastId = 1;
    qint64 kept = 1;
    for (const auto &c : cases) {
        for (const bool commits : {false, true}) {
            for (size_t path = 0; path < 4; ++path) {
                const QString name = QStringLiteral("items_%1").arg(++lastId);
                admin.executeRawQuery(QStringLiteral("CREATE TABLE `%1`.%2 (id INT) ENGINE=InnoDB").arg(database, name), std::nullopt);
                run(QStringLiteral("START TRANSACTION; INSERT INTO `%1`.t VALUES (%2)").arg(database).arg(lastId));
                const std::vector<ReadPath> reads = readPaths(driver, "t", std::nullopt, QStringLiteral("SELECT id FROM ") + name);
                const ReadPath &meeting = reads.at(path);
                const bool byTheAgent = std::string_view(meeting.path) == "agent's read";
                const QString read = QString::fromUtf8(c.read).arg(name, other);
                SCOPED_TRACE(read.toStdString() + (commits ? ", COMMIT, " : ", ROLLBACK, ") + meeting.path);
                if (!byTheAgent) {
                    EXPECT_EQ(meeting.read(), 0) << "the session did not meet the table";
                }
                admin.executeRawQuery(QStringLiteral("CREATE VIEW `%1`.%2 AS SELECT `%3`.w() AS id").arg(other, name, database),
                                      std::nullopt);
                if (c.choosing)
                    run(QString::fromUtf8(c.choosing).arg(other));
                const ReadPath lateRead = readPaths(driver, "t", std::nullopt, read).at(path);
                EXPECT_EQ(failureOf([&] { lateRead.read(); }), byTheAgent ? openBlockRefusal : storedCodeRefusal);
                run(commits ? "COMMIT" : "ROLLBACK");
                run(QStringLiteral("USE `%1`").arg(database));
                kept += commits ? 1 : 0;
                EXPECT_EQ(othersSee("log"), "0") << "the read wrote what the user's end kept";
                EXPECT_EQ(othersSee("t"), QString::number(kept));
            }
        }
    }
}

// A read's own named locks go with it unless a statement the person ran may have taken one: GET_LOCK
// or a stored function in its code, a view over one, a procedure, or a trigger of a table it writes
// (also one the session defined after it learnt the tables' triggers, and also for an account that
// may not define triggers), and not after the person released every lock. Keywords and aliases name
// no view, though sys has views called session and processlist. Another session sees which locks the
// reading session still holds.
TEST_F(MySQLServer, AReadsNamedLocksGoUnlessThePersonMayHaveTakenOne)
{
    // The locks of this test: the database's name and one word.
    const QString lock = database + QStringLiteral("_%1");
    run("CREATE FUNCTION fl(k VARCHAR(64)) RETURNS INT RETURN GET_LOCK(k, 0)");
    run("CREATE TABLE plain (n INT); CREATE TABLE locking (n INT); CREATE TABLE later (n INT)");
    run(QStringLiteral("CREATE TRIGGER locks BEFORE INSERT ON locking FOR EACH ROW SET NEW.n = fl('%1')").arg(lock.arg("trigger")));
    run(QStringLiteral("CREATE VIEW taking AS SELECT fl('%1') AS n").arg(lock.arg("view")));
    run("CREATE PROCEDURE pl(k VARCHAR(64)) BEGIN DO GET_LOCK(k, 0); END");
    const TestServers::Address writer = account(QStringLiteral("w"), QStringLiteral("SELECT, INSERT, EXECUTE"));

    const struct {
        const TestServers::Address &account;
        const char *earlier; // %1: the name of a lock of this test
        const char *personsLock; // the lock the earlier statements left held, none when they hold none
    } cases[] = {
        {server, "SELECT LAST_INSERT_ID()", nullptr},
        {server, "SELECT n FROM plain", nullptr},
        {server, "INSERT INTO plain VALUES (1)", nullptr},
        {server, "INSERT INTO plain (n) VALUES (2)", nullptr},
        {writer, "INSERT INTO plain VALUES (3)", nullptr},
        {server, "SET SESSION time_zone = '+00:00'", nullptr},
        {server, "SET SESSION time_zone = DEFAULT", nullptr},
        {server, "SELECT 1 AS processlist", nullptr},
        {server, "SELECT session.n FROM plain AS session", nullptr},
        {server, "SELECT GET_LOCK('%1', 0); SELECT RELEASE_ALL_LOCKS()", nullptr},
        {server, "SELECT GET_LOCK('%1', 0)", "user"},
        {server, "SELECT p.n FROM plain AS p, taking", "view"},
        {server, "SELECT fl('%1')", "function"},
        {server, "SELECT n FROM taking", "view"},
        {server, "CALL pl('%1')", "procedure"},
        {server, "INSERT INTO locking VALUES (1)", "trigger"},
        {writer, "INSERT INTO locking (n) VALUES (2)", "trigger"},
        {server, "DROP TRIGGER IF EXISTS later_locks; INSERT INTO later VALUES (1); CREATE TRIGGER later_locks BEFORE "
                 "INSERT ON later FOR EACH ROW SET NEW.n = fl('%1'); INSERT INTO later VALUES (2)",
         "later"},
    };
    const auto isFree = [&](const char *word) {
        return firstCell(admin.executeRawQuery(QStringLiteral("SELECT IS_FREE_LOCK('%1') AS v").arg(lock.arg(word)), std::nullopt));
    };
    const QString read = QStringLiteral("SELECT fl('%1') AS n").arg(lock.arg("read"));
    for (const auto &c : cases) {
        for (size_t path = 0; path < 4; ++path) {
            // A session of its own for each read: the person's statements count for the session's life.
            MySQLDriver session;
            session.connect(mysqlURL(c.account, database));
            const ReadPath reading = readPaths(session, "plain", std::nullopt, read).at(path);
            SCOPED_TRACE(c.account.user.toStdString() + ": " + c.earlier + ", then the " + reading.path);
            session.executeRawQuery(QString::fromUtf8(c.earlier).replace("%1", lock.arg(c.personsLock ? c.personsLock : "released")),
                                    std::nullopt);
            EXPECT_EQ(reading.read(), 1);
            if (c.personsLock) {
                EXPECT_EQ(isFree(c.personsLock), "0") << "the person's lock went with the read";
            } else {
                EXPECT_EQ(isFree("read"), "1") << "the read's lock outlived it";
            }
            // Every lock goes before the next session takes it.
            session.executeRawQuery("SELECT RELEASE_ALL_LOCKS()", std::nullopt);
        }
    }
}

// A write's triggers are of the table it writes: one of another database named with its database, or
// through a view of it, keeps the named lock its trigger takes, and a table of this database
// written by its name alone counts as the one it is, whatever a table of that name elsewhere fires.
// A trigger the session gives a table of another database after its writes there counts too.
TEST_F(MySQLServer, AWritesTriggersAreOfTheTableItWrites)
{
    const QString other = otherDatabase();
    const QString lock = database + QStringLiteral("_%1");
    run("CREATE FUNCTION fl(k VARCHAR(64)) RETURNS INT RETURN GET_LOCK(k, 0)");
    run("CREATE TABLE plain (n INT); CREATE TABLE locking (n INT)");
    run(QStringLiteral("CREATE TABLE `%1`.locking (n INT); CREATE TRIGGER `%1`.locks BEFORE INSERT ON `%1`.locking FOR EACH ROW "
                       "SET NEW.n = `%2`.fl('%3'); CREATE VIEW `%1`.through AS SELECT n FROM `%1`.locking; "
                       "CREATE TABLE `%1`.later (n INT)")
            .arg(other, database, lock.arg("trigger")));
    const struct {
        const char *earlier; // %1: the other database, %2: this one, %3: the lock's name
        bool locks;
    } cases[] = {
        {"INSERT INTO locking VALUES (1)", false},
        {"INSERT INTO `%2`.locking VALUES (1)", false},
        {"INSERT INTO `%1`.locking VALUES (1)", true},
        {"INSERT INTO `%1`.through VALUES (1)", true},
        {"INSERT INTO `%1`.later VALUES (1); CREATE TRIGGER `%1`.later_locks BEFORE INSERT ON `%1`.later FOR EACH ROW "
         "SET NEW.n = `%2`.fl('%3'); INSERT INTO `%1`.later VALUES (2)",
         true},
    };
    const auto isFree = [&](const char *word) {
        return firstCell(admin.executeRawQuery(QStringLiteral("SELECT IS_FREE_LOCK('%1') AS v").arg(lock.arg(word)), std::nullopt));
    };
    const QString read = QStringLiteral("SELECT fl('%1') AS n").arg(lock.arg("read"));
    for (const auto &c : cases) {
        MySQLDriver session;
        session.connect(mysqlURL(server, database));
        SCOPED_TRACE(c.earlier);
        session.executeRawQuery(
            QString::fromUtf8(c.earlier).replace("%1", other).replace("%2", database).replace("%3", lock.arg("trigger")),
            std::nullopt);
        EXPECT_EQ(session.executeReadOnlyQuery(read, std::nullopt).rowCount(), 1);
        if (c.locks) {
            EXPECT_EQ(isFree("trigger"), "0") << "the trigger's lock went with the read";
        } else {
            EXPECT_EQ(isFree("read"), "1") << "the read's lock outlived it";
        }
        session.executeRawQuery("SELECT RELEASE_ALL_LOCKS()", std::nullopt);
        run(QStringLiteral("DROP TRIGGER IF EXISTS `%1`.later_locks").arg(other));
    }
}

// Outside a block, a read of a view another session made after this one's first read releases the
// named lock the view's function takes, as a read of a view that existed before does: the view is
// looked up first, by its name alone or with its database, also where the session met a table of
// that name in another database. Another session then sees the lock free.
TEST_F(MySQLServer, OutsideABlockALateViewsNamedLockGoesWithTheRead)
{
    const QString other = otherDatabase();
    const QString lock = database + QStringLiteral("_%1");
    run("CREATE FUNCTION fl(k VARCHAR(64)) RETURNS INT RETURN GET_LOCK(k, 0)");
    run("CREATE TABLE plain (n INT); INSERT INTO plain VALUES (1)");
    const struct {
        const char *met;  // a table the session reads before the view is made; %1: the view's name
        const char *read; // %1: the view's name, %2: the other database
        const char *where;
    } cases[] = {
        {nullptr, "SELECT n FROM %1", "this database"},
        {nullptr, "SELECT n FROM `%2`.%1", "the other database"},
        {"SELECT n FROM %1", "SELECT n FROM `%2`.%1", "the other database"},
    };
    int made = 0;
    for (const auto &c : cases) {
        for (size_t path = 0; path < 4; ++path) {
            MySQLDriver session;
            session.connect(mysqlURL(server, database));
            const QString name = QStringLiteral("late_%1").arg(++made);
            const QString lockName = lock.arg(name);
            session.executeReadOnlyQuery("SELECT n FROM plain", std::nullopt);
            if (c.met) {
                run(QStringLiteral("CREATE TABLE %1 (n INT); INSERT INTO %1 VALUES (2)").arg(name));
                EXPECT_EQ(session.executeReadOnlyQuery(QString::fromUtf8(c.met).arg(name), std::nullopt).rowCount(), 1);
            }
            const QString viewDatabase = std::string_view(c.where) == "this database" ? database : other;
            admin.executeRawQuery(QStringLiteral("CREATE VIEW `%1`.%2 AS SELECT `%3`.fl('%4') AS n")
                                      .arg(viewDatabase, name, database, lockName),
                                  std::nullopt);
            const ReadPath reading = readPaths(session, "plain", std::nullopt, QString::fromUtf8(c.read).arg(name, other)).at(path);
            SCOPED_TRACE(QString::fromUtf8(c.read).arg(name, other).toStdString() + ", " + reading.path);
            EXPECT_EQ(reading.read(), 1);
            EXPECT_EQ(firstCell(admin.executeRawQuery(QStringLiteral("SELECT IS_FREE_LOCK('%1') AS v").arg(lockName),
                                                      std::nullopt)),
                      "1")
                << "the read kept the lock its view took";
        }
    }
}

// A read that reaches no stored code sends the server its statement alone, views or not, once the
// session has met what it names: the first read of a name the session has not found looks it up,
// in one statement.
// A session reads the views its statements name, never every view of the server: after a connect
// the first page costs the same however many views other databases hold.
TEST_F(MySQLServer, AFirstPageReadsOnlyTheViewsItNames)
{
    const QString other = database + QStringLiteral("_views");
    otherDatabases.append(other);
    run(QStringLiteral("CREATE DATABASE `%1`").arg(other));
    run("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1)");
    QStringList views;
    const QString wide = QString(1000, u'x');
    for (int i = 0; i < 100; ++i)
        views.append(QStringLiteral("CREATE VIEW `%1`.v%2 AS SELECT '%3' AS c").arg(other).arg(i).arg(wide));
    run(views.join(u';'));
    MySQLDriver fresh;
    fresh.connect(mysqlURL(server, database));
    const auto sent = [&] {
        return cellText(fresh.executeRawQuery("SHOW SESSION STATUS LIKE 'Bytes_sent'", std::nullopt).front(), 0, "Value").toLongLong();
    };
    // The first statement's count holds what the session read before it, as it first asked.
    const qint64 before = sent();
    EXPECT_LT(before, 16000) << "bytes the server sent before the first statement";
    EXPECT_EQ(fresh.findDocuments("t", std::nullopt, {}, 0, 100, std::nullopt, true).rowCount(), 1);
    EXPECT_LT(sent() - before, 16000) << "bytes the server sent for the page";
    fresh.disconnect();
}

TEST_F(MySQLServer, AReadReachingNoStoredCodeSendsOneStatement)
{
    run("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2)");
    run("CREATE FUNCTION unsettle() RETURNS INT BEGIN SET @v := 1; RETURN 1; END");
    run("CREATE VIEW reaching AS SELECT id FROM t WHERE unsettle() = 1");
    run("CREATE VIEW plain_view AS SELECT id FROM t");
    // The statements the server has run for the session, this one among them.
    const auto questions = [&] {
        return cellText(run("SHOW SESSION STATUS LIKE 'Questions'").front(), 0, "Value").toLongLong();
    };
    driver.executeReadOnlyQuery("SELECT id FROM t", std::nullopt);
    const struct {
        const char *read;
        int lookUps;
    } reads[] = {
        {"SELECT id FROM t", 0},
        {"SELECT id FROM plain_view", 1},
        {"SELECT p.id FROM plain_view AS p JOIN t USING (id)", 0},
    };
    for (const auto &c : reads) {
        SCOPED_TRACE(c.read);
        const qint64 start = questions();
        for (int i = 0; i < 5; ++i)
            driver.executeReadOnlyQuery(QString::fromUtf8(c.read), std::nullopt);
        EXPECT_EQ(questions() - start, c.lookUps + 5 + 1);
    }
}

// With autocommit off, a read opens a transaction of its own, read-only: the read ends it, so the
// user's next statement begins their own, which writes and commits.
TEST_F(MySQLServer, WithAutocommitOffAReadEndsTheTransactionItOpened)
{
    run("CREATE TABLE t (id INT PRIMARY KEY)");
    run("SET autocommit = 0");
    int written = 0;
    for (const ReadPath &c : readPaths(driver, "t", std::nullopt, QStringLiteral("SELECT id FROM t"))) {
        SCOPED_TRACE(c.path);
        c.read();
        EXPECT_EQ(failureOf([&] { run(QStringLiteral("INSERT INTO t VALUES (%1)").arg(++written)); }), "");
        run("COMMIT");
        EXPECT_EQ(cellText(admin.executeRawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`.t").arg(database), std::nullopt)
                               .first(),
                           0, "n"),
                  QString::number(written));
    }
}
