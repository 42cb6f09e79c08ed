/*
 * Relays bytes between clients and one server in a single poll loop on its own thread, and
 * interferes at a chosen client flight. The test's thread arms it by writing the settings first
 * and the flight number last; the loop disarms itself and reports back through m_cutDone. Freezing
 * uses a pair of counters instead, one for requests and one for those served. Since one thread
 * does everything, a held flight or a wait for an answer pauses all connections.
 */
#include "support/CuttingProxy.h"
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error instead of a SIGPIPE that would end the test process; the rest is then dropped.
void sendAll(int fd, const char *bytes, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes += n;
        size -= n;
    }
}

// What the server sends until it falls quiet: its first bytes may take it a while, the rest
// follows at once.
std::vector<char> wholeAnswer(int server)
{
    std::vector<char> answer;
    char buffer[65536];
    pollfd more{server, POLLIN, 0};
    // Up to 10 s for the first bytes, then 30 ms for each further piece: a pause of 20 ms is
    // bridged, one of 100 ms ends the answer. Silence throughout gives an empty one.
    for (int wait = 10000; ::poll(&more, 1, wait) > 0; wait = 30) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.insert(answer.end(), buffer, buffer + got);
    }
    return answer;
}

// One client connection and its partner to the server; serve() closes both descriptors together.
// serverSpoke starts true so that a client's very first bytes count as a flight.
struct Relay {
    int client = -1;
    int server = -1;
    bool serverSpoke = true;
    bool frozen = false;
};

} // namespace

CuttingProxy::CuttingProxy(int serverPort, std::function<void()> onRelayThread)
    : m_serverPort(serverPort), m_onRelayThread(std::move(onRelayThread))
{
    m_listener = loopbackSocket(0, true);
    m_port = boundPort(m_listener);
    // Started last, since serve() uses the listener from its first pass.
    m_thread = std::thread([this] { serve(); });
}

