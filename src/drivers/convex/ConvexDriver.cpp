#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexFilterClauses.h"
#include "drivers/convex/ConvexManagementClient.h"
#include "drivers/convex/ConvexPrompts.h"

#include <QCollator>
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

QVariantMap responseBody(const QVariant &result)
{
    const QVariantMap object = result.toMap();
    if (result.typeId() == QMetaType::QVariantMap && object.contains(QStringLiteral("value")))
        return object.value(QStringLiteral("value")).toMap();
    return object;
}

std::optional<QVariant> parseJsonContainer(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QVariant(document.object().toVariantMap()) : QVariant(document.array().toVariantList());
}

} // namespace convex_driver_detail

namespace {

const QString getVersion = QStringLiteral("_system/frontend/getVersion");
const QString getTableMapping = QStringLiteral("_system/frontend/getTableMapping");
const QString getSchemas = QStringLiteral("_system/frontend/getSchemas");
const QString componentsList = QStringLiteral("_system/frontend/components:list");
const QString indexesFunction = QStringLiteral("_system/frontend/indexes");
const QString addDocument = QStringLiteral("_system/frontend/addDocument");
const QString patchDocumentsFields = QStringLiteral("_system/frontend/patchDocumentsFields");
const QString deleteDocuments = QStringLiteral("_system/frontend/deleteDocuments");

const QString collectionManagementMessage = QStringLiteral("Collection management not yet implemented for Convex");

ConvexArguments componentArguments(const std::optional<QString> &componentId)
{
    ConvexArguments arguments;
    if (componentId && !componentId->isEmpty())
        arguments.emplace("componentId", componentId->toStdString());
    return arguments;
}

// Stable, by deployment type, localized and case-insensitive: "dev" before "preview" before "prod".
template <typename T, typename Type>
void sortByDeploymentType(QList<T> &records, Type typeOf)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(records.begin(), records.end(),
                     [&](const T &a, const T &b) { return collator.compare(typeOf(a), typeOf(b)) < 0; });
}

// Titles are for showing; a title two deployments share gets the deployment's own name after it.
void makeTitlesDistinct(QList<DatabaseWrapper> &deployments, const QStringList &labels)
{
    QHash<QString, int> uses;
    for (const DatabaseWrapper &deployment : std::as_const(deployments))
        ++uses[deployment.name];
    for (qsizetype i = 0; i < deployments.size(); ++i)
        if (uses.value(deployments[i].name) > 1 || deployments[i].name.isEmpty())
            deployments[i].name = deployments[i].name.isEmpty() ? labels.at(i) : deployments[i].name + QStringLiteral(" (") + labels.at(i) + u')';
}

QString plainText(const QVariant &value)
{
    return ConvexValues::description(value);
}

} // namespace

// MARK: - Construction

ConvexDriver::ConvexDriver() : ConvexDriver(Endpoints{}) { }

ConvexDriver::ConvexDriver(Endpoints endpoints) : m_endpoints(std::move(endpoints)), m_state(std::make_shared<State>())
{
    if (!m_endpoints.clock)
        m_endpoints.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

ConvexDriver::~ConvexDriver()
{
    disconnect();
}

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

std::shared_ptr<convex::ConvexClient> ConvexDriver::makeClient(const DatabaseWrapper &deployment) const
{
    const QString url = checkedDeploymentUrl(deployment);
    auto client = std::make_shared<convex::ConvexClient>(url.toStdString(), m_endpoints.clientOptions);
    std::optional<QString> key;
    {
        std::lock_guard lock(m_state->mutex);
        key = m_state->accessToken;
    }
    waitFor(client->setAdminAuth(key.value_or(QString()).toStdString()), QStringLiteral("the admin authentication"));
    return client;
}

// A new client replaces the old one with everything that belonged to it.
void ConvexDriver::adoptClient(std::shared_ptr<convex::ConvexClient> client)
{
    cancelAllSubscriptions();
    std::shared_ptr<convex::ConvexClient> previous;
    {
        std::lock_guard lock(m_state->mutex);
        previous = std::exchange(m_state->client, std::move(client));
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
        ended.swap(m_state->subscriptions);
        m_state->lastSubscriptionPayloadHash.clear();
    }
    for (const State::Subscription &subscription : std::as_const(ended))
        subscription.live->cancel();
}

// MARK: - Lifecycle

DatabaseWrapper ConvexDriver::connect(const QString &connectionString)
{
    if (connectionString.isEmpty())
        throw failure(DatabaseError::Code::configurationError, QStringLiteral("Access token is required for Convex connection"));
    const std::optional<QString> target = ConvexConnectionText::parseTarget(connectionString);
    const ConvexAccessToken token = ConvexConnectionText::parseAccessToken(connectionString.section(QLatin1Char('#'), 0, 0));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->accessToken = token.deployKey;
    }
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
    DatabaseWrapper chosen = deployments.first();
    if (target) {
        const auto match = std::find_if(deployments.cbegin(), deployments.cend(), [&](const DatabaseWrapper &deployment) {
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
        m_state->isConnected = true;
    }
    startWarmUp();
    return chosen;
}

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
    previous.reset();
}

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
    if (!text) {
        std::lock_guard lock(m_state->mutex);
        text = m_state->accessToken;
    }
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
    const QString text = result.stringValue() ? QString::fromStdString(*result.stringValue()) : QString::fromStdString(result.description());
    if (text.isEmpty() || text == QLatin1String("null"))
        throw operationFailed(QStringLiteral("The deployment did not report its version"));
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
        chosen = *match;
        hasKey = m_state->accessToken.has_value();
    }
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
    adoptClient(std::move(client));
    startWarmUp();
}

