// Times every action of the program that reaches a server (the editor's run, a grid's page, a
// row's Commit, the read-only query, connecting) through a relay that holds each chunk a set delay
// each way, as a server 2 × delay away would, and counts the client's flights. Beside each action
// it times the same statements sent by the engine's plain client library (libpq, the MariaDB C
// API) through the same relay, in alternating rounds, and prints both sides' flights, their
// median times, the median of the per-round ratios beside the ratio of the best rounds, and the
// action's target in flights.
// Needs the servers of scripts/test-servers (TAVO_TEST_PG_* and TAVO_TEST_MYSQL_* in the
// environment). TAVO_BENCH_DELAY_MS sets the delay each way (10), TAVO_BENCH_ROUNDS the rounds (3).
// Exits 1 when an action takes more flights than its target.

#include "BenchEnvironment.h"
#include "BenchServers.h"
#include "Spread.h"
#include "support/FlightCountingProxy.h"
#include "support/MySQLRemoteActions.h"
#include "support/PostgresRemoteActions.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Timed {
    double milliseconds = 0;
    int flights = 0;
};

Timed timedThroughRelay(FlightCountingProxy &relay, const std::function<void()> &run)
{
    relay.reset();
    QElapsedTimer clock;
    clock.start();
    run();
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return {milliseconds, relay.flights()};
}

// Runs every action of one engine; false when one took more flights than its target.
bool runEngine(const char *engine, int serverPort, int rounds, std::chrono::milliseconds delay,
               const std::function<std::unique_ptr<RemoteActionSet>(int)> &makeActions)
{
    FlightCountingProxy relay(serverPort, delay);
    const std::unique_ptr<RemoteActionSet> set = makeActions(relay.port());
    bool withinTargets = true;
    for (const RemoteAction &action : set->actions()) {
        std::vector<double> actionTimes, plainTimes, ratios;
        int flights = 0, plainFlights = 0;
        for (int round = 0; round < rounds; ++round) {
            // The side that goes first alternates, so that a warming cache or a busy neighbour
            // weighs on both alike.
            Timed ours, plain;
            const auto runOurs = [&] {
                if (action.prepare)
                    action.prepare();
                ours = timedThroughRelay(relay, action.run);
            };
            const auto runPlain = [&] { plain = timedThroughRelay(relay, action.plainRun); };
            if (round % 2 == 0) {
                runOurs();
                runPlain();
            } else {
                runPlain();
                runOurs();
            }
            actionTimes.push_back(ours.milliseconds);
            plainTimes.push_back(plain.milliseconds);
            ratios.push_back(ours.milliseconds / plain.milliseconds);
            flights = std::max(flights, ours.flights);
            plainFlights = std::max(plainFlights, plain.flights);
        }
        const Spread ourSpread = spreadOf(actionTimes), plainSpread = spreadOf(plainTimes), ratioSpread = spreadOf(ratios);
        const bool within = flights <= action.maxFlights;
        withinTargets = withinTargets && within;
        std::printf("%-8s %-62s flights %2d (target <= %2d%s), plain client %2d | %7.1f ms (%.1f-%.1f) beside %7.1f ms "
                    "(%.1f-%.1f) | ratio median %.2f, best rounds %.2f\n",
                    engine, qPrintable(action.name), flights, action.maxFlights, within ? "" : ", MISSED", plainFlights,
                    ourSpread.median, ourSpread.min, ourSpread.max, plainSpread.median, plainSpread.min, plainSpread.max,
                    ratioSpread.median, ourSpread.min / plainSpread.min);
    }
    return withinTargets;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!benchServerIsSet("remote_round_trips", "TAVO_TEST_PG") || !benchServerIsSet("remote_round_trips", "TAVO_TEST_MYSQL"))
        return 1;
    const std::chrono::milliseconds delay(envNumber("TAVO_BENCH_DELAY_MS", 10));
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 3);
    std::printf("each chunk held %lld ms each way (a round trip of %lld ms); %d alternating rounds\n",
                static_cast<long long>(delay.count()), static_cast<long long>(2 * delay.count()), rounds);
    const bool postgres = runEngine("postgres", qEnvironmentVariableIntValue("TAVO_TEST_PG_PORT"), rounds, delay, postgresRemoteActions);
    const bool mysql = runEngine("mariadb", qEnvironmentVariableIntValue("TAVO_TEST_MYSQL_PORT"), rounds, delay, mysqlRemoteActions);
    return postgres && mysql ? 0 : 1;
}
