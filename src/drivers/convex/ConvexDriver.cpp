// The session of ConvexDriver: its client of the selected deployment, connecting, switching
// deployments and the errors of its function calls.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace convex_driver_detail;
using convex::ConvexArguments;
using convex::ConvexResultValue;

namespace convex_driver_detail {

DatabaseError failure(DatabaseError::Code code, const QString &message)
{
    return DatabaseError(code, message);
}

// Unwraps a result that carries its payload under "value": {"value": {"page": []}} gives {"page":
// []}, and a map without that key is returned as it is. A result that is not a map, or a "value"
// that is not one, gives an empty map.
QVariantMap responseBody(const QVariant &result)
{
    const QVariantMap object = result.toMap();
    if (result.typeId() == QMetaType::QVariantMap && object.contains(QStringLiteral("value")))
        return object.value(QStringLiteral("value")).toMap();
    return object;
}

// An object comes back as a QVariantMap and an array as a QVariantList, so the caller can tell
// them apart by type. Text that does not parse gives none rather than an exception.
std::optional<QVariant> parseJsonContainer(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QVariant(document.object().toVariantMap()) : QVariant(document.array().toVariantList());
}

ConvexArguments componentArguments(const std::optional<QString> &componentId)
{
    ConvexArguments arguments;
    // An unset id and an empty one are treated alike: the argument is left out instead of being
    // sent empty.
    if (componentId && !componentId->isEmpty())
        arguments.emplace("componentId", componentId->toStdString());
    return arguments;
}

} // namespace convex_driver_detail

namespace {

const QString getVersion = QStringLiteral("_system/frontend/getVersion");

} // namespace

ConvexDriver::ConvexDriver() : ConvexDriver(Endpoints{}) { }

ConvexDriver::ConvexDriver(Endpoints endpoints) : m_endpoints(std::move(endpoints)), m_state(std::make_shared<State>())
{
    // Filled in once here, so later code can call the clock without checking whether it is set.
    if (!m_endpoints.clock)
        m_endpoints.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

ConvexDriver::~ConvexDriver()
{
    // Ends the live queries and releases the client while the driver's members still exist.
    disconnect();
}

// Hands out a shared pointer, so a client in use stays alive when another thread switches
// deployments or disconnects meanwhile. The lock ends with the lookup; callers wait for results
// without it.
std::shared_ptr<convex::ConvexClient> ConvexDriver::requireClient(const QString &message) const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->isConnected || !m_state->client)
        throw failure(DatabaseError::Code::connectionFailed, message);
    return m_state->client;
}

QString ConvexDriver::deploymentUrl(const QString &label) const
{
    return m_endpoints.deploymentScheme + label + m_endpoints.deploymentSuffix;
}

// Guards the deploy key: makeClient calls this before it builds a client. The URL must be exactly
// scheme, label and suffix, and the host that QUrl parses from it must be the same label with the
// expected host suffix.
QString ConvexDriver::checkedDeploymentUrl(const DatabaseWrapper &deployment) const
{
    static const QRegularExpression labelPattern(QStringLiteral("^[a-z0-9-]+$"));
    const QString url = deployment.deploymentUrl.value_or(QString());
    const QString expectedHostSuffix = QUrl(m_endpoints.deploymentScheme + QStringLiteral("x") + m_endpoints.deploymentSuffix).host().mid(1);
    const QUrl parsed(url);
    const QString host = parsed.host();
    const bool schemeFits = url.startsWith(m_endpoints.deploymentScheme) && url.endsWith(m_endpoints.deploymentSuffix);
    const QString label = schemeFits ? url.mid(m_endpoints.deploymentScheme.size(),
                                               url.size() - m_endpoints.deploymentScheme.size() - m_endpoints.deploymentSuffix.size())
                                     : QString();
    if (!schemeFits || !labelPattern.match(label).hasMatch() || !parsed.isValid() || !host.endsWith(expectedHostSuffix)
        || host != label + expectedHostSuffix)
        throw failure(DatabaseError::Code::configurationError,
                      QStringLiteral("Deployment '%1' has no valid Convex address; the deploy key is not sent to it").arg(deployment.name));
    return url;
}

// Builds and authenticates a client without storing it; the caller passes it to adoptClient. When
// this throws, the current client and its subscriptions are untouched.
std::shared_ptr<convex::ConvexClient> ConvexDriver::makeClient(const DatabaseWrapper &deployment) const
{
    const QString url = checkedDeploymentUrl(deployment);
    auto client = std::make_shared<convex::ConvexClient>(url.toStdString(), m_endpoints.clientOptions);
    std::optional<QString> key;
    {
        std::lock_guard lock(m_state->mutex);
        key = m_state->accessToken;
    }
    // Waits with the mutex released, since this takes a round trip to the deployment.
    waitFor(client->setAdminAuth(key.value_or(QString()).toStdString()), QStringLiteral("the admin authentication"));
    return client;
}

