#pragma once

#include "convex-client/base_client/PersistentMap.h"
#include "convex-client/sync/SyncMessages.h"
#include "convex-client/value/FunctionResult.h"

#include <compare>
#include <cstdint>
#include <memory>

namespace convex {

// One subscription: the query it watches and a serial that tells apart subscriptions of one query.
struct SubscriberId {
    QueryId queryId = 0;
    std::uint64_t serial = 0;
    auto operator<=>(const SubscriberId &) const = default;
};

// The latest result of every query and the live subscribers. Copying takes constant time and a
// copy never changes afterwards, so snapshots are read on any thread without locks.
class QueryResults {
public:
    // The result of the subscriber's query, when the subscriber is live in this snapshot and the
    // query has a result; valid while the snapshot is held.
    const FunctionResult *get(const SubscriberId &subscriber) const;

    // True when the id was new.
    bool addSubscriber(const SubscriberId &subscriber) { return m_subscribers.insert(subscriber); }
    // True when the id was there.
    bool removeSubscriber(const SubscriberId &subscriber) { return m_subscribers.erase(subscriber); }
    // Results are immutable once stored and shared between snapshots and the client's own maps.
    void setResult(QueryId query, std::shared_ptr<const FunctionResult> result) { m_results.insert(query, std::move(result)); }
    void setResult(QueryId query, FunctionResult result)
    {
        setResult(query, std::make_shared<const FunctionResult>(std::move(result)));
    }
    void removeResult(QueryId query) { m_results.erase(query); }

    std::size_t resultCount() const { return m_results.size(); }
    std::size_t subscriberCount() const { return m_subscribers.size(); }

private:
    PersistentMap<QueryId, std::shared_ptr<const FunctionResult>> m_results;
    PersistentSet<SubscriberId> m_subscribers;
};

} // namespace convex
