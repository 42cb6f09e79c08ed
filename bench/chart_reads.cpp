// Charts and single values over a 5,000,000-row table on each SQL engine, read as a chart block
// reads them (chart_reads on the driver), beside the client's own GROUP BY of the same question
// through the plain client library (libpq, Connector/C, sqlite3), in alternating rounds:
//   bar    sum(amount) by category where flag is true (a boolean filter),
//   line   count by day where amount > 500 (a number filter),
//   value  avg(amount) where created >= 2021-01-01 (a date filter),
//   flag   avg(amount) where flag is true, the single value of a boolean filter.
// Each prints the median of the per-round ratios (target: at most 1.30), the ratio of the best
// rounds and the rounds' spread, and whether the chart's figures are the client's.
// Needs the servers of scripts/test-servers (TAVO_TEST_PG_*, TAVO_TEST_MYSQL_*).
// TAVO_BENCH_ROWS overrides the row count, TAVO_BENCH_ROUNDS the rounds (5), TAVO_BENCH_ENGINES
// the engines ("postgres,mariadb,sqlite").

#include "BenchServers.h"
#include "ReadComparison.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"
#include "services/notebook/ChartReads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The groups a chart keeps: more than any read here gives, so both sides read every group.
constexpr qint64 chartRowLimit = 5000;

// One plain client: runs a statement and gives its rows as texts, each cell touched.
using PlainRun = std::function<QList<QStringList>(const QByteArray &statement)>;

// The two sides are written separately: the filters shape only the chart's read, while the
// client's statement spells out the same condition in SQL. Change one and the other has to follow,
// or the figures no longer match.
struct Question {
    const char *name;
    QList<ChartFilterCondition> filters;
    // The chart's read; its rows as texts of the group and the figure.
    std::function<QList<QStringList>(DatabaseDriver &, const ChartReadSource &)> chart;
    QString client; // the client's statement, %1 the table
};

// The value is text whatever the column's type, as in "true", "500" or "2021-01-01"; fields not
// set here keep their defaults.
ChartFilterCondition filter(const QString &field, ChartFilterOperator op, const QString &value)
{
    ChartFilterCondition condition;
    condition.field = field;
    condition.filterOperator = op;
    condition.value = value;
    return condition;
}

// Brings the chart's rows into the form a PlainRun returns, so sameFigures can compare the two. A
// cell without a value becomes an empty text, as a NULL does in the plain clients.
QList<QStringList> rowTexts(const QueryResult &rows)
{
    QList<QStringList> texts;
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype column = 0; column < rows.storedColumnCount(); ++column) {
            const std::optional<DatabaseValue> value = rows.value(row, column);
            cells.append(value ? value->description() : QString());
        }
        texts.append(cells);
    }
    return texts;
}

// The figures, the last column of each row, compared as numbers (a sum's digits and a day's text
// differ by engine and client forms), row by row.
bool sameFigures(const QList<QStringList> &chart, const QList<QStringList> &client)
{
    // Checked first, because the loop below indexes both lists with the same row number.
    if (chart.size() != client.size())
        return false;
    for (qsizetype row = 0; row < chart.size(); ++row) {
        if (chart[row].isEmpty() || client[row].isEmpty())
            return false;
        // An empty text does not convert, so a row whose figure is missing on either side counts
        // as different.
        bool read = false, readToo = false;
        const double x = chart[row].last().toDouble(&read), y = client[row].last().toDouble(&readToo);
        // The tolerance is relative for figures above 1 and absolute below: a client figure of
        // 1,000,000 allows a difference of 0.001, one of 0.2 allows 1e-9.
        if (!read || !readToo || std::abs(x - y) > 1e-9 * std::max(1.0, std::abs(y)))
            return false;
    }
    return true;
}

