// Times a table's first page and its schema read on the test MariaDB server while another database
// holds 1,000 and then 5,000 other tables, half of them with a foreign key. Each round reads the
// table's page (findDocuments, which asks the catalog for its columns first) and its schema
// (fetchTableSchema) with the cached schema forgotten, as a new tab does.
// Prints the median of the rounds for each count and the ratio of 5,000 to 1,000; judged: each read
// under 300 ms at 5,000 tables and at most 1.5 times its time at 1,000.
// Needs the server of scripts/test-servers (TAVO_TEST_MYSQL_* in the environment).
// TAVO_BENCH_ROUNDS sets the number of rounds (9).

#include "BenchServers.h"
#include "ReadComparison.h"
#include "Spread.h"
#include "drivers/mysql/MySQLDriver.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace {

double millisecondsOf(const std::function<void()> &step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Reads {
    double page;
    double schema;
};

Reads medianReads(MySQLDriver &driver, int rounds)
{
    std::vector<double> pages;
    std::vector<double> schemas;
    for (int round = 0; round < rounds; ++round) {
        driver.invalidateSchemaCache(QStringLiteral("films"), std::nullopt);
        pages.push_back(millisecondsOf([&] { driver.findDocuments(QStringLiteral("films"), std::nullopt, {}, 0, 100, std::nullopt, true); }));
        driver.invalidateSchemaCache(QStringLiteral("films"), std::nullopt);
        schemas.push_back(millisecondsOf([&] { driver.fetchTableSchema(QStringLiteral("films"), std::nullopt); }));
    }
    return {spreadOf(pages).median, spreadOf(schemas).median};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = readRounds();
    if (!benchServerIsSet("mysql_wide_catalog", "TAVO_TEST_MYSQL"))
        return 1;
    MySQLDriver driver;
    const QString database = openScratchMySQLDatabase(driver);
    const QString others = benchObjectName(QStringLiteral("bench_others_"));
    driver.executeRawQuery(
        QStringLiteral("CREATE TABLE actors (id INT PRIMARY KEY, name VARCHAR(40));"
                       "CREATE TABLE films (id INT PRIMARY KEY, title VARCHAR(60), actor_id INT, "
                       "CONSTRAINT films_actor FOREIGN KEY (actor_id) REFERENCES actors(id));"
                       "INSERT INTO actors WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 100) "
                       "SELECT n, CONCAT('actor ', n) FROM g;"
                       "INSERT INTO films SELECT id, CONCAT('film ', id), id FROM actors;"
                       "CREATE DATABASE `%1`;"
                       // Each even table has a foreign key to the one before it.
                       "CREATE PROCEDURE `%1`.make_tables(first INT, last INT) BEGIN DECLARE i INT DEFAULT first; "
                       "WHILE i <= last DO SET @make = IF(i % 2 = 0, CONCAT('CREATE TABLE `%1`.t', i, "
                       "' (id INT PRIMARY KEY, p INT, FOREIGN KEY (p) REFERENCES `%1`.t', i - 1, '(id))'), "
                       "CONCAT('CREATE TABLE `%1`.t', i, ' (id INT PRIMARY KEY)')); "
                       "PREPARE made FROM @make; EXECUTE made; DEALLOCATE PREPARE made; SET i = i + 1; END WHILE; END")
            .arg(others),
        std::nullopt);
    const auto tablesUpTo = [&](int first, int last) {
        driver.executeRawQuery(QStringLiteral("CALL `%1`.make_tables(%2, %3)").arg(others).arg(first).arg(last), std::nullopt);
    };

    tablesUpTo(1, 1000);
    const Reads few = medianReads(driver, rounds);
    tablesUpTo(1001, 5000);
    const Reads many = medianReads(driver, rounds);
    driver.executeRawQuery(QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`").arg(others, database), std::nullopt);

    constexpr double limitMs = 300;
    constexpr double limitRatio = 1.5;
    bool pass = true;
    std::printf("mysql_wide_catalog: median of %d rounds, ms\n", rounds);
    std::printf("    %-14s %12s %12s %8s\n", "read", "1,000 tables", "5,000 tables", "ratio");
    for (const auto &[label, at1000, at5000] : {std::tuple{"first page", few.page, many.page},
                                                std::tuple{"schema read", few.schema, many.schema}}) {
        const double ratio = at5000 / at1000;
        const bool met = at5000 < limitMs && ratio <= limitRatio;
        pass = pass && met;
        std::printf("    %-14s %12.1f %12.1f %8.2f %s\n", label, at1000, at5000, ratio, met ? "ok" : "MISSED");
    }
    std::printf("target: under %.0f ms at 5,000 tables, at most %.1f times the time at 1,000\n", limitMs, limitRatio);
    return pass ? 0 : 1;
}
