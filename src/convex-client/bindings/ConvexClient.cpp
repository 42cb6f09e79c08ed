/*
 * Joins the application's client to the MobileConvexClient core that does the work. Arguments are
 * encoded to texts on the way in, and an adapter turns the core's connection states into the
 * client's signal. Subscriptions are created asynchronously, so attachSubscription links the
 * finished handle, or the failure, to the delivery object.
 */
#include "convex-client/bindings/ConvexClient.h"

namespace convex {

namespace {

// Passes the core's connection states on as the client's signal.
class StateSignalAdapter final : public WebSocketStateSubscriber {
public:
    explicit StateSignalAdapter(ConvexClient *client) : m_client(client) { }
    void onStateChange(WebSocketState state) override { emit m_client->webSocketStateChanged(state); }

private:
    ConvexClient *m_client; // outlives the core, which the client's destructor stops first
};

} // namespace

ConvexClient::ConvexClient(const std::string &deploymentUrl, MobileConvexClientOptions options, QObject *parent)
    : QObject(parent)
    , m_core(std::make_unique<MobileConvexClient>(deploymentUrl, clientId(), std::make_shared<StateSignalAdapter>(this),
                                                  std::move(options)))
{
}

ConvexClient::~ConvexClient()
{
    // Reset in the body, while this object is still a whole ConvexClient, so a state change
    // reported during the core's shutdown still finds a valid signal sender.
    m_core.reset();
}

std::string ConvexClient::clientId()
{
    return "tavo-convex-0.8.7";
}

ArgumentTexts ConvexClient::encode(const ConvexArguments &arguments)
{
    ArgumentTexts texts;
    for (const auto &[name, value] : arguments)
        texts.emplace(name, value.convexEncode());
    return texts;
}

QFuture<void> ConvexClient::setAdminAuth(std::string deployKey)
{
    return m_core->setAdminAuth(std::move(deployKey));
}

QFuture<std::string> ConvexClient::runTestFunction(std::string source, std::string arguments,
                                                   std::optional<std::string> componentId)
{
    return m_core->runTestFunction(std::move(source), std::move(arguments), std::move(componentId));
}

void detail::attachSubscription(QFuture<std::shared_ptr<SubscriptionHandle>> created,
                                std::shared_ptr<ConvexSubscription::Delivery> delivery)
{
    created.then(QtFuture::Launch::Sync, [delivery](QFuture<std::shared_ptr<SubscriptionHandle>> done) {
        try {
            // Rethrows a stored failure, so result() is reached only after success.
            done.waitForFinished();
            delivery->attach(done.result());
        } catch (const ClientError &error) {
            // The original error is wrapped whole: a ServerError with text x becomes an
            // InternalError whose text is ClientError.ServerError(msg: "x").
            delivery->fail(ClientError::internalError(error.debugDescription()));
        }
    });
}

} // namespace convex