// A new client replaces the old one with everything that belonged to it.
void ConvexDriver::adoptClient(std::shared_ptr<convex::ConvexClient> client)
{
    // The subscriptions belong to the client being replaced, so they end before the new one is in
    // place.
    cancelAllSubscriptions();
    std::shared_ptr<convex::ConvexClient> previous;
    {
        std::lock_guard lock(m_state->mutex);
        previous = std::exchange(m_state->client, std::move(client));
        // A generation number read before the swap no longer matches after it. The caches below go
        // in the same locked step, so no one sees the new client together with the old
        // deployment's schemas, component ids or cursors.
        ++m_state->clientGeneration;
        m_state->schemaCache.clear();
        m_state->componentIdMapping.clear();
        m_state->componentsLoaded = false;
        m_state->componentsFetch.reset();
        m_state->tablePageCursors.clear();
        m_state->lastSubscriptionPayloadHash.clear();
    }
    previous.reset(); // released outside the lock: it joins its thread
}

void ConvexDriver::cancelAllSubscriptions()
{
    QHash<QUuid, State::Subscription> ended;
    {
        std::lock_guard lock(m_state->mutex);
        // Taken out of the state under the lock and cancelled after it is released, because the
        // client's thread uses the same mutex. A second call finds an empty table and does
        // nothing.
        ended.swap(m_state->subscriptions);
        m_state->lastSubscriptionPayloadHash.clear();
    }
    for (const State::Subscription &subscription : std::as_const(ended))
        subscription.live->cancel();
}

// Runs in a fixed order: read the text, store the key and project, load the deployments, choose
// one, authenticate, and only then report the driver as connected. The key must be stored before
// loadDeployments and makeClient, which both read it from the state.
DatabaseWrapper ConvexDriver::connect(const QString &connectionString)
{
    if (connectionString.isEmpty())
        throw failure(DatabaseError::Code::configurationError, QStringLiteral("Access token is required for Convex connection"));
    const std::optional<QString> target = ConvexConnectionText::parseTarget(connectionString);
    // The part from the first "#" on is cut off, so the target does not end up in the base64
    // metadata.
    const ConvexAccessToken token = ConvexConnectionText::parseAccessToken(connectionString.section(QLatin1Char('#'), 0, 0));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->accessToken = token.deployKey;
    }
    // A bare deploy key ends here: without metadata there is no project id to load deployments
    // for.
    if (!token.metadata)
        throw failure(DatabaseError::Code::configurationError,
                      QStringLiteral("Embedded Convex token metadata missing. Please re-authorize and try again."));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->teamName = token.metadata->teamName;
        m_state->projectId = token.metadata->projectId;
        m_state->projectName = token.metadata->projectName;
    }
    const QList<DatabaseWrapper> deployments = loadDeployments(token.metadata->deployments, token.metadata->projectId);
    if (deployments.isEmpty())
        throw failure(DatabaseError::Code::connectionFailed, QStringLiteral("No deployments found"));
    // The list is sorted by deployment type, so without a target the first type wins, "dev" before
    // "prod". A target that matches nothing also falls back to this one without an error.
    DatabaseWrapper chosen = deployments.first();
    if (target) {
        const auto match = std::find_if(deployments.cbegin(), deployments.cend(), [&](const DatabaseWrapper &deployment) {
            // The shown name is tried first over the whole list, and the label of the URL only if
            // no name matches.
            return deployment.name == *target;
        });
        if (match != deployments.cend())
            chosen = *match;
        else if (const auto byLabel = std::find_if(deployments.cbegin(), deployments.cend(),
                                                   [&](const DatabaseWrapper &deployment) {
                                                       return deployment.deploymentUrl == deploymentUrl(*target);
                                                   });
                 byLabel != deployments.cend())
            chosen = *byLabel;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->selectedDeployment = chosen;
    }
    adoptClient(makeClient(chosen));
    {
        std::lock_guard lock(m_state->mutex);
        // Set after the client is in place; on a first connect, requireClient and listDatabases
        // refuse calls until this point.
        m_state->isConnected = true;
    }
    startWarmUp();
    return chosen;
}

// Returns the state to that of a new driver, apart from the generation, which moves on. It can be
// called repeatedly or without a connection, as the destructor does, since clearing empty state
// has no effect.
void ConvexDriver::disconnect()
{
    cancelAllSubscriptions();
    std::shared_ptr<convex::ConvexClient> previous;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->accessToken.reset();
        m_state->projectName.reset();
        m_state->teamName.reset();
        m_state->projectId.reset();
        m_state->deployments.clear();
        m_state->selectedDeployment.reset();
        previous = std::exchange(m_state->client, nullptr);
        ++m_state->clientGeneration;
        m_state->schemaCache.clear();
        m_state->lastSubscriptionPayloadHash.clear();
        m_state->componentIdMapping.clear();
        m_state->componentsLoaded = false;
        m_state->componentsFetch.reset();
        m_state->tablePageCursors.clear();
        m_state->isConnected = false;
    }
    // Releasing the client joins its thread, which may be waiting for m_state->mutex to deliver a
    // page. Doing it inside the block above could hang.
    previous.reset();
}

