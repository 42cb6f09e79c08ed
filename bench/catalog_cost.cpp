// Times every catalog read the program does on a server holding 1,000 and 20,000 tables besides the
// ones it shows, on the test PostgreSQL and MariaDB servers of scripts/test-servers: what a connect
// reads until its first list of tables, the databases with their metadata, a schema's tables, a
// table's schema and indexes, what completion reads, the ERD reader on one schema of 50 tables, the
// agent's list_tables and get_table_schema, and on PostgreSQL a table opened after connect. The
// program's rule is that none of them costs more with the catalog: each read's median at 20,000 is
// judged against its median at 1,000 (target: at most 1.5 times).
// PostgreSQL: two databases each hold a schema "shown" of 50 tables (keys between them, an index
// each); the small one holds 1,000 more tables in four other schemas, the large one 20,000, and the
// rounds alternate between them. The databases' listing with metadata reads the whole server: it is
// timed while the server holds only the small database, then again with both.
// MariaDB: two databases of 50 tables, the small one beside 1,000 tables in four other databases,
// the large one beside 20,000 more; the reads of one database alternate, those of the whole server
// (the connect's database list, the listing with metadata) are timed once the small catalog stands,
// then with both, and so is a new session's first row write (what it learns of triggers and views
// before the write). A MariaDB table's schema read is timed by bench_mysql_read.
// Prints each read's median and spread (least - most of the rounds, ms) at both sizes.
// TAVO_BENCH_ROUNDS sets the rounds (9); TAVO_BENCH_LARGE the tables of the large catalog (20000);
// TAVO_BENCH_ENGINES=postgres or mariadb runs one engine only.

#include "BenchServers.h"
#include "ReadComparison.h"
#include "Spread.h"
#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double ratioTarget = 1.5;
constexpr int shownTables = 50;
constexpr int smallExtra = 1000;

double millisecondsOf(const std::function<void()> &read)
{
    const auto start = std::chrono::steady_clock::now();
    read();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One read, with its times on the small and on the large catalog.
struct CatalogRead {
    const char *label;
    std::function<void(DatabaseDriver &driver, const QString &url)> run;
    std::vector<double> small{}, large{};
};

QString shownTable(int i)
{
    return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
}

bool printReads(const char *engine, const std::vector<CatalogRead> &reads, int largeExtra)
{
    std::printf("  %s                                 %-22s %-22s  ratio (target at most %.1f)\n", engine,
                QByteArray::number(smallExtra).append(" more tables, ms").constData(),
                QByteArray::number(largeExtra).append(" more tables, ms").constData(), ratioTarget);
    bool pass = true;
    for (const CatalogRead &read : reads) {
        const Spread small = spreadOf(read.small);
        const Spread large = spreadOf(read.large);
        const double ratio = large.median / small.median;
        const bool holds = ratio <= ratioTarget;
        pass = pass && holds;
        std::printf("    %-40s %8.2f (%6.2f - %7.2f) %8.2f (%6.2f - %7.2f)  %5.2f  %s\n", read.label, small.median, small.min,
                    small.max, large.median, large.min, large.max, ratio, holds ? "PASS" : "FAIL");
    }
    return pass;
}

// Runs each read once a round on each catalog, in turn.
void alternate(std::vector<CatalogRead> &reads, int rounds, DatabaseDriver &smallDriver, const QString &smallUrl,
               DatabaseDriver &largeDriver, const QString &largeUrl)
{
    for (int round = 0; round < rounds; ++round) {
        for (CatalogRead &read : reads) {
            read.small.push_back(millisecondsOf([&] { read.run(smallDriver, smallUrl); }));
            read.large.push_back(millisecondsOf([&] { read.run(largeDriver, largeUrl); }));
        }
    }
}

// ---- PostgreSQL

QString postgresDatabaseUrl(const QString &database)
{
    const QString server = postgresServerUrl();
    return server.left(server.lastIndexOf(QLatin1Char('/')) + 1) + database;
}

// The shown schema, then the tables besides it in four other schemas, 500 a statement (each
// statement's locks must fit the server's lock table).
void makePostgresCatalog(const QString &database, int extra)
{
    PostgreSQLDriver admin;
    admin.connect(postgresServerUrl());
    admin.executeRawQuery(QStringLiteral("CREATE DATABASE ") + database, std::nullopt);
    admin.disconnect();
    PostgreSQLDriver driver;
    driver.connect(postgresDatabaseUrl(database));
    driver.executeRawQuery(QStringLiteral(
                               "CREATE SCHEMA shown; CREATE SCHEMA extra_1; CREATE SCHEMA extra_2; CREATE SCHEMA extra_3; "
                               "CREATE SCHEMA extra_4; "
                               "DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE shown.t%s (id int PRIMARY KEY, "
                               "parent_id int REFERENCES shown.t%s, name text NOT NULL, placed timestamptz DEFAULT now()); "
                               "CREATE INDEX ON shown.t%s (name)', lpad(i::text, 2, '0'), lpad(greatest(i - 1, 1)::text, 2, '0'), "
                               "lpad(i::text, 2, '0')); END LOOP; END $$")
                               .arg(shownTables),
                           std::nullopt);
    for (int first = 1; first <= extra; first += 500)
        driver.executeRawQuery(QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE "
                                              "extra_%s.x%s (id int PRIMARY KEY, name text)', i % 4 + 1, i); END LOOP; END $$")
                                   .arg(first)
                                   .arg(std::min(extra, first + 499)),
                               std::nullopt);
}

