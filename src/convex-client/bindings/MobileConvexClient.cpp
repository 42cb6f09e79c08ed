/*
 * Puts a future-based interface in front of the sync client, which is built and called on one
 * client thread. Public calls become tasks for post(), which returns the future at once; the task
 * obtains the core, converts the arguments and lets a continuation complete the promise. A
 * subscription instead gets a SubscriptionForwarder, kept in State, that pulls results from its
 * stream, while the handle sets a flag and posts a wake-up. State needs no lock because it stays
 * on that thread; connection states cross over through a mutex-guarded relay.
 */
#include "convex-client/bindings/MobileConvexClient.h"

#include "convex-client/ConvexLogging.h"
#include "convex-client/bindings/CallPromise.h"
#include "convex-client/bindings/ClientRuntime.h"
#include "convex-client/bindings/TestFunctionRequest.h"
#include "convex-client/value/JsonReading.h"

#include <QNetworkAccessManager>

#include <atomic>
#include <unordered_set>

namespace convex {

namespace {

// Turns the ways a future can end into a value or a ClientError, so that callers have no exception
// to handle. It is meant for a finished future; on any other it would block.
std::variant<FunctionResult, ClientError> takeFunctionResult(QFuture<FunctionResult> future)
{
    try {
        // Rethrows an exception stored in the future, which is what the handler below turns into
        // an internal error.
        future.waitForFinished();
    } catch (const std::exception &error) {
        return ClientError::internalError(error.what());
    }
    // A cancelled future finishes without a result, and asking it for one would be invalid.
    if (future.resultCount() == 0)
        return ClientError::internalError("channel closed");
    return future.result();
}

// Joins both levels of failure: a call that got no answer, and an answer that
// handleDirectFunctionResult() turns into an error.
std::variant<std::string, ClientError> replyOf(QFuture<FunctionResult> future)
{
    auto taken = takeFunctionResult(future);
    if (auto *error = std::get_if<ClientError>(&taken))
        return *error;
    return handleDirectFunctionResult(std::get<FunctionResult>(taken));
}

// The latest connection state waits here for the client's thread; a newer one replaces it, so the
// subscriber always ends on the state the connection is in.
struct StateRelay {
    std::mutex mutex;
    // Doubles as the sign that a task is already queued: it is filled when one is posted and
    // emptied when that task runs.
    std::optional<WebSocketState> latest;
    // Set once the subscriber has thrown; later states are then neither posted nor reported.
    bool stopped = false;
};

// The application's token provider, asked on the client's thread for the sync worker.
class ProviderTokenFetcher final : public AuthTokenFetcher {
public:
    ProviderTokenFetcher(std::shared_ptr<AuthTokenProvider> provider, std::shared_ptr<RuntimeMailbox> mailbox)
        : m_provider(std::move(provider)), m_mailbox(std::move(mailbox))
    {
    }

