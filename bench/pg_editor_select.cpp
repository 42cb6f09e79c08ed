// Times the editor's one-row SELECT on the test PostgreSQL server through the driver
// (executeRawQuery, one round trip, its result in text), and in the same run a plain libpq loop of
// the same statements in binary format, in alternating rounds. Prints each side's median time per
// statement and the median of the per-round ratios beside the ratio of the best rounds (target: at
// most 1.20 of the plain loop).
// Needs the server of scripts/test-servers (TAVO_TEST_PG_* in the environment).
// TAVO_BENCH_ROUNDS sets the number of rounds (9), TAVO_BENCH_STEPS the statements a round (300).

#include "BenchEnvironment.h"
#include "BenchServers.h"
#include "Spread.h"
#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString statementFor(const QString &table, int step)
{
    return QStringLiteral("SELECT * FROM %1 WHERE id = %2").arg(table).arg(1 + step % 1000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 9), steps = envNumber("TAVO_BENCH_STEPS", 300);
    if (!benchServerIsSet("pg_editor_select", "TAVO_TEST_PG"))
        return 1;
    const QString url = postgresServerUrl();
    const QString table = benchObjectName(QStringLiteral("bench_"));
    PostgreSQLDriver driver;
    driver.connect(url);
    driver.executeRawQuery(QStringLiteral("CREATE TABLE %1 (id int4 PRIMARY KEY, label text, amount numeric(12,2), at timestamptz);"
                                          "INSERT INTO %1 SELECT g, 'label ' || g, g * 1.25, now() - g * interval '1 second'"
                                          " FROM generate_series(1, 1000) g")
                               .arg(table),
                           std::nullopt);
    PGconn *plain = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(plain) != CONNECTION_OK) {
        std::fprintf(stderr, "plain connect failed: %s", PQerrorMessage(plain));
        return 1;
    }
    RoundTimings editor, loop;
    std::vector<double> ratios;
    QElapsedTimer clock;
    const auto editorRun = [&](const QString &statement, std::vector<double> &times) {
        clock.start();
        const QList<QueryResult> results = driver.executeRawQuery(statement, std::nullopt);
        times.push_back(double(clock.nsecsElapsed()) / 1000.0);
        if (results.size() != 1 || results.first().rowCount() != 1)
            std::fprintf(stderr, "pg_editor_select: expected one row\n");
        benchmark::DoNotOptimize(results);
    };
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> editorTimes, loopTimes;
        for (int step = 0; step < steps; ++step)
            editorRun(statementFor(table, round * steps + step), editorTimes);
        for (int step = 0; step < steps; ++step) {
            const QByteArray statement = statementFor(table, round * steps + step).toUtf8();
            clock.start();
            PGresult *result = PQexecParams(plain, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1);
            long long touched = 0;
            for (int c = 0; c < PQnfields(result); ++c)
                touched += PQgetlength(result, 0, c);
            benchmark::DoNotOptimize(touched);
            PQclear(result);
            loopTimes.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        ratios.push_back(spreadOf(editorTimes).median / spreadOf(loopTimes).median);
        editor.addRound(editorTimes);
        loop.addRound(loopTimes);
    }
    PQfinish(plain);
    driver.executeRawQuery(QStringLiteral("DROP TABLE %1").arg(table), std::nullopt);

    const Spread ratio = spreadOf(ratios);
    std::printf("pg_editor_select: %d rounds of %d one-row SELECTs a side\n", rounds, steps);
    std::printf("                                   best us  median us        spread us\n");
    const auto line = [](const char *name, const RoundTimings &timings) {
        std::printf("  %-30s %8.1f   %8.1f   %6.1f - %6.1f\n", name, timings.rounds().min, timings.rounds().median, timings.rounds().min,
                    timings.rounds().max);
    };
    line("editor's run", editor);
    line("plain libpq loop", loop);
    const bool pass = ratio.median <= 1.20;
    std::printf("  median of the per-round ratios: %.2f (each round: %.2f - %.2f); ratio of the best rounds: %.2f;"
                " target: at most 1.20  %s\n",
                ratio.median, ratio.min, ratio.max, editor.rounds().min / loop.rounds().min, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
