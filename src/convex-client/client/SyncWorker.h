#pragma once

#include "convex-client/base_client/BaseConvexClient.h"
#include "convex-client/client/ClientRequest.h"
#include "convex-client/sync/ReconnectBackoff.h"
#include "convex-client/sync/WebSocketManager.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace convex {

class RequestChannel;
class ResultsBroadcast;

// The client's worker, on a thread of its own: the only owner of the base client and of the
// connection. It takes requests, server messages and connection failures one at a time in arrival
// order, sends the queued messages whenever the connection is up, publishes result snapshots,
// and on a failure backs off, reconnects and rebuilds the server's view of the client.
class SyncWorker : public QObject {
    Q_OBJECT
public:
    struct Options {
        WebSocketManager::Options connection;
        std::function<void(WebSocketState)> onStateChange;
    };

    explicit SyncWorker(Options options);
    ~SyncWorker() override;

    // Set once, before start.
    void setRequestChannel(std::shared_ptr<RequestChannel> channel) { m_requests = std::move(channel); }
    // On the worker's thread.
    void start();
    void enqueue(ClientRequest request);

private:
    struct ConnectionFailed { };
    using Event = std::variant<ClientRequest, ServerMessage, ConnectionFailed>;

    void push(Event event);
    void pump();
    void handle(Event &event);
    void handleRequest(ClientRequest &request);
    void handleServerMessage(ServerMessage message);
    void sendQueuedMessages();
    // Waits for an asynchronous step of the base client before taking the next event.
    void awaitStep(QFuture<void> step);
    void failAndReconnect(const std::string &reason);
    void stopForInternalError(const std::string &text);
    std::shared_ptr<QuerySubscription> makeSubscription(const UdfPath &path, ValueObject arguments);

    Options m_options;
    BaseConvexClient m_client;
    ReconnectBackoff m_backoff;
    WebSocketManager *m_connection = nullptr;
    std::shared_ptr<RequestChannel> m_requests;
    std::shared_ptr<ResultsBroadcast> m_results;
    std::deque<Event> m_events;
    bool m_busy = false;
    bool m_discardServerEvents = false;
    std::optional<std::string> m_internalError;
};

} // namespace convex
