#include "convex-client/bindings/MobileConvexClient.h"
#include "support/ConvexSyncTestServer.h"
#include "support/Caught.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QThread>

#include <condition_variable>
#include <mutex>

using namespace convex;
using namespace std::chrono_literals;
using Server = ConvexSyncTestServer;

namespace {

MobileConvexClientOptions fastOptions()
{
    MobileConvexClientOptions options;
    options.timings.tick = 20ms;
    // The scripted server stays quiet between steps and a busy machine takes a second or more over
    // a connection; no test here waits for the silence or the connect limit to be noticed, and a
    // busy machine must not see a reconnect nobody asked for.
    options.timings.silence = 10000ms;
    options.timings.connectLimit = 10000ms;
    options.timings.backoffInitial = 2ms;
    options.timings.backoffMax = 10ms;
    options.random = [] { return 0x80000000u; };
    return options;
}

// Records what a subscription hands over; optionally holds the client's thread in onUpdate.
struct RecordingSubscriber : QuerySubscriber {
    std::mutex mutex;
    std::vector<std::string> events;
    std::condition_variable released;
    bool holding = false;

    void onUpdate(const std::string &value) override
    {
        std::unique_lock lock(mutex);
        events.push_back(value);
        released.wait(lock, [this] { return !holding; });
    }
    void onError(const std::string &message, const std::optional<std::string> &value) override
    {
        std::lock_guard lock(mutex);
        events.push_back("error " + message + (value ? " " + *value : std::string()));
    }
    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        released.notify_all();
    }
};

struct RecordingStates : WebSocketStateSubscriber {
    std::mutex mutex;
    std::vector<WebSocketState> states;
    void onStateChange(WebSocketState state) override
    {
        std::lock_guard lock(mutex);
        states.push_back(state);
    }
    std::vector<WebSocketState> seen()
    {
        std::lock_guard lock(mutex);
        return states;
    }
};

struct TokenProvider : AuthTokenProvider {
    std::mutex mutex;
    std::vector<bool> asked;
    QFuture<std::optional<std::string>> fetchToken(bool forceRefresh) override
    {
        std::lock_guard lock(mutex);
        asked.push_back(forceRefresh);
        return QtFuture::makeReadyFuture(std::optional<std::string>(forceRefresh ? "fresh-token" : "cached-token"));
    }
};

struct MobileClient : ::testing::Test {
    Server server;
    std::shared_ptr<RecordingStates> states = std::make_shared<RecordingStates>();
    std::unique_ptr<MobileConvexClient> client;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        client = std::make_unique<MobileConvexClient>(server.deploymentUrl().toStdString(), "tavo-test-1.0", states, fastOptions());
    }

    QJsonObject expectFrame(const char *type) { return server.expectFrame(type); }
};

const char *const integer42 = R"({"$integer":"KgAAAAAAAAA="})";

} // namespace

TEST_F(MobileClient, ConnectsOnFirstUseAndAnswersAQuery)
{
    EXPECT_TRUE(server.noFrameWithin(150));
    EXPECT_EQ(server.upgradeRequestCount(), 0);
    EXPECT_TRUE(states->seen().empty());

    auto reply = client->query("messages:list", {{"channel", R"("a")"}});
    expectFrame("Connect");
    EXPECT_EQ(server.current().request.rawHeader("Convex-Client"), "tavo-test-1.0");
    const QJsonObject modify = expectFrame("ModifyQuerySet");
    EXPECT_EQ(modify.value("modifications")[0]["args"][0]["channel"].toString(), "a");
    server.sendTransition({Server::queryUpdated(0, Server::integer(42))});
    ASSERT_TRUE(finishes(reply));
    EXPECT_EQ(reply.result(), integer42);
    // The one-shot subscription is dropped again.
    EXPECT_EQ(expectFrame("ModifyQuerySet").value("modifications")[0]["type"].toString(), "Remove");
    EXPECT_TRUE(waitUntil([&] { return !states->seen().empty() && states->seen().back() == WebSocketState::connected; }));
}