    // Returns before the provider has been asked. The promise is shared between this call, the
    // posted task and the provider's continuation; if the task is destroyed without running, the
    // promise goes with it and the future ends cancelled rather than staying open.
    QFuture<AuthenticationToken> fetch(bool forceRefresh) override
    {
        auto answer = std::make_shared<QPromise<AuthenticationToken>>();
        answer->start();
        m_mailbox->post([provider = m_provider, forceRefresh, answer] {
            // Sync runs the continuation on whichever thread finishes the provider's future. It
            // takes the future rather than the token, because a continuation taking the plain
            // value would be skipped on failure or cancellation and the answer would stay open.
            provider->fetchToken(forceRefresh).then(QtFuture::Launch::Sync, [answer](QFuture<std::optional<std::string>> fetched) {
                try {
                    fetched.waitForFinished();
                    // A cancelled fetch has no result; it is reported as an error, unlike an empty
                    // token, which means no user is signed in.
                    if (fetched.resultCount() == 0)
                        throw std::runtime_error("the token provider gave no answer");
                    const std::optional<std::string> token = fetched.result();
                    answer->addResult(token ? AuthenticationToken::user(*token) : AuthenticationToken::none());
                } catch (...) {
                    // A ClientError's text is its display text, "InternalError: ..." and so on.
                    answer->setException(std::current_exception());
                }
                // Reached after success and failure alike; the worker's future does not finish
                // without it.
                answer->finish();
            });
        });
        return answer->future();
    }

private:
    std::shared_ptr<AuthTokenProvider> m_provider;
    std::shared_ptr<RuntimeMailbox> m_mailbox;
};

} // namespace

// Hands one subscription's results to its subscriber on the client's thread, one at a time, until
// cancelled or the stream ends. Owned by the client's state; the stream is always looked at before
// the cancel flag, so results it already holds are still delivered.
class SubscriptionForwarder : public std::enable_shared_from_this<SubscriptionForwarder> {
public:
    SubscriptionForwarder(std::shared_ptr<QuerySubscription> subscription, std::shared_ptr<QuerySubscriber> subscriber,
                          std::shared_ptr<SubscriptionControl> control, QObject *context,
                          std::function<void(SubscriptionForwarder *)> onEnded)
        : m_subscription(std::move(subscription))
        , m_subscriber(std::move(subscriber))
        , m_control(std::move(control))
        , m_context(context)
        , m_onEnded(std::move(onEnded))
    {
    }

    // Drains the results that are ready, then leaves a continuation for the next one. Runs on the
    // client's thread, as do wake() and that continuation.
    void pass();
    // After a cancel: ends at once unless a result is on its way.
    void wake();

private:
    // One item of the stream: delivered, or the end of the stream.
    void take(std::optional<FunctionResult> result);
    // False when the subscriber threw, which ends the forwarding.
    bool deliver(const FunctionResult &result);
    // Releases the stream and the subscriber and reports to the owner; a second call does nothing.
    void end(bool logged);

