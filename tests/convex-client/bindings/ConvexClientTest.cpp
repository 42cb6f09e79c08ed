#include "convex-client/bindings/ConvexClient.h"
#include "support/ConvexSyncTestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace convex;
using namespace std::chrono_literals;
using Server = ConvexSyncTestServer;

namespace {

MobileConvexClientOptions typedClientOptions()
{
    MobileConvexClientOptions options;
    options.timings.silence = 2000ms;
    options.timings.backoffInitial = 2ms;
    options.timings.backoffMax = 10ms;
    return options;
}

struct TypedClient : ::testing::Test {
    Server server;
    std::unique_ptr<ConvexClient> client;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        client = std::make_unique<ConvexClient>(server.deploymentUrl().toStdString(), typedClientOptions());
    }

    // The next frame of that type; frames of other types before it are passed over.
    QJsonObject expectFrame(const char *type)
    {
        while (auto frame = server.nextFrame()) {
            if (frame->value("type").toString() == QLatin1String(type))
                return *frame;
        }
        ADD_FAILURE() << "no " << type << " frame";
        return {};
    }
    void answerMutation(const QJsonValue &result)
    {
        server.sendMutationResponse(quint32(expectFrame("Mutation").value("requestId").toInt()), result);
        server.sendTransition();
    }
};

// A subscription without a context, its callbacks on the client's thread: the client hands results
// over in the order the server sent them, so once a marker value has arrived here, whatever the
// server sent before it has been handed over too. Waiting for it runs no events on this thread.
class Marker {
public:
    Marker(ConvexClient &client, TypedClient &test) : m_test(test)
    {
        m_subscription = client.subscribe<ConvexResultValue>(
            "tasks:marker", {}, nullptr,
            [this](const ConvexResultValue &value) {
                std::lock_guard lock(m_mutex);
                m_seen = *value.numberValue();
                m_arrived.notify_all();
            },
            [](const ClientError &error) { ADD_FAILURE() << error.text(); });
        // Frames about earlier queries may come first.
        for (QJsonObject added; (added = test.expectFrame("ModifyQuerySet").value("modifications")[0].toObject()).size();) {
            if (added.value("type") == "Add" && added.value("udfPath") == "tasks:marker") {
                m_queryId = quint32(added.value("queryId").toInt());
                return;
            }
        }
        ADD_FAILURE() << "the marker was never announced";
    }

    // Sends the next marker value in a transition of its own and blocks until the client has handed it over.
    bool passAfterEverythingSent()
    {
        const double value = ++m_sent;
        m_test.server.sendTransition({ConvexSyncTestServer::queryUpdated(m_queryId, value)});
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, 5s, [&] { return m_seen == value; });
    }

private:
    TypedClient &m_test;
    quint32 m_queryId = 0;
    std::shared_ptr<ConvexSubscription> m_subscription;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    double m_seen = 0;
    double m_sent = 0;
};

} // namespace

TEST_F(TypedClient, EncodesArgumentsAndDecodesResults)
{
    std::atomic<int> states = 0;
    QObject::connect(client.get(), &ConvexClient::webSocketStateChanged, client.get(), [&](WebSocketState) { ++states; });
    auto page = client->query("_system/frontend/paginatedTableDocuments",
                              {{"table", "users"}, {"numItems", 25.0f}, {"cursor", ConvexEncodable()}, {"n", 3L}});
    expectFrame("Connect");
    EXPECT_EQ(server.current().request.rawHeader("Convex-Client"), QByteArray::fromStdString(ConvexClient::clientId()));
    const QJsonObject arguments = expectFrame("ModifyQuerySet").value("modifications")[0]["args"][0].toObject();
    EXPECT_EQ(arguments.value("table").toString(), "users");
    EXPECT_EQ(arguments.value("numItems").toDouble(), 25.0);
    EXPECT_TRUE(arguments.value("cursor").isNull());
    EXPECT_EQ(arguments.value("n").toObject().value("$integer").toString(), "AwAAAAAAAAA=");
    server.sendTransition({Server::queryUpdated(0, QJsonObject{{"page", QJsonArray{1.0}}, {"totalCount", Server::integer(1)}})});
    ASSERT_TRUE(finishes(page));
    EXPECT_EQ((*page.result()["totalCount"]).intValue(), 1);
    EXPECT_TRUE(waitUntil([&] { return states > 0; }));

    // Without a result type the function's answer is not read, whatever it is.
    auto withoutResult = client->mutation<void>("tasks:add", {});
    answerMutation(QJsonObject{{"id", 1.0}});
    ASSERT_TRUE(finishes(withoutResult));
    EXPECT_NO_THROW(withoutResult.waitForFinished());

    auto wrongType = client->mutation<std::optional<std::string>>("tasks:add", {});
    answerMutation(QJsonObject{{"id", 1.0}});
    ASSERT_TRUE(finishes(wrongType));
    EXPECT_THROW(wrongType.waitForFinished(), ConvexDecodingError);

    auto failing = client->mutation("tasks:add", {});
    server.sendMutationResponse(quint32(expectFrame("Mutation").value("requestId").toInt()), "no", false);
    ASSERT_TRUE(finishes(failing));
    EXPECT_THROW(failing.waitForFinished(), ClientError);
}

