/*
 * Adds end-user sign-in to ConvexClient. Signing in gets credentials from the provider, puts their
 * ID token in an AuthTokenProviderBridge, installs that bridge in the core and only then publishes
 * the authenticated state. Later tokens arrive through the handler given to the provider, and
 * signing out removes the bridge again. All of this works on a shared Auth object rather than on
 * the client, so continuations may finish after the client is destroyed. Its mutex guards the core
 * pointer, bridge, state and observers; observers are called outside it.
 */
#pragma once

#include "convex-client/ConvexLogging.h"
#include "convex-client/bindings/ConvexClient.h"

#include <QFuture>
#include <QPromise>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace convex {

// An identity provider that signs an end user in and yields credentials of its own type. The token
// handler it is given may be called at any later time with a new ID token, or with none to sign out.
template <typename Credentials>
class AuthProvider {
public:
    using TokenHandler = std::function<void(std::optional<std::string> idToken)>;
    virtual ~AuthProvider() = default;
    virtual QFuture<Credentials> login(TokenHandler onToken) = 0;
    virtual QFuture<void> logout() = 0;
    // Also called by the bridge for every forced refresh, so it can run many times within one
    // sign-in.
    virtual QFuture<Credentials> loginFromCache(TokenHandler onToken) = 0;
    virtual std::string idToken(const Credentials &credentials) = 0;
};

// A default-constructed state is the signed-out one; it is what gets published as State{} after a
// sign-out or a failure.
template <typename Credentials>
struct AuthState {
    enum class Kind { authenticated, unauthenticated, loading };
    Kind kind = Kind::unauthenticated;
    std::optional<Credentials> credentials; // when authenticated
};

// The outcome of a sign-in: the credentials, or the failure's text.
template <typename Credentials>
struct LoginResult {
    // Empty means failure, with the reason in `error`; after a success `error` is empty.
    std::optional<Credentials> credentials;
    std::string error;
};

// Answers the sync client's token requests from the last ID token, refreshing it through the
// provider when a fresh one is required; a failed refresh keeps the previous token.
class AuthTokenProviderBridge final : public AuthTokenProvider, public std::enable_shared_from_this<AuthTokenProviderBridge> {
public:
    AuthTokenProviderBridge(std::string token, std::function<QFuture<std::optional<std::string>>()> getValidToken)
        : m_cachedToken(std::move(token)), m_getValidToken(std::move(getValidToken))
    {
    }
    // May be called by the provider's token handler and by a finishing refresh on different
    // threads; the last write wins.
    void setCachedToken(std::string token)
    {
        std::lock_guard lock(m_mutex);
        m_cachedToken = std::move(token);
    }
    QFuture<std::optional<std::string>> fetchToken(bool forceRefresh) override;

private:
    // Returns a copy, so the lock is not held while the token is used.
    std::optional<std::string> cachedToken()
    {
        std::lock_guard lock(m_mutex);
        return m_cachedToken;
    }

    std::mutex m_mutex;
    // Filled by the constructor and replaced but not emptied afterwards, so a failed refresh still
    // has a token to fall back on.
    std::optional<std::string> m_cachedToken;
    std::function<QFuture<std::optional<std::string>>()> m_getValidToken;
};

// A ConvexClient whose connection runs as an end user signed in through an AuthProvider. The
// sign-in state starts unauthenticated; observers hear the current state at once and every later one.
template <typename Credentials>
class ConvexClientWithAuth : public ConvexClient {
public:
    using State = AuthState<Credentials>;
    using Observer = std::function<void(const State &)>;

    ConvexClientWithAuth(const std::string &deploymentUrl, std::shared_ptr<AuthProvider<Credentials>> provider,
                         MobileConvexClientOptions options = {}, QObject *parent = nullptr)
        : ConvexClient(deploymentUrl, std::move(options), parent), m_auth(std::make_shared<Auth>())
    {
        m_auth->provider = std::move(provider);
        m_auth->core = &core();
    }
    // Runs before the base destructor destroys the core. Taking the lock waits for an
    // installInCore call in progress, and later ones find null.
    ~ConvexClientWithAuth() override
    {
        std::lock_guard lock(m_auth->mutex);
        m_auth->core = nullptr; // token handlers that outlive the client do nothing
    }

    QFuture<LoginResult<Credentials>> login() { return signIn(false); }
    QFuture<LoginResult<Credentials>> loginFromCache() { return signIn(true); }
    QFuture<void> logout();

