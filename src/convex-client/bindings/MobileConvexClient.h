#pragma once

#include "convex-client/bindings/BoundaryValues.h"
#include "convex-client/bindings/HostCallbacks.h"
#include "convex-client/client/ConvexCoreClient.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace convex {

class ClientRuntime;
struct SubscriptionControl;

// Ends a live subscription: by cancel() or by releasing the last copy. After cancel the results the
// stream already holds are still delivered; nothing after that. Safe on any thread, any number of times.
class SubscriptionHandle {
public:
    explicit SubscriptionHandle(std::shared_ptr<SubscriptionControl> control) : m_control(std::move(control)) { }
    ~SubscriptionHandle() { cancel(); }
    SubscriptionHandle(const SubscriptionHandle &) = delete;
    SubscriptionHandle &operator=(const SubscriptionHandle &) = delete;

    void cancel();

private:
    std::shared_ptr<SubscriptionControl> m_control;
};

// Settings of a client object beyond its deployment; tests shrink the clocks.
struct MobileConvexClientOptions {
    SyncTimings timings;
    ReconnectBackoff::RandomSource random = ReconnectBackoff::threadRandom;
    // The longest wait for a test function's answer.
    std::chrono::milliseconds testFunctionTimeLimit{std::chrono::seconds(60)};
    // Tests only: extra roots for a throw-away CA.
    QList<QSslCertificate> additionalCaCertificates;
};

// The client object of one Convex deployment: JSON text in and out, ClientError as the only failure.
// Construction never touches the network; the first call that needs the deployment builds the sync
// client, which then keeps the connection up by itself. Every call runs on the object's own thread
// and completes its future there. A call cancelled before that thread took it sends nothing; once
// sent it still runs and its outcome is dropped. Destroying the object (not on its own thread)
// stops its thread, the sync client and every subscription without further callbacks.
class MobileConvexClient {
public:
    using Options = MobileConvexClientOptions;

    MobileConvexClient(std::string deploymentUrl, std::string clientId,
                       std::shared_ptr<WebSocketStateSubscriber> stateSubscriber = nullptr, Options options = {});
    ~MobileConvexClient();
    MobileConvexClient(const MobileConvexClient &) = delete;
    MobileConvexClient &operator=(const MobileConvexClient &) = delete;

    // The JSON text of the function's result.
    QFuture<std::string> query(std::string name, ArgumentTexts arguments);
    QFuture<std::string> mutation(std::string name, ArgumentTexts arguments);
    QFuture<std::string> action(std::string name, ArgumentTexts arguments);

    // Every result of the query goes to the subscriber until the handle is cancelled or released; a
    // failed run is an onError and the subscription stays live.
    QFuture<std::shared_ptr<SubscriptionHandle>> subscribe(std::string name, ArgumentTexts arguments,
                                                           std::shared_ptr<QuerySubscriber> subscriber);

    // Each installs the connection's token source; done once the sync client has the request, before
    // any token is sent or accepted.
    QFuture<void> setAuth(std::optional<std::string> token);
    // Also keeps the key for runTestFunction.
    QFuture<void> setAdminAuth(std::string deployKey);
    // None removes the provider and signs the connection out.
    QFuture<void> setAuthCallback(std::shared_ptr<AuthTokenProvider> provider);

    // Runs a query module's source through the deployment's "/api/run_test_function" with the admin
    // key; `arguments` is one JSON text. The JSON text of the function's value.
    QFuture<std::string> runTestFunction(std::string source, std::string arguments, std::optional<std::string> componentId);

private:
    struct State;

    template <typename T, typename Work>
    QFuture<T> post(Work work);
    QFuture<std::string> runCall(bool isAction, std::string name, ArgumentTexts arguments);
    // `install` sends the request; false when the sync worker has gone.
    QFuture<void> installAuth(std::function<bool(State &, ConvexCoreClient &)> install);

    std::shared_ptr<State> m_state; // outlives the thread: tasks hold it
    std::unique_ptr<ClientRuntime> m_runtime;
};

} // namespace convex