TEST_F(TypedClient, SubscriptionsReachTheirContextUntilCancelled)
{
    QObject owner;
    std::vector<std::string> updates;
    std::vector<ClientError> errors;
    auto subscription = client->subscribe<CanonicalConvexResult>(
        "tasks:list", {}, &owner, [&](const CanonicalConvexResult &result) { updates.push_back(result.canonicalJson); },
        [&](const ClientError &error) { errors.push_back(error); });
    expectFrame("Connect");
    expectFrame("ModifyQuerySet");
    server.sendTransition({Server::queryUpdated(0, QJsonObject{{"b", 1.0}, {"a", Server::integer(2)}})});
    ASSERT_TRUE(waitUntil([&] { return updates.size() == 1; }));
    EXPECT_EQ(updates[0], R"({"a":{"$integer":"AgAAAAAAAAA="},"b":1.0})");
    Marker marker(*client, *this);

    // Results that arrive while the owner's thread (this one) runs no events: the latest wins.
    server.sendTransition({Server::queryUpdated(0, 1.0)});
    server.sendTransition({Server::queryUpdated(0, 2.0)});
    ASSERT_TRUE(marker.passAfterEverythingSent());
    EXPECT_EQ(updates.size(), 1u) << "handed over on the owner's thread only";
    runQueuedEvents();
    ASSERT_EQ(updates.size(), 2u) << "one delivery for both results";
    EXPECT_EQ(updates.back(), "2.0");

    // Once cancel has returned here, nothing more is handed over, not even what was on its way.
    server.sendTransition({Server::queryUpdated(0, 3.0)});
    ASSERT_TRUE(marker.passAfterEverythingSent());
    subscription->cancel();
    EXPECT_EQ(expectFrame("ModifyQuerySet").value("modifications")[0]["type"].toString(), "Remove");
    runQueuedEvents();
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(TypedClient, AnErrorOrAnUndecodableValueEndsTheSubscription)
{
    // Without a context the callbacks run on the client's thread.
    std::mutex mutex;
    std::vector<double> values;
    std::vector<ClientError> errors;
    const auto counts = [&] {
        std::lock_guard lock(mutex);
        return std::pair(values.size(), errors.size());
    };
    auto onError = [&](const ClientError &error) {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    };
    auto failing = client->subscribe<ConvexResultValue>(
        "tasks:list", {}, nullptr,
        [&](const ConvexResultValue &value) {
            std::lock_guard lock(mutex);
            values.push_back(*value.numberValue());
        },
        onError);
    auto undecodable = client->subscribe<std::string>("tasks:count", {}, nullptr, [](const std::string &) {}, onError);
    expectFrame("Connect");
    expectFrame("ModifyQuerySet");
    expectFrame("ModifyQuerySet");
    server.sendTransition({Server::queryUpdated(0, 1.0), Server::queryUpdated(1, 5.0)});
    ASSERT_TRUE(waitUntil([&] { return counts() == std::pair<std::size_t, std::size_t>(1, 1); }));
    EXPECT_EQ(errors[0].kind(), ClientError::Kind::internalError);
    server.sendTransition({Server::queryFailed(0, "Uncaught", QJsonObject{{"code", "E"}})});
    ASSERT_TRUE(waitUntil([&] { return counts().second == 2; }));
    EXPECT_EQ(errors[1], ClientError::convexError(R"({"code":"E"})"));
    Marker marker(*client, *this);
    server.sendTransition({Server::queryUpdated(0, 2.0)});
    ASSERT_TRUE(marker.passAfterEverythingSent());
    EXPECT_EQ(counts(), (std::pair<std::size_t, std::size_t>(1, 2))) << "the ended subscription hears nothing more";

    // A subscription the core refuses fails with the refusal's description.
    auto refused = client->subscribe<ConvexResultValue>("tasks:", {}, nullptr, [](const ConvexResultValue &) {}, onError);
    ASSERT_TRUE(waitUntil([&] { return counts().second == 3; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(errors[2].text().rfind("ClientError.InternalError(msg: ", 0), 0u);
}

TEST_F(TypedClient, ASubscriptionCancelledBeforeItsSetUpEndedIsUnsubscribed)
{
    // Without a context the callbacks run on the client's thread: the first update holds it there,
    // so the cancel below surely comes before the core's handle is attached.
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;
    std::atomic<int> updates = 0;
    auto holder = client->subscribe<ConvexResultValue>(
        "tasks:list", {}, nullptr,
        [&](const ConvexResultValue &) {
            ++updates;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return !holding; });
        },
        [](const ClientError &) {});
    expectFrame("Connect");
    expectFrame("ModifyQuerySet");
    server.sendTransition({Server::queryUpdated(0, 1.0)});
    ASSERT_TRUE(waitUntil([&] { return updates == 1; }));

    auto cancelled = client->subscribe<ConvexResultValue>("tasks:count", {}, nullptr, [](const ConvexResultValue &) {},
                                                          [](const ClientError &) {});
    cancelled->cancel();
    {
        std::lock_guard lock(mutex);
        holding = false;
    }
    released.notify_all();
    const QJsonObject added = expectFrame("ModifyQuerySet").value("modifications")[0].toObject();
    EXPECT_EQ(added.value("type").toString(), "Add");
    EXPECT_EQ(added.value("udfPath").toString(), "tasks:count");
    const QJsonObject removed = expectFrame("ModifyQuerySet").value("modifications")[0].toObject();
    EXPECT_EQ(removed.value("type").toString(), "Remove");
    EXPECT_EQ(removed.value("queryId"), added.value("queryId"));
    // The holder's own removal is the next frame: nothing more about the cancelled query came first.
    holder->cancel();
    const std::optional<QJsonObject> next = server.nextFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value("type").toString(), "ModifyQuerySet");
    const QJsonObject holderRemoved = next->value("modifications")[0].toObject();
    EXPECT_EQ(holderRemoved.value("type").toString(), "Remove");
    EXPECT_NE(holderRemoved.value("queryId"), added.value("queryId"));
}