    // The observer is kept while the returned token lives.
    std::shared_ptr<void> watchAuthState(Observer observer);

private:
    // The sign-in data that provider callbacks and continuations share with the client, kept alive
    // by whichever of them still holds it.
    struct Auth : std::enable_shared_from_this<Auth> {
        std::mutex mutex;
        std::shared_ptr<AuthProvider<Credentials>> provider;
        // Not owned; null once the client is being destroyed.
        MobileConvexClient *core = nullptr;
        std::shared_ptr<AuthTokenProviderBridge> bridge;
        State state;
        // Weak, so dropping the token from watchAuthState is enough to unsubscribe; publish sweeps
        // out the expired entries.
        std::list<std::weak_ptr<Observer>> observers;

        void publish(State state);
        // Installs or removes the core's token provider; false when the client is gone.
        std::optional<QFuture<void>> installInCore(std::shared_ptr<AuthTokenProviderBridge> bridge);
        typename AuthProvider<Credentials>::TokenHandler tokenHandler();
    };

    QFuture<LoginResult<Credentials>> signIn(bool fromCache);

    std::shared_ptr<Auth> m_auth;
};

// Stores the state and collects strong references under the lock, then calls the observers after
// releasing it. An observer may therefore call back into the client, for instance watchAuthState,
// without deadlocking on the mutex, and it stays alive during its own call. Observers run on the
// publishing thread.
template <typename Credentials>
void ConvexClientWithAuth<Credentials>::Auth::publish(State newState)
{
    std::vector<std::shared_ptr<Observer>> listeners;
    {
        std::lock_guard lock(mutex);
        state = newState;
        std::erase_if(observers, [](const auto &weak) { return weak.expired(); });
        for (const auto &weak : observers) {
            if (auto observer = weak.lock())
                listeners.push_back(observer);
        }
    }
    for (const auto &observer : listeners)
        (*observer)(newState);
}

// The lock is held through the call into the core, so the client's destructor cannot proceed to
// destroy the core midway. A null bridge removes the provider.
template <typename Credentials>
std::optional<QFuture<void>> ConvexClientWithAuth<Credentials>::Auth::installInCore(std::shared_ptr<AuthTokenProviderBridge> newBridge)
{
    std::lock_guard lock(mutex);
    if (!core)
        return std::nullopt;
    return core->setAuthCallback(std::move(newBridge)); // only posts the request, never waits
}

template <typename Credentials>
typename AuthProvider<Credentials>::TokenHandler ConvexClientWithAuth<Credentials>::Auth::tokenHandler()
{
    // Auth owns the provider, which may keep this handler; a strong pointer here would form a
    // cycle that never frees either.
    return [weak = this->weak_from_this()](std::optional<std::string> token) {
        auto auth = weak.lock();
        if (!auth)
            return;
        std::shared_ptr<AuthTokenProviderBridge> current;
        {
            std::lock_guard lock(auth->mutex);
            // Without a token the bridge is forgotten and `current` stays null, which makes the
            // installInCore call below a removal.
            if (token)
                current = auth->bridge;
            else
                auth->bridge.reset();
        }
        // A token that arrives before sign-in has stored a bridge, or after a sign-out, has
        // nothing to update and is ignored.
        if (token && !current)
            return;
        // Cached before the bridge is installed again, so a fetchToken call that follows the
        // installation already sees the new token.
        if (current)
            current->setCachedToken(*token);
        auto installed = auth->installInCore(current);
        if (!installed)
            return;
        const bool signedOut = !token;
        installed->then(QtFuture::Launch::Sync, [weak, signedOut](QFuture<void> done) {
            auto alive = weak.lock();
            bool failed = false;
            try {
                done.waitForFinished();
            } catch (const std::exception &error) {
                qCWarning(lcConvexBindings) << "Updating the token provider failed:" << error.what();
                failed = true;
            }
            // A new token that installs without error changes no state. A sign-out ends
            // unauthenticated even if removing the provider failed.
            if (alive && (signedOut || failed))
                alive->publish(State{});
        });
    };
}

