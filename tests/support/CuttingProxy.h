#pragma once

#include <atomic>
#include <thread>

// A TCP relay on loopback in front of one server that breaks every connection at a chosen flight of
// the client (a burst of client bytes after the server last spoke to it, counted over all
// connections since cutAt): either before passing the flight on, so the server never sees it, or
// after the server answered it, so the server ran it and the answer is lost.
class CuttingProxy {
public:
    enum class Cut { beforeForwarding, afterTheServerAnswered };

    explicit CuttingProxy(int serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const { return m_port; }
    // Counts flights from zero and breaks the connections at the given one (1 is the next).
    void cutAt(int flight, Cut cut);
    // Relays everything from now on.
    void relayAll() { m_cutFlight = 0; }
    // Whether the cut has happened since cutAt.
    bool cut() const { return m_cutDone; }

private:
    void serve();

    int m_port = 0;
    int m_serverPort;
    int m_listener = -1;
    std::atomic<int> m_flights{0};
    std::atomic<int> m_cutFlight{0};
    std::atomic<Cut> m_cut{Cut::beforeForwarding};
    std::atomic<bool> m_cutDone{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
