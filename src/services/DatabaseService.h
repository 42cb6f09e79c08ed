#pragma once

#include "model/ColumnMap.h"
#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "model/QueryHistoryEntry.h"
#include "model/RowFilter.h"
#include "model/SSHConfiguration.h"
#include "services/DatabaseDriverBox.h"
#include "services/QueryHistoryService.h"
#include "services/SSHTunnelService.h"

#include <QLoggingCategory>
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

// The URI a driver connects with, and the tunnel whose local end it points at.
struct PreparedConnectionUri {
    QString uri;
    std::optional<QUuid> sshTunnelID;
};

// One statement or row operation handed to the history.
struct QueryHistoryRecord {
    QString statement;
    std::optional<QueryType> kind; // none: classified from the statement
    QuerySource source = QuerySource::sqlEditor;
    DatabaseType databaseType = DatabaseType::postgres;
    std::optional<QString> databaseName;
    std::optional<QString> schemaName;
    std::optional<QString> tableName; // none: taken from the statement
    std::optional<qint64> executionDurationMs;
    std::optional<qint64> rowsAffected;
    bool wasSuccessful = true;
    std::optional<QString> errorMessage;
};

// Values of an insert or update: column -> loosely typed value; an invalid QVariant or a
// nullptr stands for SQL NULL.
using RecordValues = ColumnMap<QVariant>;

// The one path from the interface to the driver of an open connection. Lives on the main thread;
// every driver call runs on the connection's DatabaseDriverBox. Change signals fire as their
// field comments say.
class DatabaseService : public QObject {
    Q_OBJECT
public:
    using DriverFactory = std::function<std::unique_ptr<DatabaseDriver>(DatabaseType)>;

    explicit DatabaseService(QObject *parent = nullptr);
    ~DatabaseService() override;

    // Test seams: where drivers and tunnels come from.
    void setDriverFactory(DriverFactory factory) { m_driverFactory = std::move(factory); }
    void setSSHTunnelService(SSHTunnelService *service);
    SSHTunnelService *sshTunnelService() const { return m_tunnelService; }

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
    QCoro::Task<void> createDatabase(QString name, std::optional<DatabaseOptions> options = std::nullopt);
    QCoro::Task<void> createSchema(QString name, std::optional<QString> owner = std::nullopt);
    QCoro::Task<void> createTable(QString name);
    QCoro::Task<void> renameTable(QString currentName, QString newName, std::optional<QString> schema);
    QCoro::Task<void> dropTable(QString table, std::optional<QString> schema);

    // Engine-specific operations.
    QCoro::Task<QString> fetchFunctionDefinition(QString functionId);
    QCoro::Task<std::optional<QString>> convexAccessTokenWithMetadata();
    QCoro::Task<QList<DatabaseWrapper>> refreshConvexDeployments();
    QString filterText(const QList<FilterCondition> &conditions, const QString &table,
                       const std::optional<QString> &schema) const;

    // Real-time subscriptions (Convex tables). The handlers are the caller's; onError is called
    // on the main thread, onChange where the driver calls it. Neither is called after a cancel.
    QCoro::Task<void> subscribeToTable(QUuid subscriptionId, QString table, std::optional<QString> schema,
                                       std::optional<QString> filter, std::optional<QString> sortColumn,
                                       bool ascending, std::optional<qint64> pageNumber,
                                       DatabaseDriver::ChangeHandler onChange, DatabaseDriver::ErrorHandler onError);
    void cancelSubscription(const QUuid &subscriptionId);
    void cancelAllSubscriptions();
    static constexpr qint64 subscriptionRowLimit = 300;

    // Row operations and statements; each is timed and recorded in the history.
    QCoro::Task<void> insertRecord(QString table, std::optional<QString> schema, RecordValues values);
    QCoro::Task<void> updateRecord(QString table, std::optional<QString> schema, DatabaseRecordID id,
                                   RecordValues changes);
    QCoro::Task<void> deleteRecord(QString table, std::optional<QString> schema, DatabaseRecordID id);
    QCoro::Task<QList<QueryResult>> executeRawQuery(QString statement, std::optional<QString> schema = std::nullopt);
    QCoro::Task<QString> naturalLanguageSystemPrompt(QString table, std::optional<QString> schema);
    QCoro::Task<QString> quickActionSystemPrompt(QString request);

    // Statement history: redacts, classifies, seals and stores one entry, then trims the history.
    static void recordQueryHistory(QueryHistoryService *service, const QueryHistoryRecord &record);

    // History texts of row operations (for the history list only; never sent to a server).
    static QString insertHistoryText(const QString &table, const RecordValues &values);
    static QString updateHistoryText(const QString &table, const std::optional<QString> &schema,
                                     const DatabaseRecordID &id, const RecordValues &changes);
    static QString deleteHistoryText(const QString &table, const std::optional<QString> &schema,
                                     const DatabaseRecordID &id);
    static QString setItemText(const QString &column, const QVariant &value);
    // Throws DatabaseError "Unsupported value for field '<column>'".
    static DatabaseValueMap convertRecordValues(const RecordValues &values);

    // Connection-URI preparation.
    static QString effectiveConnectionUri(const Connection &connection, const std::optional<QString> &database,
                                          bool usesDefaultDatabase);
    static bool usesDefaultPostgresDatabase(const Connection &connection, const std::optional<QString> &database);
    // Whether the URI names a database path of its own.
    static bool uriHasDatabasePath(const QString &uri);
    static std::pair<QString, int> tunnelTarget(const QString &uri, DatabaseType type);
    static std::optional<QString> uriHost(const QString &uri);
    static QString rewriteConnectionUri(const QString &uri, DatabaseType type, const SSHTunnelEndpoint &endpoint);
    QCoro::Task<PreparedConnectionUri> prepareConnectionUri(QString uri, DatabaseType type,
                                                            std::optional<SSHConfiguration> ssh,
                                                            std::optional<QString> sshPassword,
                                                            std::optional<QString> sshKeyPassphrase);
    // None on success; the failure as a DatabaseError otherwise. Never throws.
    QCoro::Task<std::optional<DatabaseError>> probeConnection(DatabaseType type, QString uri,
                                                              std::optional<SSHConfiguration> ssh,
                                                              std::optional<QString> sshPassword,
                                                              std::optional<QString> sshKeyPassphrase);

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
    void setActiveConnection(std::shared_ptr<Connection> connection);
    void setActiveDriverBox(std::shared_ptr<DatabaseDriverBox> box);
    void setActiveSSHTunnelID(const std::optional<QUuid> &id);
    void setCurrentSchema(const std::optional<QString> &schema);
    void setCurrentDeploymentURL(const std::optional<QString> &url);
    void clearConnectionState();
    void tunnelClosed(const QUuid &id, const QString &reason);
    void postConnectedDatabaseChanged();
    void startHistoryRecording(QueryHistoryRecord record);
    std::optional<QString> connectedDatabaseName() const;
    static QCoro::Task<void> runSubscription(std::shared_ptr<DatabaseDriverBox> box, std::shared_ptr<Subscription> subscription,
                                             QString table, std::optional<QString> schema, std::optional<QString> filter,
                                             std::optional<QString> sortColumn, bool ascending,
                                             std::optional<qint64> pageNumber, DatabaseDriver::ChangeHandler onChange,
                                             DatabaseDriver::ErrorHandler onError);

    DriverFactory m_driverFactory;
    QPointer<SSHTunnelService> m_tunnelService;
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
    // Grows on every connect and disconnect; a connect whose number is no longer current undoes itself.
    quint64 m_connectGeneration = 0;
};
