#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace convex {

// Posts work to the client's thread for as long as it runs; later posts are dropped. Safe on any
// thread and may outlive the client.
class RuntimeMailbox {
public:
    explicit RuntimeMailbox(QObject *context) : m_context(context) { }
    void post(std::function<void()> task);
    void close();

private:
    std::mutex m_mutex;
    QObject *m_context;
};

// The client's own thread with its event loop: every call, continuation and callback of one client
// object runs there. Destroying it (never on that thread) stops the thread; what still waits on it
// is dropped without running.
class ClientRuntime {
public:
    ClientRuntime();
    ~ClientRuntime();
    ClientRuntime(const ClientRuntime &) = delete;
    ClientRuntime &operator=(const ClientRuntime &) = delete;

    // The context object of continuations, living on the client's thread.
    QObject *context() const { return m_context; }
    const std::shared_ptr<RuntimeMailbox> &mailbox() const { return m_mailbox; }
    void post(std::function<void()> task) { m_mailbox->post(std::move(task)); }

private:
    QThread *m_thread;
    QObject *m_context;
    std::shared_ptr<RuntimeMailbox> m_mailbox;
};

} // namespace convex
