/*
 * Runs one database connection: it opens, tests and resets the session through its DatabaseService
 * and keeps the databases, table lists, tabs and table controllers that belong to it. Connecting
 * goes through runAttempt, which gives each attempt a fresh id; a changed id marks the attempt as
 * overtaken. A separate counter, the connection generation, goes up on connect, loss and reset, so
 * that late table lists can be dropped. Setters store the state and emit the signals that announce
 * it. The coroutines hold a QPointer to the instance, because it can be deleted while they wait.
 */
#include "services/ConnectionInstance.h"

#include "model/AppNotification.h"
#include "model/RecordSetter.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnedSleep.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "services/OpenSteps.h"
#include "services/TableDataControllerHandle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcConnectionInstance, "tavo.connection", QtInfoMsg)

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

const QString savedConnection = QStringLiteral("saved_connection");

// Whole milliseconds, rounded down: 1999999 ns gives 1.
qint64 elapsedMs(const QElapsedTimer &started)
{
    return started.nsecsElapsed() / 1000000;
}

} // namespace

struct ConnectionInstance::Private {
    Private(const ApplicationEnvironment &environment, std::shared_ptr<Connection> connection)
        : environment(environment), connection(std::move(connection))
    {
    }

    // Held by reference, so the environment must outlive the instance; a temporary passed to the
    // constructor would leave it dangling.
    const ApplicationEnvironment &environment;
    QUuid id = QUuid::createUuid();
    std::shared_ptr<Connection> connection;
    QMetaObject::Connection connectedDatabaseObserver;
    // Names the attempt that counts. It is replaced when an attempt begins, when the session is
    // lost and on a reset, and a coroutine holding an older id knows by that it has been
    // overtaken.
    QUuid connectionAttemptID = QUuid::createUuid();
    bool isConnectionAttemptActive = false;
    DatabaseService *databaseService = nullptr;
    QPointer<QueryHistoryService> queryHistoryService;
    QPointer<RecentTablesService> recentTablesService;
    // Keyed by database name. An entry may be an empty list, which loadCollections also writes
    // after a failed first load.
    QMap<QString, QList<CollectionWrapper>> collections;
    bool isLoadingCollections = false;
    QList<DatabaseWrapper> databases;
    ConnectionStatus connectionStatus = ConnectionStatus::disconnected;
    // Goes up by one on each successful connect or reconnect, on a loss and on a reset.
    // loadCollections compares it to spot an answer from an earlier session.
    qint64 connectionGeneration = 0;
    std::optional<QString> connectionVersion;
    std::exception_ptr lastError;
    QList<DatabaseTab *> tabs;
    QPointer<DatabaseTab> selectedTab;
    QHash<QUuid, TableDataControllerHandle *> tableDataControllers;
};

// The keychain, analytics and notifications pointers are dereferenced here, so the environment
// must already have them. The database service comes first because both setup steps use it.
ConnectionInstance::ConnectionInstance(const ApplicationEnvironment &environment, std::shared_ptr<Connection> connection,
                                       QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(environment, std::move(connection)))
{
    d->databaseService = new DatabaseService(*environment.keychain, *environment.analytics, *environment.notifications, this);
    d->databaseService->setSSHTunnelService(environment.tunnelService);
    setupObservers();
    setupServices();
}

// The observer's lambda reads d, which is destroyed before the QObject base, so the observation is
// ended while d still exists.
ConnectionInstance::~ConnectionInstance()
{
    QObject::disconnect(d->connectedDatabaseObserver);
}

