/*
 * Gives callers on any thread a handle to a sync worker that lives on its own thread. The builder
 * checks the deployment URL, creates worker, channel and thread, and hands them to a client. Calls
 * parse the function name, pack a request with a promise and send it over the channel; the caller
 * gets the matching future. Authentication takes the same channel but reports only whether the
 * request was accepted. The shared ListenHandle keeps worker and thread alive and takes them down
 * in a fixed order on its last release.
 */
#include "convex-client/client/ConvexCoreClient.h"

#include "convex-client/ConvexLogging.h"
#include "convex-client/WorkerThreadEnd.h"
#include "convex-client/client/RequestChannel.h"
#include "convex-client/client/SyncWorker.h"

#include <QThread>

namespace convex {

namespace {

// An already finished future holding the error, so that a bad argument reaches the caller the same
// way as a failure from the worker, and not as a throw from the call itself.
template <typename T>
QFuture<T> failed(const CoreError &error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

// A fetcher that answers every fetch, forced or not, with the same token.
class FixedTokenFetcher final : public AuthTokenFetcher {
public:
    explicit FixedTokenFetcher(AuthenticationToken token) : m_token(std::move(token)) { }
    QFuture<AuthenticationToken> fetch(bool) override { return QtFuture::makeReadyFuture(m_token); }

private:
    AuthenticationToken m_token;
};

} // namespace

// Shared by all copies of one client; the last release stops the worker and its thread.
struct ConvexCoreClient::ListenHandle {
    // Both raw pointers are owned by this handle, but the worker may be deleted only on its own
    // thread.
    QThread *thread = nullptr;
    SyncWorker *worker = nullptr;
    std::shared_ptr<RequestChannel> requests;

