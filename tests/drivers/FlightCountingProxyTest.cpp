#include "support/FlightCountingProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

int loopbackListener(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    return fd;
}

// Reads until the text read so far ends with what is awaited.
void readUntil(int fd, const std::string &awaited)
{
    std::string got;
    char buffer[256];
    while (got.size() < awaited.size() || got.compare(got.size() - awaited.size(), awaited.size(), awaited) != 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "the connection closed after " << got;
        got.append(buffer, size_t(n));
    }
}

// A server that answers each byte it reads with the bytes the case gives for it: a TLS server sends
// its session tickets as soon as it reads the client's Finished, before the request that follows.
void serveOne(int listener, std::vector<std::pair<char, std::string>> answers)
{
    const int client = ::accept(listener, nullptr, nullptr);
    for (const auto &[request, answer] : answers) {
        char byte = 0;
        if (::recv(client, &byte, 1, MSG_WAITALL) != 1 || byte != request)
            break;
        if (!answer.empty())
            (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    char rest[16];
    while (::recv(client, rest, sizeof rest, 0) > 0) { }
    ::close(client);
}

} // namespace

// A flight is one turn of the client: bytes it sends without waiting belong to one flight however
// long it is kept from running between them, while bytes sent after it waited for an answer start
// another.
TEST(FlightCountingProxy, CountsTheClientsTurnsWhateverItsPace)
{
    const struct {
        const char *name;
        std::vector<std::pair<char, std::string>> answers;
        // Each step sends its byte, pauses, then waits for the text given (none: goes on at once).
        std::vector<std::tuple<char, std::chrono::milliseconds, std::string>> steps;
        int flights;
    } cases[] = {
        {"two sends of one flight, an unasked answer between them while the client is kept from running",
         {{'f', "ticket"}, {'r', "ok"}},
         {{'f', 30ms, ""}, {'r', 0ms, "ticketok"}},
         1},
        {"the same two sends without a pause", {{'f', "ticket"}, {'r', "ok"}}, {{'f', 0ms, ""}, {'r', 0ms, "ticketok"}}, 1},
        {"a request sent after its answer came", {{'a', "one"}, {'b', "two"}}, {{'a', 0ms, "one"}, {'b', 0ms, "two"}}, 2},
        {"three requests, each after a slow wait", {{'a', "1"}, {'b', "2"}, {'c', "3"}},
         {{'a', 20ms, "1"}, {'b', 20ms, "2"}, {'c', 20ms, "3"}}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int serverPort = 0;
        const int listener = loopbackListener(serverPort);
        std::thread server(serveOne, listener, c.answers);
        {
            FlightCountingProxy relay(serverPort, 3ms);
            relay.countTurnsOfCallingThread();
            relay.reset();
            const int client = connectTo(relay.port());
            for (const auto &[byte, pause, awaited] : c.steps) {
                ASSERT_EQ(::send(client, &byte, 1, MSG_NOSIGNAL), 1);
                // Busy, not asleep: a client kept from running has not started to wait.
                const auto until = std::chrono::steady_clock::now() + pause;
                while (std::chrono::steady_clock::now() < until) { }
                if (!awaited.empty())
                    readUntil(client, awaited);
            }
            EXPECT_EQ(relay.flights(), c.flights);
            ::close(client);
        }
        server.join();
        ::close(listener);
    }
}
