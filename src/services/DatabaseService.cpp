/*
 * Keeps one active database connection and carries out work on its driver. The driver sits in a
 * box whose run() executes a closure on the driver's thread and returns a future, which a
 * coroutine awaits before it goes on with the service's state. openConnection prepares the URI,
 * with an SSH tunnel where needed, connects and publishes the result through setters that emit
 * signals; disconnect, tunnelClosed and a failed attempt end in clearConnectionState. A generation
 * counter tells a resumed connect that it has been overtaken, and a QPointer tells it whether the
 * service still exists. Record writes, dropped functions and raw queries pass through runRecorded,
 * which adds a query history entry. Table subscriptions are kept by UUID text and share a
 * cancelled flag with their callbacks.
 */
#include "services/DatabaseService.h"

#include "drivers/DatabaseDriverFactory.h"
#include "drivers/convex/ConvexQueryText.h"
#include "model/AppNotification.h"
#include "model/DriverCapabilities.h"
#include "model/RecordSetter.h"
#include "model/UriLayout.h"
#include "model/UuidText.h"
#include "platform/KeychainHelper.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/history/QueryHistoryService.h"

#include <QTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

// The default threshold is info, so debug messages in this category stay silent until a logging
// rule turns them on.
Q_LOGGING_CATEGORY(lcDatabaseService, "tavo.database", QtInfoMsg)

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

// The general code for failures the service itself detects, such as a missing driver or a
// cancelled attempt. A tunnel lost during a connect carries connectionFailed instead.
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

// An empty reason gives the bare sentence, so the text does not end in a dangling colon; "timeout"
// gives "The SSH tunnel closed: timeout".
QString tunnelClosedMessage(const QString &reason)
{
    return reason.isEmpty() ? QStringLiteral("The SSH tunnel closed") : QStringLiteral("The SSH tunnel closed: ") + reason;
}

// Takes an exception_ptr so that a catch (...) block can pass on whatever was thrown.
// executeRawQuery sends this category to the analytics in place of the error's message.
QString categorize(std::exception_ptr error)
{
    return AnalyticsService::categorizeError(describeException(error));
}

// The deployment the driver works on, read on its thread.
QFuture<std::optional<QString>> environmentOf(DatabaseDriverBox &box)
{
    return box.run([](DatabaseDriver &driver) { return driver.currentEnvironment(); });
}

// What the connect's driver call hands back.
struct Opened {
    DatabaseWrapper connected;
    std::optional<QString> environment;
    // Filled only when the caller asked for server details; nullopt after a plain connect.
    std::optional<ServerDetails> details;
};

// On the driver's thread, right after it connected.
ServerDetails readDetails(DatabaseDriver &driver)
{
    ServerDetails details;
    // The two reads are caught separately: a server that refuses to list its databases still
    // yields its version, and neither failure makes the connect itself fail.
    try {
        details.version = driver.serverVersion();
    } catch (...) {
        // Kept as a pointer so that whoever reads the details can rethrow the error later, on
        // another thread, with its type intact.
        details.versionFailure = std::current_exception();
    }
    try {
        details.databases = driver.listDatabases();
    } catch (...) {
        details.databasesFailure = std::current_exception();
    }
    return details;
}

// Treats nullopt and an empty string alike as "no name given", so a connect with an empty database
// name does not go on to select one.
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// An operation's analytics go out on the next main-loop turn, while the analytics still exist.
void trackLater(const QPointer<AnalyticsService> &analytics, std::function<void(AnalyticsService &)> track)
{
    // The analytics object is the timer's context, so Qt drops the call if it is destroyed before
    // the turn comes. The zero delay still goes through the event loop, so track does not run
    // inside the caller.
    if (analytics)
        QTimer::singleShot(0, analytics.data(), [analytics, track = std::move(track)] { track(*analytics); });
}

} // namespace

