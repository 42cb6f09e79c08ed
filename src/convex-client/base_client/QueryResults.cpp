/*
 * Reads a query's latest result from a snapshot, first checking that the subscriber is live in it.
 */
#include "convex-client/base_client/QueryResults.h"

namespace convex {

const FunctionResult *QueryResults::get(const SubscriberId &subscriber) const
{
    if (!m_subscribers.contains(subscriber))
        return nullptr;
    const auto *result = m_results.find(subscriber.queryId);
    return result ? result->get() : nullptr;
}

} // namespace convex
