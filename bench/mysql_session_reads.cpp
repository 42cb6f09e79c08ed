// Times the reads of a MariaDB session (the test server of scripts/test-servers) against plain
// statements of the same session, the grid's filter of a five-row table among them. Each round
// runs the filter 200 times as the grid reads it (findDocuments, which first asks the catalog for
// the table's columns), 200 times as a read-only query (executeReadOnlyQuery) and 200 times as a
// plain statement (executeRawQuery); the rounds alternate. Four filters: one that calls no stored
// function, the same on a session holding 40 user variables, one that calls a stored function and
// one that reads a view calling it, both on a session holding 40 user variables (their reads look
// at the session after them and put back what changed).
// Prints each way's round times (best, median and worst of the rounds, ms per 200 reads) and the
// median of the per-round ratios of the read-only query to the plain statement, which is judged:
// at most 1.5 without a stored function, at most 10 with one.
// TAVO_BENCH_ROUNDS sets the number of rounds (9), TAVO_BENCH_READS the reads per round (200).

#include "BenchServers.h"
#include "ReadComparison.h"
#include "Spread.h"
#include "drivers/mysql/MySQLDriver.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double millisecondsOf(int times, const std::function<void()> &step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct FilterCase {
    const char *label;
    QString statement;
    int userVariables;
    double target;
};

void printLine(const char *label, const std::vector<double> &times)
{
    const Spread spread = spreadOf(times);
    std::printf("    %-24s %8.1f %8.1f %8.1f\n", label, spread.min, spread.median, spread.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = readRounds();
    const int reads = envNumber("TAVO_BENCH_READS", 200);
    const auto env = QProcessEnvironment::systemEnvironment();
    if (!benchServerIsSet("mysql_session_reads", "TAVO_TEST_MYSQL"))
        return 1;
    const QString database = benchObjectName(QStringLiteral("bench_"));
    const QString base = mysqlServerBase();
    MySQLDriver admin;
    admin.connect(base + env.value("TAVO_TEST_MYSQL_DATABASE"));
    admin.executeRawQuery(QStringLiteral("CREATE DATABASE `%1`").arg(database), std::nullopt);
    admin.selectDatabase(database);
    admin.executeRawQuery(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20));"
                                         "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e');"
                                         "CREATE FUNCTION odd(n INT) RETURNS INT DETERMINISTIC RETURN n % 2;"
                                         "CREATE VIEW odd_rows AS SELECT * FROM t WHERE odd(id) = 1"),
                          std::nullopt);
    QStringList variables;
    for (int i = 0; i < 40; ++i)
        variables.append(QStringLiteral("@v%1 = %2").arg(i).arg(i % 2 ? QStringLiteral("'text %1'").arg(i) : QString::number(i)));

    const FilterCase cases[] = {
        {"filter", QStringLiteral("SELECT * FROM t WHERE id > 2 AND name LIKE '%'"), 0, 1.5},
        {"filter, 40 user variables", QStringLiteral("SELECT * FROM t WHERE id > 2 AND name LIKE '%'"), 40, 1.5},
        {"stored function, 40 user variables", QStringLiteral("SELECT * FROM t WHERE odd(id) = 1"), 40, 10.0},
        {"view calling it, 40 user variables", QStringLiteral("SELECT * FROM odd_rows"), 40, 10.0},
    };
    bool pass = true;
    std::printf("mysql_session_reads: %d alternating rounds of %d reads each way; ms per %d reads\n", rounds, reads, reads);
    for (const FilterCase &c : cases) {
        MySQLDriver session;
        session.connect(base + database);
        if (c.userVariables > 0)
            session.executeRawQuery(QStringLiteral("SET ") + variables.mid(0, c.userVariables).join(QStringLiteral(", ")),
                                    std::nullopt);
        const DatabaseValueMap filter{{QStringLiteral("rawQuery"), DatabaseValue::makeString(c.statement)}};
        std::vector<double> gridTimes, readTimes, plainTimes, ratios;
        for (int round = 0; round < rounds; ++round) {
            gridTimes.push_back(millisecondsOf(reads, [&] {
                session.findDocuments(QStringLiteral("t"), std::nullopt, filter, 0, 100, std::nullopt, true);
            }));
            readTimes.push_back(millisecondsOf(reads, [&] { session.executeReadOnlyQuery(c.statement, std::nullopt); }));
            plainTimes.push_back(millisecondsOf(reads, [&] { session.executeRawQuery(c.statement, std::nullopt); }));
            ratios.push_back(readTimes.back() / plainTimes.back());
        }
        std::printf("  %s: %s\n    %-24s %8s %8s %8s\n", c.label, c.statement.toUtf8().constData(), "", "best", "median", "worst");
        printLine("grid filter", gridTimes);
        printLine("read-only query", readTimes);
        printLine("plain statement", plainTimes);
        const Spread ratio = spreadOf(ratios);
        const bool within = ratio.median <= c.target;
        pass = pass && within;
        std::printf("    read-only query / plain: median %.2f (rounds %.2f - %.2f), target at most %.1f  %s\n", ratio.median,
                    ratio.min, ratio.max, c.target, within ? "PASS" : "FAIL");
    }
    admin.executeRawQuery(QStringLiteral("DROP DATABASE `%1`").arg(database), std::nullopt);
    return pass ? 0 : 1;
}
