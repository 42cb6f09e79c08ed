// Times every action of the program that reaches a server (the tests' remote actions: the editor's
// run, a grid's page, a row's Commit, the read-only and agent reads, connecting) through an ssh -L
// tunnel to the test SSH server, as the program starts its tunnels, beside the same driver calls
// straight to the server, and beside the engine's plain client library (libpq as psql sends the
// statements, MariaDB Connector/C as the mariadb client does) on the same action, straight and
// through the same tunnel, in the same alternating rounds. For each it prints the medians with
// their spread, the extra the tunnel costs the program and the plain client (medians of the
// per-round extras), the median of the per-round ratios of the tunnelled times (program over
// plain client, best round beside it) and the target: the plain client's extra times 1.2, plus 0.5 ms.
// The tunnel's own round trip is printed for reference: a byte sent to a loopback echo server and
// read back, through a tunnel to it beside straight.
// Needs the servers of scripts/test-servers with its SSH server (source their env file).
// TAVO_BENCH_ROUNDS sets the rounds (15). Exits 1 when an action misses its target.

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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

double timed(const std::function<void()> &step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The program's run of the action, from the state the action starts from.
double timedRun(const RemoteAction &action)
{
    if (action.prepare)
        action.prepare();
    return timed(action.run);
}

// A loopback server that writes back every byte it reads, to each of its clients, on a thread of its own.
class EchoServer {
public:
    EchoServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the echo server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        std::vector<pollfd> sockets{{m_listener, POLLIN, 0}};
        while (::poll(sockets.data(), nfds_t(sockets.size()), -1) > 0) {
            if (sockets.front().revents & (POLLERR | POLLHUP))
                break;
            for (size_t index = sockets.size(); index-- > 1;) {
                if (!sockets[index].revents)
                    continue;
                char bytes[64];
                const ssize_t read = ::read(sockets[index].fd, bytes, sizeof bytes);
                if (read <= 0 || ::write(sockets[index].fd, bytes, size_t(read)) != read) {
                    ::close(sockets[index].fd);
                    sockets.erase(sockets.begin() + ptrdiff_t(index));
                }
            }
            if (sockets.front().revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    break;
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                sockets.push_back({client, POLLIN, 0});
            }
        }
        for (size_t index = 1; index < sockets.size(); ++index)
            ::close(sockets[index].fd);
    }
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A connection to a loopback port that times one byte's way there and back.
class EchoClient {
public:
    explicit EchoClient(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        const int on = 1;
        if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the echo server");
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~EchoClient() { ::close(m_socket); }
    double roundTrip() const
    {
        QElapsedTimer clock;
        clock.start();
        char byte = 'x';
        if (::write(m_socket, &byte, 1) != 1 || ::read(m_socket, &byte, 1) != 1)
            throw std::runtime_error("the echo connection ended");
        return double(clock.nsecsElapsed()) / 1e6;
    }

private:
    int m_socket = -1;
};

// The tunnel's own round trip: a byte's way there and back through it less straight, the medians of
// many alternating tries.
double tunnelRoundTrip(int echoPort, int tunnelPort)
{
    const EchoClient straight(echoPort), tunnelled(tunnelPort);
    std::vector<double> straightTimes, tunnelTimes;
    for (int i = 0; i < 400; ++i) {
        straightTimes.push_back(straight.roundTrip());
        tunnelTimes.push_back(tunnelled.roundTrip());
    }
    const Spread s = spreadOf(straightTimes), t = spreadOf(tunnelTimes);
    std::printf("the tunnel's own round trip: straight %.3f ms (%.3f-%.3f), tunnel %.3f ms (%.3f-%.3f)\n", s.median, s.min,
                s.p99, t.median, t.min, t.p99);
    return std::max(0.0, t.median - s.median);
}

bool runEngine(const char *engine, int serverPort, int tunnelPort, int rounds,
               const std::function<std::unique_ptr<RemoteActionSet>(int)> &makeActions)
{
    const std::unique_ptr<RemoteActionSet> straight = makeActions(serverPort);
    const std::unique_ptr<RemoteActionSet> tunnelled = makeActions(tunnelPort);
    bool withinTargets = true;
    for (size_t index = 0; index < straight->actions().size(); ++index) {
        const RemoteAction &direct = straight->actions()[index];
        const RemoteAction &through = tunnelled->actions()[index];
        // The program and the plain client go first in turn, so that a warming cache or a busy
        // neighbour weighs on both alike; the action's preparation comes before the program's run
        // only, as it may close the plain client's connection (a connect), which its run opens.
        std::vector<double> times[4];
        std::vector<double> programExtras, plainExtras, ratios;
        for (int round = 0; round < rounds; ++round) {
            double taken[4];
            const auto program = [&] {
                taken[0] = timedRun(direct);
                taken[1] = timedRun(through);
            };
            const auto plainClient = [&] {
                taken[2] = timed(direct.plainRun);
                taken[3] = timed(through.plainRun);
            };
            if (round % 2 == 0) {
                program();
                plainClient();
            } else {
                plainClient();
                program();
            }
            for (int which = 0; which < 4; ++which)
                times[which].push_back(taken[which]);
            programExtras.push_back(taken[1] - taken[0]);
            plainExtras.push_back(taken[3] - taken[2]);
            ratios.push_back(taken[1] / taken[3]);
        }
        // The next action starts where the plain client's run leaves it.
        if (rounds % 2 == 0) {
            direct.plainRun();
            through.plainRun();
        }
        const Spread program = spreadOf(times[1]), plain = spreadOf(times[3]);
        const double programExtra = spreadOf(programExtras).median;
        const double plainExtra = spreadOf(plainExtras).median;
        const double target = 1.2 * std::max(0.0, plainExtra) + 0.5;
        const bool within = programExtra <= target;
        withinTargets = withinTargets && within;
        const size_t best = size_t(std::min_element(times[1].begin(), times[1].end()) - times[1].begin());
        std::printf("%-8s %-55s\n         program: straight %7.2f ms  tunnel %7.2f ms (%.2f-%.2f)  extra %6.2f ms\n"
                    "         plain:   straight %7.2f ms  tunnel %7.2f ms (%.2f-%.2f)  extra %6.2f ms\n"
                    "         tunnel: %.2f x plain (median of rounds; best round %.2f); extra %.2f ms, target <= %.2f: %s\n",
                    engine, qPrintable(direct.name), spreadOf(times[0]).median, program.median, program.min, program.max,
                    programExtra, spreadOf(times[2]).median, plain.median, plain.min, plain.max, plainExtra,
                    spreadOf(ratios).median, ratios[best], programExtra, target, within ? "PASS" : "MISS");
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
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 15);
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
    const EchoServer echo;
    const SSHTunnelEndpoint echoTunnel = awaitTask(tunnels.startTunnel(
        ssh, std::nullopt, qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"), QStringLiteral("127.0.0.1"), echo.port()));
    const double roundTrip = tunnelRoundTrip(echo.port(), echoTunnel.localPort);
    std::printf("each action straight to the server and through ssh -L to the test SSH server, by the program and by the "
                "plain client; %d alternating rounds; one round trip of the tunnel: %.3f ms\n",
                rounds, roundTrip);
    const bool postgres = runEngine("postgres", qEnvironmentVariableIntValue("TAVO_TEST_PG_PORT"), postgresTunnel.localPort, rounds,
                                    postgresRemoteActions);
    const bool mysql = runEngine("mariadb", qEnvironmentVariableIntValue("TAVO_TEST_MYSQL_PORT"), mysqlTunnel.localPort, rounds,
                                 mysqlRemoteActions);
    tunnels.stopAllTunnels();
    return postgres && mysql ? 0 : 1;
}
