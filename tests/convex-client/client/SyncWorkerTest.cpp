#include "convex-client/ConvexTestHelpers.h"

#include "convex-client/client/ConvexCoreClient.h"
#include "convex-client/client/RequestChannel.h"
#include "convex-client/client/SyncWorker.h"
#include "support/ConvexSyncTestServer.h"
#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"
#include "support/TestCertificates.h"
#include "support/Caught.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <atomic>
#include <functional>
#include <mutex>

using namespace convex;
using namespace std::chrono_literals;
using Server = ConvexSyncTestServer;

namespace {

// The scripted server stays quiet between steps and a busy machine takes a second or more over a
// connection, so neither the silence nor the connect limit ends one nobody asked to end; a test
// that waits for one of them to be noticed shortens it.
SyncTimings fastTimings()
{
    SyncTimings timings;
    timings.tick = 20ms;
    timings.silence = 10000ms;
    timings.connectLimit = 10000ms;
    timings.backoffInitial = 2ms;
    timings.backoffMax = 10ms;
    return timings;
}

std::optional<CoreError::Kind> errorKindOf(const QFuture<FunctionResult> &future)
{
    const auto error = caught<CoreError>(future);
    return error ? std::optional(error->kind()) : std::nullopt;
}

std::mutex loggedMutex;
QStringList logged;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard lock(loggedMutex);
    logged.append(message);
}

qsizetype loggedCount(const QString &part)
{
    std::lock_guard lock(loggedMutex);
    return std::count_if(logged.begin(), logged.end(), [&part](const QString &line) { return line.contains(part); });
}

// A worker on its own thread as the client builder starts one, for requests that no client handle
// makes: sent as a handle sends them, failed with the channel's error once it is closed.
struct RunningWorker {
    QThread thread;
    SyncWorker *worker = nullptr;
    std::shared_ptr<RequestChannel> requests;