TEST_F(MobileClient, MutationsAndActionsGiveTheirErrorKinds)
{
    auto sent = client->mutation("messages:send", {{"body", R"("hi")"}});
    expectFrame("Connect");
    quint32 id = quint32(expectFrame("Mutation").value("requestId").toInt());
    server.sendMutationResponse(id, "ok");
    server.sendTransition();
    ASSERT_TRUE(finishes(sent));
    EXPECT_EQ(sent.result(), R"("ok")");

    auto failed = client->mutation("messages:send", {});
    server.sendMutationResponse(quint32(expectFrame("Mutation").value("requestId").toInt()), "boom", false);
    EXPECT_EQ(caught<ClientError>(failed), ClientError::serverError("boom"));

    auto thrown = client->action("messages:notify", {});
    id = quint32(expectFrame("Action").value("requestId").toInt());
    server.sendActionResponse(id, "Uncaught ConvexError", false, QJsonObject{{"code", 7}});
    EXPECT_EQ(caught<ClientError>(thrown), ClientError::convexError(R"({"code":7.0})"));

    EXPECT_EQ(caught<ClientError>(client->action("messages:", {}))->kind(), ClientError::Kind::internalError);
    EXPECT_EQ(caught<ClientError>(client->mutation("messages:send", {{"x", "1 2"}})),
              ClientError::internalError("Invalid JSON data from FFI: trailing characters at line 1 column 3"));
    EXPECT_EQ(caught<ClientError>(client->query("messages:list", {{"x", "{"}}))->text().rfind("Invalid JSON data from FFI", 0), 0u);
}

TEST(MobileClientUrl, AnUnusableDeploymentUrlFailsEveryCall)
{
    MobileConvexClient noScheme("no-scheme", "tavo-test-1.0");
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(caught<ClientError>(noScheme.query("a:b", {}))->kind(), ClientError::Kind::internalError);
    MobileConvexClient ftp("ftp://example.com", "tavo-test-1.0");
    EXPECT_EQ(caught<ClientError>(ftp.mutation("a:b", {{"x", "nope"}})), ClientError::internalError("Unknown scheme ftp. Expected http or https."));
    EXPECT_EQ(caught<ClientError>(ftp.setAdminAuth("key")), ClientError::internalError("Unknown scheme ftp. Expected http or https."));
}

TEST_F(MobileClient, SubscriptionsDeliverUntilCancelled)
{
    auto first = std::make_shared<RecordingSubscriber>();
    auto second = std::make_shared<RecordingSubscriber>();
    auto firstHandle = client->subscribe("tasks:list", {}, first);
    auto secondHandle = client->subscribe("tasks:list", {}, second);
    ASSERT_TRUE(finishes(firstHandle));
    ASSERT_TRUE(finishes(secondHandle));
    expectFrame("Connect");
    expectFrame("ModifyQuerySet"); // one query for both subscribers
    server.sendTransition({Server::queryUpdated(0, Server::integer(42))});
    EXPECT_TRUE(waitUntil([&] { return first->seen().size() == 1 && second->seen().size() == 1; }));
    EXPECT_EQ(second->seen().front(), integer42);

    firstHandle.result()->cancel();
    firstHandle.result()->cancel(); // a second cancel changes nothing
    // The cancel reaches the client's thread as a call does, in order: once a later call's frame is
    // out, the first subscriber's forwarding has ended, however slowly that thread runs.
    auto probe = client->mutation("probe:roundTrip", {});
    EXPECT_EQ(expectFrame("Mutation").value("udfPath").toString(), "probe:roundTrip");
    server.sendTransition({Server::queryFailed(0, "bad page", QJsonObject{{"why", "x"}})});
    EXPECT_TRUE(waitUntil([&] { return second->seen().size() == 2; }));
    EXPECT_EQ(second->seen().back(), R"(error bad page {"why":"x"})");
    server.sendTransition({Server::queryFailed(0, "plain")});
    EXPECT_TRUE(waitUntil([&] { return second->seen().size() == 3; }));
    EXPECT_EQ(second->seen().back(), "error plain"); // errors keep the subscription live
    EXPECT_EQ(first->seen().size(), 1u);

    // Releasing the last handle unsubscribes, and the subscriber object goes.
    std::weak_ptr<RecordingSubscriber> watched = second;
    second.reset();
    secondHandle = {};
    EXPECT_EQ(expectFrame("ModifyQuerySet").value("modifications")[0]["type"].toString(), "Remove");
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
}

TEST_F(MobileClient, ACallCancelledBeforeTheClientTookItSendsNothing)
{
    auto holder = std::make_shared<RecordingSubscriber>();
    holder->holding = true;
    auto handle = client->subscribe("tasks:list", {}, holder);
    ASSERT_TRUE(finishes(handle));
    expectFrame("Connect");
    expectFrame("ModifyQuerySet");
    server.sendTransition({Server::queryUpdated(0, 1.0)});
    ASSERT_TRUE(waitUntil([&] { return holder->seen().size() == 1; })); // the client's thread is held now

    auto cancelled = client->mutation("tasks:add", {});
    cancelled.cancel();
    auto kept = client->mutation("tasks:add", {{"n", "2"}});
    holder->release();
    const QJsonObject mutation = expectFrame("Mutation");
    EXPECT_EQ(mutation.value("args")[0]["n"].toDouble(), 2.0);
    // Frames go out in order: a later call's frame coming next shows the cancelled one was never sent.
    auto probe = client->mutation("probe:roundTrip", {});
    EXPECT_EQ(expectFrame("Mutation").value("udfPath").toString(), "probe:roundTrip");

    // Once sent, a cancelled call still runs; its outcome is dropped.
    kept.cancel();
    server.sendMutationResponse(quint32(mutation.value("requestId").toInt()), "done");
    server.sendTransition();
    EXPECT_TRUE(finishes(kept));
    EXPECT_EQ(kept.resultCount(), 0);
}