std::optional<QString> ConvexDriver::currentEnvironment()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->selectedDeployment ? m_state->selectedDeployment->deploymentUrl : std::nullopt;
}

std::optional<DatabaseWrapper> ConvexDriver::selectedDeployment() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->selectedDeployment;
}

QList<DatabaseWrapper> ConvexDriver::listDatabases()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->isConnected)
        throw failure(DatabaseError::Code::connectionFailed, notConnected);
    return m_state->deployments;
}

QList<DatabaseWrapper> ConvexDriver::listDatabasesWithMetadata()
{
    return listDatabases();
}

// MARK: - Deployments

QList<DatabaseWrapper> ConvexDriver::listedDeployments(qint64 projectId) const
{
    QString key;
    {
        std::lock_guard lock(m_state->mutex);
        key = m_state->accessToken.value_or(QString());
    }
    ConvexManagementClient management(key, QString(), m_endpoints.managementApiBaseUrl, m_endpoints.callTimeLimit);
    QList<ConvexDeployment> records = management.listDeployments(projectId);
    sortByDeploymentType(records, [](const ConvexDeployment &record) { return record.deploymentType; });
    QList<DatabaseWrapper> deployments;
    QStringList labels;
    for (const ConvexDeployment &record : std::as_const(records)) {
        DatabaseWrapper wrapper;
        wrapper.name = ConvexConnectionText::deploymentTitle(record);
        wrapper.deploymentType = record.deploymentType;
        wrapper.projectId = record.projectId;
        wrapper.deploymentUrl = deploymentUrl(record.name);
        deployments.append(wrapper);
        labels.append(record.name);
    }
    makeTitlesDistinct(deployments, labels);
    return deployments;
}

QList<DatabaseWrapper> ConvexDriver::loadDeployments(const std::optional<QList<ConvexEmbeddedDeployment>> &embedded, qint64 projectId)
{
    QList<DatabaseWrapper> deployments;
    if (!embedded || embedded->isEmpty()) {
        try {
            deployments = listedDeployments(projectId);
        } catch (const ConvexError &error) {
            throw error.databaseError();
        }
    } else {
        QList<ConvexEmbeddedDeployment> entries = *embedded;
        sortByDeploymentType(entries, [](const ConvexEmbeddedDeployment &entry) { return entry.deploymentType; });
        for (const ConvexEmbeddedDeployment &entry : std::as_const(entries)) {
            DatabaseWrapper wrapper;
            wrapper.name = entry.name;
            wrapper.deploymentType = entry.deploymentType;
            wrapper.projectId = entry.projectId;
            wrapper.deploymentUrl = deploymentUrl(entry.deploymentId);
            deployments.append(wrapper);
        }
    }
    std::lock_guard lock(m_state->mutex);
    m_state->deployments = deployments;
    return deployments;
}

QList<DatabaseWrapper> ConvexDriver::refreshDeployments()
{
    std::optional<qint64> projectId;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->accessToken)
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("No access token available"));
        if (!m_state->projectId)
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("No project ID available"));
        projectId = m_state->projectId;
    }
    QList<DatabaseWrapper> deployments;
    try {
        deployments = listedDeployments(*projectId);
    } catch (const ConvexError &error) {
        throw error.databaseError();
    }
    std::lock_guard lock(m_state->mutex);
    m_state->deployments = deployments;
    return deployments;
}