    std::shared_ptr<QuerySubscription> m_subscription;
    std::shared_ptr<QuerySubscriber> m_subscriber;
    std::shared_ptr<SubscriptionControl> m_control;
    QObject *m_context;
    std::function<void(SubscriptionForwarder *)> m_onEnded;
    // The read that pass() is parked on, invalid when there is none. wake() uses it to tell
    // whether a result has already arrived.
    QFuture<std::optional<FunctionResult>> m_waiting;
    bool m_ended = false;
};

// Shared by the handle and the forwarder. The handle reaches the forwarder weakly, so holding a
// handle does not keep an ended subscription alive.
struct SubscriptionControl {
    std::atomic<bool> cancelled = false;
    std::shared_ptr<RuntimeMailbox> mailbox;
    std::weak_ptr<SubscriptionForwarder> forwarder;
};

void SubscriptionHandle::cancel()
{
    // The exchange lets only the first cancel post a wake-up. The flag is atomic because the
    // caller may be on another thread than the forwarder.
    if (m_control->cancelled.exchange(true))
        return;
    // The forwarder may be gone by the time the task runs, hence the weak reference.
    m_control->mailbox->post([forwarder = m_control->forwarder] {
        if (auto alive = forwarder.lock())
            alive->wake();
    });
}

void SubscriptionForwarder::pass()
{
    // A loop rather than recursion, so a long run of ready results does not deepen the stack.
    // take() may end the forwarding, and the condition is then what stops the next read from the
    // released subscription.
    while (!m_ended) {
        QFuture<std::optional<FunctionResult>> next = m_subscription->next();
        if (next.isFinished()) {
            take(next.result());
            continue;
        }
        // Nothing is ready, so a cancel seen here can end the forwarding. One that comes after
        // this test is handled by the wake-up it posts.
        if (m_control->cancelled) {
            end(true);
            return;
        }
        m_waiting = next;
        // Weak, so that a parked read does not keep the forwarder alive once State has dropped it.
        std::weak_ptr<SubscriptionForwarder> self = weak_from_this();
        next.then(m_context, [self](std::optional<FunctionResult> result) {
            if (auto alive = self.lock(); alive && !alive->m_ended) {
                // Cleared before delivery, since a finished future left here would make wake()
                // believe a result is still on its way.
                alive->m_waiting = {};
                alive->take(std::move(result));
                alive->pass();
            }
        });
        return;
    }
}

void SubscriptionForwarder::take(std::optional<FunctionResult> result)
{
    // An empty item means that the stream has closed, not that a query returned null.
    if (!result) {
        qCDebug(lcConvexBindings) << "Client dropped prematurely";
        end(true);
    } else if (!deliver(*result)) {
        // The warning for a throwing subscriber is already written, so no cancel message follows.
        end(false);
    }
}

void SubscriptionForwarder::wake()
{
    // If the awaited read has finished, its continuation is already due: it delivers the result,
    // and the pass() after it sees the flag and ends. With no such read, nothing else would come
    // by to end the forwarding, so it happens here.
    if (!m_ended && (!m_waiting.isValid() || !m_waiting.isFinished()))
        end(true);
}

bool SubscriptionForwarder::deliver(const FunctionResult &result)
{
    // An exception from the subscriber is kept from leaving the client's task. The JSON conversion
    // sits inside the try as well, so its std::exception failures also end the subscription.
    try {
        switch (result.kind()) {
        case FunctionResult::Kind::value: m_subscriber->onUpdate(valueJsonText(result.asValue())); break;
        case FunctionResult::Kind::errorMessage: m_subscriber->onError(result.asErrorMessage(), std::nullopt); break;
        // Only this kind carries data of its own, passed as JSON text beside the message.
        case FunctionResult::Kind::convexError:
            m_subscriber->onError(result.asConvexError().message, valueJsonText(result.asConvexError().data));
            break;
        }
    } catch (const std::exception &error) {
        qCWarning(lcConvexBindings) << "Callback interface failure:" << error.what();
        return false;
    }
    return true;
}

void SubscriptionForwarder::end(bool logged)
{
    if (m_ended)
        return;
    // Set before anything is released, since pass() and the parked continuation test it before
    // they use the subscription.
    m_ended = true;
    if (logged)
        qCDebug(lcConvexBindings) << "Subscription canceled";
    m_waiting = {};
    m_subscription.reset(); // unsubscribes
    m_subscriber.reset();
    // The owner removes its reference in a later task, so this object is still alive when the call
    // returns.
    m_onEnded(this);
}

// Everything of the client object that its thread works with; touched on that thread only.
struct MobileConvexClient::State {
    std::string deploymentUrl;
    std::string clientId;
    std::shared_ptr<WebSocketStateSubscriber> stateSubscriber;
    Options options;
    QObject *context = nullptr;
    std::shared_ptr<RuntimeMailbox> mailbox;
    // Empty until a call first needs the connection. Once built it is reused, so the builder's
    // settings are read for that build only.
    std::optional<ConvexCoreClient> core;
    // Remembered for runTestFunction(), which sends it itself instead of going through the core.
    std::optional<std::string> adminDeployKey;
    // The lasting references to the forwarders; control blocks and parked reads hold weak ones, so
    // removal from here lets a forwarder go.
    std::unordered_set<std::shared_ptr<SubscriptionForwarder>> forwarders;
    // One manager for every test-function post, made on the client's thread and owned by its context:
    // a manager runs an HTTP thread of its own, so one per request started and stopped a thread each time.
    QNetworkAccessManager *network = nullptr;

    QNetworkAccessManager *testFunctionNetwork()
    {
        if (!network)
            network = new QNetworkAccessManager(context);
        return network;
    }

