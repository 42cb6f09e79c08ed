#include "convex-client/client/SyncWorker.h"

#include "convex-client/ConvexLogging.h"
#include "convex-client/client/QuerySubscription.h"
#include "convex-client/client/RequestChannel.h"
#include "convex-client/client/ResultsBroadcast.h"

#include <QTimer>

namespace convex {

namespace {

std::string durationText(const ReconnectBackoff::Duration &delay)
{
    const double seconds = double(delay.seconds) + double(delay.nanoseconds) / 1e9;
    return QString::number(seconds * 1000.0, 'f', 3).toStdString() + "ms";
}

} // namespace

SyncWorker::SyncWorker(Options options)
    : m_options(std::move(options))
    , m_backoff(ReconnectBackoff::Duration::of(m_options.connection.timings.backoffInitial),
                ReconnectBackoff::Duration::of(m_options.connection.timings.backoffMax))
    , m_results(std::make_shared<ResultsBroadcast>())
{
}

SyncWorker::~SyncWorker()
{
    if (m_requests)
        m_requests->close(m_internalError);
    m_results->close();
    const CoreError closed(CoreError::Kind::clientClosed, "The Convex client was shut down before the request finished");
    for (Event &event : m_events) {
        if (auto *request = std::get_if<ClientRequest>(&event))
            failRequest(*request, closed);
    }
}

void SyncWorker::start()
{
    m_connection = new WebSocketManager(m_options.connection, this);
    m_connection->onMessage = [this](ServerMessage message) { push(std::move(message)); };
    m_connection->onConnectionFailed = [this] { push(ConnectionFailed{}); };
    m_connection->onConnected = [this] { pump(); };
    m_connection->onStateChange = m_options.onStateChange;
    m_connection->start();
}

void SyncWorker::enqueue(ClientRequest request)
{
    if (m_internalError) {
        failRequest(request, CoreError(CoreError::Kind::internalError, *m_internalError));
        return;
    }
    push(std::move(request));
}

void SyncWorker::push(Event event)
{
    if (m_discardServerEvents && !std::holds_alternative<ClientRequest>(event))
        return;
    m_events.push_back(std::move(event));
    pump();
}

void SyncWorker::pump()
{
    while (!m_busy && !m_internalError && !m_events.empty()) {
        Event event = std::move(m_events.front());
        m_events.pop_front();
        try {
            handle(event);
        } catch (const CoreError &error) {
            stopForInternalError(error.what());
            return;
        }
    }
    sendQueuedMessages();
}

void SyncWorker::handle(Event &event)
{
    if (auto *request = std::get_if<ClientRequest>(&event)) {
        handleRequest(*request);
        m_backoff.reset();
    } else if (auto *message = std::get_if<ServerMessage>(&event)) {
        handleServerMessage(std::move(*message));
    } else {
        failAndReconnect("ProtocolFailure");
    }
}

void SyncWorker::handleServerMessage(ServerMessage message)
{
    auto outcome = m_client.receiveMessage(std::move(message));
    if (!outcome.ok()) {
        failAndReconnect(outcome.error());
        return;
    }
    if (outcome.value())
        m_results->publish(*outcome.value());
    m_backoff.reset();
}

std::shared_ptr<QuerySubscription> SyncWorker::makeSubscription(const UdfPath &path, ValueObject arguments)
{
    const SubscriberId id = m_client.subscribe(path, std::move(arguments));
    const FunctionResult *current = m_client.latestResults().get(id);
    return std::make_shared<QuerySubscription>(id, m_requests, m_results->subscribe(id),
                                               current ? std::optional<FunctionResult>(*current) : std::nullopt);
}

void SyncWorker::handleRequest(ClientRequest &request)
{
    if (auto *mutation = std::get_if<client_request::Mutation>(&request)) {
        m_client.mutation(mutation->path, std::move(mutation->arguments), mutation->reply);
    } else if (auto *action = std::get_if<client_request::Action>(&request)) {
        m_client.action(action->path, std::move(action->arguments), action->reply);
    } else if (auto *subscribe = std::get_if<client_request::Subscribe>(&request)) {
        subscribe->reply->addResult(makeSubscription(subscribe->path, std::move(subscribe->arguments)));
        subscribe->reply->finish();
    } else if (auto *query = std::get_if<client_request::Query>(&request)) {
        std::shared_ptr<QuerySubscription> subscription = makeSubscription(query->path, std::move(query->arguments));
        // The subscription lives until its first result has answered the call.
        subscription->next().then(QtFuture::Launch::Sync, [subscription, reply = query->reply](std::optional<FunctionResult> first) {
            if (first) {
                reply->addResult(std::move(*first));
                reply->finish();
            } else {
                reply->setException(std::make_exception_ptr(
                    CoreError(CoreError::Kind::clientClosed, "The Convex client was shut down before the query had a result")));
                reply->finish();
            }
        });
    } else if (auto *unsubscribe = std::get_if<client_request::Unsubscribe>(&request)) {
        m_client.unsubscribe(unsubscribe->subscriber);
    } else if (auto *auth = std::get_if<client_request::SetAuthFetcher>(&request)) {
        awaitStep(m_client.setAuthFetcher(auth->fetcher, this));
    }
}

void SyncWorker::awaitStep(QFuture<void> step)
{
    if (step.isFinished()) {
        step.waitForFinished(); // rethrows an internal error of the step
        return;
    }
    m_busy = true;
    step.then(this, [this](QFuture<void> done) {
        m_busy = false;
        try {
            done.waitForFinished();
        } catch (const CoreError &error) {
            stopForInternalError(error.what());
            return;
        }
        pump();
    });
}

void SyncWorker::sendQueuedMessages()
{
    if (m_busy || m_internalError || !m_connection || !m_connection->isConnected())
        return;
    while (m_client.hasOutgoingMessages()) {
        const std::optional<ClientMessage> message = m_client.popNextMessage();
        // A failed write ends the connection; the reconnect rebuilds everything still needed.
        if (!m_connection->send(*message))
            return;
    }
}

void SyncWorker::failAndReconnect(const std::string &reason)
{
    const ReconnectBackoff::Duration delay = m_backoff.nextDelay(m_options.connection.random);
    qCCritical(lcConvexClientWorker).noquote()
        << QString::fromStdString("Convex Client Worker failed: " + reason + ". Backing off for " + durationText(delay)
                                  + " and retrying.");
    // What the old connection still delivers is stale once the reconnect has been decided.
    m_busy = true;
    m_discardServerEvents = true;
    std::erase_if(m_events, [](const Event &event) { return !std::holds_alternative<ClientRequest>(event); });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(delay.toChrono()), this, [this, reason] {
        m_discardServerEvents = false;
        m_connection->reconnect(ReconnectRequest{reason, m_client.maxObservedTimestamp()});
        m_busy = false;
        try {
            awaitStep(m_client.resendForReconnect(this));
        } catch (const CoreError &error) {
            stopForInternalError(error.what());
            return;
        }
        pump();
    });
}

void SyncWorker::stopForInternalError(const std::string &text)
{
    if (m_internalError)
        return;
    m_internalError = text;
    qCCritical(lcConvexClientWorker).noquote() << "The Convex client stopped:" << QString::fromStdString(text);
    m_requests->close(text);
    const CoreError error(CoreError::Kind::internalError, text);
    m_client.failAllRequests(error);
    for (Event &event : m_events) {
        if (auto *request = std::get_if<ClientRequest>(&event))
            failRequest(*request, error);
    }
    m_events.clear();
    m_results->close();
    m_connection->stop();
}

} // namespace convex
