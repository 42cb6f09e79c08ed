#pragma once

#include "convex-client/base_client/CoreError.h"
#include "convex-client/sync/SyncMessages.h"
#include "convex-client/value/FunctionResult.h"

#include <QPromise>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace convex {

// The sending end of a call's one-shot result channel; its future is what the caller holds.
using ResultPromise = std::shared_ptr<QPromise<FunctionResult>>;
ResultPromise makeResultPromise();

// The mutations and actions sent and not yet finished: each with its message, its response once it
// arrives, and the promise its caller waits on. Decides when a result is released.
class RequestManager {
public:
    enum class RequestKind { mutation, action };

    RequestManager() = default;
    // The same requests in the same state, each with a new promise that no caller holds (a client
    // prepared once and started many times): the callers of the original wait on it alone.
    RequestManager(const RequestManager &other);
    RequestManager &operator=(const RequestManager &) = delete;
    // Callers still waiting learn that the client was shut down.
    ~RequestManager();

    void recordRequest(ClientMessage message, RequestId id, RequestKind kind, ResultPromise promise);
    // Marks a request whose message has been handed to the connection.
    void markSent(RequestId id);
    // Empty on success; "Invalid request id from server" or "Mismatched request type from server".
    std::optional<std::string> storeResponse(RequestId id, RequestKind kind, FunctionResult result,
                                             std::optional<Timestamp> commitTimestamp);
    // Finishes every answered request, in id order, and returns their ids.
    std::set<RequestId> completeAtTransition(Timestamp endTimestamp);
    // The messages to send again on a new connection, in id order: unanswered mutations, and actions
    // that never reached the connection. Answered requests wait for the next transition; an action
    // that was in flight fails, since running it twice could repeat its effects.
    std::vector<ClientMessage> restart();
    // Fails every waiting caller with `error` and forgets the requests.
    void failAll(const CoreError &error);

    bool contains(RequestId id) const { return m_requests.count(id) != 0; }
    std::size_t size() const { return m_requests.size(); }

private:
    struct OutstandingRequest {
        RequestKind kind;
        ClientMessage message;
        std::optional<Timestamp> commitTimestamp;
        std::optional<FunctionResult> result;
        bool responseReceived = false;
        bool sent = false;
        ResultPromise promise;
    };

    void finishRequest(RequestId id);

    std::map<RequestId, OutstandingRequest> m_requests;
};

} // namespace convex
