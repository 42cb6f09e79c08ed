#pragma once

#include <atomic>
#include <thread>

// Accepts connections on a loopback port: the first is held open and never answered, later
// ones are relayed to the real server.
class StallingFirstProxy {
public:
    explicit StallingFirstProxy(int serverPort);
    ~StallingFirstProxy();
    StallingFirstProxy(const StallingFirstProxy &) = delete;
    StallingFirstProxy &operator=(const StallingFirstProxy &) = delete;
    int port = 0;

private:
    void serve();

    int m_serverPort;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
