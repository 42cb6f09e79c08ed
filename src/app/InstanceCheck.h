#pragma once

#include "app/InstanceForwarder.h"

#include <future>
#include <memory>

class QThread;

// The check for a running copy, begun on a thread of its own before the display connection is
// made: a first start has its forwarding socket by the time the application object exists. The
// arguments are only needed when a running copy answers, and wait for finish.
class InstanceCheck {
public:
    // socketPath: empty for the default one.
    explicit InstanceCheck(const QString &socketPath = {});
    // Waits for the checking thread.
    ~InstanceCheck();
    InstanceCheck(const InstanceCheck &) = delete;
    InstanceCheck &operator=(const InstanceCheck &) = delete;

    // Hands over the arguments for a running copy and waits for the check to end; the forwarder
    // then belongs to the thread that began the check. Once only.
    InstanceForwarder::Start finish(const QStringList &arguments);
    InstanceForwarder &forwarder() { return *m_forwarder; }

private:
    std::promise<QStringList> m_arguments;
    bool m_argumentsGiven = false;
    std::unique_ptr<InstanceForwarder> m_forwarder;
    InstanceForwarder::Start m_start = InstanceForwarder::Start::alone;
    std::unique_ptr<QThread> m_thread;
};