void dropPostgresDatabase(const QString &database)
{
    PostgreSQLDriver admin;
    admin.connect(postgresServerUrl());
    admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS ") + database + QStringLiteral(" WITH (FORCE)"), std::nullopt);
}

void uncachedSchema(DatabaseDriver &driver, const QString &table)
{
    driver.invalidateSchemaCache(table, QStringLiteral("shown"));
    driver.fetchTableSchema(table, QStringLiteral("shown"));
}

std::vector<CatalogRead> postgresReads()
{
    const QString shown = QStringLiteral("shown");
    return {
        {"connect until the first list of tables",
         [=](DatabaseDriver &, const QString &url) {
             PostgreSQLDriver driver;
             driver.connect(url);
             driver.listDatabases();
             driver.listSchemas();
             driver.listCollections(shown);
         }},
        {"open a table: connect, its first page",
         [=](DatabaseDriver &, const QString &url) {
             PostgreSQLDriver driver;
             driver.connect(url);
             driver.findDocuments(shownTable(25), shown, {}, 0, 100, std::nullopt, true);
         }},
        {"a schema's tables", [=](DatabaseDriver &driver, const QString &) { driver.listCollections(shown); }},
        {"a table's schema", [=](DatabaseDriver &driver, const QString &) { uncachedSchema(driver, shownTable(25)); }},
        {"a table's indexes", [=](DatabaseDriver &driver, const QString &) { driver.listIndexes(shownTable(25), shown); }},
        {"completion's catalog",
         [=](DatabaseDriver &driver, const QString &) {
             driver.listSchemas();
             driver.listCollections(shown);
             uncachedSchema(driver, shownTable(25));
         }},
        {"ERD of a schema of 50 tables",
         [=](DatabaseDriver &driver, const QString &) {
             for (const CollectionWrapper &table : driver.listCollections(shown))
                 if (table.type == u"table")
                     uncachedSchema(driver, table.name);
         }},
        {"agent's list_tables",
         [=](DatabaseDriver &driver, const QString &) {
             driver.listSchemas();
             driver.listCollections(shown);
         }},
        {"agent's get_table_schema", [=](DatabaseDriver &driver, const QString &) { uncachedSchema(driver, shownTable(40)); }},
    };
}