const ApplicationEnvironment &ConnectionInstance::environment() const { return d->environment; }
QUuid ConnectionInstance::id() const { return d->id; }
Connection *ConnectionInstance::connection() const { return d->connection.get(); }
std::shared_ptr<Connection> ConnectionInstance::sharedConnection() const { return d->connection; }
DatabaseService *ConnectionInstance::databaseService() const { return d->databaseService; }
QueryHistoryService *ConnectionInstance::queryHistoryService() const { return d->queryHistoryService; }
RecentTablesService *ConnectionInstance::recentTablesService() const { return d->recentTablesService; }
QUuid ConnectionInstance::connectionAttemptID() const { return d->connectionAttemptID; }
bool ConnectionInstance::isConnectionAttemptActive() const { return d->isConnectionAttemptActive; }
ConnectionStatus ConnectionInstance::connectionStatus() const { return d->connectionStatus; }
qint64 ConnectionInstance::connectionGeneration() const { return d->connectionGeneration; }
std::optional<QString> ConnectionInstance::connectionVersion() const { return d->connectionVersion; }
std::exception_ptr ConnectionInstance::lastError() const { return d->lastError; }
QList<DatabaseWrapper> ConnectionInstance::databases() const { return d->databases; }
QMap<QString, QList<CollectionWrapper>> ConnectionInstance::collections() const { return d->collections; }
bool ConnectionInstance::isLoadingCollections() const { return d->isLoadingCollections; }
QList<DatabaseTab *> ConnectionInstance::tabs() const { return d->tabs; }
DatabaseTab *ConnectionInstance::selectedTab() const { return d->selectedTab; }
// True once another attempt, a loss or a reset has replaced the id the caller started with.
bool ConnectionInstance::isStale(const QUuid &attemptId) const { return d->connectionAttemptID != attemptId; }

TableDataControllerHandle *ConnectionInstance::tableDataController(const QUuid &tabId) const
{
    return d->tableDataControllers.value(tabId);
}