// Each entry pairs a chart read with its client statement. The grouped statements order by the
// group because sameFigures matches rows by position and looks only at the last column, so both
// sides have to give their groups in the same order.
QList<Question> questions()
{
    using Op = ChartFilterOperator;
    // The returned function captures the group and field by value, since it is called after this
    // lambda and its arguments are gone.
    const auto grouped = [](QString group, AggregatedField field) {
        return [group, field](DatabaseDriver &driver, const ChartReadSource &source) {
            return rowTexts(chart_reads::fetchAggregatedRows(driver, source, {group}, {field}, chartRowLimit).rows);
        };
    };
    // Wraps the one number as a single row with a single cell, the shape the client's AVG query
    // returns. Seventeen significant digits carry a double through text unchanged, so formatting
    // adds no difference of its own.
    const auto single = [](QString column, AggregationFunction function) {
        return [column, function](DatabaseDriver &driver, const ChartReadSource &source) {
            const std::optional<double> value = chart_reads::fetchSingleValue(driver, source, column, function).value;
            return QList<QStringList>{{value ? QString::number(*value, 'g', 17) : QString()}};
        };
    };
    return {
        {"bar: sum(amount) by category, flag = true", {filter("flag", Op::equals, "true")},
         grouped("category", {"amount", AggregationFunction::sum}),
         "SELECT category, SUM(amount) FROM %1 WHERE flag GROUP BY category ORDER BY category"},
        {"line: count by day, amount > 500", {filter("amount", Op::greaterThan, "500")},
         grouped("created", {"*", AggregationFunction::count}),
         "SELECT created, COUNT(*) FROM %1 WHERE amount > 500 GROUP BY created ORDER BY created"},
        {"value: avg(amount), created >= 2021-01-01", {filter("created", Op::greaterThanOrEquals, "2021-01-01")},
         single("amount", AggregationFunction::average), "SELECT AVG(amount) FROM %1 WHERE created >= '2021-01-01'"},
        {"value: avg(amount), flag = true", {filter("flag", Op::equals, "true")}, single("amount", AggregationFunction::average),
         "SELECT AVG(amount) FROM %1 WHERE flag"},
    };
}

// Runs every question on one engine; false when one misses its target or its figures.
bool compare(const char *engine, DatabaseDriver &driver, const ChartReadSource &source, const PlainRun &plain, int rowCount,
             int rounds)
{
    bool pass = true;
    for (const Question &question : questions()) {
        // A copy for each question, so the filters of one do not leak into the next; the client's
        // statement takes only the table name from the source.
        ChartReadSource filtered = source;
        filtered.filters = question.filters;
        const QByteArray statement = question.client.arg(chart_reads::tableReference(source)).toUtf8();
        QList<QStringList> chartRows, clientRows;
        // Both lambdas overwrite their rows on each call, so the figures compared afterwards are
        // those of each side's last read. Only the read and its conversion to texts lie between
        // start and stop.
        const ReadRounds measured = alternateRounds(
            rounds,
            [&](ReadMeter &meter) {
                meter.start();
                chartRows = question.chart(driver, filtered);
                return meter.stop();
            },
            [&](ReadMeter &meter) {
                meter.start();
                clientRows = plain(statement);
                return meter.stop();
            });
        const QByteArray label = QByteArray(engine) + " " + question.name;
        // The comparison stands before && so that it runs and prints even after an earlier miss;
        // the other way round, the first miss would silence the rest.
        pass = printReadComparison(label.constData(), "client's GROUP BY", rowCount, 1, measured, 1.30, 0, "chart read") && pass;
        const bool same = sameFigures(chartRows, clientRows);
        std::printf("  figures: %lld rows, %s\n", (long long)chartRows.size(), same ? "the client's" : "NOT the client's");
        // Shows the first row of each side as a hint to the difference; first() needs a list that
        // is not empty, hence the two checks.
        if (!same && !chartRows.isEmpty() && !clientRows.isEmpty())
            std::printf("    chart %s, client %s\n", qPrintable(chartRows.first().join(u' ')), qPrintable(clientRows.first().join(u' ')));
        pass = same && pass;
    }
    return pass;
}

double secondsSince(const QElapsedTimer &timer)
{
    return double(timer.elapsed()) / 1000.0;
}