bool benchPostgres(int rounds, int largeExtra)
{
    const QString small = QStringLiteral("tavo_bench_catalog_small");
    const QString large = QStringLiteral("tavo_bench_catalog_large");
    dropPostgresDatabase(small);
    dropPostgresDatabase(large);
    makePostgresCatalog(small, smallExtra);
    CatalogRead metadata{"databases with their metadata",
                         [](DatabaseDriver &driver, const QString &) { driver.listDatabasesWithMetadata(); }};
    PostgreSQLDriver smallDriver;
    smallDriver.connect(postgresDatabaseUrl(small));
    metadata.run(smallDriver, {});
    for (int round = 0; round < rounds; ++round)
        metadata.small.push_back(millisecondsOf([&] { metadata.run(smallDriver, {}); }));
    makePostgresCatalog(large, largeExtra);
    PostgreSQLDriver largeDriver;
    largeDriver.connect(postgresDatabaseUrl(large));
    metadata.run(largeDriver, {});
    for (int round = 0; round < rounds; ++round)
        metadata.large.push_back(millisecondsOf([&] { metadata.run(largeDriver, {}); }));

    std::vector<CatalogRead> reads = postgresReads();
    // A warm round first: the server's caches of each database's catalog fill on its first reads.
    alternate(reads, 1, smallDriver, postgresDatabaseUrl(small), largeDriver, postgresDatabaseUrl(large));
    for (CatalogRead &read : reads)
        read.small.clear(), read.large.clear();
    alternate(reads, rounds, smallDriver, postgresDatabaseUrl(small), largeDriver, postgresDatabaseUrl(large));
    reads.push_back(std::move(metadata));
    smallDriver.disconnect();
    largeDriver.disconnect();
    const bool pass = printReads("PostgreSQL", reads, largeExtra);
    std::printf("    (the listing with metadata reads the whole server: timed with the small database alone, then"
                " with both)\n");
    dropPostgresDatabase(small);
    dropPostgresDatabase(large);
    return pass;
}

// ---- MariaDB

QStringList mysqlDatabases(const QString &size)
{
    QStringList names{QStringLiteral("tavo_bench_catalog_%1").arg(size)};
    for (int i = 1; i <= 4; ++i)
        names.append(QStringLiteral("tavo_bench_catalog_%1_extra_%2").arg(size).arg(i));
    return names;
}

void dropMySQLCatalog(MySQLDriver &admin, const QString &size)
{
    for (const QString &database : mysqlDatabases(size))
        admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database), std::nullopt);
}