std::optional<QString> ConvexDriver::accessTokenWithMetadata() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->accessToken || !m_state->projectId)
        return std::nullopt;
    ConvexEmbeddedMeta metadata;
    metadata.projectId = *m_state->projectId;
    metadata.teamName = m_state->teamName;
    metadata.projectName = m_state->projectName;
    QList<ConvexEmbeddedDeployment> entries;
    for (const DatabaseWrapper &deployment : std::as_const(m_state->deployments)) {
        QString label = deployment.deploymentUrl.value_or(QString());
        label.remove(m_endpoints.deploymentScheme);
        label.remove(m_endpoints.deploymentSuffix);
        entries.append({deployment.name, deployment.deploymentType.value_or(QString()), deployment.projectId.value_or(0), label});
    }
    if (!entries.isEmpty())
        metadata.deployments = entries;
    return ConvexConnectionText::write(*m_state->accessToken, metadata);
}

// MARK: - Components

void ConvexDriver::startWarmUp()
{
    std::shared_ptr<convex::ConvexClient> client;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->isConnected || !m_state->client)
            return;
        client = m_state->client;
        generation = m_state->clientGeneration;
    }
    // Both answers land on the client's thread; one for an earlier client is dropped.
    const std::weak_ptr<State> weakState = m_state;
    const std::function<qint64()> clock = m_endpoints.clock;
    QFuture<void> components =
        client->query(componentsList.toStdString()).then(QtFuture::Launch::Sync, [weakState, generation](QFuture<ConvexResultValue> done) {
            const auto state = weakState.lock();
            if (!state)
                return;
            try {
                const ConvexResultValue result = done.result();
                {
                    std::lock_guard lock(state->mutex);
                    if (state->clientGeneration != generation)
                        return;
                }
                recordComponents(*state, result);
            } catch (const std::exception &) {
                // The listing counts as done; component-scoped calls say which name is unknown.
            }
            std::lock_guard lock(state->mutex);
            if (state->clientGeneration == generation)
                state->componentsLoaded = true;
        });
    QFuture<void> schemas =
        client->query(getSchemas.toStdString()).then(QtFuture::Launch::Sync, [weakState, generation, clock](QFuture<ConvexResultValue> done) {
            const auto state = weakState.lock();
            if (!state)
                return;
            try {
                const QVariant payload = done.result().anyValue();
                std::lock_guard lock(state->mutex);
                if (state->clientGeneration == generation && payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty())
                    state->schemaCache.insert(rootComponent, {payload.toMap(), clock()});
            } catch (const std::exception &) {
                // A later schema read asks again.
            }
        });
    Q_UNUSED(schemas)
    std::lock_guard lock(m_state->mutex);
    if (m_state->clientGeneration == generation)
        m_state->componentsFetch = components;
}

QStringList ConvexDriver::recordComponents(State &state, const ConvexResultValue &result)
{
    const ConvexResultValue *list = nullptr;
    if (result.objectValue()) {
        const ConvexResultValue *value = result["value"];
        const ConvexResultValue *components = result["components"];
        list = value && value->arrayValue() ? value : (components && components->arrayValue() ? components : nullptr);
    } else if (result.arrayValue()) {
        list = &result;
    }
    if (!list)
        return {rootComponent};
    QStringList names;
    QHash<QString, QString> ids;
    for (const ConvexResultValue &element : *list->arrayValue()) {
        if (!element.objectValue())
            continue;
        const ConvexResultValue *path = element["path"];
        const QString name = path && path->stringValue() && !path->stringValue()->empty() ? QString::fromStdString(*path->stringValue())
                                                                                         : rootComponent;
        if (const ConvexResultValue *id = element["id"])
            ids.insert(name, plainText(id->anyValue()));
        names.append(name);
    }
    {
        std::lock_guard lock(state.mutex);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            state.componentIdMapping.insert(it.key(), it.value());
    }
    return names.isEmpty() ? QStringList{rootComponent} : names;
}

QStringList ConvexDriver::listComponents()
{
    const auto client = requireClient(notConnectedOrNoClient);
    QStringList names;
    try {
        names = recordComponents(*m_state, waitFor(client->query(componentsList.toStdString()), componentsList));
    } catch (const DatabaseError &) {
        names = {rootComponent};
    }
    std::lock_guard lock(m_state->mutex);
    m_state->componentsLoaded = true;
    return names;
}

