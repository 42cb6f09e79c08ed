#pragma once

#include "convex-client/base_client/AuthTokenFetcher.h"
#include "convex-client/base_client/QueryResults.h"
#include "convex-client/base_client/RequestManager.h"
#include "convex-client/sync/SyncMessages.h"

#include <QFuture>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace convex {

// The client's side of the sync protocol, without any input or output: the live queries and their
// subscribers, the versions agreed with the server, the latest results, the outstanding mutations
// and actions, and the queue of messages waiting to be sent. One worker owns it and is its only
// caller. A broken invariant throws CoreError (internalError); every other failure is a value.
// A copy goes on from the same state; its mutations and actions in flight report to no caller.
class BaseConvexClient {
public:
    SubscriberId subscribe(const UdfPath &path, ValueObject arguments);
    void unsubscribe(const SubscriberId &subscriber);
    void mutation(const UdfPath &path, ValueObject arguments, ResultPromise promise);
    void action(const UdfPath &path, ValueObject arguments, ResultPromise promise);

    // Asks the fetcher (without forcing a refresh) and queues Authenticate; no fetcher queues an
    // Authenticate without a token. Finishes at once when the fetch has; otherwise once its result
    // has been applied on `context`'s thread (nothing happens if `context` is gone by then).
    QFuture<void> setAuthFetcher(std::shared_ptr<AuthTokenFetcher> fetcher, QObject *context);

    // The oldest queued message; a mutation or action taken here counts as sent.
    std::optional<ClientMessage> popNextMessage();
    bool hasOutgoingMessages() const { return !m_outgoing.empty(); }

    // Applies one server message: a snapshot to publish, nothing, or the reason to reconnect.
    Result<std::optional<QueryResults>> receiveMessage(ServerMessage message);

    // Rebuilds the outgoing queue for a new connection: Authenticate (asking the fetcher with a
    // forced refresh), the whole query set from version 0 to 1, then the requests to send again.
    QFuture<void> resendForReconnect(QObject *context);

    // After an internal error: every waiting caller fails with it.
    void failAllRequests(const CoreError &error) { m_requests.failAll(error); }

    const QueryResults &latestResults() const { return m_latestResults; }
    std::optional<Timestamp> maxObservedTimestamp() const { return m_maxObservedTimestamp; }
    const StateVersion &serverVersion() const { return m_serverVersion; }
    std::uint32_t querySetVersion() const { return m_querySetVersion; }
    std::uint32_t identityVersion() const { return m_identityVersion; }
    std::size_t queryCount() const { return m_querySet.size(); }

private:
    struct QuerySetEntry {
        CanonicalizedUdfPath path;
        ValueObject arguments;
        std::uint64_t subscriberCount = 0;
        std::uint64_t lastSerial = 0;
        QueryId queryId = 0;
    };

    void observeTimestamp(Timestamp ts);
    Result<std::optional<QueryResults>> applyTransition(Transition transition);
    void applyReconnectToken(const std::optional<AuthenticationToken> &token);

    std::optional<Timestamp> m_maxObservedTimestamp;
    std::deque<ClientMessage> m_outgoing;
    QueryResults m_latestResults;
    StateVersion m_serverVersion;
    std::map<QueryId, std::shared_ptr<const FunctionResult>> m_serverResults;
    std::map<QueryId, std::shared_ptr<const FunctionResult>> m_publishedResults;
    RequestManager m_requests;
    RequestId m_nextRequestId = 0;

    // The local sync state: the query set keyed by query token, and its reverse index.
    std::map<std::string, QuerySetEntry> m_querySet;
    std::map<QueryId, std::string> m_queryTokens;
    QueryId m_nextQueryId = 0;
    std::uint32_t m_querySetVersion = 0;
    std::uint32_t m_identityVersion = 0;
    std::shared_ptr<AuthTokenFetcher> m_authFetcher;
};

} // namespace convex
