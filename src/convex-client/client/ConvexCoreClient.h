#pragma once

#include "convex-client/base_client/AuthTokenFetcher.h"
#include "convex-client/base_client/CoreError.h"
#include "convex-client/client/QuerySubscription.h"
#include "convex-client/sync/WebSocketManager.h"
#include "convex-client/value/FunctionResult.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace convex {

class RequestChannel;
class ConvexClientBuilder;

// The sync URL of a deployment: http and ws become ws, https and wss become wss, the path becomes
// /api/sync; host, port and query stay. Another scheme fails with "Unknown scheme <s>. Expected http or https."
Result<QUrl> deploymentToWsUrl(const QUrl &deploymentUrl);

// A handle of one Convex client: cheap to copy, usable on any thread. Every call is a request to
// the client's worker; results come back through futures. A function that failed on the deployment
// is a FunctionResult; a call that could not run fails its future with a CoreError. Releasing the
// last copy stops the worker: calls still waiting then fail with CoreError (clientClosed) and
// subscriptions end.
class ConvexCoreClient {
public:
    QFuture<std::shared_ptr<QuerySubscription>> subscribe(const std::string &functionName, ValueObject arguments);
    // The first result of a fresh subscription.
    QFuture<FunctionResult> query(const std::string &functionName, ValueObject arguments);
    QFuture<FunctionResult> mutation(const std::string &functionName, ValueObject arguments);
    QFuture<FunctionResult> action(const std::string &functionName, ValueObject arguments);

    // A user token, or none to authenticate without one. Each is false when the worker has gone.
    bool setAuth(std::optional<std::string> token);
    bool setAuthCallback(std::shared_ptr<AuthTokenFetcher> fetcher);
    bool setAdminAuth(std::string deployKey, std::optional<UserIdentityAttributes> actingAs = std::nullopt);

private:
    friend class ConvexClientBuilder;
    struct ListenHandle;

    ConvexCoreClient(std::shared_ptr<RequestChannel> requests, std::shared_ptr<ListenHandle> listenHandle)
        : m_requests(std::move(requests)), m_listenHandle(std::move(listenHandle))
    {
    }
    bool setAuthFetcher(std::shared_ptr<AuthTokenFetcher> fetcher);

    std::shared_ptr<RequestChannel> m_requests;
    std::shared_ptr<ListenHandle> m_listenHandle;
};

// Builds a client for a deployment URL. build() starts the worker and returns before any connection
// is made; a deployment that cannot be reached still yields a client whose calls wait.
class ConvexClientBuilder {
public:
    explicit ConvexClientBuilder(std::string deploymentUrl) : m_deploymentUrl(std::move(deploymentUrl)) { }

    ConvexClientBuilder &withClientId(std::string clientId);
    // Called on the worker's thread with every connection-state change.
    ConvexClientBuilder &withOnStateChange(std::function<void(WebSocketState)> onStateChange);
    ConvexClientBuilder &withTimings(SyncTimings timings);
    ConvexClientBuilder &withRandomSource(ReconnectBackoff::RandomSource random);
    // Tests only: roots added to the system's list, for a throw-away CA.
    ConvexClientBuilder &withAdditionalCaCertificatesForTesting(QList<QSslCertificate> certificates);

    Result<ConvexCoreClient> build();

    // The default "Convex-Client" header value.
    static std::string defaultClientId();

private:
    std::string m_deploymentUrl;
    std::optional<std::string> m_clientId;
    std::function<void(WebSocketState)> m_onStateChange;
    SyncTimings m_timings;
    ReconnectBackoff::RandomSource m_random = ReconnectBackoff::threadRandom;
    QList<QSslCertificate> m_additionalCaCertificates;
};

} // namespace convex
