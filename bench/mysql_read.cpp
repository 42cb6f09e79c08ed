// Reads 200,000 rows by 8 columns (int, bigint, varchar, decimal, datetime, tinyint, char(36), blob)
// from the test MariaDB server through the driver's page read and, in the same run, through a
// plain Connector/C loop over the same statement that only touches each value.
// Prints, side by side, both times, their ratio (target: at most 1.10) and their peak and held
// memory per cell (driver peak target: at most 32 bytes), and beside them the mariadb client's
// peak for the same statement.
// Needs the server of scripts/test-servers (TAVO_TEST_MYSQL_* in the environment).
// TAVO_BENCH_ROWS overrides the row count (e.g. a small one under callgrind), TAVO_BENCH_ROUNDS
// the number of alternating rounds (9); the median of the per-round ratios is judged, the ratio of
// the best rounds printed beside it.

#include "BenchServers.h"
#include "ReadComparison.h"
#include "drivers/mysql/MySQLDriver.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int columnCount = 8;

MYSQL *plainConnection(const QProcessEnvironment &env, const QString &database)
{
    MYSQL *mysql = mysql_init(nullptr);
    const QByteArray host = env.value("TAVO_TEST_MYSQL_HOST").toUtf8();
    const QByteArray user = env.value("TAVO_TEST_MYSQL_USER").toUtf8();
    const QByteArray password = env.value("TAVO_TEST_MYSQL_PASSWORD").toUtf8();
    const QByteArray db = database.toUtf8();
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const my_bool enable = 1;
    mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enable);
    if (!mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(), db.constData(),
                            unsigned(env.value("TAVO_TEST_MYSQL_PORT").toInt()), nullptr, 0)) {
        std::fprintf(stderr, "plain connect failed: %s\n", mysql_error(mysql));
        std::exit(1);
    }
    return mysql;
}

// Kept out of line so that callgrind reports each side as one function.
[[gnu::noinline]] ReadMeasure plainLoopRead(ReadMeter &meter, MYSQL *mysql, const QByteArray &statement)
{
    meter.start();
    if (mysql_real_query(mysql, statement.constData(), (unsigned long)statement.size()) != 0) {
        std::fprintf(stderr, "plain query failed: %s\n", mysql_error(mysql));
        std::exit(1);
    }
    MYSQL_RES *result = mysql_store_result(mysql);
    const unsigned int columns = mysql_num_fields(result);
    long long touched = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned int c = 0; c < columns; ++c) {
            if (row[c])
                touched += (long long)lengths[c] + (lengths[c] ? row[c][0] : 0);
        }
    }
    benchmark::DoNotOptimize(touched);
    const ReadMeasure measure = meter.stop();
    mysql_free_result(result);
    return measure;
}

[[gnu::noinline]] ReadMeasure driverRead(ReadMeter &meter, MySQLDriver &driver, int rowCount)
{
    meter.start();
    QueryResult result = driver.findDocuments("rows_read", std::nullopt, {}, 0, rowCount, std::nullopt, true);
    const ReadMeasure measure = meter.stop();
    if (result.totalCount != rowCount)
        std::fprintf(stderr, "mysql_read: expected %d rows, got %lld\n", rowCount, (long long)result.totalCount);
    benchmark::DoNotOptimize(result);
    return measure;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rowCount = envNumber("TAVO_BENCH_ROWS", 200000);
    const int rounds = readRounds();
    const auto env = QProcessEnvironment::systemEnvironment();
    if (!benchServerIsSet("mysql_read", "TAVO_TEST_MYSQL"))
        return 1;
    const QString database = benchObjectName(QStringLiteral("bench_"));
    const QString base = mysqlServerBase();
    MySQLDriver driver;
    driver.connect(base + env.value("TAVO_TEST_MYSQL_DATABASE"));
    driver.executeRawQuery(QStringLiteral("CREATE DATABASE `%1`").arg(database), std::nullopt);
    driver.selectDatabase(database);
    driver.executeRawQuery(
        QStringLiteral("SET SESSION max_recursive_iterations = 1000000;"
                       "CREATE TABLE rows_read (id INT PRIMARY KEY, big BIGINT, label VARCHAR(40), amount DECIMAL(12,2), "
                       "at DATETIME, flag TINYINT, ref CHAR(36), data BLOB);"
                       "INSERT INTO rows_read WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                       "SELECT n, n * 1000003, CONCAT('label ', n), n * 1.25, NOW() - INTERVAL n SECOND, n % 2, UUID(), "
                       "UNHEX(MD5(n)) FROM g")
            .arg(rowCount),
        std::nullopt);

    MYSQL *plain = plainConnection(env, database);
    const QByteArray statement = QStringLiteral("SELECT * FROM `rows_read` LIMIT %1 OFFSET 0").arg(rowCount).toUtf8();
    const ReadRounds result = alternateRounds(
        rounds, [&](ReadMeter &meter) { return driverRead(meter, driver, rowCount); },
        [&](ReadMeter &meter) { return plainLoopRead(meter, plain, statement); });
    mysql_close(plain);
    // The client gets the password from its environment, never on its command line.
    QProcessEnvironment clientEnvironment = env;
    clientEnvironment.insert(QStringLiteral("MYSQL_PWD"), env.value("TAVO_TEST_MYSQL_PASSWORD"));
    const QStringList clientArguments{QStringLiteral("--no-defaults"), QStringLiteral("--batch"),
                                      QStringLiteral("--skip-column-names"),
                                      QStringLiteral("--host=") + env.value("TAVO_TEST_MYSQL_HOST"),
                                      QStringLiteral("--port=") + env.value("TAVO_TEST_MYSQL_PORT"),
                                      QStringLiteral("--user=") + env.value("TAVO_TEST_MYSQL_USER"),
                                      QStringLiteral("--database=") + database, QStringLiteral("--execute")};
    const double clientPeak = peerPeakBytes(QStringLiteral("mariadb"), clientArguments, QString::fromUtf8(statement),
                                            QStringLiteral("SELECT 1"), clientEnvironment);
    driver.executeRawQuery(QStringLiteral("DROP DATABASE `%1`").arg(database), std::nullopt);

    const bool pass = printReadComparison("mysql_read", "plain Connector/C loop", rowCount, columnCount, result, 1.10, 32);
    printPeerPeak("mariadb client", clientPeak, rowCount, columnCount);
    return pass ? 0 : 1;
}