CuttingProxy::~CuttingProxy()
{
    // An idle loop notices within its 50 ms poll. The listener is closed after the join because
    // the loop still polls it until then.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void CuttingProxy::cutAt(int flight, Cut cut)
{
    m_cutFlight = 0;
    // A callback left from holdFlight would turn this cut into a hold.
    m_whileHeld = {};
    m_cut = cut;
    m_cutDone = false;
    m_flights = 0;
    m_cutFlight = flight;
}

void CuttingProxy::cutAnswerShort(int flight, int bytesShort)
{
    // Set before cutAt, whose last step arms the cut.
    m_bytesShort = bytesShort;
    m_answerBytes = 0;
    cutAt(flight, Cut::shortOfTheAnswersEnd);
}

void CuttingProxy::holdFlight(int flight, Cut where, std::function<void()> whileHeld)
{
    m_cutFlight = 0;
    m_cut = where;
    m_cutDone = false;
    m_flights = 0;
    m_whileHeld = std::move(whileHeld);
    m_cutFlight = flight;
}

void CuttingProxy::freezeOpenConnections()
{
    // Must not be called from whileHeld or onRelayThread: they run on the thread that serves the
    // request, which would wait for itself.
    const int asked = ++m_freezesAsked;
    while (m_freezesDone < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CuttingProxy::serve()
{
    if (m_onRelayThread)
        m_onRelayThread();
    std::vector<Relay> relays;
    char buffer[65536];
    const auto closeAll = [&] {
        for (const Relay &relay : relays) {
            ::close(relay.client);
            ::close(relay.server);
        }
        relays.clear();
    };
    while (!m_stop) {
        if (const int asked = m_freezesAsked; asked != m_freezesDone) {
            for (Relay &relay : relays)
                relay.frozen = true;
            m_freezesDone = asked;
        }
        // A frozen relay is never read: what reaches it waits in its sockets.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        // Runs parallel to fds, with a placeholder for the listener. With relay 0 frozen and relay
        // 1 live, fds[1] and fds[2] both belong to relay 1.
        std::vector<size_t> owners{0};
        for (size_t index = 0; index < relays.size(); ++index) {
            if (relays[index].frozen)
                continue;
            fds.push_back({relays[index].client, POLLIN, 0});
            fds.push_back({relays[index].server, POLLIN, 0});
            owners.insert(owners.end(), {index, index});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            const int server = client < 0 ? -1 : loopbackSocket(m_serverPort, false);
            if (server < 0 && client >= 0)
                ::close(client);
            else if (server >= 0)
                relays.push_back({client, server});
        }
        bool cutNow = false;
        // Ended relays are only marked during the pass, because erasing one would shift the
        // indices in owners.
        std::vector<bool> ended(relays.size(), false);
        for (size_t i = 1; i < fds.size() && !cutNow; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Relay &relay = relays[owners[i]];
            const bool fromClient = fds[i].fd == relay.client;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended[owners[i]] = true;
                continue;
            }
            if (!fromClient) {
                relay.serverSpoke = true;
                sendAll(relay.client, buffer, n);
                continue;
            }
            // Clearing the flag makes a request that arrives in several reads count once, until
            // the server speaks again.
            const bool flight = std::exchange(relay.serverSpoke, false);
            // Flights are counted only while armed. For cutAt(2, ...) the first flight makes the
            // count 1 and passes; the second makes it 2 and is cut.
            if (flight && m_cutFlight > 0 && ++m_flights == m_cutFlight) {
                if (m_whileHeld) {
                    m_cutFlight = 0;
                    const std::function<void()> whileHeld = std::exchange(m_whileHeld, {});
                    if (m_cut == Cut::beforeForwarding) {
                        // Nothing is relayed while this runs, so the callback must not wait for
                        // traffic through this proxy.
                        whileHeld();
                        sendAll(relay.server, buffer, n);
                    } else {
                        sendAll(relay.server, buffer, n);
                        const std::vector<char> answer = wholeAnswer(relay.server);
                        whileHeld();
                        sendAll(relay.client, answer.data(), ssize_t(answer.size()));
                        // This answer bypassed the branch that normally sets the flag; without it
                        // the client's next burst would not count as a flight.
                        relay.serverSpoke = true;
                    }
                    m_cutDone = true;
                    continue;
                }
                if (m_cut == Cut::afterTheServerAnswered) {
                    sendAll(relay.server, buffer, n);
                    // The answer is read and dropped: the server ran the flight, the client never hears.
                    pollfd answer{relay.server, POLLIN, 0};
                    if (::poll(&answer, 1, 10000) > 0)
                        (void)!::recv(relay.server, buffer, sizeof buffer, 0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                } else if (m_cut == Cut::shortOfTheAnswersEnd) {
                    sendAll(relay.server, buffer, n);
                    const std::vector<char> answer = wholeAnswer(relay.server);
                    m_answerBytes = int(answer.size());
                    // An answer of 100 bytes with m_bytesShort 3 passes 97; one no longer than
                    // m_bytesShort passes nothing.
                    if (const ssize_t kept = ssize_t(answer.size()) - m_bytesShort; kept > 0)
                        sendAll(relay.client, answer.data(), kept);
                }
                // beforeForwarding comes straight here, its bytes still in the buffer and never
                // sent on.
                cutNow = true;
                continue;
            }
            sendAll(relay.server, buffer, n);
        }
        if (cutNow) {
            // Told before the close, which the client may see first.
            m_cutFlight = 0;
            m_cutDone = true;
            closeAll();
            continue;
        }
        // Goes from the back so that erasing leaves the indices still to visit unchanged.
        for (size_t index = relays.size(); index-- > 0;) {
            if (!ended[index])
                continue;
            ::close(relays[index].client);
            ::close(relays[index].server);
            relays.erase(relays.begin() + std::ptrdiff_t(index));
        }
    }
    closeAll();
}
