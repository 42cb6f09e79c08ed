// Runs a dump of 50,000 statements (tables, single-row INSERTs as pg_dump --inserts writes them,
// indexes, a function, comments) with a schema picked, as the SQL editor runs it
// (executeRawQuery with the schema), beside psql -f running the same file with that schema as its
// search path, in alternating rounds on a fresh schema each time. Prints both times, the median of
// the per-round ratios (target: at most 1.30) beside the best round's ratio, and the time with no
// schema picked, for reference.
// Needs the server of scripts/test-servers (TAVO_TEST_PG_* in the environment) and psql.
// TAVO_BENCH_STATEMENTS overrides the statement count, TAVO_BENCH_ROUNDS the number of rounds (5).

#include "BenchEnvironment.h"
#include "BenchServers.h"
#include "Spread.h"
#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>

namespace {

constexpr double targetRatio = 1.30;

// The dump's text, its names unqualified: one table of every ten thousand statements, then rows.
QString dumpText(int statements)
{
    QString text;
    text.reserve(statements * 120);
    int written = 0;
    const auto add = [&](const QString &statement) {
        text += statement;
        text += u'\n';
        ++written;
    };
    add(QStringLiteral("CREATE FUNCTION label_of(n integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$SELECT 'label ' || n$$;"));
    int table = 0;
    while (written < statements) {
        ++table;
        add(QStringLiteral("CREATE TABLE t%1 (id integer NOT NULL, label text, amount numeric(12,2), at timestamp with time zone,"
                           " doc jsonb, flag boolean);")
                .arg(table));
        add(QStringLiteral("COMMENT ON TABLE t%1 IS 'rows of table %1';").arg(table));
        for (int row = 1; row <= 10000 && written < statements - 2; ++row) {
            add(QStringLiteral("INSERT INTO t%1 VALUES (%2, 'it''s row %2', %3, '2024-01-01 10:%4:00+00', '{\"n\": %2}', %5);")
                    .arg(table)
                    .arg(row)
                    .arg(row * 1.25, 0, 'f', 2)
                    .arg(row % 60, 2, 10, QLatin1Char('0'))
                    .arg(row % 2 ? QStringLiteral("true") : QStringLiteral("false")));
        }
        add(QStringLiteral("ALTER TABLE ONLY t%1 ADD CONSTRAINT t%1_pkey PRIMARY KEY (id);").arg(table));
        add(QStringLiteral("CREATE INDEX t%1_label ON t%1 USING btree (label);").arg(table));
    }
    return text;
}

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// The schema made anew, untimed.
void freshSchema(PostgreSQLDriver &admin, const QString &schema)
{
    admin.executeRawQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(schema), std::nullopt);
}

double editorRun(PostgreSQLDriver &driver, const QString &text, const std::optional<QString> &schema, int statements)
{
    QElapsedTimer clock;
    clock.start();
    const QList<QueryResult> results = driver.executeRawQuery(text, schema);
    const double taken = seconds(clock);
    if (results.size() != statements)
        std::fprintf(stderr, "pg_script_schema: the editor gave %lld results for %d statements\n", qlonglong(results.size()), statements);
    return taken;
}

double psqlRun(const QString &file, const QString &schema)
{
    const auto env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment psqlEnvironment = env;
    psqlEnvironment.insert(QStringLiteral("PGPASSWORD"), env.value(QStringLiteral("TAVO_TEST_PG_PASSWORD")));
    psqlEnvironment.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-csearch_path=") + schema);
    QProcess psql;
    psql.setProcessEnvironment(psqlEnvironment);
    psql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                env.value(QStringLiteral("TAVO_TEST_PG_HOST")), QStringLiteral("-p"), env.value(QStringLiteral("TAVO_TEST_PG_PORT")),
                QStringLiteral("-U"), env.value(QStringLiteral("TAVO_TEST_PG_USER")), QStringLiteral("-d"),
                env.value(QStringLiteral("TAVO_TEST_PG_DATABASE")), QStringLiteral("-f"), file});
    psql.waitForFinished(-1);
    const double taken = seconds(clock);
    if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        std::fprintf(stderr, "pg_script_schema: psql failed: %s\n", psql.readAllStandardError().constData());
    return taken;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int statements = envNumber("TAVO_BENCH_STATEMENTS", 50000);
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 5);
    if (!benchServerIsSet("pg_script_schema", "TAVO_TEST_PG"))
        return 1;
    const QString text = dumpText(statements);
    QTemporaryFile file;
    if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush())
        return 1;
    const QString schema = benchObjectName(QStringLiteral("bench_script_"));
    PostgreSQLDriver admin;
    admin.connect(postgresServerUrl());
    PostgreSQLDriver driver;
    driver.connect(postgresServerUrl());

    std::vector<double> editorTimes, psqlTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double editor = 0, plain = 0;
        const auto runEditor = [&] {
            freshSchema(admin, schema);
            editor = editorRun(driver, text, schema, statements);
        };
        const auto runPsql = [&] {
            freshSchema(admin, schema);
            plain = psqlRun(file.fileName(), schema);
        };
        if (round % 2 == 0) {
            runEditor();
            runPsql();
        } else {
            runPsql();
            runEditor();
        }
        editorTimes.push_back(editor);
        psqlTimes.push_back(plain);
        ratios.push_back(editor / plain);
    }
    // For reference: the same text with no schema picked, its names then found on the session's path.
    freshSchema(admin, schema);
    driver.executeRawQuery(QStringLiteral("SET search_path TO ") + schema, std::nullopt);
    const double noSchema = editorRun(driver, text, std::nullopt, statements);
    admin.executeRawQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), std::nullopt);

    size_t best = 0;
    for (size_t i = 0; i < ratios.size(); ++i) {
        if (editorTimes[i] < editorTimes[best])
            best = i;
    }
    const Spread e = spreadOf(editorTimes), p = spreadOf(psqlTimes), r = spreadOf(ratios);
    const bool pass = r.median <= targetRatio;
    std::printf("pg_script_schema: %d statements (%.1f MB), %d alternating rounds\n", statements, text.toUtf8().size() / 1e6, rounds);
    std::printf("  editor, schema picked  %7.2f s (%.2f .. %.2f)\n", e.median, e.min, e.max);
    std::printf("  psql -f                %7.2f s (%.2f .. %.2f)\n", p.median, p.min, p.max);
    std::printf("  editor, no schema      %7.2f s (one run)\n", noSchema);
    std::printf("  ratio %.2f x psql (median of rounds; best round %.2f; spread %.2f .. %.2f); target <= %.2f: %s\n", r.median,
                ratios[best], r.min, r.max, targetRatio, pass ? "PASS" : "MISS");
    return pass ? 0 : 1;
}
