#pragma once

#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "model/RowFilter.h"
#include "services/StoppableCall.h"
#include "services/ConnectionUriPreparer.h"
#include "services/DatabaseDriverBox.h"
#include "services/history/QueryHistoryRecorder.h"
#include "services/history/QueryHistoryService.h"
#include "services/SSHTunnelService.h"

#include <QLoggingCategory>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcDatabaseService)

template <typename T>
class QFuture;
class AnalyticsService;
class NotificationCenter;

// What a connect can read in the same driver call as the connection itself: the answer of each
// call waits for the main thread, which draws the new window meanwhile. Neither read's failure
// fails the connect; it is kept here instead.
struct ServerDetails {
    std::optional<std::pair<QString, DatabaseType>> version;
    std::exception_ptr versionFailure;
    QList<DatabaseWrapper> databases;
    std::exception_ptr databasesFailure;
};

// The one path from the interface to the driver of an open connection. Lives on the main thread;
// every driver call runs on the connection's DatabaseDriverBox. Change signals fire as their
// field comments say.
class DatabaseService : public QObject {
    Q_OBJECT
public:
    using DriverFactory = ConnectionUriPreparer::DriverFactory;

    // The keychain holds the connections' secrets and outlives the service; the analytics hear of
    // created databases, changed documents and run queries; the centre hears when the connected
    // database changes. All three outlive the service.
    DatabaseService(const KeychainHelper &keychain, AnalyticsService &analytics, NotificationCenter &notifications,
                    QObject *parent = nullptr);
    ~DatabaseService() override;

    // Where drivers and tunnels come from (tests give fakes).
    void setDriverFactory(DriverFactory factory) { m_uriPreparer.setDriverFactory(std::move(factory)); }
    void setSSHTunnelService(SSHTunnelService *service);
    SSHTunnelService *sshTunnelService() const { return m_uriPreparer.sshTunnelService(); }
    const ConnectionUriPreparer &uriPreparer() const { return m_uriPreparer; }

    // Signals on change (same record).
    std::shared_ptr<Connection> activeConnection() const { return m_activeConnection; }
    // Signals on every assignment.
    std::shared_ptr<DatabaseDriverBox> activeDriverBox() const { return m_activeDriverBox; }
    // Signals on change.
    std::optional<QUuid> activeSSHTunnelID() const { return m_activeSSHTunnelID; }
    // Signals on every assignment. Assigning it before connect chooses the database to open.
    std::optional<DatabaseWrapper> connectedDatabase() const { return m_connectedDatabase; }
    void setConnectedDatabase(const std::optional<DatabaseWrapper> &database);
    // Signals on change.
    std::optional<QString> currentSchema() const { return m_currentSchema; }
    std::optional<QString> currentDeploymentURL() const { return m_currentDeploymentURL; }
    // Held weakly; signals on every assignment.
    QueryHistoryService *queryHistoryService() const { return m_queryHistoryService; }
    void setQueryHistoryService(QueryHistoryService *service);
    // Subscription keys (upper-case UUID texts) and the table each watches.
    QStringList activeSubscriptionKeys() const { return m_activeSubscriptionTasks.keys(); }
    QMap<QString, QString> subscriptionTableNames() const { return m_subscriptionTableNames; }

    // Lifecycle.
    QCoro::Task<void> connect(std::shared_ptr<Connection> connection, std::optional<QString> database = std::nullopt);
    // connect, with the server's version and databases read in its driver call.
    QCoro::Task<ServerDetails> connectReadingServerDetails(std::shared_ptr<Connection> connection,
                                                           std::optional<QString> database = std::nullopt);
    QCoro::Task<void> disconnect();
    QCoro::Task<void> switchDatabase(DatabaseWrapper database);
    void selectSchema(const QString &schema);
    QCoro::Task<void> testConnection();
    bool isConvexConnection() const;
    // Makes a connect still in flight undo itself when it resumes: its driver is disconnected
    // and its tunnel stopped (a reset of the owning connection calls this).
    void abandonPendingConnect() { ++m_connectGeneration; }

