#pragma once

#include "convex-client/base_client/QueryResults.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace convex {

// One subscription's end of the results broadcast: holds at most the newest snapshot it has not
// read (older unread ones are skipped, which loses only intermediate states) and the one caller
// waiting for the next result. Safe on any thread.
class ResultsReceiver {
public:
    explicit ResultsReceiver(SubscriberId subscriber) : m_subscriber(subscriber) { }

    // The subscriber's result from the next snapshot that holds one; nullopt once the broadcast has closed.
    QFuture<std::optional<FunctionResult>> next();

    void deliver(const QueryResults &snapshot);
    void close();

private:
    SubscriberId m_subscriber;
    std::mutex m_mutex;
    std::optional<QueryResults> m_unread;
    std::shared_ptr<QPromise<std::optional<FunctionResult>>> m_waiter;
    bool m_closed = false;
};

// Publishes every snapshot to the receivers alive at that moment; never waits.
class ResultsBroadcast {
public:
    std::shared_ptr<ResultsReceiver> subscribe(SubscriberId subscriber);
    void publish(const QueryResults &snapshot);
    // Ends every receiver's stream; later receivers start closed.
    void close();

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<ResultsReceiver>> m_receivers;
    bool m_closed = false;
};

} // namespace convex