QList<InformationSchema> ConvexDriver::listSchemas()
{
    QList<InformationSchema> schemas;
    for (const QString &name : listComponents())
        schemas.append(InformationSchema{name});
    return schemas;
}

void ConvexDriver::ensureComponentsLoaded()
{
    std::optional<QFuture<void>> running;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->componentsLoaded)
            return;
        running = m_state->componentsFetch;
    }
    if (running) {
        try {
            waitFor(*running, componentsList);
        } catch (const DatabaseError &) {
            // A silent warm-up is replaced by a listing of our own.
        }
        std::lock_guard lock(m_state->mutex);
        if (m_state->componentsLoaded)
            return;
    }
    listComponents();
}

// The id of a component other than the root. A read or an edit never falls back to the root
// component: a name the deployment does not list fails.
std::optional<QString> ConvexDriver::resolveComponent(const std::optional<QString> &component)
{
    const QString key = State::componentKey(component);
    if (key == rootComponent)
        return std::nullopt;
    auto lookUp = [this, &key]() -> std::optional<QString> {
        std::lock_guard lock(m_state->mutex);
        const QString id = m_state->componentIdMapping.value(key);
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    if (const auto id = lookUp())
        return id;
    ensureComponentsLoaded();
    if (const auto id = lookUp())
        return id;
    throw failure(DatabaseError::Code::configurationError,
                  QStringLiteral("Component '%1' is not a component of this deployment").arg(key));
}

QList<CollectionWrapper> ConvexDriver::listCollections(const std::optional<QString> &schema)
{
    const auto client = requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const ConvexArguments arguments = componentArguments(componentId);
    const bool cached = cachedSchemas(schema).has_value();
    QFuture<ConvexResultValue> mapping = client->query(getTableMapping.toStdString(), arguments);
    std::optional<QFuture<ConvexResultValue>> schemas;
    if (!cached)
        schemas = client->query(getSchemas.toStdString(), arguments);
    const QVariant tables = waitFor(mapping, getTableMapping).anyValue();
    if (schemas) {
        try {
            const QVariant payload = waitFor(*schemas, getSchemas).anyValue();
            if (payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty())
                storeCachedSchemas(payload.toMap(), schema);
        } catch (const DatabaseError &) {
            // The listing does not need the schemas.
        }
    }
    const QVariantMap map = tables.toMap();
    if (tables.typeId() != QMetaType::QVariantMap || map.isEmpty())
        throw operationFailed(QStringLiteral("Empty response from ") + getTableMapping);
    QStringList names;
    for (const QVariant &value : map)
        if (value.typeId() == QMetaType::QString && !value.toString().startsWith(QLatin1Char('_')))
            names.append(value.toString());
    std::sort(names.begin(), names.end());
    QList<CollectionWrapper> collections;
    for (const QString &name : std::as_const(names)) {
        CollectionWrapper wrapper;
        wrapper.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        wrapper.name = name;
        wrapper.type = QStringLiteral("table");
        wrapper.schema = schema;
        collections.append(wrapper);
    }
    return collections;
}

// MARK: - Schemas

std::optional<QVariantMap> ConvexDriver::cachedSchemas(const std::optional<QString> &component) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->schemaCache.constFind(State::componentKey(component));
    if (it == m_state->schemaCache.cend() || m_endpoints.clock() - it->cacheTime >= m_state->schemaCacheTimeoutMs)
        return std::nullopt;
    return it->payload;
}

void ConvexDriver::storeCachedSchemas(const QVariantMap &payload, const std::optional<QString> &component)
{
    std::lock_guard lock(m_state->mutex);
    m_state->schemaCache.insert(State::componentKey(component), {payload, m_endpoints.clock()});
}

void ConvexDriver::invalidateSchemaCache(const QString &, const std::optional<QString> &schema)
{
    std::lock_guard lock(m_state->mutex);
    m_state->schemaCache.remove(State::componentKey(schema));
}

QVariantMap ConvexDriver::loadSchemas(const std::optional<QString> &component)
{
    if (const auto cached = cachedSchemas(component))
        return *cached;
    std::shared_ptr<convex::ConvexClient> client;
    {
        std::lock_guard lock(m_state->mutex);
        client = m_state->client;
    }
    if (!client)
        throw failure(DatabaseError::Code::connectionFailed, QStringLiteral("No mobile client available"));
    const QVariant payload = waitFor(client->query(getSchemas.toStdString(), componentArguments(resolveComponent(component))), getSchemas)
                                 .anyValue();
    if (payload.typeId() != QMetaType::QVariantMap)
        return {};
    storeCachedSchemas(payload.toMap(), component);
    return payload.toMap();
}