    // Forwarded driver operations.
    QCoro::Task<std::optional<std::pair<QString, DatabaseType>>> fetchServerVersion();
    QCoro::Task<QList<DatabaseWrapper>> fetchDatabases();
    QCoro::Task<QList<DatabaseWrapper>> fetchDatabasesWithMetadata();
    QCoro::Task<QList<CollectionWrapper>> fetchCollections(std::optional<QString> schema);
    QCoro::Task<DatabaseSchemaResult> fetchTableSchema(QString table, std::optional<QString> schema,
                                                       bool forceRefresh = false);
    QCoro::Task<QList<InformationSchema>> fetchSchemas();
    QCoro::Task<QList<DatabaseIndexInfo>> fetchIndexes(QString table, std::optional<QString> schema,
                                                       bool forceRefresh = false);
    // One page of documents or rows; the filter's "rawQuery" carries the user's query text.
    QCoro::Task<QueryResult> findDocuments(QString table, std::optional<QString> schema, DatabaseValueMap filter,
                                           qint64 skip, qint64 limit, std::optional<QString> sortBy = std::nullopt,
                                           bool ascending = true);
    // Every row findDocuments pages through with this filter; stopping, when set, can give it up.
    QCoro::Task<qint64> countDocuments(QString table, std::optional<QString> schema, DatabaseValueMap filter,
                                       std::shared_ptr<StoppableCall> stopping = nullptr);
    QCoro::Task<void> createDatabase(QString name, std::optional<DatabaseOptions> options = std::nullopt);
    QCoro::Task<void> createSchema(QString name, std::optional<QString> owner = std::nullopt);
    QCoro::Task<void> createTable(QString name);
    QCoro::Task<void> renameTable(QString currentName, QString newName, std::optional<QString> schema);
    QCoro::Task<void> dropTable(QString table, std::optional<QString> schema);
    // The body on the open connection's driver thread, unrecorded, for work a room above owns
    // whole (a table's schema edits in one transaction); throws the body's failure, or when no
    // driver is active.
    QCoro::Task<void> runOnDriver(std::function<void(DatabaseDriver &)> body);

    // Engine-specific operations.
    QCoro::Task<QString> fetchFunctionDefinition(QString functionId);
    // Drops the PostgreSQL function or procedure with this oid and records the statement.
    QCoro::Task<void> dropFunction(QString functionId);
    QCoro::Task<std::optional<QString>> convexAccessTokenWithMetadata();
    // The Convex driver's project deployments, reloaded; none for other kinds.
    QCoro::Task<QList<DatabaseWrapper>> refreshConvexDeployments();
    // A Convex filter that the deployment cannot express becomes a text whose page reads fail with why.
    // columns, the table's schema as the grid holds it, tell an SQL engine's boolean columns; a value
    // on one that names no boolean throws DatabaseError (operationFailed).
    QString filterText(const QList<FilterCondition> &conditions, const QString &table, const std::optional<QString> &schema,
                       const QList<DatabaseSchemaInfo> &columns = {}) const;

    // Real-time subscriptions (Convex tables). The handlers are the caller's; onError is called
    // on the main thread, onChange where the driver calls it. Neither is called after a cancel.
    QCoro::Task<void> subscribeToTable(QUuid subscriptionId, QString table, std::optional<QString> schema,
                                       std::optional<QString> filter, std::optional<QString> sortColumn,
                                       bool ascending, std::optional<qint64> pageNumber,
                                       DatabaseDriver::ChangeHandler onChange, DatabaseDriver::ErrorHandler onError);
    void cancelSubscription(const QUuid &subscriptionId);
    void cancelAllSubscriptions();
    static constexpr qint64 subscriptionRowLimit = 300;

    // Row operations and statements; each is timed and recorded in the history. An insert or update
    // gives the server's warnings of the row it wrote (a value stored cut or converted), mostly none.
    QCoro::Task<QStringList> insertRecord(QString table, std::optional<QString> schema, RecordValues values);
    QCoro::Task<QStringList> updateRecord(QString table, std::optional<QString> schema, DatabaseRecordID id,
                                          RecordValues changes);
    QCoro::Task<void> deleteRecord(QString table, std::optional<QString> schema, DatabaseRecordID id);
    QCoro::Task<QList<QueryResult>> executeRawQuery(QString statement, std::optional<QString> schema = std::nullopt);
    // One statement that may only read (the driver refuses anything else); not recorded in the history.
    QCoro::Task<QueryResult> executeReadOnlyQuery(QString statement, std::optional<QString> schema = std::nullopt,
                                                  ReadOnlyQueryLimits limits = {});
    QCoro::Task<QString> naturalLanguageSystemPrompt(QString table, std::optional<QString> schema);
    QCoro::Task<QString> quickActionSystemPrompt(QString request);

