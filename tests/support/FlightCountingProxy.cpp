/*
 * Relays loopback TCP connections to a server port, holds bytes back by a set delay in both
 * directions, and counts flights: runs of client bytes that follow something the server said. One
 * thread, in serve(), does all the socket work: what it reads becomes a chunk with a due time, and
 * a later pass writes it to the other side. Other threads read or clear the counters and wake that
 * thread through a pipe. reset() depends on the thread's count of idle passes to know that earlier
 * traffic has drained.
 */
#include "support/FlightCountingProxy.h"
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What one read took from a side, held until it is due on the other; no bytes means the side
// closed, which is passed on as late as its bytes would have been.
struct Chunk {
    // Time of the read plus the delay. The delay is the same for all chunks, so a queue is in due
    // order and only its front needs checking.
    Clock::time_point due;
    std::string bytes;
    // Bytes already sent. If send takes 4000 of 10000, the chunk stays at the front and the next
    // send starts at byte 4000.
    size_t written = 0;
};

// One way through a relay. The two directions of a relay use the same two sockets with from and to
// swapped.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> held;
    bool readingEnded = false;
    // Set once the close has been passed on or a send has failed. Later chunks are then dropped
    // unsent, so the queue can still drain and the relay can finish.
    bool writingEnded = false;
};

// One thread serves all connections, so a blocking send to a slow side would stall the others.
// TCP_NODELAY keeps the kernel from adding a delay of its own to small writes.
void makeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// One client connection paired with its connection to the server. serve() owns it and destroys it
// once it is finished.
struct FlightCountingProxy::Relay {
    Direction toServer;
    Direction toClient;
    // The server has spoken to the client since the client's last bytes: its next bytes are a flight.
    bool serverSpoke = true;
    // The data segments the kernel had received from each side at the last read from it.
    uint32_t clientSegments = 0;
    // The kernel's figure is a running total, so only its growth since the last read is added to
    // the counters.
    uint32_t serverSegments = 0;

    // An end of reading is itself queued as an empty chunk, so empty queues mean that both closes
    // have been dealt with too.
    bool finished() const
    {
        return toServer.readingEnded && toClient.readingEnded && toServer.held.empty() && toClient.held.empty();
    }
    // These two are all the sockets there are; closing those of toClient as well would close the
    // same descriptors twice.
    ~Relay()
    {
        ::close(toServer.from);
        ::close(toServer.to);
    }
};

FlightCountingProxy::FlightCountingProxy(int serverPort, std::chrono::microseconds delay)
    : m_serverPort(serverPort), m_delay(delay)
{
    // The listener and the pipe must exist before the thread starts, since serve() polls both from
    // its first pass.
    m_listener = loopbackSocket(0, true);
    m_port = boundPort(m_listener);
    (void)!::pipe(m_wake);
    m_thread = std::thread([this] { serve(); });
}

