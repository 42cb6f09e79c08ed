#include "convex-client/client/QuerySubscription.h"

#include "convex-client/client/RequestChannel.h"
#include "convex-client/client/ResultsBroadcast.h"

namespace convex {

QuerySubscription::QuerySubscription(SubscriberId subscriber, std::shared_ptr<RequestChannel> requests,
                                     std::shared_ptr<ResultsReceiver> receiver, std::optional<FunctionResult> initial)
    : m_subscriber(subscriber)
    , m_requests(std::move(requests))
    , m_receiver(std::move(receiver))
    , m_initial(std::move(initial))
{
}

QuerySubscription::~QuerySubscription()
{
    // Refused only when the worker is gone, and then there is nothing to unsubscribe from.
    ClientRequest request = client_request::Unsubscribe{m_subscriber};
    m_requests->send(request);
}

QFuture<std::optional<FunctionResult>> QuerySubscription::next()
{
    if (m_initial) {
        QPromise<std::optional<FunctionResult>> promise;
        promise.start();
        promise.addResult(std::exchange(m_initial, std::nullopt));
        promise.finish();
        return promise.future();
    }
    return m_receiver->next();
}

} // namespace convex