// The flag has its own shared_ptr so that the guarded callbacks can hold it after the service has
// dropped the subscription from its map. It is atomic because it may be set on one thread while
// another reads it.
struct DatabaseService::Subscription {
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

// The URI preparer receives the factory function and not a driver, because openConnection has a
// new driver made for the record's type on each attempt.
DatabaseService::DatabaseService(const KeychainHelper &keychain, AnalyticsService &analytics,
                                 NotificationCenter &notifications, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_analytics(&analytics), m_notifications(notifications),
      m_uriPreparer(&DatabaseDriverFactory::makeDriver)
{
}

void DatabaseService::setSSHTunnelService(SSHTunnelService *service)
{
    // The old connection goes first; otherwise a replaced service could still end the current
    // connection, and setting the same service twice would deliver its signal twice. A null
    // service leaves nothing connected.
    QObject::disconnect(m_tunnelClosedConnection);
    m_uriPreparer.setSSHTunnelService(service);
    if (service)
        m_tunnelClosedConnection = QObject::connect(service, &SSHTunnelService::tunnelClosed, this, &DatabaseService::tunnelClosed);
}

void DatabaseService::tunnelClosed(const QUuid &id, const QString &reason)
{
    // Without a tunnel the optional is empty and unequal to any id, so the signal is ignored. It
    // is also ignored for an attempt still connecting, as openConnection publishes its tunnel id
    // only after the driver connected and checks hasTunnel for itself just before.
    if (m_activeSSHTunnelID != id)
        return;
    // The driver could only reach a local port nobody listens on any more.
    ++m_connectGeneration;
    // Has to come before clearConnectionState, which drops the box through which the driver hears
    // of the cancelled subscriptions. The raised generation makes a connect that is still
    // selecting its database give up as cancelled.
    cancelAllSubscriptions();
    if (m_activeDriverBox)
        m_activeDriverBox->run([](DatabaseDriver &driver) { driver.disconnect(); });
    clearConnectionState();
    // Emitted last, so that a listener finds the connection state already cleared and may start a
    // new connect from its slot.
    emit connectionLost(tunnelClosedMessage(reason));
}

DatabaseService::~DatabaseService()
{
    // The callbacks share these flags and can outlive the service; once the flags are set, a page
    // that arrives late is dropped before it reaches onChange.
    for (const auto &subscription : std::as_const(m_activeSubscriptionTasks))
        *subscription->cancelled = true;
    // A connection still open when its owner goes: the driver closes on its own thread.
    if (m_activeDriverBox)
        m_activeDriverBox->run([](DatabaseDriver &driver) { driver.disconnect(); });
    if (SSHTunnelService *tunnels = sshTunnelService())
        tunnels->stopTunnel(m_activeSSHTunnelID);
}

void DatabaseService::setActiveConnection(std::shared_ptr<Connection> connection)
{
    // The pointer is replaced in either case, but the signal goes out only when the record
    // differs. A second object for the same record is taken over silently, and so is null after
    // null.
    const bool same = (connection && m_activeConnection && connection->isSameRecord(*m_activeConnection)) ||
                      (!connection && !m_activeConnection);
    m_activeConnection = std::move(connection);
    if (!same)
        emit activeConnectionChanged();
}

void DatabaseService::setActiveDriverBox(std::shared_ptr<DatabaseDriverBox> box)
{
    // No comparison is made here, so the signal follows each call, even when null replaces null.
    m_activeDriverBox = std::move(box);
    emit activeDriverBoxChanged();
}

void DatabaseService::setActiveSSHTunnelID(const std::optional<QUuid> &id)
{
    if (assignIfChanged(m_activeSSHTunnelID, id))
        emit activeSSHTunnelIDChanged();
}

void DatabaseService::setConnectedDatabase(const std::optional<DatabaseWrapper> &database)
{
    // Emits on each call, unlike the schema and tunnel setters, so a wrapper with the same name
    // but other contents is announced too.
    m_connectedDatabase = database;
    emit connectedDatabaseChanged();
}

void DatabaseService::setCurrentSchema(const std::optional<QString> &schema)
{
    if (assignIfChanged(m_currentSchema, schema))
        emit currentSchemaChanged();
}

void DatabaseService::setCurrentDeploymentURL(const std::optional<QString> &url)
{
    if (assignIfChanged(m_currentDeploymentURL, url))
        emit currentDeploymentURLChanged();
}

void DatabaseService::setQueryHistoryService(QueryHistoryService *service)
{
    m_queryHistoryService = service;
    emit queryHistoryServiceChanged();
}

// Forgets the connection without closing anything. The caller must already have asked the driver
// to disconnect and stopped the tunnel if it still runs, because the box and the tunnel id are
// lost here. The setters emit as they go, so a slot on an early signal can still see later members
// of the old connection. The query history service is kept.
void DatabaseService::clearConnectionState()
{
    setActiveSSHTunnelID(std::nullopt);
    setActiveConnection(nullptr);
    setActiveDriverBox(nullptr);
    setConnectedDatabase(std::nullopt);
    setCurrentSchema(std::nullopt);
    setCurrentDeploymentURL(std::nullopt);
    // The types belong to the tables of one deployment. If they were kept, filterText could write
    // values for the next deployment by the field types of the last one.
    m_convexFieldTypes.clear();
}

// The service names itself as the object, so a receiver can tell which service's database changed.
// The variant holds a plain QObject pointer and has to be read as that type.
void DatabaseService::postConnectedDatabaseChanged()
{
    m_notifications.post(AppNotification::connectedDatabaseChanged,
                         {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)}});
}

// Hands out a shared pointer so that a coroutine keeps the box alive through its awaits, even if a
// disconnect clears the member meanwhile. Inside a coroutine the throw surfaces when the returned
// task is awaited.
std::shared_ptr<DatabaseDriverBox> DatabaseService::requireBox(const QString &message) const
{
    if (!m_activeDriverBox)
        throw operationFailed(message);
    return m_activeDriverBox;
}

// Nullopt does not prove that there is no connection: openConnection also leaves the database
// empty when it used the default PostgreSQL database and the URL names none.
std::optional<QString> DatabaseService::connectedDatabaseName() const
{
    return m_connectedDatabase ? std::optional<QString>(m_connectedDatabase->name) : std::nullopt;
}

bool DatabaseService::isConvexConnection() const
{
    return m_activeConnection && m_activeConnection->databaseType() == DatabaseType::convex;
}

QCoro::Task<void> DatabaseService::connect(std::shared_ptr<Connection> record, std::optional<QString> database)
{
    auto opening = openConnection(std::move(record), std::move(database), false);
    co_await std::move(opening);
}

QCoro::Task<ServerDetails> DatabaseService::connectReadingServerDetails(std::shared_ptr<Connection> record,
                                                                       std::optional<QString> database)
{
    auto opening = openConnection(std::move(record), std::move(database), true);
    // The optional holds a value here: with true as the last argument the details are filled by
    // each connect that succeeds, and one that fails throws out of the await before the
    // dereference.
    co_return *co_await std::move(opening);
}