    // Throws DatabaseError "Unsupported value for field '<column>'".
    static DatabaseValueMap convertRecordValues(const RecordValues &values);

signals:
    void activeConnectionChanged();
    void activeDriverBoxChanged();
    void activeSSHTunnelIDChanged();
    void connectedDatabaseChanged();
    void currentSchemaChanged();
    void currentDeploymentURLChanged();
    void queryHistoryServiceChanged();
    void subscriptionsChanged();
    // The open connection's SSH tunnel ended: the connection is closed, and the next connect
    // starts a new tunnel.
    void connectionLost(const QString &reason);

private:
    struct Subscription;

    std::shared_ptr<DatabaseDriverBox> requireBox(const QString &message) const;
    // The active driver of an active connection, or a failure.
    std::shared_ptr<DatabaseDriverBox> requireConnection() const;
    // The shape of every forwarded operation: body(driver) on the active driver's thread, or a
    // failure with the message when no driver is active.
    template <typename Body>
    auto forward(const QString &missing, Body body) const
    {
        return requireBox(missing)->run(std::move(body));
    }
    void setActiveConnection(std::shared_ptr<Connection> connection);
    void setActiveDriverBox(std::shared_ptr<DatabaseDriverBox> box);
    void setActiveSSHTunnelID(const std::optional<QUuid> &id);
    void setCurrentSchema(const std::optional<QString> &schema);
    void setCurrentDeploymentURL(const std::optional<QString> &url);
    void clearConnectionState();
    void tunnelClosed(const QUuid &id, const QString &reason);
    void postConnectedDatabaseChanged();
    QCoro::Task<std::optional<ServerDetails>> openConnection(std::shared_ptr<Connection> record,
                                                             std::optional<QString> database, bool readServerDetails);
    // What a recorded operation hands back from the driver's thread.
    struct RecordedOutcome {
        qint64 rowsAffected = 0;
        // The statement the driver ran, recorded in place of the one asked for.
        std::optional<QString> ranStatement = std::nullopt;
        QList<QueryResult> results = {};
        // The server's warnings of a row written.
        QStringList writeWarnings = {};
        // How long it ran, as recorded.
        qint64 durationMs = 0;
    };
    // The frame of every operation the history records: operation runs on the active driver and
    // is timed, its outcome (even a failure) is recorded under the database connected when it ends,
    // and a failure is then rethrown. A statement text still being built (statementText) is
    // recorded once it is, without holding up the operation's answer.
    QCoro::Task<RecordedOutcome> runRecorded(QueryHistoryRecord record,
                                             std::function<RecordedOutcome(DatabaseDriver &)> operation,
                                             QFuture<QString> statementText = {});
    std::optional<QString> connectedDatabaseName() const;
    static QString convexTableKey(const QString &table, const std::optional<QString> &schema);
    static QCoro::Task<void> runSubscription(std::shared_ptr<DatabaseDriverBox> box, std::shared_ptr<Subscription> subscription,
                                             QUuid subscriptionId, QString table, std::optional<QString> schema, std::optional<QString> filter,
                                             std::optional<QString> sortColumn, bool ascending,
                                             std::optional<qint64> pageNumber, DatabaseDriver::ChangeHandler onChange,
                                             DatabaseDriver::ErrorHandler onError);

    const KeychainHelper &m_keychain;
    QPointer<AnalyticsService> m_analytics;
    NotificationCenter &m_notifications;
    ConnectionUriPreparer m_uriPreparer;
    QMetaObject::Connection m_tunnelClosedConnection;
    std::shared_ptr<Connection> m_activeConnection;
    std::shared_ptr<DatabaseDriverBox> m_activeDriverBox;
    std::optional<QUuid> m_activeSSHTunnelID;
    std::optional<DatabaseWrapper> m_connectedDatabase;
    std::optional<QString> m_currentSchema;
    std::optional<QString> m_currentDeploymentURL;
    QPointer<QueryHistoryService> m_queryHistoryService;
    QMap<QString, std::shared_ptr<Subscription>> m_activeSubscriptionTasks;
    QMap<QString, QString> m_subscriptionTableNames;
    // Declared field types of the Convex tables whose schema was read, for their filter text.
    QHash<QString, QHash<QString, QString>> m_convexFieldTypes;
    // Grows on every connect and disconnect; a connect whose number is no longer current undoes itself.
    quint64 m_connectGeneration = 0;
};
