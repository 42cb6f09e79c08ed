#include "services/DatabaseService.h"

#include "drivers/DatabaseDriverFactory.h"
#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"
#include "model/AppNotification.h"
#include "platform/KeychainHelper.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/QueryHistoryService.h"
#include "services/QueryRedaction.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcDatabaseService, "tavo.database", QtInfoMsg)

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name (awaitedN) and then awaited.

namespace {

DatabaseError operationFailed(const QString &message)
{
    return DatabaseError(DatabaseError::Code::operationFailed, message);
}

const QString noConnection = QStringLiteral("No active database connection");
const QString noDriver = QStringLiteral("No active database driver");

// A connect whose service was disconnected or reconnected meanwhile.
DatabaseError attemptCancelled()
{
    return operationFailed(QStringLiteral("The connection attempt was cancelled"));
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError.description();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString categorize(std::exception_ptr error)
{
    return AnalyticsService::categorizeError(describe(error));
}

qint64 elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1000000;
}

QString quotedName(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString quotedValue(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

QString qualifiedTable(const QString &table, const std::optional<QString> &schema)
{
    return schema ? quotedName(*schema) + u'.' + quotedName(table) : quotedName(table);
}

bool isNullObject(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr ||
           (value.metaType() == QMetaType::fromType<DatabaseValue>() && value.value<DatabaseValue>().isNull());
}

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

struct DatabaseService::Subscription {
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

DatabaseService::DatabaseService(QObject *parent)
    : QObject(parent), m_driverFactory(&DatabaseDriverFactory::makeDriver)
{
    setSSHTunnelService(&SSHTunnelService::shared());
}

void DatabaseService::setSSHTunnelService(SSHTunnelService *service)
{
    QObject::disconnect(m_tunnelClosedConnection);
    m_tunnelService = service;
    if (service)
        m_tunnelClosedConnection = QObject::connect(service, &SSHTunnelService::tunnelClosed, this, &DatabaseService::tunnelClosed);
}

void DatabaseService::tunnelClosed(const QUuid &id, const QString &reason)
{
    if (m_activeSSHTunnelID != id)
        return;
    // The driver could only reach a local port nobody listens on any more.
    ++m_connectGeneration;
    cancelAllSubscriptions();
    if (m_activeDriverBox)
        m_activeDriverBox->run([](DatabaseDriver &driver) { driver.disconnect(); });
    clearConnectionState();
    emit connectionLost(reason.isEmpty() ? QStringLiteral("The SSH tunnel closed")
                                         : QStringLiteral("The SSH tunnel closed: ") + reason);
}

DatabaseService::~DatabaseService()
{
    for (const auto &subscription : std::as_const(m_activeSubscriptionTasks))
        *subscription->cancelled = true;
    // A connection still open when its owner goes: the driver closes on its own thread.
    if (m_activeDriverBox)
        m_activeDriverBox->run([](DatabaseDriver &driver) { driver.disconnect(); });
    if (m_tunnelService)
        m_tunnelService->stopTunnel(m_activeSSHTunnelID);
}

// MARK: - State

void DatabaseService::setActiveConnection(std::shared_ptr<Connection> connection)
{
    const bool same = (connection && m_activeConnection && connection->isSameRecord(*m_activeConnection)) ||
                      (!connection && !m_activeConnection);
    m_activeConnection = std::move(connection);
    if (!same)
        emit activeConnectionChanged();
}

void DatabaseService::setActiveDriverBox(std::shared_ptr<DatabaseDriverBox> box)
{
    m_activeDriverBox = std::move(box);
    emit activeDriverBoxChanged();
}

void DatabaseService::setActiveSSHTunnelID(const std::optional<QUuid> &id)
{
    if (m_activeSSHTunnelID == id)
        return;
    m_activeSSHTunnelID = id;
    emit activeSSHTunnelIDChanged();
}

void DatabaseService::setConnectedDatabase(const std::optional<DatabaseWrapper> &database)
{
    m_connectedDatabase = database;
    emit connectedDatabaseChanged();
}

void DatabaseService::setCurrentSchema(const std::optional<QString> &schema)
{
    if (m_currentSchema == schema)
        return;
    m_currentSchema = schema;
    emit currentSchemaChanged();
}

void DatabaseService::setCurrentDeploymentURL(const std::optional<QString> &url)
{
    if (m_currentDeploymentURL == url)
        return;
    m_currentDeploymentURL = url;
    emit currentDeploymentURLChanged();
}

void DatabaseService::setQueryHistoryService(QueryHistoryService *service)
{
    m_queryHistoryService = service;
    emit queryHistoryServiceChanged();
}

void DatabaseService::clearConnectionState()
{
    setActiveSSHTunnelID(std::nullopt);
    setActiveConnection(nullptr);
    setActiveDriverBox(nullptr);
    setConnectedDatabase(std::nullopt);
    setCurrentSchema(std::nullopt);
    setCurrentDeploymentURL(std::nullopt);
}

void DatabaseService::postConnectedDatabaseChanged()
{
    NotificationCenter::instance().post(AppNotification::connectedDatabaseChanged,
                                        {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
}

std::shared_ptr<DatabaseDriverBox> DatabaseService::requireBox(const QString &message) const
{
    if (!m_activeDriverBox)
        throw operationFailed(message);
    return m_activeDriverBox;
}

std::optional<QString> DatabaseService::connectedDatabaseName() const
{
    return m_connectedDatabase ? std::optional<QString>(m_connectedDatabase->name) : std::nullopt;
}

bool DatabaseService::isConvexConnection() const
{
    return m_activeConnection && m_activeConnection->databaseType() == DatabaseType::convex;
}

// MARK: - Lifecycle

QCoro::Task<void> DatabaseService::connect(std::shared_ptr<Connection> record, std::optional<QString> database)
{
    QPointer<DatabaseService> self(this);
    if (!database && m_connectedDatabase)
        database = m_connectedDatabase->name;
    if (m_activeDriverBox || m_activeConnection || m_connectedDatabase) {
        auto awaited0 = disconnect();
        co_await std::move(awaited0);
        if (!self)
            throw attemptCancelled();
    }
    const quint64 generation = ++m_connectGeneration;
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    const DatabaseType type = record->databaseType();

    setActiveConnection(record);
    std::unique_ptr<DatabaseDriver> driver = m_driverFactory(type);
    if (!driver) {
        setActiveConnection(nullptr);
        throw operationFailed(QStringLiteral("Failed to create database driver"));
    }
    auto box = std::make_shared<DatabaseDriverBox>(std::move(driver));
    setActiveDriverBox(box);

    const QString effective =
        effectiveConnectionUri(*record, database, usesDefaultPostgresDatabase(*record, database));
    // A URL that names its own database is opened as that database.
    const bool usesDefaultDatabase =
        usesDefaultPostgresDatabase(*record, database) && !uriHasDatabasePath(record->connectionUri());

    std::optional<QUuid> tunnel;
    std::exception_ptr failure;
    auto current = [&self, this, generation] { return self && m_connectGeneration == generation; };
    try {
        const std::optional<SSHConfiguration> ssh = record->sshConfiguration();
        std::optional<QString> sshPassword;
        std::optional<QString> sshKeyPassphrase;
        // SSH secrets are read only for a connection that uses them.
        if (ssh && ssh->enabled) {
            sshPassword = KeychainHelper::get(record->sshPasswordAccount());
            sshKeyPassphrase = KeychainHelper::get(record->sshKeyPassphraseAccount());
        }
        auto awaited1 = prepareConnectionUri(effective, type, ssh, sshPassword, sshKeyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(awaited1);
        tunnel = prepared.sshTunnelID;
        if (!current())
            throw attemptCancelled();

        const QString uri = prepared.uri;
        auto awaited2 = box->run([uri](DatabaseDriver &driver) { return driver.connect(uri); });
        const DatabaseWrapper connected = co_await std::move(awaited2);
        if (!current())
            throw attemptCancelled();
        setActiveSSHTunnelID(tunnel);
        setConnectedDatabase(usesDefaultDatabase ? std::nullopt : std::optional<DatabaseWrapper>(connected));

        auto awaited3 = box->run([](DatabaseDriver &driver) { return driver.currentEnvironment(); });
        const std::optional<QString> environment = co_await std::move(awaited3);
        if (!current())
            throw attemptCancelled();
        setCurrentDeploymentURL(environment);

        if (type != DatabaseType::convex && nonEmpty(database) &&
            (!m_connectedDatabase || m_connectedDatabase->name != *database)) {
            const QString name = *database;
            auto awaited4 = box->run([name](DatabaseDriver &driver) { driver.selectDatabase(name); });
            co_await std::move(awaited4);
            if (!current())
                throw attemptCancelled();
            DatabaseWrapper selected;
            selected.name = name;
            setConnectedDatabase(selected);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        postConnectedDatabaseChanged();
        co_return;
    }

    // Rollback: this attempt's driver and tunnel never outlive it.
    auto awaited5 = box->run([](DatabaseDriver &driver) { driver.disconnect(); });
    co_await std::move(awaited5);
    if (tunnels)
        tunnels->stopTunnel(tunnel);
    if (self && self->m_activeDriverBox == box)
        self->clearConnectionState();
    std::rethrow_exception(failure);
}

QCoro::Task<void> DatabaseService::disconnect()
{
    QPointer<DatabaseService> self(this);
    const quint64 generation = ++m_connectGeneration;
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    cancelAllSubscriptions();
    const std::shared_ptr<DatabaseDriverBox> box = m_activeDriverBox;
    if (box) {
        auto awaited6 = box->run([](DatabaseDriver &driver) { driver.disconnect(); });
        co_await std::move(awaited6);
    }
    if (!self)
        co_return;
    // A connect that started meanwhile owns the state now.
    if (m_connectGeneration != generation && m_activeDriverBox != box)
        co_return;
    if (tunnels)
        tunnels->stopTunnel(m_activeSSHTunnelID);
    clearConnectionState();
}

QCoro::Task<void> DatabaseService::switchDatabase(DatabaseWrapper database)
{
    const auto box = requireBox(noDriver);
    QPointer<DatabaseService> self(this);
    setConnectedDatabase(database);
    const QString name = database.name;
    auto awaited7 = box->run([name](DatabaseDriver &driver) { driver.selectDatabase(name); });
    co_await std::move(awaited7);
    auto awaited8 = box->run([](DatabaseDriver &driver) { return driver.currentEnvironment(); });
    const std::optional<QString> environment = co_await std::move(awaited8);
    if (!self)
        co_return;
    setCurrentDeploymentURL(environment);
    postConnectedDatabaseChanged();
}

void DatabaseService::selectSchema(const QString &schema)
{
    if (m_currentSchema == schema)
        return;
    setCurrentSchema(schema);
    postConnectedDatabaseChanged();
}

QCoro::Task<void> DatabaseService::testConnection()
{
    const auto box = requireBox(noDriver);
    QPointer<DatabaseService> self(this);
    auto awaited9 = box->run([](DatabaseDriver &driver) { driver.testConnection(); });
    co_await std::move(awaited9);
    auto awaited10 = box->run([](DatabaseDriver &driver) { return driver.currentEnvironment(); });
    const std::optional<QString> environment = co_await std::move(awaited10);
    if (self)
        setCurrentDeploymentURL(environment);
}

// MARK: - Forwarded operations

QCoro::Task<std::optional<std::pair<QString, DatabaseType>>> DatabaseService::fetchServerVersion()
{
    const auto box = m_activeDriverBox;
    if (!box)
        co_return std::nullopt;
    auto awaited11 = box->run([](DatabaseDriver &driver) { return driver.serverVersion(); });
    co_return co_await std::move(awaited11);
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::fetchDatabases()
{
    const auto box = requireBox(noConnection);
    auto awaited12 = box->run([](DatabaseDriver &driver) { return driver.listDatabases(); });
    co_return co_await std::move(awaited12);
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::fetchDatabasesWithMetadata()
{
    const auto box = m_activeDriverBox;
    if (!box)
        co_return QList<DatabaseWrapper>();
    auto awaited13 = box->run([](DatabaseDriver &driver) { return driver.listDatabasesWithMetadata(); });
    co_return co_await std::move(awaited13);
}

QCoro::Task<QList<CollectionWrapper>> DatabaseService::fetchCollections(std::optional<QString> schema)
{
    const auto box = requireBox(noConnection);
    auto awaited14 = box->run([schema](DatabaseDriver &driver) { return driver.listCollections(schema); });
    co_return co_await std::move(awaited14);
}

QCoro::Task<DatabaseSchemaResult> DatabaseService::fetchTableSchema(QString table, std::optional<QString> schema,
                                                                    bool forceRefresh)
{
    const auto box = requireBox(noConnection);
    auto awaited15 = box->run([table, schema, forceRefresh](DatabaseDriver &driver) {
        if (forceRefresh)
            driver.invalidateSchemaCache(table, schema);
        return driver.fetchTableSchema(table, schema);
    });
    co_return co_await std::move(awaited15);
}

QCoro::Task<QList<InformationSchema>> DatabaseService::fetchSchemas()
{
    const auto box = requireBox(noConnection);
    auto awaited16 = box->run([](DatabaseDriver &driver) { return driver.listSchemas(); });
    co_return co_await std::move(awaited16);
}

QCoro::Task<QList<DatabaseIndexInfo>> DatabaseService::fetchIndexes(QString table, std::optional<QString> schema,
                                                                    bool forceRefresh)
{
    const auto box = requireBox(noConnection);
    auto awaited17 = box->run([table, schema, forceRefresh](DatabaseDriver &driver) {
        if (forceRefresh)
            driver.invalidateSchemaCache(table, schema);
        return driver.listIndexes(table, schema);
    });
    co_return co_await std::move(awaited17);
}

QCoro::Task<void> DatabaseService::createDatabase(QString name, std::optional<DatabaseOptions> options)
{
    const auto box = requireBox(noConnection);
    if (!m_activeConnection)
        throw operationFailed(noConnection);
    const DatabaseType type = m_activeConnection->databaseType();
    const DatabaseOptions given = options.value_or(DatabaseOptions{});
    auto awaited18 = box->run([name, given](DatabaseDriver &driver) { driver.createDatabase(name, given); });
    co_await std::move(awaited18);
    QTimer::singleShot(0, [type] { AnalyticsService::shared().trackDatabaseCreated(type); });
}

QCoro::Task<void> DatabaseService::createSchema(QString name, std::optional<QString> owner)
{
    Q_UNUSED(owner) // the drivers create a schema from its name alone
    const auto box = requireBox(noConnection);
    auto awaited19 = box->run([name](DatabaseDriver &driver) { driver.createSchema(name); });
    co_await std::move(awaited19);
}

QCoro::Task<void> DatabaseService::createTable(QString name)
{
    const auto box = requireBox(noConnection);
    auto awaited20 = box->run([name](DatabaseDriver &driver) { driver.createTable(name); });
    co_await std::move(awaited20);
}

QCoro::Task<void> DatabaseService::renameTable(QString currentName, QString newName, std::optional<QString> schema)
{
    const auto box = requireBox(noConnection);
    auto awaited21 = box->run(
        [currentName, newName, schema](DatabaseDriver &driver) { driver.renameTable(schema, currentName, newName); });
    co_await std::move(awaited21);
}

QCoro::Task<void> DatabaseService::dropTable(QString table, std::optional<QString> schema)
{
    const auto box = requireBox(noConnection);
    auto awaited22 = box->run([table, schema](DatabaseDriver &driver) { driver.dropTable(table, schema); });
    co_await std::move(awaited22);
}

// MARK: - Engine-specific operations

QCoro::Task<QString> DatabaseService::fetchFunctionDefinition(QString functionId)
{
    const QString onlyPostgres = QStringLiteral("Function definitions are only available for PostgreSQL connections");
    const auto box = m_activeDriverBox;
    if (!box || !dynamic_cast<PostgreSQLDriver *>(box->driver()))
        throw operationFailed(onlyPostgres);
    auto awaited23 = box->run([functionId](DatabaseDriver &driver) {
        return static_cast<PostgreSQLDriver &>(driver).fetchFunctionDefinition(functionId);
    });
    co_return co_await std::move(awaited23);
}

QCoro::Task<std::optional<QString>> DatabaseService::convexAccessTokenWithMetadata()
{
    // The Convex driver keeps no access token yet; every other driver has none.
    co_return std::nullopt;
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::refreshConvexDeployments()
{
    const auto box = requireBox(noConnection);
    QPointer<DatabaseService> self(this);
    auto awaited24 = box->run([](DatabaseDriver &driver) { return driver.currentEnvironment(); });
    // Only Convex has deployments, and its driver lists none yet.
    const std::optional<QString> environment = co_await std::move(awaited24);
    if (self)
        setCurrentDeploymentURL(environment);
    co_return QList<DatabaseWrapper>();
}

QString DatabaseService::filterText(const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema) const
{
    if (!m_activeConnection)
        return {};
    switch (m_activeConnection->databaseType()) {
    case DatabaseType::supabase:
    case DatabaseType::postgres:
        return PostgreSQLDriver::buildFilterQuery(conditions, table, schema);
    case DatabaseType::sqlite:
        return SQLiteDriver::filterQuery(conditions, table);
    case DatabaseType::mysql:
        return MySQLDriver::filterQuery(conditions, table);
    case DatabaseType::convex: // the Convex filter clauses arrive with the Convex driver
    case DatabaseType::mongodb:
        return {};
    }
    return {};
}

// MARK: - Subscriptions

QCoro::Task<void> DatabaseService::runSubscription(std::shared_ptr<DatabaseDriverBox> box,
                                                   std::shared_ptr<Subscription> subscription, QString table,
                                                   std::optional<QString> schema, std::optional<QString> filter,
                                                   std::optional<QString> sortColumn, bool ascending,
                                                   std::optional<qint64> pageNumber,
                                                   DatabaseDriver::ChangeHandler onChange,
                                                   DatabaseDriver::ErrorHandler onError)
{
    const auto cancelled = subscription->cancelled;
    DatabaseDriver::ChangeHandler guardedChange = [cancelled, onChange](const QueryResult &page) {
        if (!*cancelled && onChange)
            onChange(page);
    };
    DatabaseDriver::ErrorHandler guardedError = [cancelled, onError](const DatabaseError &error) {
        if (!*cancelled && onError)
            onError(error);
    };
    std::optional<DatabaseError> failure;
    try {
        auto awaited25 = box->run([=](DatabaseDriver &driver) {
            driver.subscribeToTableChanges(table, schema, filter, subscriptionRowLimit, sortColumn, ascending,
                                           pageNumber, guardedChange, guardedError);
        });
        co_await std::move(awaited25);
    } catch (const DatabaseError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = operationFailed(QString::fromUtf8(error.what()));
    }
    if (failure && !*cancelled && onError)
        onError(*failure);
}

QCoro::Task<void> DatabaseService::subscribeToTable(QUuid subscriptionId, QString table, std::optional<QString> schema,
                                                    std::optional<QString> filter, std::optional<QString> sortColumn,
                                                    bool ascending, std::optional<qint64> pageNumber,
                                                    DatabaseDriver::ChangeHandler onChange,
                                                    DatabaseDriver::ErrorHandler onError)
{
    const auto box = requireBox(noDriver);
    QPointer<DatabaseService> self(this);
    const QString key = subscriptionId.toString(QUuid::WithoutBraces).toUpper();
    if (const auto existing = m_activeSubscriptionTasks.take(key)) {
        *existing->cancelled = true;
        emit subscriptionsChanged();
        if (m_subscriptionTableNames.contains(key)) {
            const QString previous = m_subscriptionTableNames.value(key);
            auto awaited26 = box->run([previous](DatabaseDriver &driver) { driver.clearSubscriptionCache(previous); });
            co_await std::move(awaited26);
            if (!self)
                co_return;
        }
        m_subscriptionTableNames.remove(key);
        emit subscriptionsChanged();
    }
    auto subscription = std::make_shared<Subscription>();
    runSubscription(box, subscription, table, schema, filter, sortColumn, ascending, pageNumber, onChange, onError);
    m_activeSubscriptionTasks.insert(key, subscription);
    m_subscriptionTableNames.insert(key, table);
    emit subscriptionsChanged();
}

void DatabaseService::cancelSubscription(const QUuid &subscriptionId)
{
    const QString key = subscriptionId.toString(QUuid::WithoutBraces).toUpper();
    const auto subscription = m_activeSubscriptionTasks.take(key);
    if (!subscription)
        return;
    *subscription->cancelled = true;
    if (m_subscriptionTableNames.contains(key) && m_activeDriverBox) {
        const QString table = m_subscriptionTableNames.value(key);
        m_activeDriverBox->run([table](DatabaseDriver &driver) { driver.clearSubscriptionCache(table); });
    }
    m_subscriptionTableNames.remove(key);
    emit subscriptionsChanged();
}

void DatabaseService::cancelAllSubscriptions()
{
    for (const auto &subscription : std::as_const(m_activeSubscriptionTasks))
        *subscription->cancelled = true;
    if (m_activeDriverBox) {
        for (const QString &table : std::as_const(m_subscriptionTableNames))
            m_activeDriverBox->run([table](DatabaseDriver &driver) { driver.clearSubscriptionCache(table); });
    }
    m_activeSubscriptionTasks.clear();
    m_subscriptionTableNames.clear();
    emit subscriptionsChanged();
}

// MARK: - Row operations and statements

QString DatabaseService::setItemText(const QString &column, const QVariant &value)
{
    if (isNullObject(value))
        return quotedName(column) + QStringLiteral(" = NULL");
    QString text;
    if (const std::optional<DatabaseValue> converted = DatabaseValue::fromAny(value))
        text = converted->description();
    else
        text = value.toString();
    return quotedName(column) + QStringLiteral(" = ") + quotedValue(text);
}

QString DatabaseService::insertHistoryText(const QString &table, const RecordValues &values)
{
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" - ") + values.keys().join(QStringLiteral(", "));
}

QString DatabaseService::updateHistoryText(const QString &table, const std::optional<QString> &schema,
                                           const DatabaseRecordID &id, const RecordValues &changes)
{
    QStringList items;
    for (const auto &entry : changes)
        items.append(setItemText(entry.key, entry.value));
    return QStringLiteral("UPDATE ") + qualifiedTable(table, schema) + QStringLiteral(" SET ") +
           items.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + quotedName(id.columnName) +
           QStringLiteral(" = ") + quotedValue(id.value.description());
}

QString DatabaseService::deleteHistoryText(const QString &table, const std::optional<QString> &schema,
                                           const DatabaseRecordID &id)
{
    return QStringLiteral("DELETE FROM ") + qualifiedTable(table, schema) + QStringLiteral(" WHERE ") +
           quotedName(id.columnName) + QStringLiteral(" = ") + quotedValue(id.value.description());
}

DatabaseValueMap DatabaseService::convertRecordValues(const RecordValues &values)
{
    DatabaseValueMap converted;
    for (const auto &entry : values) {
        const QVariant value = entry.value.typeId() == QMetaType::Nullptr ? QVariant() : entry.value;
        const std::optional<DatabaseValue> databaseValue = DatabaseValue::fromAny(value);
        if (!databaseValue)
            throw operationFailed(QStringLiteral("Unsupported value for field '") + entry.key + u'\'');
        converted.insert(entry.key, *databaseValue);
    }
    return converted;
}

void DatabaseService::startHistoryRecording(QueryHistoryRecord record)
{
    record.databaseName = connectedDatabaseName();
    QPointer<QueryHistoryService> service = m_queryHistoryService;
    QTimer::singleShot(0, [service, record] {
        if (service)
            recordQueryHistory(service, record);
    });
}

QCoro::Task<void> DatabaseService::insertRecord(QString table, std::optional<QString> schema, RecordValues values)
{
    if (!m_activeDriverBox || !m_activeConnection)
        throw operationFailed(noConnection);
    const auto box = m_activeDriverBox;
    const DatabaseType type = m_activeConnection->databaseType();
    QPointer<DatabaseService> self(this);
    QElapsedTimer started;
    started.start();
    QueryHistoryRecord record{insertHistoryText(table, values), QueryType::insert, QuerySource::documentCreate, type,
                              std::nullopt, schema, table, std::nullopt, std::nullopt, true, std::nullopt};
    std::exception_ptr failure;
    try {
        const DatabaseValueMap converted = convertRecordValues(values);
        auto awaited27 = box->run([table, schema, converted](DatabaseDriver &driver) {
            driver.insertDocument(table, schema, converted);
        });
        co_await std::move(awaited27);
    } catch (...) {
        failure = std::current_exception();
    }
    record.executionDurationMs = elapsedMs(started);
    if (failure) {
        record.wasSuccessful = false;
        record.errorMessage = describe(failure);
    } else {
        // The driver changes exactly one row or fails.
        record.rowsAffected = 1;
    }
    if (self)
        self->startHistoryRecording(record);
    if (failure)
        std::rethrow_exception(failure);
    QTimer::singleShot(0, [type] { AnalyticsService::shared().trackDocumentCreated(type); });
}

QCoro::Task<void> DatabaseService::updateRecord(QString table, std::optional<QString> schema, DatabaseRecordID id,
                                                RecordValues changes)
{
    if (!m_activeDriverBox || !m_activeConnection)
        throw operationFailed(noConnection);
    const auto box = m_activeDriverBox;
    const DatabaseType type = m_activeConnection->databaseType();
    QPointer<DatabaseService> self(this);
    QElapsedTimer started;
    started.start();
    QueryHistoryRecord record{updateHistoryText(table, schema, id, changes), QueryType::update,
                              QuerySource::documentUpdate, type, std::nullopt, schema, table, std::nullopt,
                              std::nullopt, true, std::nullopt};
    std::exception_ptr failure;
    try {
        const DatabaseValueMap converted = convertRecordValues(changes);
        auto awaited28 = box->run([table, schema, id, converted](DatabaseDriver &driver) {
            driver.updateDocument(table, schema, id, converted);
        });
        co_await std::move(awaited28);
    } catch (...) {
        failure = std::current_exception();
    }
    record.executionDurationMs = elapsedMs(started);
    if (failure) {
        record.wasSuccessful = false;
        record.errorMessage = describe(failure);
    } else {
        record.rowsAffected = 1;
    }
    if (self)
        self->startHistoryRecording(record);
    if (failure)
        std::rethrow_exception(failure);
    QTimer::singleShot(0, [type] { AnalyticsService::shared().trackDocumentUpdated(type); });
}

QCoro::Task<void> DatabaseService::deleteRecord(QString table, std::optional<QString> schema, DatabaseRecordID id)
{
    if (!m_activeDriverBox || !m_activeConnection)
        throw operationFailed(noConnection);
    const auto box = m_activeDriverBox;
    const DatabaseType type = m_activeConnection->databaseType();
    QPointer<DatabaseService> self(this);
    QElapsedTimer started;
    started.start();
    QueryHistoryRecord record{deleteHistoryText(table, schema, id), QueryType::delete_, QuerySource::documentDelete,
                              type, std::nullopt, schema, table, std::nullopt, std::nullopt, true, std::nullopt};
    std::exception_ptr failure;
    try {
        auto awaited29 = box->run([table, schema, id](DatabaseDriver &driver) { driver.deleteDocument(table, schema, id); });
        co_await std::move(awaited29);
    } catch (...) {
        failure = std::current_exception();
    }
    record.executionDurationMs = elapsedMs(started);
    if (failure) {
        record.wasSuccessful = false;
        record.errorMessage = describe(failure);
    } else {
        record.rowsAffected = 1;
    }
    if (self)
        self->startHistoryRecording(record);
    if (failure)
        std::rethrow_exception(failure);
    QTimer::singleShot(0, [type] { AnalyticsService::shared().trackDocumentDeleted(type); });
}

QCoro::Task<QList<QueryResult>> DatabaseService::executeRawQuery(QString statement, std::optional<QString> schema)
{
    if (!m_activeDriverBox || !m_activeConnection)
        throw operationFailed(noConnection);
    const auto box = m_activeDriverBox;
    const DatabaseType type = m_activeConnection->databaseType();
    QPointer<DatabaseService> self(this);
    QElapsedTimer started;
    started.start();
    const std::optional<QString> effectiveSchema = schema ? schema : m_currentSchema;
    QueryHistoryRecord record{statement, std::nullopt, QuerySource::sqlEditor, type, std::nullopt, effectiveSchema,
                              std::nullopt, std::nullopt, std::nullopt, true, std::nullopt};
    std::exception_ptr failure;
    QList<QueryResult> results;
    try {
        auto awaited30 = box->run(
            [statement, effectiveSchema](DatabaseDriver &driver) { return driver.executeRawQuery(statement, effectiveSchema); });
        results = co_await std::move(awaited30);
    } catch (...) {
        failure = std::current_exception();
    }
    const qint64 duration = elapsedMs(started);
    record.executionDurationMs = duration;
    qint64 rows = 0;
    for (const QueryResult &result : std::as_const(results))
        rows += result.rows.size();
    if (failure) {
        record.wasSuccessful = false;
        record.errorMessage = describe(failure);
    } else {
        record.rowsAffected = rows;
    }
    if (self)
        self->startHistoryRecording(record);
    if (failure) {
        const QString category = categorize(failure);
        QTimer::singleShot(0, [type, category] { AnalyticsService::shared().trackQueryFailed(type, category); });
        std::rethrow_exception(failure);
    }
    const QString category = AnalyticsService::categorizeQuery(statement);
    QTimer::singleShot(0, [type, category, duration, rows] {
        AnalyticsService::shared().trackQueryExecuted(type, category, duration, rows, true);
    });
    co_return results;
}

QCoro::Task<QString> DatabaseService::naturalLanguageSystemPrompt(QString table, std::optional<QString> schema)
{
    const auto box = requireBox(noConnection);
    auto awaited31 = box->run(
        [table, schema](DatabaseDriver &driver) { return driver.naturalLanguageQueryPrompt(table, schema); });
    co_return co_await std::move(awaited31);
}

QCoro::Task<QString> DatabaseService::quickActionSystemPrompt(QString request)
{
    Q_UNUSED(request) // the drivers' prompt lists their tables and needs no request text
    const auto box = requireBox(noConnection);
    auto awaited32 = box->run([](DatabaseDriver &driver) { return driver.quickActionPrompt(); });
    co_return co_await std::move(awaited32);
}

void DatabaseService::recordQueryHistory(QueryHistoryService *service, const QueryHistoryRecord &record)
{
    if (!service)
        return;
    const RedactedStatement redacted = redactStatement(record.statement);
    const QueryType kind = record.kind.value_or(classifyQueryKind(record.statement));
    const std::optional<QString> table = record.tableName ? record.tableName : tableNameInStatement(record.statement);
    const std::optional<QString> sealed = QueryHistoryService::encryptQuery(redacted.text, service->connectionKeychainId());
    const QueryHistoryEntry entry = QueryHistoryEntry::make(
        service->connectionKeychainId(), sealed, kind, record.source, rawValue(record.databaseType), record.databaseName,
        record.schemaName, table, record.executionDurationMs, record.rowsAffected, record.wasSuccessful,
        record.errorMessage, redacted.wasSanitized);
    service->insert(entry);
    QPointer<QueryHistoryService> guarded(service);
    QTimer::singleShot(0, service, [guarded] {
        if (guarded)
            guarded->enforceRetention();
    });
}

// MARK: - Connection-URI preparation

bool DatabaseService::usesDefaultPostgresDatabase(const Connection &connection, const std::optional<QString> &database)
{
    const DatabaseType type = connection.databaseType();
    return !nonEmpty(database) && (type == DatabaseType::supabase || type == DatabaseType::postgres) &&
           !nonEmpty(connection.defaultDatabase());
}

bool DatabaseService::uriHasDatabasePath(const QString &uri)
{
    const qsizetype schemeEnd = uri.indexOf(QStringLiteral("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = uri.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = uri.indexOf(stop, authorityStart);
        if (at >= 0)
            end = std::min(end, at);
    }
    const qsizetype pathStart = uri.indexOf(u'/', authorityStart);
    if (pathStart < 0 || pathStart >= end)
        return false;
    return end - pathStart > 1;
}

QString DatabaseService::effectiveConnectionUri(const Connection &connection, const std::optional<QString> &database,
                                                bool usesDefaultDatabase)
{
    const QString uri = connection.connectionUri();
    if (connection.databaseType() == DatabaseType::convex && database)
        return uri + QStringLiteral("#target=") + *database;
    if (!usesDefaultDatabase || uriHasDatabasePath(uri))
        return uri;
    const qsizetype question = uri.indexOf(u'?');
    QString before = question < 0 ? uri : uri.left(question);
    const QString after = question < 0 ? QString() : uri.mid(question);
    if (before.endsWith(u'/'))
        before.chop(1);
    return before + QStringLiteral("/postgres") + after;
}

std::optional<QString> DatabaseService::uriHost(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

std::pair<QString, int> DatabaseService::tunnelTarget(const QString &uri, DatabaseType type)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to parse connection URI for SSH tunnel"));
    if (url.scheme().toLower() == QStringLiteral("mongodb+srv"))
        throw DatabaseError(DatabaseError::Code::configurationError,
                            QStringLiteral("SSH tunneling requires a mongodb:// URI with an explicit host and port"));
    if (url.host().isEmpty())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Connection URI must include a host for SSH tunneling"));
    return {url.host(), url.port(defaultPort(type))};
}

QString DatabaseService::rewriteConnectionUri(const QString &uri, DatabaseType type, const SSHTunnelEndpoint &endpoint)
{
    QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to rewrite connection URI for SSH tunnel"));
    if (url.scheme().toLower() == QStringLiteral("mongodb+srv"))
        throw DatabaseError(DatabaseError::Code::configurationError,
                            QStringLiteral("SSH tunneling requires a mongodb:// URI with an explicit host and port"));
    const std::optional<QString> originalHost = uriHost(uri);
    url.setHost(endpoint.localHost);
    url.setPort(endpoint.localPort);

    auto rewriteQuery = [&url](const QStringList &dropped, const QList<std::pair<QString, QString>> &added) {
        QUrlQuery query(url);
        QList<std::pair<QString, QString>> kept;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            if (!dropped.contains(item.first.toLower()))
                kept.append({item.first, item.second});
        }
        QUrlQuery rebuilt;
        for (const auto &item : kept + added)
            rebuilt.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(rebuilt.query(QUrl::FullyEncoded), QUrl::StrictMode);
    };
    if (type == DatabaseType::postgres || type == DatabaseType::supabase) {
        QList<std::pair<QString, QString>> added{{QStringLiteral("tavo-ssh-tunnel"), QStringLiteral("1")}};
        if (originalHost)
            added.append({QStringLiteral("tavo-tls-server-name"), *originalHost});
        rewriteQuery({QStringLiteral("tavo-ssh-tunnel"), QStringLiteral("tavo-tls-server-name")}, added);
    } else if (type == DatabaseType::mongodb) {
        rewriteQuery({QStringLiteral("directconnection")}, {{QStringLiteral("directConnection"), QStringLiteral("true")}});
    }
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to create SSH tunnel connection URI"));
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<PreparedConnectionUri> DatabaseService::prepareConnectionUri(QString uri, DatabaseType type,
                                                                         std::optional<SSHConfiguration> ssh,
                                                                         std::optional<QString> sshPassword,
                                                                         std::optional<QString> sshKeyPassphrase)
{
    if (!ssh || !ssh->enabled)
        co_return PreparedConnectionUri{uri, std::nullopt};
    if (type == DatabaseType::convex || type == DatabaseType::sqlite)
        throw DatabaseError(DatabaseError::Code::configurationError,
                            QStringLiteral("SSH tunneling is not supported for ") +
                                (type == DatabaseType::convex ? QStringLiteral("Convex") : QStringLiteral("SQLite")));
    const auto [remoteHost, remotePort] = tunnelTarget(uri, type);
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    if (!tunnels)
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("SSH tunnels are not available"));
    auto awaited33 = tunnels->startTunnel(*ssh, sshPassword, sshKeyPassphrase, remoteHost, remotePort);
    const SSHTunnelEndpoint endpoint = co_await std::move(awaited33);
    try {
        co_return PreparedConnectionUri{rewriteConnectionUri(uri, type, endpoint), endpoint.id};
    } catch (...) {
        if (tunnels)
            tunnels->stopTunnel(endpoint.id);
        throw;
    }
}

QCoro::Task<std::optional<DatabaseError>> DatabaseService::probeConnection(DatabaseType type, QString uri,
                                                                           std::optional<SSHConfiguration> ssh,
                                                                           std::optional<QString> sshPassword,
                                                                           std::optional<QString> sshKeyPassphrase)
{
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    std::unique_ptr<DatabaseDriver> driver = m_driverFactory(type);
    if (!driver)
        co_return operationFailed(QStringLiteral("Failed to create database driver"));
    auto box = std::make_shared<DatabaseDriverBox>(std::move(driver));
    std::optional<QUuid> tunnel;
    std::exception_ptr failure;
    try {
        auto awaited34 = prepareConnectionUri(uri, type, ssh, sshPassword, sshKeyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(awaited34);
        tunnel = prepared.sshTunnelID;
        const QString target = prepared.uri;
        auto awaited35 = box->run([target](DatabaseDriver &driver) { driver.ping(target); });
        co_await std::move(awaited35);
    } catch (...) {
        failure = std::current_exception();
    }
    if (tunnels)
        tunnels->stopTunnel(tunnel);
    if (!failure)
        co_return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        co_return error;
    } catch (...) {
        co_return DatabaseError(DatabaseError::Code::connectionFailed, describe(failure));
    }
}
