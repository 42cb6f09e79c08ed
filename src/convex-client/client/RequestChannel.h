#pragma once

#include "convex-client/client/ClientRequest.h"

#include <mutex>
#include <optional>
#include <string>

namespace convex {

class SyncWorker;

// The unbounded channel from handles and subscriptions to the worker: sending never waits and
// is refused once the worker has stopped or gone. Safe on any thread.
class RequestChannel {
public:
    explicit RequestChannel(SyncWorker *worker) : m_worker(worker) { }

    // False when refused; the request is then untouched, for the caller to fail.
    bool send(ClientRequest &request);
    // Refuses every later request; `internalError` names why the worker stopped, if it did.
    void close(std::optional<std::string> internalError = std::nullopt);
    // The error to give a refused caller.
    CoreError closedError() const;

private:
    mutable std::mutex m_mutex;
    SyncWorker *m_worker;
    bool m_closed = false;
    std::optional<std::string> m_internalError;
};

} // namespace convex
