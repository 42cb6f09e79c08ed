#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A TCP relay on loopback in front of one server that stands in for a network: it holds every
// chunk it forwards for a set delay, each way, and counts the client's flights. A flight is a
// burst of client bytes sent after the server last spoke to that client (a new connection's first
// bytes are one); bytes a client sends before it has seen the answer to its earlier ones belong to
// the same flight, so a pipelined send counts once as long as it takes less than two delays.
class FlightCountingProxy {
public:
    FlightCountingProxy(int serverPort, std::chrono::microseconds delay);
    ~FlightCountingProxy();
    FlightCountingProxy(const FlightCountingProxy &) = delete;
    FlightCountingProxy &operator=(const FlightCountingProxy &) = delete;

    int port() const { return m_port; }
    // The flights of every connection since the last reset.
    int flights() const { return m_flights; }
    // The data segments of every connection's client since the last reset.
    int segments() const { return m_segments; }
    // Connections accepted since the last reset.
    int connections() const { return m_connections; }
    // Waits until nothing is in flight either way for one delay (so answers still held reach their
    // client), then starts counting from zero.
    void reset();

private:
    struct Relay;
    void serve();

    int m_port = 0;
    int m_serverPort;
    std::chrono::microseconds m_delay;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_flights{0};
    std::atomic<int> m_segments{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_heldChunks{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
