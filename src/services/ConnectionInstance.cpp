#include "services/ConnectionInstance.h"

#include "model/AppNotification.h"
#include "model/RecordSetter.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnedSleep.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableDataControllerHandle.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>


#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcConnectionInstance, "tavo.connection", QtInfoMsg)

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

const QString savedConnection = QStringLiteral("saved_connection");

qint64 elapsedMs(const QElapsedTimer &started)
{
    return started.nsecsElapsed() / 1000000;
}

} // namespace

ConnectionInstance::ConnectionInstance(const ApplicationEnvironment &environment, std::shared_ptr<Connection> connection,
                                       QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_id(QUuid::createUuid()),
      m_connection(std::move(connection)),
      m_connectionAttemptID(QUuid::createUuid()),
      m_databaseService(new DatabaseService(*environment.keychain, *environment.analytics, *environment.notifications, this))
{
    m_databaseService->setSSHTunnelService(environment.tunnelService);
    setupObservers();
    setupServices();
}

ConnectionInstance::~ConnectionInstance()
{
    QObject::disconnect(m_connectedDatabaseObserver);
}

void ConnectionInstance::setupObservers()
{
    QObject::connect(m_databaseService, &DatabaseService::connectionLost, this, &ConnectionInstance::showConnectionLost);
    m_connectedDatabaseObserver = m_environment.notifications->observe(
        this, AppNotification::connectedDatabaseChanged, [this](const QVariantMap &userInfo) {
            if (userInfo.value(AppNotification::Key::object).value<QObject *>() != m_databaseService)
                return;
            m_environment.notifications->post(AppNotification::connectedDatabaseChanged,
                                              {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
        });
}

void ConnectionInstance::showConnectionLost(const QString &reason)
{
    // An attempt still in flight is over: it must not report the lost connection as connected.
    setConnectionAttemptID(QUuid::createUuid());
    setIsConnectionAttemptActive(false);
    setConnectionVersion(std::nullopt);
    setLastError(std::make_exception_ptr(DatabaseError(DatabaseError::Code::connectionFailed, reason)));
    setConnectionStatus(ConnectionStatus::error);
    setConnectionGeneration(m_connectionGeneration + 1);
}

void ConnectionInstance::setupServices()
{
    ObjectStore *store = m_environment.objectStore;
    if (!store)
        return;
    m_queryHistoryService = new QueryHistoryService(store, *m_environment.queryHistoryKeyring, m_connection->keychainId(), this);
    emit queryHistoryServiceChanged();
    m_databaseService->setQueryHistoryService(m_queryHistoryService);
    m_recentTablesService = new RecentTablesService(store, m_connection->keychainId(), 50, this);
    emit recentTablesServiceChanged();
}

void ConnectionInstance::setConnectionAttemptID(const QUuid &id)
{
    if (assignIfChanged(m_connectionAttemptID, id))
        emit connectionAttemptIDChanged();
}

void ConnectionInstance::setIsConnectionAttemptActive(bool active)
{
    if (assignIfChanged(m_isConnectionAttemptActive, active))
        emit isConnectionAttemptActiveChanged();
}

void ConnectionInstance::setConnectionStatus(ConnectionStatus status)
{
    if (assignIfChanged(m_connectionStatus, status))
        emit connectionStatusChanged();
}

void ConnectionInstance::setConnectionGeneration(qint64 generation)
{
    if (assignIfChanged(m_connectionGeneration, generation))
        emit connectionGenerationChanged();
}

void ConnectionInstance::setConnectionVersion(const std::optional<QString> &version)
{
    if (assignIfChanged(m_connectionVersion, version))
        emit connectionVersionChanged();
}

void ConnectionInstance::setLastError(std::exception_ptr error)
{
    m_lastError = error;
    emit lastErrorChanged();
}

std::optional<QString> ConnectionInstance::lastErrorMessage() const
{
    return m_lastError ? std::optional<QString>(describeException(m_lastError)) : std::nullopt;
}

void ConnectionInstance::setIsLoadingCollections(bool loading)
{
    if (assignIfChanged(m_isLoadingCollections, loading))
        emit isLoadingCollectionsChanged();
}

ConnectionReadiness ConnectionInstance::readiness() const
{
    switch (m_connectionStatus) {
    case ConnectionStatus::connected: {
        const std::optional<DatabaseWrapper> database = m_databaseService->connectedDatabase();
        if (database && !database->name.isEmpty())
            return ConnectionReadiness::ready(database->name);
        return ConnectionReadiness::needsDatabaseSelection();
    }
    case ConnectionStatus::connecting:
        return ConnectionReadiness::connecting();
    case ConnectionStatus::disconnected:
        return ConnectionReadiness::disconnected();
    case ConnectionStatus::error:
        return ConnectionReadiness::errored();
    }
    return ConnectionReadiness::disconnected();
}

void ConnectionInstance::beginAttempt(const QUuid &attemptId)
{
    setConnectionAttemptID(attemptId);
    setIsConnectionAttemptActive(true);
    setConnectionStatus(ConnectionStatus::connecting);
    setConnectionVersion(std::nullopt);
    if (m_lastError)
        setLastError(nullptr);
}

QCoro::Task<void> ConnectionInstance::abandonConnectionAttempt(QUuid attemptId)
{
    if (m_connectionAttemptID != attemptId)
        co_return;
    QPointer<ConnectionInstance> self(this);
    setIsConnectionAttemptActive(false);
    auto disconnecting = m_databaseService->disconnect();
    co_await std::move(disconnecting);
    if (!self)
        co_return;
    setConnectionStatus(ConnectionStatus::disconnected);
    setConnectionVersion(std::nullopt);
    if (m_lastError)
        setLastError(nullptr);
}

QCoro::Task<bool> ConnectionInstance::abandonIfStale(QUuid attemptId)
{
    if (!isStale(attemptId))
        co_return false;
    QPointer<ConnectionInstance> self(this);
    auto abandoning = abandonConnectionAttempt(attemptId);
    co_await std::move(abandoning);
    if (self)
        endConnectionAttempt(attemptId);
    co_return true;
}

void ConnectionInstance::endConnectionAttempt(const QUuid &attemptId)
{
    if (m_connectionAttemptID == attemptId)
        setIsConnectionAttemptActive(false);
}

QCoro::Task<void> ConnectionInstance::connect(std::optional<QString> database)
{
    if (m_connectionStatus == ConnectionStatus::connected || m_isConnectionAttemptActive)
        co_return;
    auto attempting = runAttempt(false, std::move(database));
    co_await std::move(attempting);
}

QCoro::Task<void> ConnectionInstance::reconnect()
{
    if (m_isConnectionAttemptActive)
        co_return;
    auto attempting = runAttempt(true, std::nullopt);
    co_await std::move(attempting);
}

QCoro::Task<void> ConnectionInstance::runAttempt(bool isReconnect, std::optional<QString> database)
{
    QPointer<ConnectionInstance> self(this);
    const QUuid attempt = QUuid::createUuid();
    QElapsedTimer started;
    started.start();
    const DatabaseType type = m_connection->databaseType();
    beginAttempt(attempt);
    m_environment.analytics->trackConnectionAttemptStarted(type, savedConnection, isReconnect);

    std::exception_ptr failure;
    try {
        if (isReconnect) {
            // The open connection answers, then gets a moment to settle.
            auto testing = m_databaseService->testConnection();
            co_await std::move(testing);
            auto settling = sleepUnlessGone(this, std::chrono::milliseconds(500));
            if (!co_await std::move(settling))
                co_return;
        } else {
            auto connecting = m_databaseService->connect(m_connection, database);
            co_await std::move(connecting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (isStale(attempt)) {
            endConnectionAttempt(attempt);
            co_return;
        }
        // A connect that failed leaves nothing half open; a reconnect keeps what is open.
        if (!isReconnect) {
            auto disconnecting = m_databaseService->disconnect();
            co_await std::move(disconnecting);
            if (!self)
                co_return;
        }
        setLastError(failure);
        setConnectionStatus(ConnectionStatus::error);
        const QString category = AnalyticsService::categorizeError(describeException(failure));
        m_environment.analytics->trackConnectionAttemptFinished(type, savedConnection, isReconnect, elapsedMs(started),
                                                                category);
        if (!isReconnect)
            m_environment.analytics->trackConnectionFailed(type, category);
        endConnectionAttempt(attempt);
        std::rethrow_exception(failure);
    }
    auto abandoningAfterOpen = abandonIfStale(attempt);
    if (co_await std::move(abandoningAfterOpen))
        co_return;
    if (!isReconnect) {
        auto reading = readServerDetails(attempt);
        if (!co_await std::move(reading))
            co_return;
    }

    setConnectionStatus(ConnectionStatus::connected);
    setConnectionGeneration(m_connectionGeneration + 1);
    if (!isReconnect && type == DatabaseType::convex) {
        auto fetchingAccessToken = m_databaseService->convexAccessTokenWithMetadata();
        const std::optional<QString> token = co_await std::move(fetchingAccessToken);
        if (!self)
            co_return;
        if (token)
            m_connection->setPassword(*m_environment.keychain, *token);
    }
    if (m_lastError)
        setLastError(nullptr);
    m_environment.analytics->trackConnectionAttemptFinished(type, savedConnection, isReconnect, elapsedMs(started),
                                                            std::nullopt);
    endConnectionAttempt(attempt);
}

QCoro::Task<bool> ConnectionInstance::readServerDetails(QUuid attempt)
{
    QPointer<ConnectionInstance> self(this);
    bool versionFetched = false;
    std::optional<QString> version;
    try {
        auto fetchingVersion = m_databaseService->fetchServerVersion();
        const auto serverVersion = co_await std::move(fetchingVersion);
        if (serverVersion)
            version = serverVersion->first;
        versionFetched = true;
    } catch (...) {
        // A server that does not tell its version is still connected.
    }
    if (!self)
        co_return false;
    if (versionFetched) {
        auto abandoningAfterVersion = abandonIfStale(attempt);
        if (co_await std::move(abandoningAfterVersion))
            co_return false;
        setConnectionVersion(version);
    }

    auto loadingDatabases = loadDatabases(QStringLiteral("initial_connection"));
    co_await std::move(loadingDatabases);
    if (!self)
        co_return false;
    auto abandoningAfterLoad = abandonIfStale(attempt);
    co_return !co_await std::move(abandoningAfterLoad);
}

void ConnectionInstance::resetToDisconnected()
{
    setConnectionAttemptID(QUuid::createUuid());
    setIsConnectionAttemptActive(false);
    setConnectionStatus(ConnectionStatus::disconnected);
    setConnectionVersion(std::nullopt);
    if (m_lastError)
        setLastError(nullptr);
    setConnectionGeneration(m_connectionGeneration + 1);
    // A connect still in flight undoes itself: no driver or tunnel outlives its attempt.
    m_databaseService->abandonPendingConnect();
}

void ConnectionInstance::replaceDatabases(const QList<DatabaseWrapper> &databases)
{
    m_databases = databases;
    emit databasesChanged();
    m_environment.notifications->post(AppNotification::databasesUpdated,
                                      {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
}

QCoro::Task<void> ConnectionInstance::loadDatabases(QString source)
{
    QPointer<ConnectionInstance> self(this);
    const DatabaseType type = m_connection->databaseType();
    std::exception_ptr failure;
    QList<DatabaseWrapper> result;
    try {
        auto fetchingDatabases = m_databaseService->fetchDatabases();
        result = co_await std::move(fetchingDatabases);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_connectionStatus == ConnectionStatus::disconnected)
        co_return;
    if (!failure) {
        replaceDatabases(result);
        m_environment.analytics->trackDatabaseDiscoverySucceeded(type, source, int(result.size()));
        co_return;
    }
    setLastError(failure);
    m_environment.analytics->trackDatabaseDiscoveryFailed(type, source,
                                                            AnalyticsService::categorizeError(describeException(failure)));
    qCDebug(lcConnectionInstance) << "Failed to load databases" << describeException(failure);
}

QString ConnectionInstance::collectionCacheKeyPrefix() const
{
    return QStringLiteral("cachedCollections_") + m_connection->keychainId();
}

QString ConnectionInstance::collectionCacheKey(const QString &database, const std::optional<QString> &schema) const
{
    return collectionCacheKeyPrefix() + u'_' + database + u'_' + schema.value_or(QStringLiteral("_default"));
}

QList<CachedCollectionWrapper> ConnectionInstance::loadCachedCollections(const QString &database,
                                                                         const std::optional<QString> &schema) const
{
    const QString key = collectionCacheKey(database, schema);
    const std::optional<nlohmann::ordered_json> stored = m_environment.userDefaults->value(key);
    QList<CachedCollectionWrapper> result;
    if (stored && stored->is_array()) {
        bool decoded = true;
        for (const auto &item : *stored) {
            if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("type") ||
                !item["type"].is_string() || (item.contains("schema") && !item["schema"].is_string() && !item["schema"].is_null())) {
                decoded = false;
                break;
            }
            CachedCollectionWrapper wrapper{QString::fromStdString(item["name"].get<std::string>()),
                                            QString::fromStdString(item["type"].get<std::string>()), std::nullopt};
            if (item.contains("schema") && item["schema"].is_string())
                wrapper.schema = QString::fromStdString(item["schema"].get<std::string>());
            result.append(wrapper);
        }
        if (decoded)
            return result;
    }
    // The older form: a list of table names.
    result.clear();
    for (const QString &name : m_environment.userDefaults->stringList(key))
        result.append(CachedCollectionWrapper{name, QStringLiteral("table"), schema});
    return result;
}

void ConnectionInstance::saveCachedCollections(const QList<CachedCollectionWrapper> &collections,
                                               const QString &database, const std::optional<QString> &schema) const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CachedCollectionWrapper &wrapper : collections) {
        nlohmann::ordered_json item{{"name", wrapper.name.toStdString()}, {"type", wrapper.type.toStdString()}};
        if (wrapper.schema)
            item["schema"] = wrapper.schema->toStdString();
        list.push_back(item);
    }
    m_environment.userDefaults->set(collectionCacheKey(database, schema), list);
}

void ConnectionInstance::setCollections(const QString &database, const QList<CollectionWrapper> &collections)
{
    m_collections.insert(database, collections);
    emit collectionsChanged();
}

QCoro::Task<void> ConnectionInstance::loadCollections(std::optional<QString> schema)
{
    const std::optional<DatabaseWrapper> connected = m_databaseService->connectedDatabase();
    if (!connected || connected->name.isEmpty())
        throw DatabaseError(DatabaseError::Code::databaseNotSelected, QStringLiteral("Database not selected"));
    const QString database = connected->name;
    QPointer<ConnectionInstance> self(this);
    const qint64 generation = m_connectionGeneration;
    setIsLoadingCollections(true);
    if (m_collections.value(database).isEmpty()) {
        const QList<CachedCollectionWrapper> cached = loadCachedCollections(database, schema);
        if (!cached.isEmpty()) {
            QList<CollectionWrapper> wrappers;
            for (const CachedCollectionWrapper &wrapper : cached)
                wrappers.append(wrapper.toCollection());
            m_collections.insert(database, wrappers);
            emit collectionsChanged();
        }
    }
    std::exception_ptr failure;
    QList<CollectionWrapper> result;
    try {
        auto fetchingCollections = m_databaseService->fetchCollections(schema);
        result = co_await std::move(fetchingCollections);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An answer of a session closed or lost meanwhile is dropped: its database may be gone.
    if (m_connectionGeneration != generation) {
        setIsLoadingCollections(false);
        co_return;
    }
    if (failure) {
        if (m_collections.value(database).isEmpty()) {
            m_collections.insert(database, {});
            emit collectionsChanged();
        }
        setIsLoadingCollections(false);
        std::rethrow_exception(failure);
    }
    m_collections.insert(database, result);
    emit collectionsChanged();
    QList<CachedCollectionWrapper> cache;
    for (const CollectionWrapper &wrapper : std::as_const(result))
        cache.append(CachedCollectionWrapper{wrapper.name, wrapper.type, wrapper.schema ? wrapper.schema : schema});
    saveCachedCollections(cache, database, schema);
    setIsLoadingCollections(false);
}

void ConnectionInstance::setTabs(const QList<DatabaseTab *> &tabs)
{
    bool sameIds = tabs.size() == m_tabs.size();
    for (qsizetype i = 0; sameIds && i < tabs.size(); ++i)
        sameIds = tabs.at(i)->id() == m_tabs.at(i)->id();
    m_tabs = tabs;
    if (!sameIds)
        emit tabsChanged();
}

void ConnectionInstance::setSelectedTab(DatabaseTab *tab)
{
    const bool same = (tab && m_selectedTab && tab->id() == m_selectedTab->id()) || (!tab && !m_selectedTab);
    m_selectedTab = tab;
    if (!same)
        emit selectedTabChanged();
}

void ConnectionInstance::setTableDataController(const QUuid &tabId, TableDataControllerHandle *controller)
{
    if (TableDataControllerHandle *previous = m_tableDataControllers.value(tabId); previous && previous != controller)
        previous->deleteLater();
    if (!controller) {
        m_tableDataControllers.remove(tabId);
        return;
    }
    controller->setParent(this);
    m_tableDataControllers.insert(tabId, controller);
}

QString ConnectionInstance::cleanedTableName(const QString &name)
{
    QString cleaned = name.trimmed();
    if (cleaned.size() >= 2 && cleaned.startsWith(u'"') && cleaned.endsWith(u'"'))
        cleaned = cleaned.mid(1, cleaned.size() - 2);
    return cleaned;
}

void ConnectionInstance::openTableTab(const QString &name, const std::optional<QString> &filterColumn,
                                      const std::optional<QString> &filterValue,
                                      const std::optional<QString> &databaseSchema)
{
    const QString cleaned = cleanedTableName(name);
    for (DatabaseTab *tab : std::as_const(m_tabs)) {
        if (tab->name() != cleaned || tab->databaseSchema() != databaseSchema)
            continue;
        const bool filterChanged = tab->filterColumn() != filterColumn || tab->filterValue() != filterValue;
        tab->setFilterColumn(filterColumn);
        tab->setFilterValue(filterValue);
        tab->setForceFetch(filterChanged);
        setSelectedTab(tab);
        recordRecentTable(cleaned, databaseSchema);
        return;
    }
    DatabaseTab::Options options;
    options.filterColumn = filterColumn;
    options.filterValue = filterValue;
    options.databaseSchema = databaseSchema;
    auto *tab = new DatabaseTab(cleaned, DatabaseTab::TabType::browse, options, this);
    setTabs(m_tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
    ensureTableDataController(tab);
    recordRecentTable(cleaned, databaseSchema);
}

void ConnectionInstance::openQueryEditorTab(const std::optional<QString> &initialQuery, bool autoRun,
                                            const std::optional<QString> &databaseSchema)
{
    DatabaseTab::Options options;
    options.initialQuery = initialQuery;
    options.autoRunInitialQuery = autoRun && initialQuery.has_value();
    options.databaseSchema = databaseSchema;
    auto *tab = new DatabaseTab(QStringLiteral("Query Editor"), DatabaseTab::TabType::sqlEditor, options, this);
    setTabs(m_tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

void ConnectionInstance::openFunctionEditorTab(const QString &name, const std::optional<QString> &definition,
                                               const QString &oid, const std::optional<QString> &schema)
{
    for (DatabaseTab *tab : std::as_const(m_tabs)) {
        if (tab->type() == DatabaseTab::TabType::functionEditor && tab->functionOid() == oid) {
            setSelectedTab(tab);
            return;
        }
    }
    DatabaseTab::Options options;
    options.databaseSchema = schema;
    options.initialQuery = definition;
    auto *tab = new DatabaseTab(name, DatabaseTab::TabType::functionEditor, options, this);
    tab->setFunctionSchema(schema);
    tab->setOriginalFunctionDefinition(definition);
    tab->setFunctionOid(oid);
    setTabs(m_tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

void ConnectionInstance::openSchemaVisualizerTab()
{
    for (DatabaseTab *tab : std::as_const(m_tabs)) {
        if (tab->type() == DatabaseTab::TabType::canvas) {
            setSelectedTab(tab);
            return;
        }
    }
    auto *tab = new DatabaseTab(QStringLiteral("Schema Visualizer"), DatabaseTab::TabType::canvas, this);
    setTabs(m_tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

void ConnectionInstance::closeTab(DatabaseTab *tab)
{
    if (!tab || m_tabs.isEmpty())
        return;
    const QUuid id = tab->id();
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i)->id() == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    const bool wasSelected = m_selectedTab && m_selectedTab->id() == id;
    if (TableDataControllerHandle *controller = m_tableDataControllers.take(id)) {
        controller->setLoadingTaskID(QUuid::createUuid());
        controller->cancelLoadingTask();
        controller->cancelRealtimeSubscription();
        controller->deleteLater();
    }
    DatabaseTab *closed = m_tabs.at(index);
    QList<DatabaseTab *> remaining = m_tabs;
    remaining.removeAt(index);
    setTabs(remaining);
    if (wasSelected) {
        if (m_tabs.isEmpty())
            setSelectedTab(nullptr);
        else
            setSelectedTab(m_tabs.at(std::min(index, m_tabs.size() - 1)));
    }
    closed->deleteLater();
}

void ConnectionInstance::selectTab(int index)
{
    if (index >= 0 && index < m_tabs.size())
        setSelectedTab(m_tabs.at(index));
}

void ConnectionInstance::selectNextTab(DatabaseTab *after)
{
    for (qsizetype i = 0; after && i < m_tabs.size(); ++i) {
        if (m_tabs.at(i)->id() == after->id()) {
            if (i + 1 < m_tabs.size())
                setSelectedTab(m_tabs.at(i + 1));
            return;
        }
    }
}

void ConnectionInstance::selectPreviousTab(DatabaseTab *before)
{
    for (qsizetype i = 0; before && i < m_tabs.size(); ++i) {
        if (m_tabs.at(i)->id() == before->id()) {
            if (i > 0)
                setSelectedTab(m_tabs.at(i - 1));
            return;
        }
    }
}

void ConnectionInstance::moveTab(int from, int to)
{
    if (from < 0 || from == to || to < 0 || from >= m_tabs.size() || to > m_tabs.size())
        return;
    QList<DatabaseTab *> moved = m_tabs;
    DatabaseTab *tab = moved.takeAt(from);
    moved.insert(to < from ? to : to - 1, tab);
    setTabs(moved);
}

void ConnectionInstance::ensureTableDataController(DatabaseTab *tab)
{
    switch (m_connection->databaseType()) {
    case DatabaseType::convex:
    case DatabaseType::postgres:
    case DatabaseType::sqlite:
    case DatabaseType::mysql:
        break;
    case DatabaseType::supabase:
    case DatabaseType::mongodb:
        return; // the document area makes these when it shows the tab
    }
    if (m_tableDataControllers.contains(tab->id()))
        return;
    if (TableDataControllerHandle *controller = tableDataControllerFor(tab))
        controller->load();
}

TableDataControllerHandle *ConnectionInstance::tableDataControllerFor(DatabaseTab *tab)
{
    if (!tab)
        return nullptr;
    if (TableDataControllerHandle *existing = m_tableDataControllers.value(tab->id()))
        return existing;
    TableDataControllerHandle *controller =
        m_environment.makeTableDataController ? m_environment.makeTableDataController(this, tab)
                                              : new TableDataController(this, tab);
    if (!controller)
        return nullptr;
    controller->setParent(this);
    m_tableDataControllers.insert(tab->id(), controller);
    return controller;
}

void ConnectionInstance::recordRecentTable(const QString &name, const std::optional<QString> &schema)
{
    const std::optional<DatabaseWrapper> connected = m_databaseService->connectedDatabase();
    if (!connected || connected->name.isEmpty())
        return;
    const QString database = connected->name;
    QString kind = QStringLiteral("table");
    const QList<CollectionWrapper> listed = m_collections.value(database);
    auto exact = std::find_if(listed.begin(), listed.end(), [&](const CollectionWrapper &wrapper) {
        return wrapper.name == name && wrapper.schema == schema;
    });
    if (exact != listed.end()) {
        kind = exact->type;
    } else {
        auto byName = std::find_if(listed.begin(), listed.end(),
                                   [&](const CollectionWrapper &wrapper) { return wrapper.name == name; });
        if (byName != listed.end())
            kind = byName->type;
    }
    QTimer::singleShot(0, this, [this, name, database, schema, kind] {
        if (m_recentTablesService)
            m_recentTablesService->recordOpenedTable(name, database, schema, kind);
    });
}