// Shared by both logins, which differ only in the provider method called. Failures are reported in
// the LoginResult, not as an exception in the future, and on each path that publishes a final
// state this happens before the future completes.
template <typename Credentials>
QFuture<LoginResult<Credentials>> ConvexClientWithAuth<Credentials>::signIn(bool fromCache)
{
    using Result = LoginResult<Credentials>;
    // QPromise can only be moved, while `finish` is copied into nested continuations, so the
    // promise is shared.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    const auto finish = [promise](Result result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    std::shared_ptr<Auth> auth = m_auth;
    auth->publish(State{State::Kind::loading, std::nullopt});
    auto onToken = auth->tokenHandler();
    QFuture<Credentials> step = fromCache ? auth->provider->loginFromCache(onToken) : auth->provider->login(onToken);
    step.then(QtFuture::Launch::Sync, [auth, onToken, finish](QFuture<Credentials> signedIn) {
        std::optional<Credentials> credentials;
        try {
            // Rethrows the provider's failure, which the handler below turns into a failed
            // LoginResult.
            credentials = signedIn.result();
        } catch (const std::exception &error) {
            qCWarning(lcConvexBindings) << "Sign-in failed:" << error.what();
            auth->publish(State{});
            return finish(Result{std::nullopt, error.what()});
        }
        // Held weakly so that an installed bridge does not keep the provider alive. Once the
        // provider is gone a refresh yields no token, and fetchToken answers with the cached one.
        std::weak_ptr<AuthProvider<Credentials>> provider = auth->provider;
        auto bridge = std::make_shared<AuthTokenProviderBridge>(auth->provider->idToken(*credentials), [provider, onToken] {
            auto alive = provider.lock();
            if (!alive)
                return QtFuture::makeReadyFuture(std::optional<std::string>());
            // The continuation takes the credentials themselves, so a failed login skips it and
            // the exception travels on to fetchToken, which logs it.
            return alive->loginFromCache(onToken).then(QtFuture::Launch::Sync, [provider](Credentials fresh) {
                auto still = provider.lock();
                return still ? std::optional<std::string>(still->idToken(fresh)) : std::nullopt;
            });
        });
        {
            // Stored before the installation, so a token the provider sends in the meantime finds
            // a bridge to update.
            std::lock_guard lock(auth->mutex);
            auth->bridge = bridge;
        }
        auto installed = auth->installInCore(bridge);
        if (!installed)
            return finish(Result{std::nullopt, "The Convex client is gone"});
        // The user counts as authenticated only when the core has accepted the bridge; until then
        // observers still see loading.
        installed->then(QtFuture::Launch::Sync, [auth, credentials, finish](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception &error) {
                qCWarning(lcConvexBindings) << "Installing the token provider failed:" << error.what();
                auth->publish(State{});
                return finish(Result{std::nullopt, error.what()});
            }
            auth->publish(State{State::Kind::authenticated, credentials});
            finish(Result{credentials, {}});
        });
    });
    return promise->future();
}

// The provider signs out first; if that fails, the bridge and the state stay as they are and the
// error is only logged, so the returned future does not carry it. That future finishes once the
// removal has been requested, so the unauthenticated state may be published after it.
template <typename Credentials>
QFuture<void> ConvexClientWithAuth<Credentials>::logout()
{
    std::shared_ptr<Auth> auth = m_auth;
    return auth->provider->logout().then(QtFuture::Launch::Sync, [auth](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception &error) {
            qCWarning(lcConvexBindings) << "Sign-out failed:" << error.what();
            return;
        }
        {
            std::lock_guard lock(auth->mutex);
            auth->bridge.reset();
        }
        auto removed = auth->installInCore(nullptr);
        if (!removed)
            return;
        removed->then(QtFuture::Launch::Sync, [auth](QFuture<void> cleared) {
            try {
                cleared.waitForFinished();
            } catch (const std::exception &error) {
                qCWarning(lcConvexBindings) << "Removing the token provider failed:" << error.what();
                return;
            }
            auth->publish(State{});
        });
    });
}

template <typename Credentials>
std::shared_ptr<void> ConvexClientWithAuth<Credentials>::watchAuthState(Observer observer)
{
    // The caller receives the only lasting strong reference; the list keeps a weak one.
    auto kept = std::make_shared<Observer>(std::move(observer));
    State current;
    {
        // Registering and reading the state under one lock means that no change can fall between
        // them unnoticed. The first call to the observer then runs on the caller's thread, outside
        // the lock.
        std::lock_guard lock(m_auth->mutex);
        m_auth->observers.push_back(kept);
        current = m_auth->state;
    }
    (*kept)(current);
    return kept;
}

} // namespace convex