// Opens a record in stages: end the former connection, publish the new record and box, prepare the
// URI, connect, publish the tunnel, database and deployment, then select the wanted database.
// After each await in the try block it checks that it is still the current attempt. A failure
// there is kept, rolled back below and rethrown, so the caller sees the original error.
QCoro::Task<std::optional<ServerDetails>> DatabaseService::openConnection(
    std::shared_ptr<Connection> record, std::optional<QString> database, bool readServerDetails)
{
    QPointer<DatabaseService> self(this);
    // A reconnect that names no database returns to the one now open: connected to "shop", a call
    // with nullopt opens "shop" again. The name has to be read before disconnect clears it.
    if (!database && m_connectedDatabase)
        database = m_connectedDatabase->name;
    if (m_activeDriverBox || m_activeConnection || m_connectedDatabase) {
        auto disconnecting = disconnect();
        co_await std::move(disconnecting);
        if (!self)
            throw attemptCancelled();
    }
    // Taken after the disconnect, which raises the counter too. From 4, the disconnect makes it 5
    // and this attempt holds 6; a later connect or disconnect makes it 7, and current() turns
    // false for this one.
    const quint64 generation = ++m_connectGeneration;
    const QPointer<SSHTunnelService> tunnels = sshTunnelService();
    const DatabaseType type = record->databaseType();

    // Record and box are published before the connect has succeeded, so a disconnect during the
    // attempt finds a driver to close and a state to clear.
    setActiveConnection(record);
    std::unique_ptr<DatabaseDriver> driver = m_uriPreparer.driverFactory()(type);
    if (!driver) {
        // No box or tunnel exists yet, so this early exit only has to take back the record and
        // does not go through the rollback below.
        setActiveConnection(nullptr);
        throw operationFailed(QStringLiteral("Failed to create database driver"));
    }
    // Shared between the member and this coroutine, so the rollback can still close the driver
    // after a disconnect has emptied the member.
    auto box = std::make_shared<DatabaseDriverBox>(std::move(driver));
    setActiveDriverBox(box);

    const bool usesDefaultPostgres = ConnectionUriPreparer::usesDefaultPostgresDatabase(*record, database);
    const QString effective =
        ConnectionUriPreparer::effectiveConnectionUri(m_keychain, *record, database, usesDefaultPostgres);
    // A URL that names its own database is opened as that database.
    const bool usesDefaultDatabase =
        usesDefaultPostgres && !UriLayout(record->connectionUri(m_keychain)).hasDatabasePath();

    std::optional<QUuid> tunnel;
    std::exception_ptr failure;
    std::optional<ServerDetails> details;
    // self is tested first: once the service is gone, the counter must not be read through this.
    auto current = [&self, this, generation] { return self && m_connectGeneration == generation; };
    try {
        const ConnectionUriPreparer::SSHSecrets secrets = ConnectionUriPreparer::sshSecrets(m_keychain, *record);
        auto preparing =
            m_uriPreparer.prepare(effective, type, secrets.ssh, secrets.password, secrets.keyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(preparing);
        // Noted before the check that follows, so that an attempt cancelled while the tunnel was
        // being set up still stops that tunnel in the rollback.
        tunnel = prepared.sshTunnelID;
        if (!current())
            throw attemptCancelled();

        const QString uri = prepared.uri;
        // The environment is read in the same call: the answer of each call waits for the main
        // thread, which is drawing the new window meanwhile.
        auto connecting = box->run([uri, readServerDetails](DatabaseDriver &driver) {
            // Elements of a braced initializer are evaluated from left to right, so the driver is
            // connected before its environment is read. The order of the fields in Opened
            // therefore matters.
            Opened opened{driver.connect(uri), driver.currentEnvironment(), std::nullopt};
            if (readServerDetails)
                opened.details = readDetails(driver);
            return opened;
        });
        Opened opened = co_await std::move(connecting);
        const DatabaseWrapper &connected = opened.connected;
        const std::optional<QString> &environment = opened.environment;
        details = std::move(opened.details);
        if (!current())
            throw attemptCancelled();
        // A tunnel that ended while the driver connected was not yet this connection's own.
        if (tunnel && (!tunnels || !tunnels->hasTunnel(*tunnel)))
            throw DatabaseError(DatabaseError::Code::connectionFailed, tunnelClosedMessage(QString()));
        setActiveSSHTunnelID(tunnel);
        // With the default PostgreSQL database and a URL that names none, no database counts as
        // connected, although the driver did open one.
        setConnectedDatabase(usesDefaultDatabase ? std::nullopt : std::optional<DatabaseWrapper>(connected));
        setCurrentDeploymentURL(environment);

        // Selects the wanted database only if the connect did not already land there. When "shop"
        // is wanted and the driver reports "postgres", selectDatabase("shop") runs; when it
        // reports "shop", the call is saved. Convex connections skip this step.
        if (type != DatabaseType::convex && nonEmpty(database) &&
            (!m_connectedDatabase || m_connectedDatabase->name != *database)) {
            const QString name = *database;
            auto selectingDatabase = box->run([name](DatabaseDriver &driver) { driver.selectDatabase(name); });
            co_await std::move(selectingDatabase);
            if (!current())
                throw attemptCancelled();
            DatabaseWrapper selected;
            selected.name = name;
            setConnectedDatabase(selected);
        }
    } catch (...) {
        // Only stored here, because C++ does not allow co_await inside a catch handler and the
        // rollback has to await the driver's disconnect.
        failure = std::current_exception();
    }

    if (!failure) {
        // Posted once, after tunnel, database and deployment are in place, so a receiver does not
        // see a half-opened connection.
        postConnectedDatabaseChanged();
        co_return details;
    }

    // Rollback: this attempt's driver and tunnel never outlive it.
    auto disconnecting = box->run([](DatabaseDriver &driver) { driver.disconnect(); });
    co_await std::move(disconnecting);
    // Stopped only after the driver has disconnected, as its connection may still run through the
    // tunnel. The local id is used, because the member is not set when the attempt failed early.
    if (tunnels)
        tunnels->stopTunnel(tunnel);
    // If the member holds another box, a newer attempt owns the state; if it is empty, a
    // disconnect has already cleared it. Only an unchanged box leaves the state to this attempt.
    if (self && self->m_activeDriverBox == box)
        self->clearConnectionState();
    std::rethrow_exception(failure);
}

QCoro::Task<void> DatabaseService::disconnect()
{
    QPointer<DatabaseService> self(this);
    // Raised before the first await, so a connect in progress sees at its next check that it was
    // cancelled.
    const quint64 generation = ++m_connectGeneration;
    const QPointer<SSHTunnelService> tunnels = sshTunnelService();
    cancelAllSubscriptions();
    // Compared with the member after the await. The generation alone would not do: a second
    // disconnect raises it as well while the box stays the same, and then the state still has to
    // be cleared. Only a raised generation together with a different box makes this call leave the
    // state alone.
    const std::shared_ptr<DatabaseDriverBox> box = m_activeDriverBox;
    if (box) {
        auto disconnecting = box->run([](DatabaseDriver &driver) { driver.disconnect(); });
        co_await std::move(disconnecting);
    }
    if (!self)
        co_return;
    // A connect that started meanwhile owns the state now.
    if (m_connectGeneration != generation && m_activeDriverBox != box)
        co_return;
    // Comes after the driver closed, which may be using the tunnel, and before
    // clearConnectionState, which forgets the id.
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
    auto selectingDatabase = box->run([name](DatabaseDriver &driver) { driver.selectDatabase(name); });
    co_await std::move(selectingDatabase);
    // Read after the selection, since choosing another database may change the deployment the
    // driver works on.
    auto readingEnvironment = environmentOf(*box);
    const std::optional<QString> environment = co_await std::move(readingEnvironment);
    if (!self)
        co_return;
    setCurrentDeploymentURL(environment);
    // The connectedDatabaseChanged signal went out before the driver was asked, but this
    // notification waits until the selection has succeeded. Receivers that query at once therefore
    // reach the new database.
    postConnectedDatabaseChanged();
}

// Makes no driver call. The schema is only remembered, and executeRawQuery and
// executeReadOnlyQuery fall back on it when their caller names none.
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
    auto testing = box->run([](DatabaseDriver &driver) { driver.testConnection(); });
    co_await std::move(testing);
    auto readingEnvironment = environmentOf(*box);
    const std::optional<QString> environment = co_await std::move(readingEnvironment);
    // A failed test throws out of an await above, so the deployment URL then stays as it was.
    if (self)
        setCurrentDeploymentURL(environment);
}