    explicit RunningWorker(const QString &deploymentUrl)
    {
        SyncWorker::Options options;
        options.connection.url = deploymentToWsUrl(QUrl(deploymentUrl)).value();
        options.connection.clientId = "tavo-test-1.0";
        options.connection.timings = fastTimings();
        options.connection.random = [] { return 0u; };
        worker = new SyncWorker(std::move(options));
        requests = std::make_shared<RequestChannel>(worker);
        worker->setRequestChannel(requests);
        worker->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(worker, &SyncWorker::start, Qt::QueuedConnection);
    }
    ~RunningWorker()
    {
        requests->close();
        QMetaObject::invokeMethod(worker, [worker = worker] { delete worker; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void send(ClientRequest request)
    {
        if (!requests->send(request))
            failRequest(request, requests->closedError());
    }
    QFuture<FunctionResult> mutation(const char *name)
    {
        ResultPromise reply = makeResultPromise();
        send(client_request::Mutation{UdfPath::fromString(name).value(), {}, reply});
        return reply->future();
    }
    QFuture<std::shared_ptr<QuerySubscription>> subscribe(const char *name)
    {
        auto reply = std::make_shared<QPromise<std::shared_ptr<QuerySubscription>>>();
        reply->start();
        send(client_request::Subscribe{UdfPath::fromString(name).value(), {}, reply});
        return reply->future();
    }
};

struct SyncClient : ::testing::Test {
    Server server;
    std::optional<ConvexCoreClient> client;

    void SetUp() override { ASSERT_TRUE(server.listen()); }

    void start(ConvexClientBuilder builder, SyncTimings timings = fastTimings())
    {
        auto built = builder.withTimings(timings).withRandomSource([] { return 0x80000000u; }).build();
        ASSERT_TRUE(built.ok()) << built.error();
        client = std::move(built).value();
    }
    ConvexClientBuilder builder() const { return ConvexClientBuilder(server.deploymentUrl().toStdString()).withClientId("tavo-test-1.0"); }
    void start() { start(builder()); }

    QJsonObject expectFrame(const char *type) { return server.expectFrame(type); }
    // An action of its own sent and answered: the client sends and the worker takes messages in
    // order, so what was sent before has arrived and what the server sent before has been taken.
    void roundTrip()
    {
        auto probe = client->action("probe:roundTrip", {});
        const QJsonObject sent = expectFrame("Action");
        EXPECT_EQ(sent.value("udfPath").toString(), "probe:roundTrip");
        server.sendActionResponse(quint32(sent.value("requestId").toInt()), "probed");
        EXPECT_TRUE(finishes(probe));
    }
};

} // namespace

TEST_F(SyncClient, ConnectsSubscribesAndRunsAMutation)
{
    start();
    const QJsonObject connect = expectFrame("Connect");
    EXPECT_EQ(connect.value("connectionCount").toInt(), 0);
    EXPECT_EQ(connect.value("lastCloseReason").toString(), "InitialConnect");
    EXPECT_EQ(connect.value("clientTs").toInt(), 0);
    EXPECT_FALSE(connect.contains("maxObservedTimestamp"));
    EXPECT_EQ(server.current().request.rawHeader("Convex-Client"), "tavo-test-1.0");
    EXPECT_EQ(server.current().request.url().path(), "/api/sync");

    auto subscription = client->subscribe("messages:list", convex::testing::objectOf(R"({"channel":"a"})"));
    ASSERT_TRUE(finishes(subscription));
    const QJsonObject modify = expectFrame("ModifyQuerySet");
    EXPECT_EQ(modify.value("newVersion").toInt(), 1);
    EXPECT_EQ(modify.value("modifications")[0]["udfPath"].toString(), "messages:list");

    auto first = subscription.result()->next();
    server.sendTransition({Server::queryUpdated(0, Server::integer(42))});
    ASSERT_TRUE(finishes(first));
    EXPECT_EQ(first.result()->asValue().asInt64(), 42);

    // A one-off query of the same function is answered from the known result.
    auto query = client->query("messages:list", convex::testing::objectOf(R"({"channel":"a"})"));
    ASSERT_TRUE(finishes(query));
    EXPECT_EQ(query.result().asValue().asInt64(), 42);

    auto mutation = client->mutation("messages:send", {});
    const QJsonObject sent = expectFrame("Mutation");
    server.sendMutationResponse(quint32(sent.value("requestId").toInt()), "ok");
    roundTrip();
    EXPECT_FALSE(mutation.isFinished()); // released by a transition
    server.sendTransition();
    ASSERT_TRUE(finishes(mutation));
    EXPECT_EQ(mutation.result().asValue().asString(), "ok");

    auto bad = client->mutation("messages:", {});
    ASSERT_TRUE(finishes(bad));
    EXPECT_EQ(errorKindOf(bad), CoreError::Kind::invalidArgument);
}

TEST_F(SyncClient, ReconnectsWithTheReasonTheConnectionEnded)
{
    const struct {
        const char *name;
        std::function<void(Server &)> end;
        std::function<bool(const QString &)> reasonMatches;
        // Failures of the connection count; a reconnect the client asks for after a protocol error does not.
        int connectionCount = 1;
        // Short only where the silence itself ends the connection.
        std::chrono::milliseconds silence = fastTimings().silence;
    } cases[] = {
        {"close frame with a reason", [](Server &s) { s.closeWith(QWebSocketProtocol::CloseCodeGoingAway, "restarting"); },
         [](const QString &r) { return r == "restarting"; }},
        // Qt reads a close frame without data as code 1000 without a reason.
        {"bare close frame", [](Server &s) { s.writeBareCloseFrame(); }, [](const QString &r) { return r.isEmpty(); }},
        {"dropped connection", [](Server &s) { s.abortConnection(); },
         [](const QString &r) { return r == "WebsocketConnectionError"; }},
        {"silence", [](Server &) {}, [](const QString &r) { return r == "InactiveServer"; }, 1, 800ms},
        {"text that is not JSON", [](Server &s) { s.sendText("{"); }, [](const QString &r) { return r == "JsonDeserializeError"; }},
        {"unknown message", [](Server &s) { s.sendText(R"({"type":"Pong"})"); },
         [](const QString &r) { return r.startsWith("unknown variant `Pong`"); }},
        {"fatal error", [](Server &s) { s.sendFatalError("overloaded"); },
         [](const QString &r) { return r == "FatalError: overloaded"; }, 0},
        {"auth error", [](Server &s) { s.sendAuthError("expired", 0); },
         [](const QString &r) { return r == "AuthError: expired for identity version Some(0)"; }, 0},
        {"version mismatch", [](Server &s) { s.sendJson(QJsonDocument::fromJson(R"({"type":"Transition","startVersion":{"querySet":5,"identity":0,"ts":"AAAAAAAAAAA="},"endVersion":{"querySet":5,"identity":0,"ts":"AQAAAAAAAAA="},"modifications":[]})").object()); },
         [](const QString &r) { return r == "StartVersionMismatch"; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Server fresh;
        ASSERT_TRUE(fresh.listen());
        SyncTimings timings = fastTimings();
        timings.silence = c.silence;
        auto built = ConvexClientBuilder(fresh.deploymentUrl().toStdString())
                         .withTimings(timings)
                         .withRandomSource([] { return 0u; })
                         .build();
        ASSERT_TRUE(built.ok());
        ConvexCoreClient local = std::move(built).value();
        auto subscription = local.subscribe("tasks:list", {});
        auto connect = fresh.nextFrame();
        ASSERT_TRUE(connect);
        ASSERT_TRUE(fresh.nextFrame()); // ModifyQuerySet
        c.end(fresh);
        ASSERT_TRUE(fresh.waitForConnections(2)) << "no second connection";
        // The second connection's own frames: a silent server may see a third one meanwhile.
        const Server::Connection &second = fresh.connection(1);
        ASSERT_TRUE(waitUntil([&] { return second.frames.size() >= 2; }, 20000));
        const QJsonObject again = second.frames[0];
        EXPECT_EQ(again.value("type").toString(), "Connect");
        EXPECT_TRUE(c.reasonMatches(again.value("lastCloseReason").toString()))
            << again.value("lastCloseReason").toString().toStdString();
        EXPECT_EQ(again.value("connectionCount").toInt(), c.connectionCount);
        EXPECT_NE(again.value("sessionId"), connect->value("sessionId"));
        // The query set is announced again from version 0.
        const QJsonObject modify = second.frames[1];
        EXPECT_EQ(modify.value("type").toString(), "ModifyQuerySet");
        EXPECT_EQ(modify.value("baseVersion").toInt(), 0);
        EXPECT_EQ(modify.value("modifications").toArray().size(), 1);
    }
}

TEST_F(SyncClient, CapsTheCloseReasonItSendsOnACharacterBoundary)
{
    start();
    expectFrame("Connect");
    // 13 bytes of prefix, then three-byte characters: a cut at 123 bytes falls inside one.
    const QString euros(60, QChar(0x20AC));
    server.sendFatalError("x" + euros);
    const Server::Connection &first = server.connection(0);
    ASSERT_TRUE(waitUntil([&] { return first.closed; }));
    // Cut inside a character, the server would read no UTF-8 and answer 1007.
    EXPECT_EQ(first.closeCode, QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(first.closeReason, "FatalError: x" + euros.left(36));
    EXPECT_EQ(first.closeReason.toUtf8().size(), 121);
    // The next Connect still names the whole reason.
    ASSERT_TRUE(server.waitForConnections(2));
    EXPECT_EQ(expectFrame("Connect").value("lastCloseReason").toString(), "FatalError: x" + euros);
}

TEST_F(SyncClient, RetriesRefusedAndStalledUpgrades)
{
    server.answerUpgrades(Server::UpgradeAnswer::refuse, 401, "bad key");
    SyncTimings timings = fastTimings();
    // The held upgrades below end at the limit. Every attempt sets up its TLS roots anew, which
    // takes a busy machine a second or more, so the limit leaves room for that before the upgrade.
    timings.connectLimit = 4000ms;
    start(builder(), timings);
    ASSERT_TRUE(waitUntil([&] { return server.upgradeRequestCount() >= 3; }, 20000));
    server.answerUpgrades(Server::UpgradeAnswer::stall);
    const int refused = server.upgradeRequestCount();
    // A held upgrade fails at the connect limit and is tried again.
    ASSERT_TRUE(waitUntil([&] { return server.upgradeRequestCount() >= refused + 2; }, 40000));
    server.answerUpgrades(Server::UpgradeAnswer::accept);
    const QJsonObject connect = expectFrame("Connect");
    EXPECT_GE(connect.value("connectionCount").toInt(), 4);
    EXPECT_TRUE(connect.value("lastCloseReason").toString().startsWith("Connection to ws://127.0.0.1:"))
        << connect.value("lastCloseReason").toString().toStdString();
}

TEST_F(SyncClient, SendsUnansweredMutationsAgainAndFailsInterruptedActions)
{
    start();
    expectFrame("Connect");
    auto mutation = client->mutation("tasks:add", {});
    auto action = client->action("tasks:email", {});
    expectFrame("Mutation");
    expectFrame("Action");
    server.abortConnection();
    ASSERT_TRUE(server.waitForConnections(2));
    expectFrame("Connect");
    expectFrame("ModifyQuerySet");
    const QJsonObject resent = expectFrame("Mutation");
    ASSERT_TRUE(finishes(action));
    EXPECT_EQ(errorKindOf(action), CoreError::Kind::actionInterrupted);
    roundTrip(); // its frame is the next one: the interrupted action is not sent again
    server.sendMutationResponse(quint32(resent.value("requestId").toInt()), 7.0);
    server.sendTransition();
    ASSERT_TRUE(finishes(mutation));
    EXPECT_EQ(mutation.result().asValue().asFloat64(), 7.0);
}

TEST_F(SyncClient, AuthenticatesAgainOnEveryConnection)
{
    start();
    expectFrame("Connect");
    client->setAdminAuth("prod:admin-key");
    QJsonObject auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("tokenType").toString(), "Admin");
    EXPECT_EQ(auth.value("baseVersion").toInt(), 0);
    server.abortConnection();
    ASSERT_TRUE(server.waitForConnections(2));
    expectFrame("Connect");
    auth = expectFrame("Authenticate");
    EXPECT_EQ(auth.value("value").toString(), "prod:admin-key");
    EXPECT_EQ(auth.value("baseVersion").toInt(), 0);
    client->setAuth(std::nullopt);
    expectFrame("ModifyQuerySet");
    EXPECT_EQ(expectFrame("Authenticate").value("tokenType").toString(), "None");
}

TEST_F(SyncClient, ReleasingTheLastHandleEndsCallsAndStreams)
{
    start();
    expectFrame("Connect");
    auto subscription = client->subscribe("tasks:list", {});
    ASSERT_TRUE(finishes(subscription));
    std::shared_ptr<QuerySubscription> stream = subscription.result();
    auto mutation = client->mutation("tasks:add", {});
    expectFrame("ModifyQuerySet");
    expectFrame("Mutation");
    ConvexCoreClient copy = *client;
    client.reset();
    EXPECT_FALSE(mutation.isFinished()); // a copy still holds the worker
    { [[maybe_unused]] ConvexCoreClient last = std::move(copy); }
    ASSERT_TRUE(finishes(mutation));
    EXPECT_EQ(errorKindOf(mutation), CoreError::Kind::clientClosed);
    auto next = stream->next();
    ASSERT_TRUE(finishes(next));
    EXPECT_FALSE(next.result().has_value());
    stream.reset(); // unsubscribing from a stopped client neither fails nor blocks
}

TEST_F(SyncClient, KeepsTheNewestResultUntilTheSubscriberFirstAsks)
{
    start();
    expectFrame("Connect");
    auto subscription = client->subscribe("tasks:list", {});
    ASSERT_TRUE(finishes(subscription));
    expectFrame("ModifyQuerySet");
    auto action = client->action("tasks:email", {});
    const QJsonObject sent = expectFrame("Action");
    server.sendTransition({Server::queryUpdated(0, 1.0)});
    server.sendTransition({Server::queryUpdated(0, 2.0)});
    server.sendActionResponse(quint32(sent.value("requestId").toInt()), "ok");
    // The worker takes server messages in order, so both transitions have been published, with
    // nobody waiting on the stream yet, once the action is answered (an answer publishes nothing).
    ASSERT_TRUE(finishes(action));

    std::shared_ptr<QuerySubscription> stream = subscription.result();
    auto first = stream->next();
    ASSERT_TRUE(first.isFinished());
    ASSERT_TRUE(first.result().has_value());
    EXPECT_EQ(first.result()->asValue().asFloat64(), 2.0);
    auto second = stream->next();
    roundTrip();
    EXPECT_FALSE(second.isFinished());
    server.sendTransition({Server::queryUpdated(0, 3.0)});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.result()->asValue().asFloat64(), 3.0);
}

TEST_F(SyncClient, ReportsConnectionStates)
{
    std::atomic<int> connected = 0;
    std::atomic<int> connecting = 0;
    start(ConvexClientBuilder(server.deploymentUrl().toStdString()).withOnStateChange([&](WebSocketState state) {
        (state == WebSocketState::connected ? connected : connecting)++;
    }));
    expectFrame("Connect");
    ASSERT_TRUE(waitUntil([&] { return connected == 1; }));
    EXPECT_EQ(connecting, 1);
    server.abortConnection();
    ASSERT_TRUE(waitUntil([&] { return connected == 2; }));
    EXPECT_EQ(connecting, 2);
    client.reset();
}

TEST(SyncWorkerInternalError, StopsTheWorkerAndFailsEveryCallWithItsText)
{
    Server server;
    ASSERT_TRUE(server.listen());
    ScopedMessageHandler capture(recordMessage);
    // Every connection attempt is logged at this level.
    const ScopedLoggingRules attempts(QStringLiteral("convex::sync::web_socket_manager.debug=true"));
    {
        std::lock_guard lock(loggedMutex);
        logged.clear();
    }
    RunningWorker running(server.deploymentUrl());
    auto subscription = running.subscribe("tasks:list");
    auto pending = running.mutation("tasks:add");
    ASSERT_TRUE(server.nextFrame()); // Connect
    ASSERT_TRUE(server.nextFrame()); // ModifyQuerySet
    ASSERT_TRUE(server.nextFrame()); // Mutation
    ASSERT_TRUE(finishes(subscription));

    // No subscriber has this id: the base client's bookkeeping breaks, an internal error.
    running.send(client_request::Unsubscribe{SubscriberId{77, 0}});
    auto queued = running.mutation("tasks:add");
    const std::string text = "INTERNAL BUG: Dropped unknown Subscriber ID";
    for (const auto *call : {&pending, &queued}) {
        ASSERT_TRUE(finishes(*call));
        const auto error = caught<CoreError>(*call);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), CoreError::Kind::internalError);
        EXPECT_EQ(error->what(), text);
    }
    auto next = subscription.result()->next();
    ASSERT_TRUE(finishes(next));
    EXPECT_FALSE(next.result().has_value());

    // Stopped for good: the connection is closed and not made again; later calls are refused.
    ASSERT_TRUE(server.waitForClose());
    running.send(client_request::Unsubscribe{SubscriberId{78, 0}});
    auto later = running.mutation("tasks:add");
    ASSERT_TRUE(later.isFinished());
    EXPECT_EQ(caught<CoreError>(later)->kind(), CoreError::Kind::internalError);
    EXPECT_EQ(caught<CoreError>(later)->what(), text);
    // A reconnect would come from the worker's timers: the back-off before the reconnect and the
    // back-off before the new connection, both at most backoffMax, or the next silence check.
    const SyncTimings timings = fastTimings();
    runTimersStartedWithin(int(std::chrono::ceil<std::chrono::milliseconds>(2 * timings.backoffMax + timings.tick).count()),
                           running.worker);
    EXPECT_EQ(loggedCount("trying to "), 1) << "the first connection only";
    EXPECT_EQ(server.connectionCount(), 1);
    // Logged once, with its text.
    EXPECT_EQ(loggedCount("The Convex client stopped: " + QString::fromStdString(text)), 1);
    EXPECT_EQ(loggedCount(QString::fromStdString(text)), 1);
}

TEST(SyncWorkerTls, VerifiesTheServerAgainstTheGivenRoots)
{
    QTemporaryDir folder;
    QString failure;
    const auto files = TestCertificates::make(folder.path(), "localhost", "DNS:localhost", &failure);
    ASSERT_TRUE(files) << failure.toStdString();
    QFile certificateFile(files->serverCertificate);
    QFile keyFile(files->serverKey);
    QFile caFile(files->caCertificate);
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly) && caFile.open(QIODevice::ReadOnly));
    Server server;
    ASSERT_TRUE(server.listenSecure(QSslCertificate(certificateFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa)));
    const QList<QSslCertificate> ca = QSslCertificate::fromData(caFile.readAll());

    // Without the throw-away CA the handshake is refused and retried; nothing reaches the server.
    ScopedMessageHandler capture(recordMessage);
    {
        std::lock_guard lock(loggedMutex);
        logged.clear();
    }
    auto untrusted = ConvexClientBuilder(server.deploymentUrl().toStdString()).withTimings(fastTimings()).build();
    ASSERT_TRUE(untrusted.ok());
    // Each attempt sets up its TLS roots anew, which takes a busy machine a second or more.
    EXPECT_TRUE(waitUntil([] { return loggedCount("Convex WebSocketWorker failed") >= 2; }, 20000)) << "refused, then refused again";
    EXPECT_EQ(server.connectionCount(), 0);
    { [[maybe_unused]] auto release = std::move(untrusted).value(); }

    auto trusted = ConvexClientBuilder(server.deploymentUrl().toStdString())
                       .withTimings(fastTimings())
                       .withAdditionalCaCertificatesForTesting(ca)
                       .build();
    ASSERT_TRUE(trusted.ok());
    auto connect = server.nextFrame();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->value("type").toString(), "Connect");
}