std::optional<QVariantMap> ConvexDriver::tableDefinition(const std::optional<QVariantMap> &payload, const QString &table)
{
    if (!payload)
        return std::nullopt;
    const QVariant active = payload->value(QStringLiteral("active"));
    if (active.typeId() != QMetaType::QString)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(active.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QVariant tables = document.object().toVariantMap().value(QStringLiteral("tables"));
    if (tables.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant &entry : tables.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariant name = entry.toMap().value(QStringLiteral("tableName"));
        if (name.typeId() == QMetaType::QString && name.toString() == table)
            return entry.toMap();
    }
    return std::nullopt;
}

QHash<QString, QString> ConvexDriver::declaredFieldTypes(const QString &table, const std::optional<QString> &component)
{
    QHash<QString, QString> types{{QStringLiteral("_id"), QStringLiteral("id")}, {QStringLiteral("_creationTime"), QStringLiteral("float64")}};
    try {
        loadSchemas(component);
    } catch (const DatabaseError &) {
        return types;
    }
    const std::optional<QVariantMap> definition = tableDefinition(cachedSchemas(component), table);
    const QVariantMap fields = definition ? definition->value(QStringLiteral("documentType")).toMap().value(QStringLiteral("value")).toMap()
                                          : QVariantMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        try {
            types.insert(it.key(), ConvexFieldType::fromFieldDefinition(it.value().toMap()).mappedTypeName());
        } catch (const ConvexError &) {
            // An unreadable definition declares nothing.
        }
    }
    return types;
}

DatabaseSchemaResult ConvexDriver::fetchTableSchema(const QString &table, const std::optional<QString> &schema)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->isConnected)
            throw failure(DatabaseError::Code::connectionFailed, notConnectedOrNoClient);
    }
    DatabaseSchemaResult result;
    result.tableName = table;
    result.schemaName = schema.value_or(QStringLiteral("default"));
    try {
        loadSchemas(schema);
    } catch (const DatabaseError &) {
        return result; // no columns: the schema is unknown
    }
    const std::optional<QVariantMap> definition = tableDefinition(cachedSchemas(schema), table);
    if (!definition)
        return result;
    const QVariant documentType = definition->value(QStringLiteral("documentType"));
    const QVariant value = documentType.toMap().value(QStringLiteral("value"));
    const QVariantMap fields = documentType.typeId() == QMetaType::QVariantMap && value.typeId() == QMetaType::QVariantMap ? value.toMap()
                                                                                                                         : QVariantMap();
    QList<std::pair<QString, ConvexFieldType>> declared;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        try {
            declared.append({it.key(), ConvexFieldType::fromFieldDefinition(it.value().toMap())});
        } catch (const ConvexError &) {
        }
    }
    QCollator collator;
    std::stable_sort(declared.begin(), declared.end(), [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });

    auto column = [](qint64 position, const QString &name, const QString &type) {
        DatabaseSchemaInfo info;
        info.ordinalPosition = position;
        info.columnName = name;
        info.dataType = type;
        info.formatType = type;
        info.typeOid = 0;
        info.isNullable = QStringLiteral("NO");
        return info;
    };
    DatabaseSchemaInfo id = column(0, QStringLiteral("_id"), QStringLiteral("id"));
    id.comment = QStringLiteral("Convex document ID");
    id.isReadOnly = true;
    result.columns.append(id);
    for (const auto &[name, type] : std::as_const(declared)) {
        DatabaseSchemaInfo info = column(result.columns.size(), name, type.mappedTypeName());
        info.isNullable = type.optional ? QStringLiteral("YES") : QStringLiteral("NO");
        if (type.isForeignKey && type.referencedTableName) {
            ConstraintInfo constraint;
            constraint.oid = 0;
            constraint.name = QStringLiteral("convex_fk_") + name + QStringLiteral("_to_") + *type.referencedTableName;
            constraint.type = ConstraintType::foreignKey;
            constraint.columns = {name};
            constraint.description = QStringLiteral("References table ") + *type.referencedTableName;
            constraint.referencedTable = *type.referencedTableName;
            constraint.referencedColumns = QStringList{QStringLiteral("_id")};
            info.foreignKey = constraint.name;
            info.constraints = {constraint};
        }
        result.columns.append(info);
    }
    DatabaseSchemaInfo creation = column(result.columns.size(), QStringLiteral("_creationTime"), QStringLiteral("int64"));
    creation.comment = QStringLiteral("Document creation timestamp");
    creation.isReadOnly = true;
    result.columns.append(creation);
    result.totalCount = result.columns.size();
    return result;
}