FlightCountingProxy::~FlightCountingProxy()
{
    // The flag goes up before the wake, so the woken thread sees it. The descriptors are closed
    // only after the join, while nothing polls them any more.
    m_stop = true;
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void FlightCountingProxy::reset()
{
    // Bytes the client wrote before this call count before it, even where the relay has not read
    // them yet: two passes of the relay begun after it must find nothing to read and hold nothing.
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    const auto settle = [&] {
        // The first pass counted may have begun before this zeroing; the second cannot have.
        m_idlePasses = 0;
        while (m_idlePasses < 2 && Clock::now() < giveUp) {
            (void)!::write(m_wake[1], "x", 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    settle();
    // Leaves time for what was passed on during the first settling to be answered, so the second
    // one drains that too. If five seconds run out, the counters are cleared all the same.
    std::this_thread::sleep_for(m_delay);
    settle();
    m_flights = 0;
    {
        const std::lock_guard lock(m_openingsMutex);
        m_flightOpenings.clear();
    }
    m_segments = 0;
    m_answerSegments = 0;
    m_connections = 0;
}

// Holds the first byte of each flight in order: a flight that opens with Q and then one that opens
// with P give "QP".
std::string FlightCountingProxy::flightOpenings() const
{
    const std::lock_guard lock(m_openingsMutex);
    return m_flightOpenings;
}

void FlightCountingProxy::countTurnsOfCallingThread()
{
    // The kernel's thread id, because the directories under /proc/self/task are named by it.
    m_followedThread = int(::gettid());
}

bool FlightCountingProxy::clientWaits() const
{
    const int thread = m_followedThread;
    if (thread == 0)
        return true;
    // The state follows the command name, which may hold spaces and parentheses.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // In "12 (a (b) c) S 1" the last parenthesis ends the name and the state stands two places on.
    // S is a sleeping thread. A thread whose file cannot be read counts as waiting, so its data is
    // not held back.
    const size_t nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] == 'S';
}

// A pass writes what is due, drops finished relays, polls, accepts, then reads. What it reads is
// written by a later pass at the earliest.
void FlightCountingProxy::serve()
{
    std::vector<std::unique_ptr<Relay>> relays;
    std::vector<pollfd> fds;
    // Runs parallel to fds from index 2 on. A null direction marks a socket polled for room to
    // write: it only ends the poll, and the next pass does the sending.
    std::vector<std::pair<Relay *, Direction *>> polled;
    char buffer[65536];
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        // Passes on what is due; a side that takes no more now is polled for room. What is due to a
        // followed client waits until the client waits, or for a while at most when another thread
        // reads for it.
        std::optional<Clock::time_point> nextDue;
        // Looked up at most once in a pass, and only when a chunk for a client is due, since it
        // means reading a file.
        std::optional<bool> clientWaiting;
        const auto dueNow = [&](const Direction &direction, const Relay &relay) {
            const Clock::time_point due = direction.held.front().due;
            if (due > now)
                return false;
            if (&direction == &relay.toServer || now - due > std::chrono::seconds(1))
                return true;
            if (!clientWaiting)
                clientWaiting = clientWaits();
            // What the waiting client wrote before it waited is read first, in the flight it ends.
            int unread = 0;
            return *clientWaiting && (::ioctl(relay.toServer.from, FIONREAD, &unread) != 0 || unread == 0);
        };
        bool holdsForClient = false;
        for (const auto &relay : relays) {
            for (Direction *direction : {&relay->toServer, &relay->toClient}) {
                while (!direction->held.empty() && dueNow(*direction, *relay)) {
                    Chunk &chunk = direction->held.front();
                    // An empty chunk stands for the close. Only the writing half is shut, so the
                    // other direction can go on.
                    if (chunk.bytes.empty()) {
                        ::shutdown(direction->to, SHUT_WR);
                        direction->writingEnded = true;
                    } else if (!direction->writingEnded) {
                        const ssize_t n = ::send(direction->to, chunk.bytes.data() + chunk.written,
                                                 chunk.bytes.size() - chunk.written, MSG_NOSIGNAL);
                        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                            break;
                        if (n < 0) {
                            direction->writingEnded = true;
                        } else {
                            chunk.written += size_t(n);
                            if (chunk.written < chunk.bytes.size())
                                break;
                            // Set only when the chunk has gone out whole; client bytes read after
                            // this open a new flight.
                            if (direction == &relay->toClient)
                                relay->serverSpoke = true;
                        }
                    }
                    direction->held.pop_front();
                    --m_heldChunks;
                }
                // A chunk not yet due sets the time to wake; one that is due but waits for the
                // client asks for another look in 100 microseconds. One stopped by a full socket
                // does neither and is polled for room below.
                if (!direction->held.empty() && direction->held.front().due > now)
                    nextDue = std::min(nextDue.value_or(direction->held.front().due), direction->held.front().due);
                else if (!direction->held.empty() && !dueNow(*direction, *relay))
                    holdsForClient = true;
            }
        }
        relays.erase(std::remove_if(relays.begin(), relays.end(), [](const auto &relay) { return relay->finished(); }),
                     relays.end());

        // The listener and the wake pipe keep places 0 and 1, which the code after the poll relies
        // on.
        fds.assign({{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}});
        polled.clear();
        for (const auto &relay : relays) {
            for (Direction *direction : {&relay->toServer, &relay->toClient}) {
                // A closed side stays readable for good, so polling it further would end every
                // poll at once.
                if (!direction->readingEnded) {
                    fds.push_back({direction->from, POLLIN, 0});
                    polled.emplace_back(relay.get(), direction);
                }
                if (!direction->held.empty() && dueNow(*direction, *relay)) {
                    fds.push_back({direction->to, POLLOUT, 0});
                    polled.emplace_back(relay.get(), nullptr);
                }
            }
        }
        int timeout = 100;
        if (holdsForClient)
            nextDue = std::min(nextDue.value_or(now + std::chrono::microseconds(100)), now + std::chrono::microseconds(100));
        // Rounded up to whole milliseconds: a chunk due in 0.4 ms gives 1, which the next step
        // turns into an exact sleep and a poll that does not wait.
        if (nextDue)
            timeout = int(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(*nextDue - now).count()));
        // poll's milliseconds are too coarse for short delays: the last stretch is slept exactly.
        if (nextDue && timeout <= 1) {
            std::this_thread::sleep_until(*nextDue);
            timeout = 0;
        }
        if (::poll(fds.data(), fds.size(), timeout) <= 0) {
            // With nothing ready to read and nothing held, the pass counts as idle, which is what
            // reset() waits for.
            if (m_heldChunks == 0)
                ++m_idlePasses;
            continue;
        }
        bool read = false;
        // A wake does not set read, so the wakes that reset() sends do not spoil the idle passes
        // it is counting.
        if (fds[1].revents & POLLIN) {
            char wakes[64];
            (void)!::read(m_wake[0], wakes, sizeof wakes);
        }
        if (fds[0].revents & POLLIN) {
            read = true;
            const int client = ::accept(m_listener, nullptr, nullptr);
            const int server = client < 0 ? -1 : loopbackSocket(m_serverPort, false);
            // If the server cannot be reached, the client is closed at once and no connection is
            // counted.
            if (server < 0) {
                if (client >= 0)
                    ::close(client);
            } else {
                makeNonBlocking(client);
                makeNonBlocking(server);
                auto relay = std::make_unique<Relay>();
                relay->toServer.from = client;
                relay->toServer.to = server;
                relay->toClient.from = server;
                relay->toClient.to = client;
                relays.push_back(std::move(relay));
                ++m_connections;
            }
        }
        const Clock::time_point readAt = Clock::now();
        for (size_t i = 2; i < fds.size(); ++i) {
            // The pointers still hold: no relay is erased after the poll list is built, and adding
            // one moves only the unique_ptrs, not the relays.
            const auto [relay, direction] = polled[i - 2];
            if (!direction || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(direction->from, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            read = true;
            // A read error is treated like a close. The empty chunk takes its turn behind the
            // bytes already held.
            if (n <= 0) {
                direction->readingEnded = true;
                direction->held.push_back({readAt + m_delay, {}});
            } else {
                // If the client sends twice, is answered, then sends again, that makes two
                // flights: the second send finds serverSpoke false. It starts out true, so a
                // connection's first bytes count.
                if (direction == &relay->toServer && relay->serverSpoke) {
                    relay->serverSpoke = false;
                    ++m_flights;
                    const std::lock_guard lock(m_openingsMutex);
                    m_flightOpenings += buffer[0];
                }
                tcp_info info{};
                socklen_t length = sizeof info;
                // One read may join several segments, so the kernel is asked: a total of 5 after 3
                // seen adds 2.
                if (::getsockopt(direction->from, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
                    const bool fromClient = direction == &relay->toServer;
                    uint32_t &seen = fromClient ? relay->clientSegments : relay->serverSegments;
                    (fromClient ? m_segments : m_answerSegments) += int(info.tcpi_data_segs_in - seen);
                    seen = info.tcpi_data_segs_in;
                }
                direction->held.push_back({readAt + m_delay, std::string(buffer, size_t(n))});
            }
            // Closes count as held chunks too, matching the decrement made when any chunk leaves
            // its queue.
            ++m_heldChunks;
        }
        if (read || m_heldChunks > 0)
            m_idlePasses = 0;
        else
            ++m_idlePasses;
    }
}