// The table is an ordinary one, not a temporary one, because the chart reads through the driver
// and the client through a second connection. Returns false when the server's settings are absent,
// which makes the whole run a MISS.
bool benchPostgres(int rowCount, int rounds)
{
    if (!benchServerIsSet("chart_reads", "TAVO_TEST_PG"))
        return false;
    const QString url = postgresServerUrl();
    PostgreSQLDriver driver;
    driver.connect(url);
    const QString table = benchObjectName(QStringLiteral("bench_sales_"));
    QElapsedTimer made;
    made.start();
    // The doubled percent signs become single ones after the arguments are filled in. The bigint
    // cast is needed because 5,000,000 * 7919 is about 39.6 billion, beyond a 32-bit integer. Row
    // 3 gets category 3, amount 757.5, flag true and 2020-01-04. Amount and day both follow from g
    // % 1000, so a day has one amount, and amount > 500 keeps 500 of the 1,000 days, well under
    // chartRowLimit.
    driver.executeRawQuery(QStringLiteral("CREATE TABLE %1 AS SELECT g AS id, 'category ' || (g %% 10) AS category, "
                                          "((g::bigint * 7919) %% 1000)::numeric(10, 2) + 0.5 AS amount, g %% 3 = 0 AS flag, "
                                          "date '2020-01-01' + (g %% 1000) AS created FROM generate_series(1, %2) g;"
                                          "ANALYZE %1")
                               .arg(table)
                               .arg(rowCount)
                               .replace("%%", "%"),
                           std::nullopt);
    std::printf("postgres: %d rows made in %.1f s\n", rowCount, secondsSince(made));
    PGconn *plain = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(plain) != CONNECTION_OK) {
        std::fprintf(stderr, "plain connect failed: %s", PQerrorMessage(plain));
        return false;
    }
    // Turns every cell into a QString, as rowTexts does for the chart, so both sides pay for
    // reading their results. PQexec returns once the whole result is in memory.
    const PlainRun run = [plain](const QByteArray &statement) {
        PGresult *result = PQexec(plain, statement.constData());
        // After a failure the result holds no tuples, so the loop adds nothing and the empty list
        // fails the comparison with a chart that has rows.
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "plain query failed: %s", PQerrorMessage(plain));
        QList<QStringList> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            QStringList cells;
            for (int c = 0; c < PQnfields(result); ++c)
                cells.append(QString::fromUtf8(PQgetvalue(result, r, c)));
            rows.append(cells);
        }
        // The result owns the cell texts, so it is released only after they have been copied into
        // the rows.
        PQclear(result);
        return rows;
    };
    const bool pass = compare("postgres", driver, ChartReadSource{DatabaseType::postgres, table, std::nullopt, {}, {}}, run, rowCount,
                              rounds);
    PQfinish(plain);
    driver.executeRawQuery(QStringLiteral("DROP TABLE %1").arg(table), std::nullopt);
    return pass;
}

// Works in a scratch database of its own, so the table can have a fixed name and one DROP DATABASE
// at the end removes everything. In the INSERT the space after each modulo sign matters:
// QString::arg would take %10 without it for a place marker.
bool benchMariaDB(int rowCount, int rounds)
{
    if (!benchServerIsSet("chart_reads", "TAVO_TEST_MYSQL"))
        return false;
    const auto env = QProcessEnvironment::systemEnvironment();
    MySQLDriver driver;
    const QString database = openScratchMySQLDatabase(driver);
    QElapsedTimer made;
    made.start();
    // The sequence engine counts the rows out.
    driver.executeRawQuery(QStringLiteral("CREATE TABLE sales (id INT PRIMARY KEY, category VARCHAR(20), amount DECIMAL(10, 2), "
                                          "flag BOOL, created DATE);"
                                          "INSERT INTO sales SELECT seq, CONCAT('category ', seq % 10), (seq * 7919) % 1000 + 0.5, "
                                          "seq % 3 = 0, DATE '2020-01-01' + INTERVAL (seq % 1000) DAY FROM seq_1_to_%1;"
                                          "ANALYZE TABLE sales")
                               .arg(rowCount),
                           std::nullopt);
    std::printf("mariadb: %d rows made in %.1f s\n", rowCount, secondsSince(made));
    MYSQL *plain = mysql_init(nullptr);
    // Options count only between mysql_init and mysql_real_connect. The character set has to be
    // UTF-8, because the cells are decoded with fromUtf8.
    mysql_options(plain, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const my_bool enforce = 1;
    // Makes the connection fail rather than go on unencrypted when the server offers no TLS.
    mysql_options(plain, MYSQL_OPT_SSL_ENFORCE, &enforce);
    // The same server as the driver's, named by the environment. An unset port converts to 0,
    // which the client library takes as its default port.
    if (!mysql_real_connect(plain, qPrintable(env.value("TAVO_TEST_MYSQL_HOST")), qPrintable(env.value("TAVO_TEST_MYSQL_USER")),
                            qPrintable(env.value("TAVO_TEST_MYSQL_PASSWORD")), qPrintable(database),
                            unsigned(env.value("TAVO_TEST_MYSQL_PORT").toInt()), nullptr, 0)) {
        std::fprintf(stderr, "plain connect failed: %s\n", mysql_error(plain));
        return false;
    }
    const PlainRun run = [plain](const QByteArray &statement) {
        QList<QStringList> rows;
        if (mysql_real_query(plain, statement.constData(), (unsigned long)statement.size()) != 0) {
            std::fprintf(stderr, "plain query failed: %s\n", mysql_error(plain));
            return rows;
        }
        // Fetches the complete result into client memory, as PQexec does for PostgreSQL, so the
        // loop below only walks rows that have already arrived.
        MYSQL_RES *result = mysql_store_result(plain);
        const unsigned int columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            QStringList cells;
            // A null pointer in the row is an SQL NULL and becomes an empty text; other cells are
            // copied before the result that owns them is freed.
            for (unsigned int c = 0; c < columns; ++c)
                cells.append(row[c] ? QString::fromUtf8(row[c]) : QString());
            rows.append(cells);
        }
        mysql_free_result(result);
        return rows;
    };
    // MariaDB is read under the mysql type, and its table name needs no schema because the scratch
    // database holds it.
    const bool pass = compare("mariadb", driver, ChartReadSource{DatabaseType::mysql, QStringLiteral("sales"), std::nullopt, {}, {}}, run,
                              rowCount, rounds);
    mysql_close(plain);
    driver.executeRawQuery(QStringLiteral("DROP DATABASE `%1`").arg(database), std::nullopt);
    return pass;
}