TEST(ConvexDeploymentUrl, MapsSchemeAndPath)
{
    const struct {
        const char *input;
        const char *output;
    } cases[] = {
        {"http://example.test:3210", "ws://example.test:3210/api/sync"},
        {"https://example.test/some/path", "wss://example.test/api/sync"},
        {"wss://example.test/api/sync", "wss://example.test/api/sync"},
        {"HTTPS://example.test", "wss://example.test/api/sync"},
        {"ftp://example.test", "Unknown scheme ftp. Expected http or https."},
        {"file:///tmp/x", "Unknown scheme file. Expected http or https."},
    };
    for (const auto &c : cases) {
        auto url = deploymentToWsUrl(QUrl(c.input));
        EXPECT_EQ(url.ok() ? url.value().toString().toStdString() : url.error(), c.output) << c.input;
    }
    EXPECT_FALSE(ConvexClientBuilder("ftp://example.test").build().ok());
}

TEST(ConvexDeprecationNotice, NeedsBothHeadersAsPlainText)
{
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    EXPECT_EQ(deprecationMessage(Headers{{"X-Convex-Deprecation-State", "Deprecated"}, {"x-convex-deprecation-message", "upgrade\tsoon"}}),
              "Deprecated: upgrade\tsoon");
    EXPECT_EQ(deprecationMessage(Headers{{"x-convex-deprecation-state", "Deprecated"}}), std::nullopt);
    EXPECT_EQ(deprecationMessage(Headers{{"x-convex-deprecation-state", "D"}, {"x-convex-deprecation-message", "caf\xC3\xA9"}}),
              std::nullopt);
    EXPECT_EQ(deprecationMessage(Headers{{"x-convex-deprecation-state", "D"}, {"x-convex-deprecation-message", "a\nb"}}), std::nullopt);
}
