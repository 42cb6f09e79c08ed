#pragma once

#include "convex-client/base_client/QueryResults.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace convex {

class RequestChannel;
class ResultsReceiver;

// The stream of one subscription's results: the result current when it was made (if any), then one
// result per published snapshot that holds one for it. Releasing it unsubscribes. Any thread.
class QuerySubscription {
public:
    QuerySubscription(SubscriberId subscriber, std::shared_ptr<RequestChannel> requests,
                      std::shared_ptr<ResultsReceiver> receiver, std::optional<FunctionResult> initial);
    ~QuerySubscription();
    QuerySubscription(const QuerySubscription &) = delete;
    QuerySubscription &operator=(const QuerySubscription &) = delete;

    SubscriberId id() const { return m_subscriber; }
    // The next result; nullopt once the client is gone (the stream then stays ended).
    QFuture<std::optional<FunctionResult>> next();

private:
    SubscriberId m_subscriber;
    std::shared_ptr<RequestChannel> m_requests;
    std::shared_ptr<ResultsReceiver> m_receiver;
    std::optional<FunctionResult> m_initial;
};

} // namespace convex
