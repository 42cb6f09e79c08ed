#pragma once

#include "convex-client/bindings/ConvexEncodable.h"
#include "convex-client/bindings/ConvexResultDecoding.h"
#include "convex-client/bindings/ConvexSubscription.h"
#include "convex-client/bindings/MobileConvexClient.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace convex {

// The application's client of one Convex deployment: typed arguments in, results decoded into the
// type each call names (ConvexResultValue unless told otherwise), live queries as subscriptions and
// connection states as a signal. Calls may come from any thread; their futures complete on the
// client's own thread, so a blocking caller may simply wait on them. A failed call holds a
// ClientError, or a ConvexDecodingError when its result does not decode.
class ConvexClient : public QObject {
    Q_OBJECT
public:
    explicit ConvexClient(const std::string &deploymentUrl, MobileConvexClientOptions options = {}, QObject *parent = nullptr);
    ~ConvexClient() override;

    // The "Convex-Client" header every client sends.
    static std::string clientId();

    template <typename T = ConvexResultValue>
    QFuture<T> query(std::string name, ConvexArguments arguments = {});
    // With T void the result is not read: the call succeeds whatever the function returned.
    template <typename T = ConvexResultValue>
    QFuture<T> mutation(std::string name, ConvexArguments arguments = {});
    template <typename T = ConvexResultValue>
    QFuture<T> action(std::string name, ConvexArguments arguments = {});

    // Returns at once; see ConvexSubscription for where and when the callbacks run.
    template <typename T = ConvexResultValue>
    std::shared_ptr<ConvexSubscription> subscribe(std::string name, ConvexArguments arguments, QObject *context,
                                                  std::function<void(const T &)> onUpdate,
                                                  std::function<void(const ClientError &)> onError);

    // Authenticates the connection as administrator and keeps the key for runTestFunction.
    QFuture<void> setAdminAuth(std::string deployKey);
    // The JSON text of the module's value; `arguments` is one JSON text.
    QFuture<std::string> runTestFunction(std::string source, std::string arguments,
                                         std::optional<std::string> componentId = std::nullopt);

signals:
    // From the client's thread, once the first call has started the connection.
    void webSocketStateChanged(convex::WebSocketState state);

protected:
    MobileConvexClient &core() { return *m_core; }

private:
    static ArgumentTexts encode(const ConvexArguments &arguments);
    template <typename T>
    static QFuture<T> decoded(QFuture<std::string> reply);

    std::unique_ptr<MobileConvexClient> m_core;
};

template <typename T>
QFuture<T> ConvexClient::decoded(QFuture<std::string> reply)
{
    return reply.then(QtFuture::Launch::Sync, [](QFuture<std::string> done) -> T {
        std::string text = done.result(); // rethrows the ClientError
        if constexpr (!std::is_void_v<T>)
            return decodeConvexResult<T>(text);
    });
}

template <typename T>
QFuture<T> ConvexClient::query(std::string name, ConvexArguments arguments)
{
    return decoded<T>(m_core->query(std::move(name), encode(arguments)));
}

template <typename T>
QFuture<T> ConvexClient::mutation(std::string name, ConvexArguments arguments)
{
    return decoded<T>(m_core->mutation(std::move(name), encode(arguments)));
}

template <typename T>
QFuture<T> ConvexClient::action(std::string name, ConvexArguments arguments)
{
    return decoded<T>(m_core->action(std::move(name), encode(arguments)));
}

namespace detail {

// Hands the core's texts to a ConvexSubscription as decoded values.
template <typename T>
class DecodingSubscriber final : public QuerySubscriber {
public:
    DecodingSubscriber(std::weak_ptr<ConvexSubscription::Delivery> delivery, std::function<void(const T &)> onUpdate)
        : m_delivery(std::move(delivery)), m_onUpdate(std::move(onUpdate))
    {
    }
    void onUpdate(const std::string &value) override
    {
        auto delivery = m_delivery.lock();
        if (!delivery)
            return;
        try {
            delivery->deliver([onUpdate = m_onUpdate, decoded = decodeConvexResult<T>(value)] { onUpdate(decoded); });
        } catch (const ConvexDecodingError &error) {
            delivery->fail(ClientError::internalError(error.what()));
        }
    }
    void onError(const std::string &message, const std::optional<std::string> &value) override
    {
        if (auto delivery = m_delivery.lock())
            delivery->fail(value ? ClientError::convexError(*value) : ClientError::serverError(message));
    }

private:
    std::weak_ptr<ConvexSubscription::Delivery> m_delivery;
    std::function<void(const T &)> m_onUpdate;
};

void attachSubscription(QFuture<std::shared_ptr<SubscriptionHandle>> created,
                        std::shared_ptr<ConvexSubscription::Delivery> delivery);

} // namespace detail

template <typename T>
std::shared_ptr<ConvexSubscription> ConvexClient::subscribe(std::string name, ConvexArguments arguments, QObject *context,
                                                            std::function<void(const T &)> onUpdate,
                                                            std::function<void(const ClientError &)> onError)
{
    auto subscription = std::make_shared<ConvexSubscription>(context, std::move(onError));
    auto subscriber = std::make_shared<detail::DecodingSubscriber<T>>(subscription->delivery(), std::move(onUpdate));
    detail::attachSubscription(m_core->subscribe(std::move(name), encode(arguments), std::move(subscriber)),
                               subscription->delivery());
    return subscription;
}

} // namespace convex