QCoro::Task<std::optional<std::pair<QString, DatabaseType>>> DatabaseService::fetchServerVersion()
{
    // Having no connection is an ordinary answer here, not an error.
    if (!m_activeDriverBox)
        co_return std::nullopt;
    auto fetchingVersion = forward(noConnection, [](DatabaseDriver &driver) { return driver.serverVersion(); });
    co_return co_await std::move(fetchingVersion);
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::fetchDatabases()
{
    auto listingDatabases = forward(noConnection, [](DatabaseDriver &driver) { return driver.listDatabases(); });
    co_return co_await std::move(listingDatabases);
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::fetchDatabasesWithMetadata()
{
    // Without a driver the caller gets an empty list, which looks the same as a server that
    // reports no databases.
    if (!m_activeDriverBox)
        co_return QList<DatabaseWrapper>();
    auto listingDatabases =
        forward(noConnection, [](DatabaseDriver &driver) { return driver.listDatabasesWithMetadata(); });
    co_return co_await std::move(listingDatabases);
}

QCoro::Task<QList<CollectionWrapper>> DatabaseService::fetchCollections(std::optional<QString> schema)
{
    // The closure captures by value, as do the others sent to the driver: it runs on another
    // thread, where references into this coroutine's frame would depend on the frame living long
    // enough.
    auto listingCollections =
        forward(noConnection, [schema](DatabaseDriver &driver) { return driver.listCollections(schema); });
    co_return co_await std::move(listingCollections);
}

QCoro::Task<DatabaseSchemaResult> DatabaseService::fetchTableSchema(QString table, std::optional<QString> schema,
                                                                    bool forceRefresh)
{
    QPointer<DatabaseService> self(this);
    const bool convex = isConvexConnection();
    auto fetchingSchema = forward(noConnection, [table, schema, forceRefresh](DatabaseDriver &driver) {
        // Invalidation and fetch share one closure, so no other call on the driver's thread can
        // come between them and fill the cache again.
        if (forceRefresh)
            driver.invalidateSchemaCache(table, schema);
        return driver.fetchTableSchema(table, schema);
    });
    DatabaseSchemaResult result = co_await std::move(fetchingSchema);
    // The Convex filter text types each value by its field's declared type.
    if (self && convex) {
        QHash<QString, QString> types;
        for (const DatabaseSchemaInfo &column : std::as_const(result.columns))
            types.insert(column.columnName, column.dataType);
        // filterText looks the types up under the same key. Until a table's schema has been
        // fetched once on this connection, it finds none and works with an empty map.
        self->m_convexFieldTypes.insert(convexTableKey(table, schema), types);
    }
    co_return result;
}

QCoro::Task<QList<InformationSchema>> DatabaseService::fetchSchemas()
{
    auto listingSchemas = forward(noConnection, [](DatabaseDriver &driver) { return driver.listSchemas(); });
    co_return co_await std::move(listingSchemas);
}

QCoro::Task<QList<DatabaseIndexInfo>> DatabaseService::fetchIndexes(QString table, std::optional<QString> schema,
                                                                    bool forceRefresh)
{
    auto listingIndexes = forward(noConnection, [table, schema, forceRefresh](DatabaseDriver &driver) {
        if (forceRefresh)
            driver.invalidateSchemaCache(table, schema);
        return driver.listIndexes(table, schema);
    });
    co_return co_await std::move(listingIndexes);
}

QCoro::Task<QueryResult> DatabaseService::findDocuments(QString table, std::optional<QString> schema,
                                                        DatabaseValueMap filter, qint64 skip, qint64 limit,
                                                        std::optional<QString> sortBy, bool ascending)
{
    const auto box = requireConnection();
    auto finding = box->run([table, schema, filter, skip, limit, sortBy, ascending](DatabaseDriver &driver) {
        return driver.findDocuments(table, schema, filter, skip, limit, sortBy, ascending);
    });
    co_return co_await std::move(finding);
}

QCoro::Task<qint64> DatabaseService::countDocuments(QString table, std::optional<QString> schema, DatabaseValueMap filter,
                                                    std::shared_ptr<StoppableCall> stopping)
{
    const auto box = requireConnection();
    // With a StoppableCall the count runs through it, together with the driver it runs on, so
    // whoever shares the object can stop the count. A null pointer means a plain count.
    auto counting = box->run([table, schema, filter, stopping](DatabaseDriver &driver) {
        const auto count = [&] { return driver.countDocuments(table, schema, filter); };
        return stopping ? stopping->run(driver, count) : count();
    });
    co_return co_await std::move(counting);
}

QCoro::Task<void> DatabaseService::createDatabase(QString name, std::optional<DatabaseOptions> options)
{
    // Called for its check alone. Together with the next test it makes sure that the record can be
    // dereferenced below.
    requireBox(noConnection);
    if (!m_activeConnection)
        throw operationFailed(noConnection);
    // Type and analytics are copied before the await, because afterwards the service may be gone
    // or hold another connection.
    const DatabaseType type = m_activeConnection->databaseType();
    const DatabaseOptions given = options.value_or(DatabaseOptions{});
    const QPointer<AnalyticsService> analytics = m_analytics;
    auto creatingDatabase =
        forward(noConnection, [name, given](DatabaseDriver &driver) { driver.createDatabase(name, given); });
    co_await std::move(creatingDatabase);
    // Reached only when the driver created the database; a failure leaves through the await and
    // sends no event.
    trackLater(analytics, [type](AnalyticsService &events) { events.trackDatabaseCreated(type); });
}

QCoro::Task<void> DatabaseService::createSchema(QString name, std::optional<QString> owner)
{
    Q_UNUSED(owner) // the drivers create a schema from its name alone
    auto creatingSchema = forward(noConnection, [name](DatabaseDriver &driver) { driver.createSchema(name); });
    co_await std::move(creatingSchema);
}

QCoro::Task<void> DatabaseService::createTable(QString name)
{
    auto creatingTable = forward(noConnection, [name](DatabaseDriver &driver) { driver.createTable(name); });
    co_await std::move(creatingTable);
}

QCoro::Task<void> DatabaseService::renameTable(QString currentName, QString newName, std::optional<QString> schema)
{
    auto renamingTable = forward(noConnection, [currentName, newName, schema](DatabaseDriver &driver) {
        // The driver wants the schema first, then the old and the new name. Both names are
        // QStrings, so swapping them would still compile and rename the wrong way round.
        driver.renameTable(schema, currentName, newName);
    });
    co_await std::move(renamingTable);
}

QCoro::Task<void> DatabaseService::dropTable(QString table, std::optional<QString> schema)
{
    auto droppingTable = forward(noConnection, [table, schema](DatabaseDriver &driver) { driver.dropTable(table, schema); });
    co_await std::move(droppingTable);
}

// For driver work that has no method of its own here. It adds no history entry and no analytics
// event, so a caller that needs them has to see to that itself.
QCoro::Task<void> DatabaseService::runOnDriver(std::function<void(DatabaseDriver &)> body)
{
    auto running = forward(noDriver, std::move(body));
    co_await std::move(running);
}

QCoro::Task<QString> DatabaseService::fetchFunctionDefinition(QString functionId)
{
    auto fetchingDefinition = forward(DatabaseDriver::functionDefinitionsNotSupported, [functionId](DatabaseDriver &driver) {
        return driver.fetchFunctionDefinition(functionId);
    });
    co_return co_await std::move(fetchingDefinition);
}

QCoro::Task<void> DatabaseService::dropFunction(QString functionId)
{
    // Guards the dereference of m_activeConnection in the record below. runRecorded makes the same
    // check, but only after its arguments have been built.
    requireConnection();
    // A failure keeps what was asked; the statement is known once the driver read the routine.
    auto dropping = runRecorded(
        {.statement = QStringLiteral("DROP FUNCTION (oid %1)").arg(functionId),
         .kind = QueryType::ddl,
         .source = QuerySource::schemaOperation,
         .databaseType = m_activeConnection->databaseType(),
         .schemaName = m_currentSchema},
        [functionId](DatabaseDriver &driver) { return RecordedOutcome{.ranStatement = driver.dropFunction(functionId)}; });
    co_await std::move(dropping);
}

// Builds the key under which fetchTableSchema stores field types and filterText finds them. The
// unit separator keeps the parts apart: component "a" with table "bc" and component "ab" with
// table "c" would otherwise share the key "abc". A missing schema means the root component.
QString DatabaseService::convexTableKey(const QString &table, const std::optional<QString> &schema)
{
    return schema.value_or(ConvexQueryText::rootComponent) + QChar(0x1f) + table;
}

QCoro::Task<std::optional<QString>> DatabaseService::convexAccessTokenWithMetadata()
{
    // Nullopt covers two cases alike: no connection, and a driver that has no token provider.
    if (!m_activeDriverBox)
        co_return std::nullopt;
    auto writingText = m_activeDriverBox->run([](DatabaseDriver &driver) -> std::optional<QString> {
        const AccessTokenProvider *tokens = driver.accessTokenProvider();
        return tokens ? tokens->accessTokenWithMetadata() : std::nullopt;
    });
    co_return co_await std::move(writingText);
}

QCoro::Task<QList<DatabaseWrapper>> DatabaseService::refreshConvexDeployments()
{
    const auto box = requireBox(noConnection);
    QPointer<DatabaseService> self(this);
    auto refreshing = box->run([](DatabaseDriver &driver) -> std::pair<QList<DatabaseWrapper>, std::optional<QString>> {
        // A driver without a deployment provider gives an empty list and not an error; its
        // environment is read all the same.
        DeploymentProvider *deployments = driver.deploymentProvider();
        QList<DatabaseWrapper> refreshed = deployments ? deployments->refreshDeployments() : QList<DatabaseWrapper>();
        // Read after the reload, which may move it.
        return {refreshed, driver.currentEnvironment()};
    });
    const auto [deployments, environment] = co_await std::move(refreshing);
    if (self)
        setCurrentDeploymentURL(environment);
    co_return deployments;
}

// Gives an empty string without a connection, and also for Convex conditions that yield no text.
// Convex uses the types remembered by fetchTableSchema and ignores the columns argument; the other
// databases work from those columns.
QString DatabaseService::filterText(const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns) const
{
    if (!m_activeConnection)
        return {};
    if (m_activeConnection->databaseType() == DatabaseType::convex)
        return ConvexQueryText::convexFilterText(conditions, m_convexFieldTypes.value(convexTableKey(table, schema))).value_or(QString());
    return DatabaseDriverFactory::filterText(m_activeConnection->databaseType(), conditions, table, schema, columns);
}

// Starts one live subscription on the driver. subscribeToTable does not await it, so no caller
// would see an exception: failures are turned into calls of onError. What it needs is passed in by
// value or through shared pointers, not looked up in the service's maps, which may change while it
// waits.
QCoro::Task<void> DatabaseService::runSubscription(std::shared_ptr<DatabaseDriverBox> box,
                                                   std::shared_ptr<Subscription> subscription, QUuid subscriptionId, QString table,
                                                   std::optional<QString> schema, std::optional<QString> filter,
                                                   std::optional<QString> sortColumn, bool ascending,
                                                   std::optional<qint64> pageNumber,
                                                   DatabaseDriver::ChangeHandler onChange,
                                                   DatabaseDriver::ErrorHandler onError)
{
    const auto cancelled = subscription->cancelled;
    // The flag is tested at each delivery, so a page that was already on its way when the
    // subscription was cancelled is dropped. An empty handler is allowed.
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
        auto subscribing = box->run([=](DatabaseDriver &driver) {
            driver.subscribeToTableChanges(subscriptionId, table, schema, filter, subscriptionRowLimit, sortColumn, ascending,
                                           pageNumber, guardedChange, guardedError);
        });
        co_await std::move(subscribing);
    } catch (const DatabaseError &error) {
        // Kept as it is, so the driver's own code and message reach onError. Other standard
        // exceptions are wrapped as operationFailed with their what() text.
        failure = error;
    } catch (const std::exception &error) {
        failure = operationFailed(QString::fromUtf8(error.what()));
    }
    // Reports a failure of the subscribe call itself; errors that the driver reports through its
    // handler take the guardedError path. A subscription cancelled meanwhile stays silent.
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
    // cancelSubscription builds its key in the same way; a different spelling of the UUID would
    // not find the entry.
    const QString key = upperCaseUuidText(subscriptionId);
    // An id already in use is replaced: the old subscription is flagged, cancelled on the driver
    // and its table's cache cleared before the new one starts. take removes the entry before the
    // await, so nothing meanwhile finds the cancelled one.
    if (const auto existing = m_activeSubscriptionTasks.take(key)) {
        *existing->cancelled = true;
        box->run([subscriptionId](DatabaseDriver &driver) { driver.cancelSubscription(subscriptionId); });
        emit subscriptionsChanged();
        if (m_subscriptionTableNames.contains(key)) {
            const QString previous = m_subscriptionTableNames.value(key);
            auto clearingCache = box->run([previous](DatabaseDriver &driver) { driver.clearSubscriptionCache(previous); });
            // Awaited so that the new subscription starts on an empty cache. If it is for the same
            // table, a later clearing would hit its own pages.
            co_await std::move(clearingCache);
            if (!self)
                co_return;
        }
        m_subscriptionTableNames.remove(key);
        emit subscriptionsChanged();
    }
    auto subscription = std::make_shared<Subscription>();
    // Deliberately not awaited: a QCoro task starts at once, runs to its first suspension and goes
    // on after its handle is dropped. This method thus finishes before the driver has confirmed
    // the subscription, and a refusal arrives through onError.
    runSubscription(box, subscription, subscriptionId, table, schema, filter, sortColumn, ascending, pageNumber, onChange, onError);
    m_activeSubscriptionTasks.insert(key, subscription);
    m_subscriptionTableNames.insert(key, table);
    emit subscriptionsChanged();
}

void DatabaseService::cancelSubscription(const QUuid &subscriptionId)
{
    const QString key = upperCaseUuidText(subscriptionId);
    // take also removes the entry, so a second cancel or an unknown id ends at the test below,
    // without a driver call or a signal.
    const auto subscription = m_activeSubscriptionTasks.take(key);
    if (!subscription)
        return;
    *subscription->cancelled = true;
    // The driver ends the live query too, so the deployment stops pushing.
    if (m_activeDriverBox)
        m_activeDriverBox->run([subscriptionId](DatabaseDriver &driver) { driver.cancelSubscription(subscriptionId); });
    if (m_subscriptionTableNames.contains(key) && m_activeDriverBox) {
        const QString table = m_subscriptionTableNames.value(key);
        m_activeDriverBox->run([table](DatabaseDriver &driver) { driver.clearSubscriptionCache(table); });
    }
    m_subscriptionTableNames.remove(key);
    emit subscriptionsChanged();
}

void DatabaseService::cancelAllSubscriptions()
{
    // The flags come first: they silence the callbacks at once, while the driver gets to the
    // cancel requests below only when its thread is free.
    for (const auto &subscription : std::as_const(m_activeSubscriptionTasks))
        *subscription->cancelled = true;
    if (m_activeDriverBox) {
        for (const QString &key : m_activeSubscriptionTasks.keys()) {
            // The key is the id's text, parsed back here into the QUuid under which the driver
            // knows the subscription.
            const QUuid subscriptionId(key);
            m_activeDriverBox->run([subscriptionId](DatabaseDriver &driver) { driver.cancelSubscription(subscriptionId); });
        }
        for (const QString &table : std::as_const(m_subscriptionTableNames))
            m_activeDriverBox->run([table](DatabaseDriver &driver) { driver.clearSubscriptionCache(table); });
    }
    m_activeSubscriptionTasks.clear();
    m_subscriptionTableNames.clear();
    // Emitted even if nothing was subscribed, so each connect that replaces a connection and each
    // disconnect sends it.
    emit subscriptionsChanged();
}

// Runs inside the driver closures of insertRecord and updateRecord, so a value that cannot be
// converted fails like a driver error: it is recorded in the history and rethrown to the caller.
DatabaseValueMap DatabaseService::convertRecordValues(const RecordValues &values)
{
    DatabaseValueMap converted;
    for (const auto &entry : values) {
        // A variant holding nullptr becomes an invalid QVariant, so both ways of writing null take
        // the same path through fromAny.
        const QVariant value = entry.value.typeId() == QMetaType::Nullptr ? QVariant() : entry.value;
        const std::optional<DatabaseValue> databaseValue = DatabaseValue::fromAny(value);
        // One unsupported value rejects the whole record. The conversion is finished before the
        // driver's write is called, so no part of the record has been sent.
        if (!databaseValue)
            throw operationFailed(QStringLiteral("Unsupported value for field '") + entry.key + u'\'');
        converted.insert(entry.key, *databaseValue);
    }
    return converted;
}

// Stricter than requireBox: the record must be there too, because the recorded operations read the
// database type from it right after this check.
std::shared_ptr<DatabaseDriverBox> DatabaseService::requireConnection() const
{
    if (!m_activeDriverBox || !m_activeConnection)
        throw operationFailed(noConnection);
    return m_activeDriverBox;
}

// Runs an operation on the driver and writes it to the query history whether it succeeds or fails.
// The statement comes from one of three places: the record passed in, the ranStatement the driver
// reports, or statementText, a future that is still building it. The operation's own failure is
// rethrown once the history has been dealt with.
QCoro::Task<DatabaseService::RecordedOutcome>
DatabaseService::runRecorded(QueryHistoryRecord record, std::function<RecordedOutcome(DatabaseDriver &)> operation,
                             QFuture<QString> statementText)
{
    const auto box = requireConnection();
    QPointer<DatabaseService> self(this);
    QueryHistoryRecorder recorder(std::move(record));
    std::exception_ptr failure;
    RecordedOutcome outcome;
    try {
        auto running = box->run(std::move(operation));
        outcome = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    recorder.finish(failure, outcome.rowsAffected);
    // After a failure the outcome is still the default one without a ranStatement, so the entry
    // keeps the statement it was given.
    if (outcome.ranStatement)
        recorder.setStatement(*outcome.ranStatement);
    outcome.durationMs = recorder.record().executionDurationMs.value_or(0);
    if (self && statementText.isValid()) {
        // The operation's answer does not wait for its text; the record follows once it is built.
        const QPointer<QueryHistoryService> history = self->m_queryHistoryService;
        // As the context of then(), the history service has the continuation run on its own
        // thread, and not at all once it is destroyed. The database name is captured now, because
        // another one may be connected by the time the text is ready.
        if (history)
            statementText.then(history, [recorder, history, database = self->connectedDatabaseName()](const QString &text) mutable {
                recorder.setStatement(text);
                recorder.post(history, database);
            });
    } else if (self) {
        recorder.post(self->m_queryHistoryService, self->connectedDatabaseName());
    }
    // Comes last, as rethrowing earlier would leave failed operations out of the history.
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<QStringList> DatabaseService::insertRecord(QString table, std::optional<QString> schema, RecordValues values)
{
    // Must precede the next line, which dereferences the active record. The type and analytics are
    // then kept as locals, so the event after the await does not touch the service.
    requireConnection();
    const DatabaseType type = m_activeConnection->databaseType();
    const QPointer<AnalyticsService> analytics = m_analytics;
    auto inserting = runRecorded({.statement = QueryHistoryRecorder::insertHistoryText(table, values),
                                  .kind = QueryType::insert,
                                  .source = QuerySource::documentCreate,
                                  .databaseType = type,
                                  .schemaName = schema,
                                  .tableName = table},
                                 [table, schema, values](DatabaseDriver &driver) {
                                     // The warnings are taken in the same closure as the insert,
                                     // so no other write on the driver's thread can come between
                                     // and mix its warnings with these.
                                     driver.insertDocument(table, schema, convertRecordValues(values));
                                     // One row of values was sent, and the driver refuses an insert
                                     // the server kept no row of, as it refuses an update or delete
                                     // that changed no row.
                                     return RecordedOutcome{.rowsAffected = 1, .writeWarnings = driver.takeWriteWarnings()};
                                 });
    const RecordedOutcome outcome = co_await std::move(inserting);
    trackLater(analytics, [type](AnalyticsService &events) { events.trackDocumentCreated(type); });
    // Warnings do not make the write fail: the row is stored, and the caller decides what to show.
    co_return outcome.writeWarnings;
}

QCoro::Task<QStringList> DatabaseService::updateRecord(QString table, std::optional<QString> schema, DatabaseRecordID id,
                                                       RecordValues changes)
{
    requireConnection();
    const DatabaseType type = m_activeConnection->databaseType();
    const QPointer<AnalyticsService> analytics = m_analytics;
    // The history's text holds the whole value, which may be tens of megabytes: built off the main
    // thread while the row is written.
    auto updating = runRecorded({.kind = QueryType::update,
                                 .source = QuerySource::documentUpdate,
                                 .databaseType = type,
                                 .schemaName = schema,
                                 .tableName = table},
                                [table, schema, id, changes](DatabaseDriver &driver) {
                                    // This closure and the history text each hold their own copy
                                    // of the id and the changes, so the two threads can work at
                                    // the same time.
                                    driver.updateDocument(table, schema, id, convertRecordValues(changes));
                                    return RecordedOutcome{.rowsAffected = 1, .writeWarnings = driver.takeWriteWarnings()};
                                },
                                QtConcurrent::run(&QueryHistoryRecorder::updateHistoryText, table, schema, id, changes));
    const RecordedOutcome outcome = co_await std::move(updating);
    trackLater(analytics, [type](AnalyticsService &events) { events.trackDocumentUpdated(type); });
    co_return outcome.writeWarnings;
}

QCoro::Task<void> DatabaseService::deleteRecord(QString table, std::optional<QString> schema, DatabaseRecordID id)
{
    requireConnection();
    const DatabaseType type = m_activeConnection->databaseType();
    const QPointer<AnalyticsService> analytics = m_analytics;
    // No text future is passed, so the history entry is handed over before this task completes,
    // unlike that of updateRecord, which may follow later.
    auto deleting = runRecorded({.statement = QueryHistoryRecorder::deleteHistoryText(table, schema, id),
                                 .kind = QueryType::delete_,
                                 .source = QuerySource::documentDelete,
                                 .databaseType = type,
                                 .schemaName = schema,
                                 .tableName = table},
                                [table, schema, id](DatabaseDriver &driver) {
                                    driver.deleteDocument(table, schema, id);
                                    return RecordedOutcome{.rowsAffected = 1};
                                });
    co_await std::move(deleting);
    trackLater(analytics, [type](AnalyticsService &events) { events.trackDocumentDeleted(type); });
}

QCoro::Task<QList<QueryResult>> DatabaseService::executeRawQuery(QString statement, std::optional<QString> schema)
{
    requireConnection();
    const DatabaseType type = m_activeConnection->databaseType();
    const QPointer<AnalyticsService> analytics = m_analytics;
    // Settled once, before the await, so the history entry and the driver use the same schema even
    // if selectSchema is called meanwhile.
    const std::optional<QString> effectiveSchema = schema ? schema : m_currentSchema;
    RecordedOutcome outcome;
    try {
        auto executing = runRecorded({.statement = statement,
                                      .source = QuerySource::sqlEditor,
                                      .databaseType = type,
                                      .schemaName = effectiveSchema},
                                     [statement, effectiveSchema](DatabaseDriver &driver) {
                                         RecordedOutcome ran{.results = driver.executeRawQuery(statement, effectiveSchema)};
                                         // A statement text can give several results, and their
                                         // rows are added up: results of 3 and 5 rows are recorded
                                         // as 8.
                                         for (const QueryResult &result : std::as_const(ran.results))
                                             ran.rowsAffected += result.rowCount();
                                         return ran;
                                     });
        outcome = co_await std::move(executing);
    } catch (...) {
        // Worked out here and captured as text, because the event runs on a later turn, when the
        // exception is no longer the current one.
        const QString category = categorize(std::current_exception());
        trackLater(analytics, [type, category](AnalyticsService &events) { events.trackQueryFailed(type, category); });
        // Passes the same exception on, so the caller still sees the driver's error and not the
        // category.
        throw;
    }
    const QString category = AnalyticsService::statementKind(statement);
    trackLater(analytics,
               [type, category, duration = outcome.durationMs, rows = outcome.rowsAffected](AnalyticsService &events) {
                   events.trackQueryExecuted(type, category, duration, rows, true);
               });
    co_return outcome.results;
}

// Goes to the driver without a history entry or an analytics event, unlike executeRawQuery. The
// limits are passed on as given, so keeping to them is the driver's part.
QCoro::Task<QueryResult> DatabaseService::executeReadOnlyQuery(QString statement, std::optional<QString> schema,
                                                               ReadOnlyQueryLimits limits)
{
    const std::optional<QString> effectiveSchema = schema ? schema : m_currentSchema;
    auto reading = forward(noConnection, [statement, effectiveSchema, limits](DatabaseDriver &driver) {
        return driver.executeReadOnlyQuery(statement, effectiveSchema, limits);
    });
    co_return co_await std::move(reading);
}

QCoro::Task<QString> DatabaseService::naturalLanguageSystemPrompt(QString table, std::optional<QString> schema)
{
    // The driver words the prompt, so the text can differ with the kind of database connected.
    // Nothing is recorded for it.
    auto buildingPrompt = forward(
        noConnection, [table, schema](DatabaseDriver &driver) { return driver.naturalLanguageQueryPrompt(table, schema); });
    co_return co_await std::move(buildingPrompt);
}

QCoro::Task<QString> DatabaseService::quickActionSystemPrompt(QString request)
{
    Q_UNUSED(request) // the drivers' prompt lists their tables and needs no request text
    auto buildingPrompt = forward(noConnection, [](DatabaseDriver &driver) { return driver.quickActionPrompt(); });
    co_return co_await std::move(buildingPrompt);
}
