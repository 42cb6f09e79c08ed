#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A TCP relay on loopback in front of one server that breaks every connection at a chosen flight of
// the client (a burst of client bytes after the server last spoke to it, counted over all
// connections since cutAt): either before passing the flight on, so the server never sees it, or
// after the server answered it, so the server ran it and the answer is lost, or inside that answer,
// which reaches the client short of its last bytes. It can hold a flight while something else
// happens (another session ends the client's), then pass it on. It can also freeze
// the connections open at a moment, as a network that stopped carrying them without closing them.
class CuttingProxy {
public:
    enum class Cut { beforeForwarding, afterTheServerAnswered, shortOfTheAnswersEnd };

    // onRelayThread runs first on the relay's own thread, before it connects to the server.
    explicit CuttingProxy(int serverPort, std::function<void()> onRelayThread = {});
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const { return m_port; }
    // Counts flights from zero and breaks the connections at the given one (1 is the next).
    void cutAt(int flight, Cut cut);
    // Breaks the connections at the given flight once the server's whole answer to it (what it
    // sent until it fell quiet) reached the client but for its last bytesShort bytes.
    void cutAnswerShort(int flight, int bytesShort);
    // Counts flights from zero and, at the given one, runs whileHeld on the relay's thread before
    // the flight passes on (beforeForwarding) or before the server's whole answer to it does
    // (afterTheServerAnswered); cut() then tells that it ran.
    void holdFlight(int flight, Cut where, std::function<void()> whileHeld);
    // The size of the whole answer held back at the last such cut.
    int answerBytes() const { return m_answerBytes; }
    // Relays everything from now on.
    void relayAll() { m_cutFlight = 0; }
    // Whether the cut has happened since cutAt.
    bool cut() const { return m_cutDone; }
    // Once it returns, nothing more passes either way on the connections open now, whose sockets
    // stay open: the kernel still takes in and acknowledges what comes. Later connections relay.
    void freezeOpenConnections();

private:
    void serve();

    int m_port = 0;
    int m_serverPort;
    std::function<void()> m_onRelayThread;
    int m_listener = -1;
    std::atomic<int> m_flights{0};
    std::atomic<int> m_cutFlight{0};
    std::atomic<Cut> m_cut{Cut::beforeForwarding};
    std::atomic<int> m_bytesShort{0};
    std::atomic<int> m_answerBytes{0};
    std::function<void()> m_whileHeld;
    std::atomic<bool> m_cutDone{false};
    std::atomic<int> m_freezesAsked{0};
    std::atomic<int> m_freezesDone{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