void ConnectionInstance::setupObservers()
{
    QObject::connect(d->databaseService, &DatabaseService::connectionLost, this, &ConnectionInstance::showConnectionLost);
    d->connectedDatabaseObserver = d->environment.notifications->observe(
        this, AppNotification::connectedDatabaseChanged, [this](const QVariantMap &userInfo) {
            // A notification about another connection's service is skipped. The one posted below
            // names this instance and not the service, so it would fail this test too and cannot
            // start a loop.
            if (userInfo.value(AppNotification::Key::object).value<QObject *>() != d->databaseService)
                return;
            d->environment.notifications->post(AppNotification::connectedDatabaseChanged,
                                              {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
        });
}

// Version and error are set before the status, so a slot that runs directly on
// connectionStatusChanged already finds the reason. The new generation makes loadCollections drop
// a table list that is still on its way.
void ConnectionInstance::showConnectionLost(const QString &reason)
{
    // An attempt still in flight is over: it must not report the lost connection as connected.
    setConnectionAttemptID(QUuid::createUuid());
    setIsConnectionAttemptActive(false);
    setConnectionVersion(std::nullopt);
    setLastError(std::make_exception_ptr(DatabaseError(DatabaseError::Code::connectionFailed, reason)));
    setConnectionStatus(ConnectionStatus::error);
    setConnectionGeneration(d->connectionGeneration + 1);
}

void ConnectionInstance::setupServices()
{
    ObjectStore *store = d->environment.objectStore;
    // Without a store the connection works on with no query history and no recent tables.
    if (!store)
        return;
    d->queryHistoryService = new QueryHistoryService(store, *d->environment.queryHistoryKeyring, d->connection->keychainId(), this);
    emit queryHistoryServiceChanged();
    d->databaseService->setQueryHistoryService(d->queryHistoryService);
    d->recentTablesService = new RecentTablesService(store, d->connection->keychainId(), 50, this);
    emit recentTablesServiceChanged();
}

void ConnectionInstance::setConnectionAttemptID(const QUuid &id)
{
    if (assignIfChanged(d->connectionAttemptID, id))
        emit connectionAttemptIDChanged();
}

void ConnectionInstance::setIsConnectionAttemptActive(bool active)
{
    if (assignIfChanged(d->isConnectionAttemptActive, active))
        emit isConnectionAttemptActiveChanged();
}

void ConnectionInstance::setConnectionStatus(ConnectionStatus status)
{
    if (assignIfChanged(d->connectionStatus, status))
        emit connectionStatusChanged();
}

void ConnectionInstance::setConnectionGeneration(qint64 generation)
{
    if (assignIfChanged(d->connectionGeneration, generation))
        emit connectionGenerationChanged();
}

void ConnectionInstance::setConnectionVersion(const std::optional<QString> &version)
{
    if (assignIfChanged(d->connectionVersion, version))
        emit connectionVersionChanged();
}

// Emits on every call, since exception pointers cannot be compared by content. Code that only
// wants to clear the error tests d->lastError first, to avoid a signal when there was none.
void ConnectionInstance::setLastError(std::exception_ptr error)
{
    d->lastError = error;
    emit lastErrorChanged();
}

std::optional<QString> ConnectionInstance::lastErrorMessage() const
{
    return d->lastError ? std::optional<QString>(describeException(d->lastError)) : std::nullopt;
}

void ConnectionInstance::setIsLoadingCollections(bool loading)
{
    if (assignIfChanged(d->isLoadingCollections, loading))
        emit isLoadingCollectionsChanged();
}

// Connected splits in two: with a database name the connection is ready, and without one a
// database still has to be selected. The last return covers a value outside the enum.
ConnectionReadiness ConnectionInstance::readiness() const
{
    switch (d->connectionStatus) {
    case ConnectionStatus::connected: {
        const std::optional<DatabaseWrapper> database = d->databaseService->connectedDatabase();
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

// The id changes first, so a slot run by one of the later signals already sees the new attempt.
// Clearing version and error keeps the results of the last attempt from showing during this one.
void ConnectionInstance::beginAttempt(const QUuid &attemptId)
{
    setConnectionAttemptID(attemptId);
    setIsConnectionAttemptActive(true);
    setConnectionStatus(ConnectionStatus::connecting);
    setConnectionVersion(std::nullopt);
    if (d->lastError)
        setLastError(nullptr);
}

// Closes the session and returns to disconnected. It acts only for the current id, so an overtaken
// attempt cannot shut the session of the one that replaced it. This and the other coroutines take
// their arguments by value, because a reference could dangle after the first wait.
QCoro::Task<void> ConnectionInstance::abandonConnectionAttempt(QUuid attemptId)
{
    if (d->connectionAttemptID != attemptId)
        co_return;
    QPointer<ConnectionInstance> self(this);
    setIsConnectionAttemptActive(false);
    auto disconnecting = d->databaseService->disconnect();
    co_await std::move(disconnecting);
    if (!self)
        co_return;
    setConnectionStatus(ConnectionStatus::disconnected);
    setConnectionVersion(std::nullopt);
    if (d->lastError)
        setLastError(nullptr);
}

// True tells the caller to stop without reporting a connection. The calls inside compare the id
// themselves, so the state of the attempt that took over stays as it is.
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

// A late finisher with an old id must not clear the flag of the attempt that runs now.
void ConnectionInstance::endConnectionAttempt(const QUuid &attemptId)
{
    if (d->connectionAttemptID == attemptId)
        setIsConnectionAttemptActive(false);
}

// Does nothing when connected or while an attempt runs, so repeated calls give one attempt; the
// caller gets no error in that case. A failure of the attempt itself is thrown to the awaiting
// caller.
QCoro::Task<void> ConnectionInstance::connect(std::optional<QString> database)
{
    if (d->connectionStatus == ConnectionStatus::connected || d->isConnectionAttemptActive)
        co_return;
    auto attempting = runAttempt(false, std::move(database));
    co_await std::move(attempting);
}

// Starts the attempt and drops the task, so nobody awaits it; the coroutine therefore has to deal
// with a failure itself.
void ConnectionInstance::connectInBackground()
{
    runBackgroundConnect(QPointer<ConnectionInstance>(this));
}

QCoro::Task<void> ConnectionInstance::runBackgroundConnect(QPointer<ConnectionInstance> self)
{
    try {
        auto connecting = self->connect();
        co_await std::move(connecting);
    } catch (const std::exception &failure) {
        // runAttempt has already stored the error and set the status before it threw, so logging
        // is enough here. self is not used after the wait and may be null by then.
        qCDebug(lcConnectionInstance).noquote() << "Connection failed:" << failure.what();
    }
}

// Unlike connect, it also runs while the status is connected, because it tests the session that is
// already open.
QCoro::Task<void> ConnectionInstance::reconnect()
{
    if (d->isConnectionAttemptActive)
        co_return;
    auto attempting = runAttempt(true, std::nullopt);
    co_await std::move(attempting);
}

// Carries one attempt from start to end for both connect and reconnect: begin, open or test, then
// either store the failure and throw it, or publish the details and become connected. The start
// and finish events share type, source and reconnect flag. An attempt that was overtaken ends
// quietly, with no finish event.
QCoro::Task<void> ConnectionInstance::runAttempt(bool isReconnect, std::optional<QString> database)
{
    QPointer<ConnectionInstance> self(this);
    const QUuid attempt = QUuid::createUuid();
    QElapsedTimer started;
    started.start();
    const DatabaseType type = d->connection->databaseType();
    beginAttempt(attempt);
    d->environment.analytics->trackConnectionAttemptStarted(type, savedConnection, isReconnect);

    // The failure is kept and dealt with after the block, because C++ does not allow co_await
    // inside a catch handler and the clean-up has to wait for a disconnect.
    std::exception_ptr failure;
    std::optional<ServerDetails> details;
    try {
        if (isReconnect) {
            // The open connection answers, then gets a moment to settle.
            auto testing = d->databaseService->testConnection();
            co_await std::move(testing);
            auto settling = sleepUnlessGone(this, std::chrono::milliseconds(500));
            if (!co_await std::move(settling))
                co_return;
        } else {
            OpenSteps::mark("connect asked");
            auto connecting = d->databaseService->connectReadingServerDetails(d->connection, database);
            details = co_await std::move(connecting);
            OpenSteps::mark("connected");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // An overtaken attempt stays silent: its error is neither stored nor thrown, since the
        // status now belongs to whoever replaced the id, and the awaiting caller sees a normal
        // return.
        if (isStale(attempt)) {
            endConnectionAttempt(attempt);
            co_return;
        }
        // A connect that failed leaves nothing half open; a reconnect keeps what is open.
        if (!isReconnect) {
            auto disconnecting = d->databaseService->disconnect();
            co_await std::move(disconnecting);
            if (!self)
                co_return;
        }
        setLastError(failure);
        setConnectionStatus(ConnectionStatus::error);
        const QString category = AnalyticsService::categorizeError(describeException(failure));
        d->environment.analytics->trackConnectionAttemptFinished(type, savedConnection, isReconnect, elapsedMs(started),
                                                                category);
        // A failed connect gives two events, the attempt's own and "connection_failed"; a failed
        // reconnect gives the first alone.
        if (!isReconnect)
            d->environment.analytics->trackConnectionFailed(type, category);
        // Ended before the throw, so the caller can try again from its handler: connect and
        // reconnect refuse while the flag is set.
        endConnectionAttempt(attempt);
        std::rethrow_exception(failure);
    }
    // The open can succeed after a loss or a reset has replaced the id; the status must then not
    // turn to connected.
    auto abandoningAfterOpen = abandonIfStale(attempt);
    if (co_await std::move(abandoningAfterOpen))
        co_return;
    if (details)
        applyServerDetails(*details);

    setConnectionStatus(ConnectionStatus::connected);
    setConnectionGeneration(d->connectionGeneration + 1);
    OpenSteps::mark("connection ready");
    // The status is connected here, but the attempt counts as active until the end, so another
    // connect or reconnect returns at once during this wait. A token, if there is one, is stored
    // as the connection's password through the keychain.
    if (!isReconnect && type == DatabaseType::convex) {
        auto fetchingAccessToken = d->databaseService->convexAccessTokenWithMetadata();
        const std::optional<QString> token = co_await std::move(fetchingAccessToken);
        if (!self)
            co_return;
        if (token)
            d->connection->setPassword(*d->environment.keychain, *token);
    }
    if (d->lastError)
        setLastError(nullptr);
    d->environment.analytics->trackConnectionAttemptFinished(type, savedConnection, isReconnect, elapsedMs(started),
                                                            std::nullopt);
    endConnectionAttempt(attempt);
}

// A version failure and a database-list failure are handled apart, so one does not discard the
// other's result.
void ConnectionInstance::applyServerDetails(const ServerDetails &details)
{
    // A server that does not tell its version is still connected.
    if (!details.versionFailure)
        setConnectionVersion(details.version ? std::optional<QString>(details.version->first) : std::nullopt);
    applyDatabases(QStringLiteral("initial_connection"), details.databases, details.databasesFailure);
}

// Replaces the id so that a running attempt finds itself overtaken, and raises the generation so
// that a running loadCollections drops its answer. It is no coroutine and waits for nothing; the
// service is only told to give up a pending connect.
void ConnectionInstance::resetToDisconnected()
{
    setConnectionAttemptID(QUuid::createUuid());
    setIsConnectionAttemptActive(false);
    setConnectionStatus(ConnectionStatus::disconnected);
    setConnectionVersion(std::nullopt);
    if (d->lastError)
        setLastError(nullptr);
    setConnectionGeneration(d->connectionGeneration + 1);
    // A connect still in flight undoes itself: no driver or tunnel outlives its attempt.
    d->databaseService->abandonPendingConnect();
}

void ConnectionInstance::replaceDatabases(const QList<DatabaseWrapper> &databases)
{
    d->databases = databases;
    emit databasesChanged();
    d->environment.notifications->post(AppNotification::databasesUpdated,
                                      {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
}

// A failure ends up in lastError and is not thrown, unlike in loadCollections. An answer that
// arrives after a disconnect is dropped.
QCoro::Task<void> ConnectionInstance::loadDatabases(QString source)
{
    QPointer<ConnectionInstance> self(this);
    std::exception_ptr failure;
    QList<DatabaseWrapper> result;
    try {
        auto fetchingDatabases = d->databaseService->fetchDatabases();
        result = co_await std::move(fetchingDatabases);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || d->connectionStatus == ConnectionStatus::disconnected)
        co_return;
    applyDatabases(source, result, failure);
}

// Shared by the first connect and by later loads. On failure the old list is kept and only the
// error changes; source goes into the analytics event and tells where the load came from.
void ConnectionInstance::applyDatabases(const QString &source, const QList<DatabaseWrapper> &databases,
                                        std::exception_ptr failure)
{
    const DatabaseType type = d->connection->databaseType();
    if (!failure) {
        replaceDatabases(databases);
        d->environment.analytics->trackDatabaseDiscoverySucceeded(type, source, int(databases.size()));
        return;
    }
    setLastError(failure);
    d->environment.analytics->trackDatabaseDiscoveryFailed(type, source,
                                                            AnalyticsService::categorizeError(describeException(failure)));
    qCDebug(lcConnectionInstance) << "Failed to load databases" << describeException(failure);
}

QString ConnectionInstance::collectionCacheKeyPrefix() const
{
    return QStringLiteral("cachedCollections_") + d->connection->keychainId();
}

// Database "shop" without a schema under the keychain id "k1" gives
// "cachedCollections_k1_shop__default": the joining underscore is followed by the one in
// "_default".
QString ConnectionInstance::collectionCacheKey(const QString &database, const std::optional<QString> &schema) const
{
    return collectionCacheKeyPrefix() + u'_' + database + u'_' + schema.value_or(QStringLiteral("_default"));
}

// Reads the list that saveCachedCollections wrote. One malformed item rejects the whole array, and
// the key is then read again as a list of strings. An empty array counts as decoded and gives an
// empty list.
QList<CachedCollectionWrapper> ConnectionInstance::loadCachedCollections(const QString &database,
                                                                         const std::optional<QString> &schema) const
{
    const QString key = collectionCacheKey(database, schema);
    const std::optional<nlohmann::ordered_json> stored = d->environment.userDefaults->value(key);
    QList<CachedCollectionWrapper> result;
    if (stored && stored->is_array()) {
        bool decoded = true;
        for (const auto &item : *stored) {
            // The key is tested before each access because operator[] on a constant JSON object
            // needs it to exist. A missing or null schema is allowed, another non-text value is
            // not.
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
    for (const QString &name : d->environment.userDefaults->stringList(key))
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
    d->environment.userDefaults->set(collectionCacheKey(database, schema), list);
}

void ConnectionInstance::setCollections(const QString &database, const QList<CollectionWrapper> &collections)
{
    d->collections.insert(database, collections);
    emit collectionsChanged();
}

// Shows the stored list at once when nothing is in memory for the database, then asks the server
// and replaces it. With no database selected it throws before the loading flag is set, so the flag
// cannot stay on.
QCoro::Task<void> ConnectionInstance::loadCollections(std::optional<QString> schema)
{
    const std::optional<DatabaseWrapper> connected = d->databaseService->connectedDatabase();
    if (!connected || connected->name.isEmpty())
        throw DatabaseError(DatabaseError::Code::databaseNotSelected, QStringLiteral("Database not selected"));
    const QString database = connected->name;
    QPointer<ConnectionInstance> self(this);
    // Taken before the wait: if it is 3 here and a loss makes it 4, the answer is dropped below.
    const qint64 generation = d->connectionGeneration;
    setIsLoadingCollections(true);
    if (d->collections.value(database).isEmpty()) {
        const QList<CachedCollectionWrapper> cached = loadCachedCollections(database, schema);
        if (!cached.isEmpty()) {
            QList<CollectionWrapper> wrappers;
            for (const CachedCollectionWrapper &wrapper : cached)
                wrappers.append(wrapper.toCollection());
            d->collections.insert(database, wrappers);
            emit collectionsChanged();
            OpenSteps::mark("cached tables listed");
        }
    }
    std::exception_ptr failure;
    QList<CollectionWrapper> result;
    try {
        auto fetchingCollections = d->databaseService->fetchCollections(schema);
        result = co_await std::move(fetchingCollections);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An answer of a session closed or lost meanwhile is dropped: its database may be gone.
    if (d->connectionGeneration != generation) {
        setIsLoadingCollections(false);
        co_return;
    }
    if (failure) {
        // A list already shown, even a stored one, survives the failure. Otherwise an empty entry
        // is written and announced, so the database has a list, if an empty one.
        if (d->collections.value(database).isEmpty()) {
            d->collections.insert(database, {});
            emit collectionsChanged();
        }
        setIsLoadingCollections(false);
        std::rethrow_exception(failure);
    }
    d->collections.insert(database, result);
    emit collectionsChanged();
    OpenSteps::mark("tables listed");
    QList<CachedCollectionWrapper> cache;
    // An item without its own schema takes the requested one, so the stored copy keeps it.
    for (const CollectionWrapper &wrapper : std::as_const(result))
        cache.append(CachedCollectionWrapper{wrapper.name, wrapper.type, wrapper.schema ? wrapper.schema : schema});
    saveCachedCollections(cache, database, schema);
    setIsLoadingCollections(false);
}

// Compares ids position by position, so a reorder counts as a change. The list is stored in either
// case. Tabs that drop out are not deleted here; closeTab does that itself.
void ConnectionInstance::setTabs(const QList<DatabaseTab *> &tabs)
{
    bool sameIds = tabs.size() == d->tabs.size();
    for (qsizetype i = 0; sameIds && i < tabs.size(); ++i)
        sameIds = tabs.at(i)->id() == d->tabs.at(i)->id();
    d->tabs = tabs;
    if (!sameIds)
        emit tabsChanged();
}

// Compares ids, not addresses, and two nulls count as the same. The comparison has to be made
// before the assignment.
void ConnectionInstance::setSelectedTab(DatabaseTab *tab)
{
    const bool same = (tab && d->selectedTab && tab->id() == d->selectedTab->id()) || (!tab && !d->selectedTab);
    d->selectedTab = tab;
    if (!same)
        emit selectedTabChanged();
}

// Takes ownership of the controller. The one it replaces is deleted later and not at once, since
// it may be in the middle of a call; passing the same one again keeps it, and null removes the
// entry.
void ConnectionInstance::setTableDataController(const QUuid &tabId, TableDataControllerHandle *controller)
{
    if (TableDataControllerHandle *previous = d->tableDataControllers.value(tabId); previous && previous != controller)
        previous->deleteLater();
    if (!controller) {
        d->tableDataControllers.remove(tabId);
        return;
    }
    controller->setParent(this);
    d->tableDataControllers.insert(tabId, controller);
}

// Strips outer white space and then one pair of double quotes, so a padded "Order Items" in quotes
// becomes Order Items. One quote mark alone is too short to be a pair and stays, while two with
// nothing between give an empty name.
QString ConnectionInstance::cleanedTableName(const QString &name)
{
    QString cleaned = name.trimmed();
    if (cleaned.size() >= 2 && cleaned.startsWith(u'"') && cleaned.endsWith(u'"'))
        cleaned = cleaned.mid(1, cleaned.size() - 2);
    return cleaned;
}

// Name and schema together identify the tab, so "users" in two schemas gets two tabs. A tab
// already open is reused with the new filter.
void ConnectionInstance::openTableTab(const QString &name, const std::optional<QString> &filterColumn,
                                      const std::optional<QString> &filterValue,
                                      const std::optional<QString> &databaseSchema)
{
    const QString cleaned = cleanedTableName(name);
    for (DatabaseTab *tab : std::as_const(d->tabs)) {
        if (tab->name() != cleaned || tab->databaseSchema() != databaseSchema)
            continue;
        // Must be worked out before the setters overwrite the old filter. Opening a table again
        // with the same filter then does not force a fetch.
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
    OpenSteps::mark("table tab opened");
    auto *tab = new DatabaseTab(cleaned, DatabaseTab::TabType::browse, options, this);
    setTabs(d->tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
    ensureTableDataController(tab);
    recordRecentTable(cleaned, databaseSchema);
}

void ConnectionInstance::openQueryEditorTab(const std::optional<QString> &initialQuery, bool autoRun,
                                            const std::optional<QString> &databaseSchema)
{
    DatabaseTab::Options options;
    options.initialQuery = initialQuery;
    // Auto-run without a query has nothing to run and is turned off.
    options.autoRunInitialQuery = autoRun && initialQuery.has_value();
    options.databaseSchema = databaseSchema;
    auto *tab = new DatabaseTab(QStringLiteral("Query Editor"), DatabaseTab::TabType::sqlEditor, options, this);
    setTabs(d->tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

void ConnectionInstance::openFunctionEditorTab(const QString &name, const std::optional<QString> &definition,
                                               const QString &oid, const std::optional<QString> &schema)
{
    for (DatabaseTab *tab : std::as_const(d->tabs)) {
        // The oid decides, not the name, so functions that share a name but differ in oid get a
        // tab each. A tab found this way is only selected; the definition passed in is not applied
        // to it.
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
    setTabs(d->tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

void ConnectionInstance::openSchemaVisualizerTab()
{
    for (DatabaseTab *tab : std::as_const(d->tabs)) {
        if (tab->type() == DatabaseTab::TabType::canvas) {
            setSelectedTab(tab);
            return;
        }
    }
    auto *tab = new DatabaseTab(QStringLiteral("Schema Visualizer"), DatabaseTab::TabType::canvas, this);
    setTabs(d->tabs + QList<DatabaseTab *>{tab});
    setSelectedTab(tab);
}

// The controller is stopped first, then the tab leaves the list, the selection moves and the tab
// is deleted. Both objects are deleted later, so slots and callers that still hold the pointer can
// finish.
void ConnectionInstance::closeTab(DatabaseTab *tab)
{
    if (!tab || d->tabs.isEmpty())
        return;
    const QUuid id = tab->id();
    qsizetype index = -1;
    for (qsizetype i = 0; i < d->tabs.size(); ++i) {
        if (d->tabs.at(i)->id() == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    const bool wasSelected = d->selectedTab && d->selectedTab->id() == id;
    if (TableDataControllerHandle *controller = d->tableDataControllers.take(id)) {
        controller->setLoadingTaskID(QUuid::createUuid());
        controller->cancelLoadingTask();
        controller->cancelRealtimeSubscription();
        controller->deleteLater();
    }
    DatabaseTab *closed = d->tabs.at(index);
    QList<DatabaseTab *> remaining = d->tabs;
    remaining.removeAt(index);
    setTabs(remaining);
    // The tab that moves into the gap is selected, or else the new last one: with A, B, C, closing
    // B (index 1) selects C, and closing C (index 2) gives min(2, 1) = 1, which is B.
    if (wasSelected) {
        if (d->tabs.isEmpty())
            setSelectedTab(nullptr);
        else
            setSelectedTab(d->tabs.at(std::min(index, d->tabs.size() - 1)));
    }
    closed->deleteLater();
}

void ConnectionInstance::selectTab(int index)
{
    if (index >= 0 && index < d->tabs.size())
        setSelectedTab(d->tabs.at(index));
}

// Does not wrap around: after the last tab the selection stays. A null or unknown tab changes
// nothing.
void ConnectionInstance::selectNextTab(DatabaseTab *after)
{
    for (qsizetype i = 0; after && i < d->tabs.size(); ++i) {
        if (d->tabs.at(i)->id() == after->id()) {
            if (i + 1 < d->tabs.size())
                setSelectedTab(d->tabs.at(i + 1));
            return;
        }
    }
}

void ConnectionInstance::selectPreviousTab(DatabaseTab *before)
{
    for (qsizetype i = 0; before && i < d->tabs.size(); ++i) {
        if (d->tabs.at(i)->id() == before->id()) {
            if (i > 0)
                setSelectedTab(d->tabs.at(i - 1));
            return;
        }
    }
}

// The target is a gap in the list as it was before the move, so it may equal the size. With A, B,
// C, D, moving 0 to 3 takes A out and inserts it at 2, giving B, C, A, D; moving 3 to 1 gives A,
// D, B, C.
void ConnectionInstance::moveTab(int from, int to)
{
    if (from < 0 || from == to || to < 0 || from >= d->tabs.size() || to > d->tabs.size())
        return;
    QList<DatabaseTab *> moved = d->tabs;
    DatabaseTab *tab = moved.takeAt(from);
    moved.insert(to < from ? to : to - 1, tab);
    setTabs(moved);
}

// Loads only a controller it has just obtained: a tab that already has one is left alone, so a
// repeated call does not start a second load.
void ConnectionInstance::ensureTableDataController(DatabaseTab *tab)
{
    switch (d->connection->databaseType()) {
    case DatabaseType::convex:
    case DatabaseType::postgres:
    case DatabaseType::sqlite:
    case DatabaseType::mysql:
        break;
    case DatabaseType::supabase:
    case DatabaseType::mongodb:
        return; // the document area makes these when it shows the tab
    }
    if (d->tableDataControllers.contains(tab->id()))
        return;
    if (TableDataControllerHandle *controller = tableDataControllerFor(tab))
        controller->load();
}

// Finds or makes the controller but does not load it, which is left to the caller. Null comes back
// for no tab, for no factory (calling an empty std::function would throw) and when the factory
// returns none.
TableDataControllerHandle *ConnectionInstance::tableDataControllerFor(DatabaseTab *tab)
{
    if (!tab)
        return nullptr;
    if (TableDataControllerHandle *existing = d->tableDataControllers.value(tab->id()))
        return existing;
    if (!d->environment.makeTableDataController)
        return nullptr;
    TableDataControllerHandle *controller = d->environment.makeTableDataController(this, tab);
    if (!controller)
        return nullptr;
    controller->setParent(this);
    d->tableDataControllers.insert(tab->id(), controller);
    return controller;
}

// The kind is looked up in the loaded list, first by name and schema, then by name alone; "table"
// remains if neither is found, as when the list has not arrived yet.
void ConnectionInstance::recordRecentTable(const QString &name, const std::optional<QString> &schema)
{
    const std::optional<DatabaseWrapper> connected = d->databaseService->connectedDatabase();
    if (!connected || connected->name.isEmpty())
        return;
    const QString database = connected->name;
    QString kind = QStringLiteral("table");
    const QList<CollectionWrapper> listed = d->collections.value(database);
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
    if (d->recentTablesService)
        d->recentTablesService->recordOpenedTable(name, database, schema, kind);
}