TEST_F(MobileClient, TokenProviderIsAskedAgainAfterEveryReconnect)
{
    auto provider = std::make_shared<TokenProvider>();
    auto installed = client->setAuthCallback(provider);
    ASSERT_TRUE(finishes(installed));
    EXPECT_FALSE(caught<ClientError>(installed));
    expectFrame("Connect");
    QJsonObject auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("tokenType").toString(), "User");
    EXPECT_EQ(auth.value("value").toString(), "cached-token");
    // States that come while a delivery waits reach the subscriber as the latest alone: the first
    // connection is heard before it drops, or all of them could arrive as one "connected".
    ASSERT_TRUE(waitUntil([&] { return !states->seen().empty() && states->seen().back() == WebSocketState::connected; }));

    server.abortConnection();
    ASSERT_TRUE(server.waitForConnections(2));
    expectFrame("Connect");
    auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("value").toString(), "fresh-token");
    EXPECT_EQ(auth.value("baseVersion").toInt(), 0);
    expectFrame("ModifyQuerySet");
    {
        std::lock_guard lock(provider->mutex);
        EXPECT_EQ(provider->asked, (std::vector<bool>{false, true}));
    }
    EXPECT_TRUE(waitUntil([&] {
        const auto seen = states->seen();
        return std::count(seen.begin(), seen.end(), WebSocketState::connected) >= 2 && seen.back() == WebSocketState::connected;
    }));

    // Removing the provider releases it and signs the connection out.
    std::weak_ptr<TokenProvider> watched = provider;
    provider.reset();
    ASSERT_TRUE(finishes(client->setAuthCallback(nullptr)));
    EXPECT_EQ(expectFrame("Authenticate").value("tokenType").toString(), "None");
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
}

TEST_F(MobileClient, AdminAndUserTokens)
{
    ASSERT_TRUE(finishes(client->setAdminAuth("prod:admin-key")));
    expectFrame("Connect");
    QJsonObject auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("tokenType").toString(), "Admin");
    EXPECT_EQ(auth.value("value").toString(), "prod:admin-key");
    EXPECT_FALSE(auth.contains("actingAs"));
    ASSERT_TRUE(finishes(client->setAuth(std::string())));
    auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("tokenType").toString(), "User");
    EXPECT_EQ(auth.value("value").toString(), "");
    EXPECT_EQ(auth.value("baseVersion").toInt(), 1);
}

TEST_F(MobileClient, ReleasingTheClientEndsItsSubscriptionsWithoutCallbacks)
{
    auto subscriber = std::make_shared<RecordingSubscriber>();
    auto handle = client->subscribe("tasks:list", {}, subscriber);
    ASSERT_TRUE(finishes(handle));
    expectFrame("Connect");
    std::weak_ptr<RecordingSubscriber> watched = subscriber;
    subscriber.reset();
    client.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(server.waitForClose());
    handle.result()->cancel(); // outliving the client is harmless
}

// The Convex driver waits on a call's future on its own thread without an event loop; here the
// main thread blocks while the server answers from a thread of its own.
TEST(MobileClientBlocking, ACallerMayBlockOnTheFuture)
{
    QThread serverThread;
    QObject anchor; // lives on the server's thread, for running work there
    anchor.moveToThread(&serverThread);
    serverThread.start();
    Server *server = nullptr;
    QString url;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            server = new Server;
            server->listen();
            url = server->deploymentUrl();
            server->onFrame = [server](const QJsonObject &frame) {
                if (frame.value("type") == "ModifyQuerySet" && frame.value("modifications")[0]["type"] == "Add")
                    server->sendTransition({Server::queryUpdated(quint32(frame.value("modifications")[0]["queryId"].toInt()),
                                                                 Server::integer(42))});
            };
        },
        Qt::BlockingQueuedConnection);
    {
        MobileConvexClient client(url.toStdString(), "tavo-test-1.0", nullptr, fastOptions());
        EXPECT_EQ(client.query("messages:list", {}).result(), integer42);
        EXPECT_EQ(client.query("messages:other", {}).result(), integer42);
    }
    QMetaObject::invokeMethod(&anchor, [&] { delete server; },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}
