// Reads 200,000 rows by 8 columns (int4, int8, text, numeric, timestamptz, bool, uuid, jsonb)
// from the test PostgreSQL server through the driver's page read and, in the same run, through a
// plain libpq loop over the same statement in binary format that only touches each value.
// Prints, side by side, both times, their ratio (target: at most 1.10) and their peak and held
// memory per cell (driver peak target: at most 32 bytes), and beside them psql's peak for the
// same statement.
// Needs the server of scripts/test-servers (TAVO_TEST_PG_* in the environment).
// TAVO_BENCH_ROWS overrides the row count (e.g. a small one under callgrind), TAVO_BENCH_ROUNDS
// the number of alternating rounds (9); the median of the per-round ratios is judged, the ratio of
// the best rounds printed beside it.

#include "BenchServers.h"
#include "ReadComparison.h"
#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>

namespace {

constexpr int columnCount = 8;

// Kept out of line so that callgrind reports each side as one function.
[[gnu::noinline]] ReadMeasure plainLibpqRead(ReadMeter &meter, PGconn *connection, const QByteArray &statement)
{
    meter.start();
    PGresult *result = PQexecParams(connection, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1);
    long long touched = 0;
    const int rows = PQntuples(result), columns = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!PQgetisnull(result, r, c))
                touched += PQgetlength(result, r, c) + PQgetvalue(result, r, c)[0];
        }
    }
    benchmark::DoNotOptimize(touched);
    const ReadMeasure measure = meter.stop();
    PQclear(result);
    return measure;
}

[[gnu::noinline]] ReadMeasure driverRead(ReadMeter &meter, PostgreSQLDriver &driver, const QString &table, int rowCount)
{
    meter.start();
    QueryResult result = driver.findDocuments(table, std::nullopt, {}, 0, rowCount, std::nullopt, true);
    const ReadMeasure measure = meter.stop();
    if (result.totalCount != rowCount)
        std::fprintf(stderr, "pg_read: expected %d rows, got %lld\n", rowCount, (long long)result.totalCount);
    benchmark::DoNotOptimize(result);
    return measure;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rowCount = envNumber("TAVO_BENCH_ROWS", 200000);
    const int rounds = readRounds();
    if (!benchServerIsSet("pg_read", "TAVO_TEST_PG"))
        return 1;
    const QString url = postgresServerUrl();
    const QString table = benchObjectName(QStringLiteral("bench_"));
    PostgreSQLDriver driver;
    driver.connect(url);
    driver.executeRawQuery(QStringLiteral(
        "CREATE TABLE %1 (id int4 PRIMARY KEY, big int8, label text, amount numeric(12,2), at timestamptz, flag bool,"
        " key uuid, doc jsonb);"
        "INSERT INTO %1 SELECT g, g::int8 * 1000003, 'label ' || g, g * 1.25, now() - g * interval '1 second', g %% 2 = 0,"
        " md5(g::text)::uuid, jsonb_build_object('n', g, 'tag', 'x') FROM generate_series(1, %2) g")
                               .arg(table)
                               .arg(rowCount)
                               .replace("%%", "%"),
                           std::nullopt);

    PGconn *plain = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(plain) != CONNECTION_OK) {
        std::fprintf(stderr, "plain connect failed: %s", PQerrorMessage(plain));
        return 1;
    }
    const QByteArray statement =
        QStringLiteral("SELECT * FROM %1 ORDER BY \"id\" ASC LIMIT %2 OFFSET 0").arg(table).arg(rowCount).toUtf8();
    const ReadRounds result = alternateRounds(
        rounds, [&](ReadMeter &meter) { return driverRead(meter, driver, table, rowCount); },
        [&](ReadMeter &meter) { return plainLibpqRead(meter, plain, statement); });
    PQfinish(plain);
    // psql gets the password from its environment, never on its command line.
    const auto env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment psqlEnvironment = env;
    psqlEnvironment.insert(QStringLiteral("PGPASSWORD"), env.value("TAVO_TEST_PG_PASSWORD"));
    const QStringList psqlArguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                    QStringLiteral("-h"), env.value("TAVO_TEST_PG_HOST"), QStringLiteral("-p"),
                                    env.value("TAVO_TEST_PG_PORT"), QStringLiteral("-U"), env.value("TAVO_TEST_PG_USER"),
                                    QStringLiteral("-d"), env.value("TAVO_TEST_PG_DATABASE"), QStringLiteral("-c")};
    const double psqlPeak = peerPeakBytes(QStringLiteral("psql"), psqlArguments, QString::fromUtf8(statement),
                                          QStringLiteral("SELECT 1"), psqlEnvironment);
    driver.executeRawQuery(QStringLiteral("DROP TABLE %1").arg(table), std::nullopt);

    const bool pass = printReadComparison("pg_read", "plain libpq loop", rowCount, columnCount, result, 1.10, 32);
    printPeerPeak("psql", psqlPeak, rowCount, columnCount);
    return pass ? 0 : 1;
}