    ~ListenHandle()
    {
        // The channel is shared and can outlive this handle, so it is closed before the worker's
        // deletion is queued.
        requests->close();
        QThread *workerThread = thread;
        // Queued behind the start call posted by build(), so a client dropped at once still has
        // its worker started first and deleted after. The lambda copies the pointer because this
        // handle may be gone by the time it runs.
        QMetaObject::invokeMethod(
            worker,
            [worker = worker] {
                delete worker;
                quitWorkerThread();
            },
            Qt::QueuedConnection);
        // The last copy can be released on the worker's own thread, for example from a callback.
        // Waiting there would mean the thread waiting for itself, and a running QThread must not
        // be deleted, so its deletion is tied to finished.
        if (QThread::currentThread() == workerThread) {
            QObject::connect(workerThread, &QThread::finished, workerThread, &QObject::deleteLater);
            return;
        }
        workerThread->wait();
        delete workerThread;
    }
};

Result<QUrl> deploymentToWsUrl(const QUrl &deploymentUrl)
{
    QUrl url = deploymentUrl;
    const QString scheme = url.scheme();
    if (scheme == "http" || scheme == "ws")
        url.setScheme("ws");
    else if (scheme == "https" || scheme == "wss")
        url.setScheme("wss");
    else
        return Result<QUrl>::failure("Unknown scheme " + scheme.toStdString() + ". Expected http or https.");
    url.setPath("/api/sync");
    return url;
}

QFuture<std::shared_ptr<QuerySubscription>> ConvexCoreClient::subscribe(const std::string &functionName, ValueObject arguments)
{
    auto path = UdfPath::fromString(functionName);
    if (!path.ok())
        return failed<std::shared_ptr<QuerySubscription>>(CoreError(CoreError::Kind::invalidArgument, path.error()));
    auto reply = std::make_shared<QPromise<std::shared_ptr<QuerySubscription>>>();
    reply->start();
    QFuture<std::shared_ptr<QuerySubscription>> future = reply->future();
    ClientRequest request = client_request::Subscribe{std::move(path).value(), std::move(arguments), reply};
    // A request the channel refuses has no worker to answer it, so its promise is failed here;
    // otherwise the caller would never see the closing error.
    if (!m_requests->send(request))
        failRequest(request, m_requests->closedError());
    return future;
}

namespace {

// Shared by query, mutation and action, whose request types have the same members in the same
// order: path, arguments, reply. Only the type tells the worker what to do, so a new Request must
// keep that layout.
template <typename Request>
QFuture<FunctionResult> sendCall(RequestChannel &requests, const std::string &functionName, ValueObject arguments)
{
    auto path = UdfPath::fromString(functionName);
    if (!path.ok())
        return failed<FunctionResult>(CoreError(CoreError::Kind::invalidArgument, path.error()));
    ResultPromise reply = makeResultPromise();
    QFuture<FunctionResult> future = reply->future();
    ClientRequest request = Request{std::move(path).value(), std::move(arguments), reply};
    if (!requests.send(request))
        failRequest(request, requests.closedError());
    return future;
}

} // namespace

QFuture<FunctionResult> ConvexCoreClient::query(const std::string &functionName, ValueObject arguments)
{
    return sendCall<client_request::Query>(*m_requests, functionName, std::move(arguments));
}

QFuture<FunctionResult> ConvexCoreClient::mutation(const std::string &functionName, ValueObject arguments)
{
    return sendCall<client_request::Mutation>(*m_requests, functionName, std::move(arguments));
}

QFuture<FunctionResult> ConvexCoreClient::action(const std::string &functionName, ValueObject arguments)
{
    return sendCall<client_request::Action>(*m_requests, functionName, std::move(arguments));
}

// True means that the channel took the request, not that a token was fetched or accepted. A null
// fetcher is passed on as it is.
bool ConvexCoreClient::setAuthFetcher(std::shared_ptr<AuthTokenFetcher> fetcher)
{
    ClientRequest request = client_request::SetAuthFetcher{std::move(fetcher)};
    // A handle outlives its worker only when the worker stopped on an internal error, already logged.
    if (m_requests->send(request))
        return true;
    qCCritical(lcConvexClientWorker) << "INTERNAL BUG: Worker has gone away";
    return false;
}

bool ConvexCoreClient::setAuth(std::optional<std::string> token)
{
    // No token becomes a null fetcher, the same request as setAuthCallback(nullptr).
    return setAuthFetcher(token ? std::make_shared<FixedTokenFetcher>(AuthenticationToken::user(std::move(*token))) : nullptr);
}

bool ConvexCoreClient::setAuthCallback(std::shared_ptr<AuthTokenFetcher> fetcher)
{
    return setAuthFetcher(std::move(fetcher));
}

bool ConvexCoreClient::setAdminAuth(std::string deployKey, std::optional<UserIdentityAttributes> actingAs)
{
    return setAuthFetcher(
        std::make_shared<FixedTokenFetcher>(AuthenticationToken::admin(std::move(deployKey), std::move(actingAs))));
}

// Like the other setters this only stores its value; nothing is checked or started before build().
ConvexClientBuilder &ConvexClientBuilder::withClientId(std::string clientId)
{
    m_clientId = std::move(clientId);
    return *this;
}

ConvexClientBuilder &ConvexClientBuilder::withOnStateChange(std::function<void(WebSocketState)> onStateChange)
{
    m_onStateChange = std::move(onStateChange);
    return *this;
}

ConvexClientBuilder &ConvexClientBuilder::withTimings(SyncTimings timings)
{
    m_timings = timings;
    return *this;
}

ConvexClientBuilder &ConvexClientBuilder::withRandomSource(ReconnectBackoff::RandomSource random)
{
    m_random = std::move(random);
    return *this;
}

ConvexClientBuilder &ConvexClientBuilder::withAdditionalCaCertificatesForTesting(QList<QSslCertificate> certificates)
{
    m_additionalCaCertificates = std::move(certificates);
    return *this;
}

std::string ConvexClientBuilder::defaultClientId()
{
    return "tavo-convex-core-0.10.3";
}

// Copies the settings instead of moving them out, so a second build() gives another client with
// its own worker and thread. Both failure returns come before anything is created, leaving nothing
// to undo.
Result<ConvexCoreClient> ConvexClientBuilder::build()
{
    const QUrl deploymentUrl(QString::fromStdString(m_deploymentUrl), QUrl::StrictMode);
    // "example.com" parses as a valid relative URL, hence the separate test for an empty scheme.
    if (!deploymentUrl.isValid() || deploymentUrl.scheme().isEmpty())
        return Result<ConvexCoreClient>::failure("Invalid deployment URL " + m_deploymentUrl + ": "
                                                 + deploymentUrl.errorString().toStdString());
    auto syncUrl = deploymentToWsUrl(deploymentUrl);
    if (!syncUrl.ok())
        return Result<ConvexCoreClient>::failure(syncUrl.error());

    SyncWorker::Options options;
    options.connection.url = syncUrl.value();
    // The default applies only if withClientId was never called; an empty id that was set stays
    // empty.
    options.connection.clientId = m_clientId.value_or(defaultClientId());
    options.connection.timings = m_timings;
    options.connection.random = m_random;
    options.connection.additionalCaCertificates = m_additionalCaCertificates;
    options.onStateChange = m_onStateChange;

    auto handle = std::make_shared<ConvexCoreClient::ListenHandle>();
    handle->worker = new SyncWorker(std::move(options));
    handle->requests = std::make_shared<RequestChannel>(handle->worker);
    // Worker and channel are linked in both directions before the thread runs, so the worker never
    // starts without its channel.
    handle->worker->setRequestChannel(handle->requests);
    handle->thread = new QThread;
    handle->thread->setObjectName(QStringLiteral("convex-sync"));
    handle->worker->moveToThread(handle->thread);
    handle->thread->start();
    // Queued, so start() runs on the new thread and build() returns without waiting for a
    // connection.
    QMetaObject::invokeMethod(handle->worker, &SyncWorker::start, Qt::QueuedConnection);
    return ConvexCoreClient(handle->requests, handle);
}

} // namespace convex