QList<DatabaseIndexInfo> ConvexDriver::listIndexes(const QString &table, const std::optional<QString> &schema)
{
    const auto client = requireClient(notConnectedOrNoClient);
    const QString key = State::componentKey(schema);
    const std::optional<QString> componentId = resolveComponent(schema);
    ConvexArguments arguments{{"tableName", table.toStdString()}};
    arguments.emplace("tableNamespace", componentId ? convex::ConvexEncodable(componentId->toStdString()) : convex::ConvexEncodable());
    const QVariant result = waitFor(client->query(indexesFunction.toStdString(), arguments), indexesFunction).anyValue();
    if (result.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList elements = result.toList();
    for (const QVariant &element : elements)
        if (element.typeId() != QMetaType::QVariantMap)
            return {};
    auto texts = [](const QVariant &value) -> std::optional<QStringList> {
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList list;
        for (const QVariant &entry : value.toList()) {
            if (entry.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(entry.toString());
        }
        return list;
    };
    QList<DatabaseIndexInfo> indexes;
    for (const QVariant &element : elements) {
        const QVariantMap object = element.toMap();
        const QVariant name = object.value(QStringLiteral("name"));
        if (name.typeId() != QMetaType::QString)
            continue;
        DatabaseIndexInfo index;
        index.name = name.toString();
        index.tableName = table;
        index.schemaName = key;
        index.indexType = IndexType::btree;
        const QVariant fields = object.value(QStringLiteral("fields"));
        if (const auto list = texts(fields)) {
            index.columns = *list;
        } else if (fields.typeId() == QMetaType::QVariantMap) {
            const QVariantMap spec = fields.toMap();
            if (spec.value(QStringLiteral("searchField")).typeId() == QMetaType::QString) {
                index.columns = {spec.value(QStringLiteral("searchField")).toString()};
                index.indexType = IndexType::fulltext;
                index.includeColumns = texts(spec.value(QStringLiteral("filterFields")));
            } else if (spec.value(QStringLiteral("vectorField")).typeId() == QMetaType::QString) {
                index.columns = {spec.value(QStringLiteral("vectorField")).toString()};
                index.indexType = IndexType::other;
                index.includeColumns = texts(spec.value(QStringLiteral("filterFields")));
            }
        }
        index.isUnique = false;
        index.isPrimaryKey = index.name.contains(QLatin1String("primary")) || index.name.contains(QLatin1String("by_id"));
        QStringList parts;
        const QVariantMap backfill = object.value(QStringLiteral("backfill")).toMap();
        if (object.value(QStringLiteral("backfill")).typeId() == QMetaType::QVariantMap
            && backfill.value(QStringLiteral("state")).typeId() == QMetaType::QString) {
            parts.append(QStringLiteral("Backfill: ") + backfill.value(QStringLiteral("state")).toString());
            const QVariantMap stats = backfill.value(QStringLiteral("stats")).toMap();
            auto integer = [](const QVariant &value) -> std::optional<qint64> {
                if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong)
                    return std::nullopt;
                const double number = value.toDouble();
                return number == std::trunc(number) ? std::optional<qint64>(qint64(number)) : std::nullopt;
            };
            if (const auto indexed = integer(stats.value(QStringLiteral("numDocsIndexed")))) {
                const auto total = integer(stats.value(QStringLiteral("totalDocs")));
                parts.append(total ? QStringLiteral("%1/%2 docs").arg(*indexed).arg(*total) : QStringLiteral("%1 docs").arg(*indexed));
            }
        }
        QString comment = parts.join(QStringLiteral(", "));
        const QVariant staged = object.value(QStringLiteral("staged"));
        if (staged.typeId() == QMetaType::Bool && staged.toBool())
            comment = comment.isEmpty() ? QStringLiteral("Staged") : comment + QStringLiteral(", Staged");
        if (!comment.isEmpty())
            index.comment = comment;
        indexes.append(index);
    }
    return indexes;
}

// MARK: - Tables

void ConvexDriver::createTable(const QString &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}

void ConvexDriver::renameTable(const std::optional<QString> &, const QString &, const QString &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}

void ConvexDriver::dropTable(const QString &, const std::optional<QString> &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}

// MARK: - Document edits

QVariant ConvexDriver::mutate(const QString &function, ConvexArguments arguments)
{
    const auto client = requireClient(notConnectedOrNoClient);
    return waitFor(client->mutation(function.toStdString(), std::move(arguments)), function, true).anyValue();
}

// An edited value as the field's declared type wants it; the value's own kind for undeclared fields.
DatabaseValue ConvexDriver::declaredValue(const DatabaseValue &value, const std::optional<QString> &declaredType, const QString &field) const
{
    using Kind = DatabaseValue::Kind;
    if (!declaredType || value.isNull())
        return value;
    const QString &type = *declaredType;
    const bool isText = value.kind() == Kind::String || value.kind() == Kind::DecimalString;
    auto unfit = [&](const char *kind) {
        return operationFailed(QStringLiteral("The value '%1' is not %2, the type of field '%3'").arg(value.description(), QLatin1String(kind), field));
    };
    if (type == QLatin1String("float64")) {
        if (value.kind() == Kind::Int || value.kind() == Kind::Int64)
            return DatabaseValue::makeDouble(double(value.toInteger()));
        if (isText) {
            const std::optional<double> number = ConvexValues::numericValue(value);
            if (!number)
                throw unfit("a number");
            return DatabaseValue::makeDouble(*number);
        }
        return value;
    }
    if (type == QLatin1String("int64")) {
        if (value.kind() == Kind::Int)
            return DatabaseValue::makeInt64(value.toInteger());
        if (value.kind() == Kind::Double && value.toDouble() == std::trunc(value.toDouble()) && std::abs(value.toDouble()) < 9.2e18)
            return DatabaseValue::makeInt64(qint64(value.toDouble()));
        if (isText) {
            bool ok = false;
            const qint64 number = value.text().trimmed().toLongLong(&ok);
            if (!ok)
                throw unfit("a 64-bit integer");
            return DatabaseValue::makeInt64(number);
        }
        return value;
    }
    if (type == QLatin1String("boolean") && isText) {
        const QString lowered = value.text().trimmed().toLower();
        if (lowered != QLatin1String("true") && lowered != QLatin1String("false"))
            throw unfit("true or false");
        return DatabaseValue::makeBool(lowered == QLatin1String("true"));
    }
    if ((type == QLatin1String("string") || type == QLatin1String("id"))
        && (value.kind() == Kind::Int || value.kind() == Kind::Int64 || value.kind() == Kind::Double || value.kind() == Kind::Bool))
        return DatabaseValue::makeString(value.description());
    if ((type == QLatin1String("array") || type == QLatin1String("object") || type == QLatin1String("record")) && isText) {
        const std::optional<QVariant> parsed = parseJsonContainer(value.text());
        if (parsed)
            if (const std::optional<DatabaseValue> converted = DatabaseValue::fromAny(*parsed))
                return *converted;
    }
    return value;
}

namespace {

// A "success": false answer is a failure, whatever the mutation.
void requireSuccess(const QVariant &result, const QString &message)
{
    const QVariant success = result.toMap().value(QStringLiteral("success"));
    if (success.typeId() == QMetaType::Bool && !success.toBool())
        throw operationFailed(message);
}

QString recordIdText(const DatabaseRecordID &id)
{
    return id.value.stringValue().value_or(id.value.description());
}

} // namespace

void ConvexDriver::insertDocument(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &values)
{
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const QHash<QString, QString> types = declaredFieldTypes(table, schema);
    convex::ConvexEncodable::Map document;
    for (const auto &entry : values) {
        const auto type = types.constFind(entry.key);
        document.emplace(entry.key.toStdString(),
                         ConvexValues::argumentValue(declaredValue(entry.value, type == types.cend() ? std::nullopt : std::optional(*type), entry.key)));
    }
    ConvexArguments arguments = componentArguments(componentId);
    arguments.emplace("table", table.toStdString());
    arguments.emplace("documents", convex::ConvexEncodable::List{convex::ConvexEncodable(std::move(document))});
    requireSuccess(mutate(addDocument, std::move(arguments)),
                   QStringLiteral("Insert reported failure for table '%1'").arg(table));
}

void ConvexDriver::updateDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id,
                                  const DatabaseValueMap &changes)
{
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const QHash<QString, QString> types = declaredFieldTypes(table, schema);
    convex::ConvexEncodable::Map fields;
    for (const auto &entry : changes) {
        const auto type = types.constFind(entry.key);
        fields.emplace(entry.key.toStdString(),
                       ConvexValues::argumentValue(declaredValue(entry.value, type == types.cend() ? std::nullopt : std::optional(*type), entry.key)));
    }
    const QString idText = recordIdText(id);
    ConvexArguments arguments = componentArguments(componentId);
    arguments.emplace("table", table.toStdString());
    arguments.emplace("ids", convex::ConvexEncodable::List{convex::ConvexEncodable(idText.toStdString())});
    arguments.emplace("fields", convex::ConvexEncodable(std::move(fields)));
    const QVariant result = mutate(patchDocumentsFields, std::move(arguments));
    const QVariant success = result.toMap().value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool())
        throw operationFailed(QStringLiteral("Patch operation reported failure for document '") + idText + QStringLiteral("' in table '")
                              + table + u'\'');
}

