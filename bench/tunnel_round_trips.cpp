// Times every action of the program that reaches a server (the tests' remote actions: the editor's
// run, a grid's page, a row's Commit, the read-only and agent reads, connecting) through an ssh -L
// tunnel to the test SSH server, as the program starts its tunnels, beside the same driver calls
// straight to the server, in alternating rounds. Prints both medians with their spread, the extra
// the tunnel costs and its target: the action's flights times the tunnel's own round trip (timed as
// the one-flight action that costs least more through the tunnel than straight), plus 2 ms. A flight that left in several
// writes would wait some 40 ms for each extra write at the tunnel's Nagle-bound hop.
// Needs the servers of scripts/test-servers with its SSH server (source their env file).
// TAVO_BENCH_ROUNDS sets the rounds (9). Exits 1 when an action misses its target.

#include "BenchEnvironment.h"
#include "BenchServers.h"
#include "Spread.h"
#include "services/SSHTunnelService.h"
#include "support/AwaitTask.h"
#include "support/MySQLRemoteActions.h"
#include "support/PostgresRemoteActions.h"
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

double timed(const RemoteAction &action)
{
    if (action.prepare)
        action.prepare();
    QElapsedTimer clock;
    clock.start();
    action.run();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A one-flight action's time through the tunnel less straight, the medians of many.
double tunnelRoundTrip(const RemoteAction &straight, const RemoteAction &tunnelled)
{
    std::vector<double> straightTimes, tunnelTimes;
    for (int i = 0; i < 50; ++i) {
        straightTimes.push_back(timed(straight));
        tunnelTimes.push_back(timed(tunnelled));
    }
    return std::max(0.0, spreadOf(tunnelTimes).median - spreadOf(straightTimes).median);
}

bool runEngine(const char *engine, int serverPort, int tunnelPort, int rounds,
               const std::function<std::unique_ptr<RemoteActionSet>(int)> &makeActions)
{
    const std::unique_ptr<RemoteActionSet> straight = makeActions(serverPort);
    const std::unique_ptr<RemoteActionSet> tunnelled = makeActions(tunnelPort);
    // The least that a one-flight action costs more through the tunnel: one that still waits on the
    // tunnel's hop costs far more.
    double roundTrip = std::numeric_limits<double>::max();
    for (size_t index = 0; index < straight->actions().size(); ++index) {
        if (straight->actions()[index].maxFlights == 1)
            roundTrip = std::min(roundTrip, tunnelRoundTrip(straight->actions()[index], tunnelled->actions()[index]));
    }
    std::printf("%-8s the tunnel's own round trip: %.2f ms\n", engine, roundTrip);
    bool withinTargets = true;
    for (size_t index = 0; index < straight->actions().size(); ++index) {
        const RemoteAction &direct = straight->actions()[index];
        const RemoteAction &through = tunnelled->actions()[index];
        std::vector<double> straightTimes, tunnelTimes;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                straightTimes.push_back(timed(direct));
                tunnelTimes.push_back(timed(through));
            } else {
                tunnelTimes.push_back(timed(through));
                straightTimes.push_back(timed(direct));
            }
        }
        const Spread s = spreadOf(straightTimes), t = spreadOf(tunnelTimes);
        const double extra = t.median - s.median;
        const double target = direct.maxFlights * roundTrip + 2.0;
        const bool within = extra <= target;
        withinTargets = withinTargets && within;
        std::printf("%-8s %-58s straight %7.2f ms (%.2f-%.2f)  tunnel %7.2f ms (%.2f-%.2f)  extra %6.2f ms (target <= %.2f%s)\n",
                    engine, qPrintable(direct.name), s.median, s.min, s.max, t.median, t.min, t.max, extra, target,
                    within ? "" : ", MISSED");
    }
    return withinTargets;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!benchServerIsSet("tunnel_round_trips", "TAVO_TEST_PG") || !benchServerIsSet("tunnel_round_trips", "TAVO_TEST_MYSQL")
        || !benchServerIsSet("tunnel_round_trips", "TAVO_TEST_SSH"))
        return 1;
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 9);
    QTemporaryDir scratch;
    qputenv("TMPDIR", scratch.path().toUtf8());
    qunsetenv("SSH_AUTH_SOCK");
    SSHTunnelService tunnels(TestServers::writeSshWrapper(scratch.path()));
    SSHConfiguration ssh;
    ssh.host = qEnvironmentVariable("TAVO_TEST_SSH_HOST");
    ssh.port = qEnvironmentVariableIntValue("TAVO_TEST_SSH_PORT");
    ssh.username = qEnvironmentVariable("TAVO_TEST_SSH_USER");
    ssh.authMethod = SSHAuthMethod::privateKey;
    ssh.privateKeyPath = qEnvironmentVariable("TAVO_TEST_SSH_KEY");
    const auto tunnelTo = [&](const char *portVariable) {
        return awaitTask(tunnels.startTunnel(ssh, std::nullopt, qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"),
                                             QStringLiteral("127.0.0.1"), qEnvironmentVariableIntValue(portVariable)));
    };
    const SSHTunnelEndpoint postgresTunnel = tunnelTo("TAVO_TEST_PG_PORT");
    const SSHTunnelEndpoint mysqlTunnel = tunnelTo("TAVO_TEST_MYSQL_PORT");
    std::printf("each action straight to the server and through ssh -L to the test SSH server; %d alternating rounds\n", rounds);
    const bool postgres = runEngine("postgres", qEnvironmentVariableIntValue("TAVO_TEST_PG_PORT"), postgresTunnel.localPort, rounds,
                                    postgresRemoteActions);
    const bool mysql = runEngine("mariadb", qEnvironmentVariableIntValue("TAVO_TEST_MYSQL_PORT"), mysqlTunnel.localPort, rounds,
                                 mysqlRemoteActions);
    tunnels.stopAllTunnels();
    return postgres && mysql ? 0 : 1;
}