bool benchSQLite(int rowCount, int rounds)
{
    // Deletes the folder with the database when the function returns. It is declared before the
    // driver and so outlives it, and both connections are closed by then on the normal path.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("sales.db"));
    // The driver opens only a file that is there; an empty one is a new database.
    QFile(file).open(QIODevice::WriteOnly);
    SQLiteDriver driver;
    driver.connect(file);
    QElapsedTimer made;
    made.start();
    // The recursive query counts from 1 to the row count. No cast is needed for the product, as
    // SQLite integers have 64 bits. Flags are stored as 0 or 1, so a bare WHERE flag works, and
    // days as texts like 2020-01-04, whose alphabetical order is their date order, so the client's
    // comparison with '2021-01-01' is right.
    driver.executeRawQuery(QStringLiteral("CREATE TABLE sales (id INTEGER PRIMARY KEY, category TEXT, amount REAL, flag BOOLEAN, "
                                          "created DATE);"
                                          "INSERT INTO sales WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                                          "SELECT n, 'category ' || (n % 10), (n * 7919) % 1000 + 0.5, n % 3 = 0, "
                                          "date('2020-01-01', '+' || (n % 1000) || ' days') FROM g;"
                                          "ANALYZE")
                               .arg(rowCount),
                           std::nullopt);
    std::printf("sqlite: %d rows made in %.1f s\n", rowCount, secondsSince(made));
    sqlite3 *plain = nullptr;
    // A second, read-only connection to the file the driver has just filled, so the plain side
    // cannot change the data it measures.
    if (sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain open failed\n");
        return false;
    }
    const PlainRun run = [plain](const QByteArray &statement) {
        QList<QStringList> rows;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(plain, statement.constData(), int(statement.size()), &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "plain query failed: %s\n", sqlite3_errmsg(plain));
            return rows;
        }
        // SQLite computes rows as it is stepped, so the query's own work happens in this loop
        // rather than in the prepare call. Any code other than SQLITE_ROW ends it.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The pointer is valid only until the next step or finalize, so the text is copied
                // at once; null stands for an SQL NULL.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                cells.append(text ? QString::fromUtf8(text) : QString());
            }
            rows.append(cells);
        }
        // Each statement has to be finalized, since sqlite3_close refuses to close a connection
        // that still has one open.
        sqlite3_finalize(stmt);
        return rows;
    };
    const bool pass = compare("sqlite", driver, ChartReadSource{DatabaseType::sqlite, QStringLiteral("sales"), std::nullopt, {}, {}}, run,
                              rowCount, rounds);
    sqlite3_close(plain);
    driver.disconnect();
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rowCount = envNumber("TAVO_BENCH_ROWS", 5000000);
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 5);
    // Names are matched exactly after splitting at commas: "postgres, sqlite" with a space would
    // run PostgreSQL alone.
    const QStringList engines = qEnvironmentVariable("TAVO_BENCH_ENGINES", QStringLiteral("postgres,mariadb,sqlite")).split(u',');
    bool pass = true;
    // Each engine is called before && looks at the earlier result, so a miss on one does not keep
    // the next from running.
    if (engines.contains(QStringLiteral("postgres")))
        pass = benchPostgres(rowCount, rounds) && pass;
    if (engines.contains(QStringLiteral("mariadb")))
        pass = benchMariaDB(rowCount, rounds) && pass;
    if (engines.contains(QStringLiteral("sqlite")))
        pass = benchSQLite(rowCount, rounds) && pass;
    std::printf("chart_reads: %s\n", pass ? "PASS" : "MISS");
    return pass ? 0 : 1;
}