// The shown database, then the tables besides it in four other databases, 250 a statement.
void makeMySQLCatalog(MySQLDriver &admin, const QString &size, int extra)
{
    const QStringList databases = mysqlDatabases(size);
    QStringList statements;
    for (const QString &database : databases)
        statements.append(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    for (int i = 1; i <= shownTables; ++i)
        statements.append(QStringLiteral("CREATE TABLE `%1`.%2 (id INT PRIMARY KEY, parent_id INT, name VARCHAR(40) NOT NULL, "
                                         "placed DATETIME, KEY (name), FOREIGN KEY (parent_id) REFERENCES `%1`.%3 (id))")
                              .arg(databases.front(), shownTable(i), shownTable(std::max(i - 1, 1))));
    admin.executeRawQuery(statements.join(QLatin1Char(';')), std::nullopt);
    statements.clear();
    for (int i = 1; i <= extra; ++i) {
        statements.append(
            QStringLiteral("CREATE TABLE `%1`.x%2 (id INT PRIMARY KEY, name VARCHAR(20))").arg(databases.at(1 + i % 4)).arg(i));
        if (statements.size() == 250 || i == extra) {
            admin.executeRawQuery(statements.join(QLatin1Char(';')), std::nullopt);
            statements.clear();
        }
    }
}

std::vector<CatalogRead> mysqlServerReads()
{
    return {
        {"connect until the first list of tables",
         [](DatabaseDriver &, const QString &url) {
             MySQLDriver driver;
             driver.connect(url);
             driver.listDatabases();
             driver.listCollections(std::nullopt);
         }},
        {"databases with their metadata",
         [](DatabaseDriver &driver, const QString &) { driver.listDatabasesWithMetadata(); }},
    };
}

std::vector<CatalogRead> mysqlDatabaseReads()
{
    return {
        {"a database's tables (list_tables too)",
         [](DatabaseDriver &driver, const QString &) { driver.listCollections(std::nullopt); }},
        {"a table's indexes", [](DatabaseDriver &driver, const QString &) { driver.listIndexes(shownTable(25), std::nullopt); }},
    };
}

void timeServerReads(std::vector<CatalogRead> &reads, int rounds, DatabaseDriver &driver, const QString &url,
                     bool large)
{
    for (CatalogRead &read : reads)
        read.run(driver, url);
    for (int round = 0; round < rounds; ++round)
        for (CatalogRead &read : reads)
            (large ? read.large : read.small).push_back(millisecondsOf([&] { read.run(driver, url); }));
}

// A new session's first row write, in the editor, once a round: the session learns which tables may
// fire triggers and which views reach stored code before it writes. The connect is not timed.
void timeFirstWrites(std::vector<double> &times, int rounds, const QString &url)
{
    for (int round = 0; round <= rounds; ++round) {
        MySQLDriver session;
        session.connect(url);
        const double ms = millisecondsOf([&] {
            session.executeRawQuery(QStringLiteral("UPDATE %1 SET name = name WHERE id = 0").arg(shownTable(25)), std::nullopt);
        });
        session.disconnect();
        // The first round warms the server's caches.
        if (round > 0)
            times.push_back(ms);
    }
}

bool benchMySQL(int rounds, int largeExtra)
{
    MySQLDriver admin;
    admin.connect(mysqlServerBase() + qEnvironmentVariable("TAVO_TEST_MYSQL_DATABASE"));
    dropMySQLCatalog(admin, QStringLiteral("small"));
    dropMySQLCatalog(admin, QStringLiteral("large"));
    makeMySQLCatalog(admin, QStringLiteral("small"), smallExtra);
    const QString smallUrl = mysqlServerBase() + mysqlDatabases(QStringLiteral("small")).front();
    const QString largeUrl = mysqlServerBase() + mysqlDatabases(QStringLiteral("large")).front();
    MySQLDriver smallDriver;
    smallDriver.connect(smallUrl);
    std::vector<CatalogRead> serverReads = mysqlServerReads();
    timeServerReads(serverReads, rounds, smallDriver, smallUrl, false);
    CatalogRead firstWrite{"a session's first row write", {}};
    timeFirstWrites(firstWrite.small, rounds, smallUrl);
    makeMySQLCatalog(admin, QStringLiteral("large"), largeExtra);
    MySQLDriver largeDriver;
    largeDriver.connect(largeUrl);
    timeServerReads(serverReads, rounds, largeDriver, largeUrl, true);
    timeFirstWrites(firstWrite.large, rounds, largeUrl);

    std::vector<CatalogRead> reads = mysqlDatabaseReads();
    alternate(reads, 1, smallDriver, smallUrl, largeDriver, largeUrl);
    for (CatalogRead &read : reads)
        read.small.clear(), read.large.clear();
    alternate(reads, rounds, smallDriver, smallUrl, largeDriver, largeUrl);
    for (CatalogRead &read : serverReads)
        reads.push_back(std::move(read));
    reads.push_back(std::move(firstWrite));
    const bool pass = printReads("MariaDB   ", reads, largeExtra);
    std::printf("    (the connect's list, the listing with metadata and a session's first row write are timed beside the"
                " small catalog alone, then beside both)\n");
    smallDriver.disconnect();
    largeDriver.disconnect();
    dropMySQLCatalog(admin, QStringLiteral("small"));
    dropMySQLCatalog(admin, QStringLiteral("large"));
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!benchServerIsSet("catalog_cost", "TAVO_TEST_PG") || !benchServerIsSet("catalog_cost", "TAVO_TEST_MYSQL"))
        return 1;
    const int rounds = readRounds();
    const int largeExtra = envNumber("TAVO_BENCH_LARGE", 20000);
    const QByteArray engines = qgetenv("TAVO_BENCH_ENGINES");
    std::printf("catalog_cost: %d alternating rounds; ms a read, median (least - most)\n", rounds);
    bool pass = true;
    if (engines.isEmpty() || engines.contains("postgres"))
        pass = benchPostgres(rounds, largeExtra) && pass;
    if (engines.isEmpty() || engines.contains("mariadb"))
        pass = benchMySQL(rounds, largeExtra) && pass;
    return pass ? 0 : 1;
}