// Tests by ending the session and connecting again to the same deployment, so live subscriptions
// are lost. Key, target and metadata have to be collected first, because disconnect clears them.
void ConvexDriver::testConnection()
{
    std::optional<QString> text;
    std::optional<QString> target;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->accessToken)
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("No access token available for reconnection"));
        if (m_state->selectedDeployment)
            target = m_state->selectedDeployment->name;
    }
    // The deploy key alone cannot connect: the text is rebuilt with its metadata first.
    text = accessTokenWithMetadata();
    // No metadata is available when the project id is unknown. The bare key is then used, and
    // connect reports the missing metadata.
    if (!text) {
        std::lock_guard lock(m_state->mutex);
        text = m_state->accessToken;
    }
    // A selected deployment named "prod" adds "#target=prod", which makes connect return to it
    // instead of taking the first in the list.
    const QString connectionText = *text + (target ? QStringLiteral("#target=") + *target : QString());
    disconnect();
    connect(connectionText);
}

void ConvexDriver::ping(const QString &)
{
    throw failure(DatabaseError::Code::notImplemented, QStringLiteral("Driver does not support this"));
}

std::pair<QString, DatabaseType> ConvexDriver::serverVersion()
{
    const auto client = requireClient(notConnectedOrNoClient);
    const ConvexResultValue result = waitFor(client->query(getVersion.toStdString()), getVersion);
    // A result that is not a string is shown by its description, so a null result is caught by the
    // check for "null" below.
    const QString text = result.stringValue() ? QString::fromStdString(*result.stringValue()) : QString::fromStdString(result.description());
    if (text.isEmpty() || text == QLatin1String("null"))
        throw operationFailed(QStringLiteral("The deployment did not report its version"));
    // Strips the quotes at both ends: for "1.24.0" in quotes, eight characters long, first stops
    // at 1 and last at 7, leaving six. The bounds keep first from passing last, so text made only
    // of quotes gives an empty string.
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first) == QLatin1Char('"'))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char('"'))
        --last;
    return {text.mid(first, last - first), DatabaseType::convex};
}

void ConvexDriver::selectDatabase(const QString &name)
{
    DatabaseWrapper chosen;
    bool hasKey = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->isConnected)
            throw failure(DatabaseError::Code::connectionFailed, notConnected);
        // By the shown name, or by the deployment's own name (the label of its URL).
        const auto match = std::find_if(m_state->deployments.cbegin(), m_state->deployments.cend(), [&](const DatabaseWrapper &d) {
            return d.name == name || d.deploymentUrl == deploymentUrl(name);
        });
        if (match == m_state->deployments.cend())
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("Deployment '") + name + QStringLiteral("' not found"));
        // Copied, because the list may be replaced by a refresh once the lock is released.
        chosen = *match;
        hasKey = m_state->accessToken.has_value();
    }
    // Without a key there is nothing to authenticate with, so only the selection is recorded and
    // the current client stays.
    if (!hasKey) {
        std::lock_guard lock(m_state->mutex);
        m_state->selectedDeployment = chosen;
        return;
    }
    // Only a deployment the driver could authenticate with becomes the selected one.
    std::shared_ptr<convex::ConvexClient> client = makeClient(chosen);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->selectedDeployment = chosen;
    }
    // Follows a successful makeClient. A deployment that refuses the key leaves the previous
    // selection, client and subscriptions working.
    adoptClient(std::move(client));
    startWarmUp();
}

std::optional<QString> ConvexDriver::currentEnvironment()
{
    // Gives the URL of the selected deployment, not its shown name, and none when nothing is
    // selected.
    std::lock_guard lock(m_state->mutex);
    return m_state->selectedDeployment ? m_state->selectedDeployment->deploymentUrl : std::nullopt;
}

std::optional<DatabaseWrapper> ConvexDriver::selectedDeployment() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->selectedDeployment;
}

// Turns a client error into one message for the user. An error of kind convexError carries a JSON
// payload, of which a plain string is unquoted; for other kinds the first line is kept, without
// its prefix.
QString ConvexDriver::functionErrorMessage(const convex::ClientError &error)
{
    const QString text = QString::fromStdString(error.text());
    if (error.kind() == convex::ClientError::Kind::convexError) {
        // The brackets make an array of the text, since QJsonDocument expects an object or array
        // at the top. The quoted string "Table is full" parses as its single element and loses its
        // quotes, while an object such as {"code": 1} is returned as JSON text.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
        if (document.isArray() && document.array().size() == 1 && document.array().first().isString())
            return document.array().first().toString();
        return text;
    }
    QString message = text;
    // Cuts off what follows the first line, such as a stack trace: "Uncaught Error: No such
    // table", a newline and "at handler" end up as "No such table".
    if (const qsizetype newline = message.indexOf(u'\n'); newline >= 0)
        message = message.left(newline).trimmed();
    if (message.startsWith(QLatin1String("Uncaught Error: ")))
        message = message.mid(16);
    return message;
}
