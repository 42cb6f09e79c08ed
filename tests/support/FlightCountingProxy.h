#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

// A TCP relay on loopback in front of one server that stands in for a network: it holds every
// chunk it forwards for a set delay, each way, and counts the client's flights. A flight is a
// burst of client bytes sent after the server last spoke to that client (a new connection's first
// bytes are one); bytes a client sends before it has seen the answer to its earlier ones belong to
// the same flight, so a pipelined send counts once as long as it takes less than two delays.
// A count that must not depend on the machine's load follows the client's own turns instead
// (countTurnsOfCallingThread).
class FlightCountingProxy {
public:
    FlightCountingProxy(int serverPort, std::chrono::microseconds delay);
    ~FlightCountingProxy();
    FlightCountingProxy(const FlightCountingProxy &) = delete;
    FlightCountingProxy &operator=(const FlightCountingProxy &) = delete;

    int port() const { return m_port; }
    // The flights of every connection since the last reset.
    int flights() const { return m_flights; }
    // The first byte of each flight since the last reset, in order: on PostgreSQL's wire, the type
    // of the flight's first message ('Q' a simple Query, 'P' the Parse of an extended query).
    std::string flightOpenings() const;
    // The data segments of every connection's client since the last reset.
    int segments() const { return m_segments; }
    // The data segments of every connection's server since the last reset: on loopback, each is
    // one write of the server's (of up to 64 kB).
    int answerSegments() const { return m_answerSegments; }
    // Connections accepted since the last reset.
    int connections() const { return m_connections; }
    // Waits until nothing is in flight either way for one delay (so answers still held reach their
    // client), then starts counting from zero.
    void reset();
    // From now on the server's bytes reach the client only while the calling thread (the one that
    // runs the client) waits in the kernel, so a flight is one of its own turns: a client that is
    // slow between two sends of one flight, as on a loaded machine, is not cut in two by bytes the
    // server sent meanwhile without being asked (TLS session tickets, say).
    void countTurnsOfCallingThread();

private:
    struct Relay;
    void serve();
    // Whether the followed thread waits now; true when none is followed.
    bool clientWaits() const;

    int m_port = 0;
    int m_serverPort;
    std::chrono::microseconds m_delay;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_flights{0};
    mutable std::mutex m_openingsMutex;
    std::string m_flightOpenings;
    std::atomic<int> m_segments{0};
    std::atomic<int> m_answerSegments{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_heldChunks{0};
    // Passes of the relay in a row that found nothing to read and held nothing.
    std::atomic<int> m_idlePasses{0};
    std::atomic<int> m_followedThread{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