void ConvexDriver::deleteDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id)
{
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const QString idText = recordIdText(id);
    ConvexArguments arguments = componentArguments(componentId);
    convex::ConvexEncodable::Map target{{"id", idText.toStdString()}, {"tableName", table.toStdString()}};
    arguments.emplace("toDelete", convex::ConvexEncodable::List{convex::ConvexEncodable(std::move(target))});
    requireSuccess(mutate(deleteDocuments, std::move(arguments)),
                   QStringLiteral("Delete reported failure for document '%1' in table '%2'").arg(idText, table));
}

// MARK: - Prompts

QString ConvexDriver::schemaContext(const QString &table, const std::optional<QString> &component)
{
    DatabaseSchemaResult schema;
    try {
        schema = fetchTableSchema(table, component);
    } catch (const std::exception &error) {
        return QStringLiteral("Schema lookup failed: ") + describeException(std::make_exception_ptr(error));
    }
    if (schema.columns.isEmpty())
        return QStringLiteral("No schema metadata available. Prefer fields that already appear in the current table.");
    QStringList lines;
    for (const DatabaseSchemaInfo &column : std::as_const(schema.columns))
        lines.append(QStringLiteral("- ") + column.columnName + QStringLiteral(": ") + column.dataType + QStringLiteral(", ")
                     + (column.isNullable == QLatin1String("YES") ? QStringLiteral("optional") : QStringLiteral("required"))
                     + (column.foreignKey.isEmpty() ? QString() : QStringLiteral(" [FK]")));
    return lines.join(u'\n');
}

