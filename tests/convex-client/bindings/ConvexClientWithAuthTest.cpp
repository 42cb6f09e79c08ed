#include "convex-client/bindings/ConvexClientWithAuth.h"
#include "support/ConvexSyncTestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace convex;
using Server = ConvexSyncTestServer;

namespace {

struct Credentials {
    std::string idToken;
};

// A scripted identity provider: each step succeeds or fails as the test sets it.
struct ScriptedProvider : AuthProvider<Credentials> {
    std::mutex mutex;
    std::atomic<bool> loginFails = false;
    std::atomic<bool> refreshFails = false;
    std::atomic<bool> logoutFails = false;
    TokenHandler handler;

    template <typename T>
    static QFuture<T> failed(const char *text)
    {
        QPromise<T> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error(text)));
        promise.finish();
        return promise.future();
    }
    QFuture<Credentials> login(TokenHandler onToken) override
    {
        std::lock_guard lock(mutex);
        handler = onToken;
        return loginFails ? failed<Credentials>("cancelled by the user") : QtFuture::makeReadyFuture(Credentials{"id-1"});
    }
    QFuture<Credentials> loginFromCache(TokenHandler) override
    {
        std::lock_guard lock(mutex);
        return refreshFails ? failed<Credentials>("offline") : QtFuture::makeReadyFuture(Credentials{"id-2"});
    }
    QFuture<void> logout() override
    {
        std::lock_guard lock(mutex);
        return logoutFails ? failed<void>("provider down") : QtFuture::makeReadyFuture();
    }
    std::string idToken(const Credentials &credentials) override { return credentials.idToken; }
};

using Kind = AuthState<Credentials>::Kind;

struct SignIn : ::testing::Test {
    Server server;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::unique_ptr<ConvexClientWithAuth<Credentials>> client;
    std::mutex mutex;
    std::vector<Kind> states;
    std::shared_ptr<void> watching;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        MobileConvexClientOptions options;
        options.timings.backoffInitial = std::chrono::milliseconds(2);
        options.timings.backoffMax = std::chrono::milliseconds(10);
        client = std::make_unique<ConvexClientWithAuth<Credentials>>(server.deploymentUrl().toStdString(), provider, options);
        watching = client->watchAuthState([this](const AuthState<Credentials> &state) {
            std::lock_guard lock(mutex);
            states.push_back(state.kind);
        });
    }
    std::vector<Kind> seen()
    {
        std::lock_guard lock(mutex);
        return states;
    }
    QJsonObject expectAuthenticate()
    {
        while (auto frame = server.nextFrame()) {
            if (frame->value("type") == "Authenticate")
                return *frame;
        }
        ADD_FAILURE() << "no Authenticate frame";
        return {};
    }
};

} // namespace

TEST_F(SignIn, PublishesTheStateAndHandsTheTokenToTheConnection)
{
    EXPECT_EQ(seen(), std::vector<Kind>{Kind::unauthenticated});
    provider->loginFails = true;
    auto refused = client->login();
    ASSERT_TRUE(waitUntil([&] { return refused.isFinished(); }));
    EXPECT_EQ(refused.result().error, "cancelled by the user");
    EXPECT_EQ(seen(), (std::vector<Kind>{Kind::unauthenticated, Kind::loading, Kind::unauthenticated}));

    provider->loginFails = false;
    auto signedIn = client->login();
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
    EXPECT_EQ(signedIn.result().credentials->idToken, "id-1");
    EXPECT_EQ(seen().back(), Kind::authenticated);
    EXPECT_EQ(expectAuthenticate().value("value").toString(), "id-1");

    // After a reconnect the refreshed token is sent; a failed refresh keeps the last one.
    server.abortConnection();
    ASSERT_TRUE(server.waitForConnections(2));
    EXPECT_EQ(expectAuthenticate().value("value").toString(), "id-2");
    provider->refreshFails = true;
    server.abortConnection();
    ASSERT_TRUE(server.waitForConnections(3));
    EXPECT_EQ(expectAuthenticate().value("value").toString(), "id-2");

    provider->logoutFails = true;
    ASSERT_TRUE(waitUntil([f = client->logout()] { return f.isFinished(); }));
    EXPECT_TRUE(server.noFrameWithin(100));
    EXPECT_EQ(seen().back(), Kind::authenticated);

    // The provider signing the user out removes the token provider from the connection.
    provider->handler(std::nullopt);
    EXPECT_EQ(expectAuthenticate().value("tokenType").toString(), "None");
    EXPECT_TRUE(waitUntil([&] { return seen().back() == Kind::unauthenticated; }));
}
