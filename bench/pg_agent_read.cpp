// Times the agent's read-only query against a person's read of the same ordinary statements (a
// filtered, sorted read of a table; a read of a view over it) on the test PostgreSQL server: the
// difference is what the agent's check of the functions the statement reaches costs, in its one
// round trip to the server. Prints both medians per read and the difference (target: at most
// 2 ms).
// Needs the server of scripts/test-servers (TAVO_TEST_PG_* in the environment).
// TAVO_BENCH_READS overrides the reads per round (200), TAVO_BENCH_ROUNDS the rounds (9).

#include "BenchServers.h"
#include "ReadComparison.h"
#include "Spread.h"
#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Milliseconds per read of the statements, in turn.
double timeReads(PostgreSQLDriver &driver, const QStringList &statements, const QString &schema, int reads,
                 ReadOnlyQueryAuthor author)
{
    const ReadOnlyQueryLimits limits{.author = author};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < reads; ++i)
        driver.executeReadOnlyQuery(statements.at(i % statements.size()), schema, limits);
    return double(timer.nsecsElapsed()) / 1e6 / reads;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!benchServerIsSet("pg_agent_read", "TAVO_TEST_PG"))
        return 1;
    const int reads = envNumber("TAVO_BENCH_READS", 200);
    const int rounds = readRounds();
    const QString schema = benchObjectName(QStringLiteral("bench_agent_"));
    PostgreSQLDriver driver;
    driver.connect(postgresServerUrl());
    driver.executeRawQuery(QStringLiteral("CREATE SCHEMA %1; "
                                          "CREATE TABLE %1.orders (id int PRIMARY KEY, customer text, total numeric, placed timestamptz); "
                                          "INSERT INTO %1.orders SELECT n, 'customer ' || n % 50, n * 1.5, now() - n * interval '1 hour' "
                                          "FROM generate_series(1, 1000) AS n; "
                                          "CREATE VIEW %1.recent_orders AS SELECT id, customer, total FROM %1.orders "
                                          "WHERE placed > now() - interval '2 days'")
                               .arg(schema),
                           std::nullopt);
    const QStringList statements{
        QStringLiteral("SELECT id, customer, total FROM orders WHERE total BETWEEN 10 AND 200 AND customer LIKE 'customer 1%' "
                       "ORDER BY placed DESC LIMIT 20"),
        QStringLiteral("SELECT customer, count(*), sum(total) FROM recent_orders GROUP BY customer ORDER BY 3 DESC LIMIT 10"),
    };
    // Warm both paths: the first reads of a session fill the server's caches.
    timeReads(driver, statements, schema, 20, ReadOnlyQueryAuthor::person);
    timeReads(driver, statements, schema, 20, ReadOnlyQueryAuthor::agent);
    RoundTimings person, agent;
    std::vector<double> differences;
    for (int round = 0; round < rounds; ++round) {
        const double personRead = timeReads(driver, statements, schema, reads, ReadOnlyQueryAuthor::person);
        const double agentRead = timeReads(driver, statements, schema, reads, ReadOnlyQueryAuthor::agent);
        person.addRound({personRead});
        agent.addRound({agentRead});
        differences.push_back(agentRead - personRead);
    }
    driver.executeRawQuery(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema), std::nullopt);
    const Spread check = spreadOf(differences);
    std::printf("pg_agent_read: %d rounds of %d reads\n", rounds, reads);
    std::printf("  person's read: %.3f ms median (rounds %.3f..%.3f)\n", person.rounds().median, person.rounds().min,
                person.rounds().max);
    std::printf("  agent's read:  %.3f ms median (rounds %.3f..%.3f)\n", agent.rounds().median, agent.rounds().min,
                agent.rounds().max);
    std::printf("  the check:     %.3f ms per read median (rounds %.3f..%.3f; target: at most 2 ms)\n", check.median, check.min,
                check.max);
    return 0;
}