    // The sync client, built on first use; a failed build is tried again by the next call.
    Result<ConvexCoreClient> connectedClient();
    std::function<void(WebSocketState)> stateForwarder();
};

Result<ConvexCoreClient> MobileConvexClient::State::connectedClient()
{
    if (core)
        return *core;
    ConvexClientBuilder builder(deploymentUrl);
    builder.withClientId(clientId)
        .withTimings(options.timings)
        .withRandomSource(options.random)
        .withAdditionalCaCertificatesForTesting(options.additionalCaCertificates);
    // The callback has to be given to the builder, so a connection without a state subscriber does
    // no relay work at all.
    if (stateSubscriber)
        builder.withOnStateChange(stateForwarder());
    auto built = builder.build();
    if (!built.ok())
        return built;
    // Stored only after a successful build; an error returns above and leaves the field empty.
    core = std::move(built).value();
    return *core;
}

std::function<void(WebSocketState)> MobileConvexClient::State::stateForwarder()
{
    auto relay = std::make_shared<StateRelay>();
    // Takes copies of the mailbox and the subscriber instead of State, because it may run off the
    // client's thread, where State must not be touched.
    return [relay, mailbox = mailbox, subscriber = stateSubscriber](WebSocketState state) {
        {
            std::lock_guard lock(relay->mutex);
            // If a state is still waiting, its task is already queued and will pick up the newer
            // one. Two changes before that task runs thus give one report, of the second state.
            const bool posted = relay->latest.has_value();
            relay->latest = state;
            if (posted || relay->stopped)
                return;
        }
        mailbox->post([relay, subscriber] {
            std::optional<WebSocketState> latest;
            {
                std::lock_guard lock(relay->mutex);
                // Emptied under the lock, so a state arriving during the callback queues a task of
                // its own. The callback runs after the lock is released and does not hold up the
                // next report.
                latest = std::exchange(relay->latest, std::nullopt);
                if (relay->stopped || !latest)
                    return;
            }
            try {
                subscriber->onStateChange(*latest);
            } catch (const std::exception &error) {
                qCWarning(lcConvexBindings) << "Callback interface failure:" << error.what();
                std::lock_guard lock(relay->mutex);
                relay->stopped = true;
            }
        });
    };
}

MobileConvexClient::MobileConvexClient(std::string deploymentUrl, std::string clientId,
                                       std::shared_ptr<WebSocketStateSubscriber> stateSubscriber, Options options)
    : m_state(std::make_shared<State>()), m_runtime(std::make_unique<ClientRuntime>())
{
    // Filled in before any task is posted, so the client's thread sees the finished state. Nothing
    // connects here; the first call that needs the core builds it.
    m_state->deploymentUrl = std::move(deploymentUrl);
    m_state->clientId = std::move(clientId);
    m_state->stateSubscriber = std::move(stateSubscriber);
    m_state->options = std::move(options);
    m_state->context = m_runtime->context();
    m_state->mailbox = m_runtime->mailbox();
}

MobileConvexClient::~MobileConvexClient()
{
    // The sync client and the subscriptions go first, on the client's thread; then the thread.
    m_runtime->post([state = m_state] {
        state->core.reset();
        // Dropped without end(), so no removal tasks are posted and the subscribers hear nothing
        // more.
        state->forwarders.clear();
    });
    m_runtime.reset();
}

// Runs work on the client's thread with a promise whose future is returned at once. The task holds
// its own reference to State, which keeps the reference handed to work valid while it runs. Work
// must settle the promise or pass it on.
template <typename T, typename Work>
QFuture<T> MobileConvexClient::post(Work work)
{
    auto promise = makeCallPromise<T>();
    QFuture<T> future = promise->future();
    m_runtime->post([state = m_state, promise, work = std::move(work)]() mutable {
        // A call cancelled while still queued is not started at all.
        if (!promise->isCanceled())
            work(*state, promise);
    });
    return future;
}

// A connection failure is reported ahead of bad arguments, because the core is obtained first. The
// reply is completed on the client's thread, and the continuation holds just the promise.
QFuture<std::string> MobileConvexClient::query(std::string name, ArgumentTexts arguments)
{
    return post<std::string>([name = std::move(name), arguments = std::move(arguments)](State &state, CallPromisePtr<std::string> promise) {
        auto core = state.connectedClient();
        if (!core.ok())
            return promise->fail(ClientError::internalError(core.error()));
        auto converted = convertJsonArgs(arguments);
        if (!converted.ok())
            return promise->fail(ClientError::internalError(converted.error()));
        core.value().query(name, std::move(converted).value()).then(state.context, [promise](QFuture<FunctionResult> done) {
            promise->complete(replyOf(done));
        });
    });
}

QFuture<std::string> MobileConvexClient::mutation(std::string name, ArgumentTexts arguments)
{
    return runCall(false, std::move(name), std::move(arguments));
}

QFuture<std::string> MobileConvexClient::action(std::string name, ArgumentTexts arguments)
{
    return runCall(true, std::move(name), std::move(arguments));
}

// Mutations and actions differ only in the log text and the core method called; both fail and
// complete in the same way.
QFuture<std::string> MobileConvexClient::runCall(bool isAction, std::string name, ArgumentTexts arguments)
{
    return post<std::string>([isAction, name = std::move(name), arguments = std::move(arguments)](State &state,
                                                                                               CallPromisePtr<std::string> promise) {
        qCDebug(lcConvexBindings).noquote() << (isAction ? "Running action:" : "Running mutation:") << QString::fromStdString(name);
        auto core = state.connectedClient();
        if (!core.ok())
            return promise->fail(ClientError::internalError(core.error()));
        auto converted = convertJsonArgs(arguments);
        if (!converted.ok())
            return promise->fail(ClientError::internalError(converted.error()));
        ConvexCoreClient &client = core.value();
        QFuture<FunctionResult> sent = isAction ? client.action(name, std::move(converted).value())
                                                : client.mutation(name, std::move(converted).value());
        // The continuation receives the future itself, so an exception or a cancellation reaches
        // replyOf() and the caller still gets an error.
        sent.then(state.context, [promise](QFuture<FunctionResult> done) { promise->complete(replyOf(done)); });
    });
}

// Settles in two stages: the future yields a handle once the core has made the subscription, and
// results then go to the subscriber without passing through the future.
QFuture<std::shared_ptr<SubscriptionHandle>> MobileConvexClient::subscribe(std::string name, ArgumentTexts arguments,
                                                                           std::shared_ptr<QuerySubscriber> subscriber)
{
    using Handle = std::shared_ptr<SubscriptionHandle>;
    return post<Handle>([name = std::move(name), arguments = std::move(arguments),
                         subscriber = std::move(subscriber)](State &state, CallPromisePtr<Handle> promise) mutable {
        auto core = state.connectedClient();
        if (!core.ok())
            return promise->fail(ClientError::internalError(core.error()));
        qCDebug(lcConvexBindings).noquote() << "New subscription to" << QString::fromStdString(name);
        auto converted = convertJsonArgs(arguments);
        if (!converted.ok())
            return promise->fail(ClientError::internalError(converted.error()));
        // A plain pointer, so the continuation does not keep State alive. The destructor resets
        // the runtime in its body, while m_state is still held.
        State *owner = &state;
        core.value()
            .subscribe(name, std::move(converted).value())
            .then(state.context, [owner, promise, subscriber](QFuture<std::shared_ptr<QuerySubscription>> done) {
                // Declared outside the try so that it outlives the block; the handler covers only
                // the fetching of the result.
                std::shared_ptr<QuerySubscription> subscription;
                try {
                    done.waitForFinished();
                    if (done.resultCount() == 0)
                        return promise->fail(ClientError::internalError("channel closed"));
                    subscription = done.result();
                } catch (const std::exception &error) {
                    return promise->fail(ClientError::internalError(error.what()));
                }
                // A caller that gave up meanwhile gets nothing; releasing the subscription unsubscribes it.
                if (promise->isCanceled())
                    return;
                // Control and forwarder refer to each other, so the control is made first, passed
                // to the forwarder, and given its weak link back afterwards.
                auto control = std::make_shared<SubscriptionControl>();
                control->mailbox = owner->mailbox;
                auto forwarder = std::make_shared<SubscriptionForwarder>(
                    std::move(subscription), subscriber, control, owner->context, [owner](SubscriptionForwarder *ended) {
                        // Deferred: the forwarder is still on the stack.
                        owner->mailbox->post([owner, ended] {
                            // The pointer is only compared, not followed, so it does no harm if
                            // the forwarder is gone by then.
                            std::erase_if(owner->forwarders, [ended](const auto &f) { return f.get() == ended; });
                        });
                    });
                control->forwarder = forwarder;
                // Must come before pass(): the local reference ends with this continuation, and a
                // parked read holds only a weak one.
                owner->forwarders.insert(forwarder);
                // The handle is given out before the first pass, so the promise is settled before
                // results already waiting in the stream reach the subscriber.
                promise->succeed(std::make_shared<SubscriptionHandle>(control));
                forwarder->pass();
            });
    });
}

// Common path of the three ways to set credentials. The install function runs on the client's
// thread and returns false when the core could not take the change, which becomes the caller's
// error.
QFuture<void> MobileConvexClient::installAuth(std::function<bool(State &, ConvexCoreClient &)> install)
{
    return post<void>([install = std::move(install)](State &state, CallPromisePtr<void> promise) {
        auto core = state.connectedClient();
        if (!core.ok())
            return promise->fail(ClientError::internalError(core.error()));
        if (!install(state, core.value()))
            return promise->fail(ClientError::internalError("INTERNAL BUG: Worker has gone away"));
        promise->succeed();
    });
}

// An empty optional is passed on as it is, rather than being replaced by an empty token.
QFuture<void> MobileConvexClient::setAuth(std::optional<std::string> token)
{
    return installAuth([token = std::move(token)](State &, ConvexCoreClient &core) { return core.setAuth(token); });
}

QFuture<void> MobileConvexClient::setAdminAuth(std::string deployKey)
{
    return installAuth([deployKey = std::move(deployKey)](State &state, ConvexCoreClient &core) {
        // Stored before the core is asked, so runTestFunction() has the key even if the core turns
        // the change down.
        state.adminDeployKey = deployKey;
        return core.setAdminAuth(deployKey);
    });
}

QFuture<void> MobileConvexClient::setAuthCallback(std::shared_ptr<AuthTokenProvider> provider)
{
    return installAuth([provider = std::move(provider)](State &state, ConvexCoreClient &core) {
        // A null provider becomes a null fetcher instead of a wrapper around nothing, since
        // fetch() calls the provider without checking it.
        return core.setAuthCallback(provider ? std::make_shared<ProviderTokenFetcher>(provider, state.mailbox) : nullptr);
    });
}

// Goes over HTTP without building the sync client, so it works while no connection exists. It does
// depend on an earlier setAdminAuth() task having stored the key.
QFuture<std::string> MobileConvexClient::runTestFunction(std::string source, std::string arguments,
                                                         std::optional<std::string> componentId)
{
    return post<std::string>([source = std::move(source), arguments = std::move(arguments),
                              componentId = std::move(componentId)](State &state, CallPromisePtr<std::string> promise) {
        if (!state.adminDeployKey)
            return promise->fail(ClientError::internalError("No deploy key set. Call set_admin_auth first."));
        // Parsed here so that malformed arguments fail before a request is sent, and so that the
        // body receives a JSON tree rather than quoted text.
        auto parsed = readJsonText(arguments);
        if (!parsed.ok())
            return promise->fail(ClientError::internalError("Invalid JSON args: " + parsed.error()));
        std::string body = testFunctionBody(*state.adminDeployKey, source, std::move(parsed).value(), componentId);
        postTestFunction(state.testFunctionNetwork(), state.deploymentUrl + "/api/run_test_function", std::move(body),
                         state.options.testFunctionTimeLimit, [promise](std::variant<JSONTreeValue, std::string> response) {
                             // The response is either failure text or a parsed JSON tree; the tree
                             // may still describe a failed run, which readTestFunctionResponse()
                             // sorts out.
                             if (auto *failure = std::get_if<std::string>(&response))
                                 return promise->fail(ClientError::internalError(*failure));
                             promise->complete(readTestFunctionResponse(std::get<JSONTreeValue>(response)));
                         });
    });
}

} // namespace convex