QString ConvexDriver::indexContext(const QString &table, const std::optional<QString> &component)
{
    QList<DatabaseIndexInfo> indexes;
    try {
        indexes = listIndexes(table, component);
    } catch (const DatabaseError &error) {
        return QStringLiteral("Index lookup failed: ") + error.message;
    }
    if (indexes.isEmpty())
        return QStringLiteral("No index metadata available.");
    QStringList lines;
    for (const DatabaseIndexInfo &index : std::as_const(indexes))
        lines.append(QStringLiteral("- ") + index.name + QStringLiteral(": ")
                     + (index.columns.isEmpty() ? QStringLiteral("unknown fields") : index.columns.join(QStringLiteral(", "))));
    return lines.join(u'\n');
}

QString ConvexDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema)
{
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString schemaText = schemaContext(table, schema);
    const QString indexText = indexContext(table, schema);
    return ConvexPrompts::naturalLanguageQueryPrompt(table, schema.value_or(rootComponent), schemaText, indexText, date);
}

QString ConvexDriver::quickActionPrompt()
{
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QStringList lines;
    for (const CollectionWrapper &table : listCollections(std::nullopt))
        lines.append(QStringLiteral("- ") + table.name);
    return ConvexPrompts::quickActionPrompt(lines.join(u'\n'), date);
}

// MARK: - Errors

QString ConvexDriver::functionErrorMessage(const convex::ClientError &error)
{
    const QString text = QString::fromStdString(error.text());
    if (error.kind() == convex::ClientError::Kind::convexError) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
        if (document.isArray() && document.array().size() == 1 && document.array().first().isString())
            return document.array().first().toString();
        return text;
    }
    QString message = text;
    if (const qsizetype newline = message.indexOf(u'\n'); newline >= 0)
        message = message.left(newline).trimmed();
    if (message.startsWith(QLatin1String("Uncaught Error: ")))
        message = message.mid(16);
    return message;
}

std::optional<QString> ConvexDriver::convexFilterText(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes)
{
    std::optional<QVariantMap> object;
    try {
        object = ConvexFilterClauses::build(conditions, fieldTypes);
    } catch (const DatabaseError &refusal) {
        return ConvexFilterClauses::refusalText(refusal.message);
    }
    if (!object)
        return std::nullopt;
    return ConvexValues::jsonText(*object);
}
