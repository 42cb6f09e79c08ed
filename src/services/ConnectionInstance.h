#pragma once

#include "model/DatabaseDriver.h"
#include "platform/RawValueEnum.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

class Connection;
class DatabaseService;
class DatabaseTab;
class QueryHistoryService;
class RecentTablesService;
class TableDataControllerHandle;
struct ApplicationEnvironment;
struct ServerDetails;

enum class ConnectionStatus { connected, connecting, disconnected, error };

template <>
struct EnumRawValues<ConnectionStatus> {
    static constexpr std::array table{
        std::pair{ConnectionStatus::connected, std::string_view{"Connected"}},
        std::pair{ConnectionStatus::connecting, std::string_view{"Connecting"}},
        std::pair{ConnectionStatus::disconnected, std::string_view{"Disconnected"}},
        std::pair{ConnectionStatus::error, std::string_view{"Error"}},
    };
};

inline size_t qHash(ConnectionStatus status, size_t seed = 0) { return qHash(int(status), seed); }

// How an open connection presents itself to the views.
struct ConnectionReadiness {
    enum class Kind { ready, disconnected, connecting, errored, needsDatabaseSelection };
    Kind kind = Kind::disconnected;
    QString database; // for ready

    static ConnectionReadiness ready(const QString &database) { return {Kind::ready, database}; }
    static ConnectionReadiness disconnected() { return {Kind::disconnected, {}}; }
    static ConnectionReadiness connecting() { return {Kind::connecting, {}}; }
    static ConnectionReadiness errored() { return {Kind::errored, {}}; }
    static ConnectionReadiness needsDatabaseSelection() { return {Kind::needsDatabaseSelection, {}}; }

    friend bool operator==(const ConnectionReadiness &a, const ConnectionReadiness &b)
    {
        return a.kind == b.kind && (a.kind != Kind::ready || a.database == b.database);
    }
    friend bool operator!=(const ConnectionReadiness &a, const ConnectionReadiness &b) { return !(a == b); }
};

// A table list entry kept in the user defaults, shown while the live list loads.
struct CachedCollectionWrapper {
    QString name;
    QString type;
    std::optional<QString> schema;

    CollectionWrapper toCollection() const { return CollectionWrapper{name, name, type, schema, std::nullopt}; }
    friend bool operator==(const CachedCollectionWrapper &a, const CachedCollectionWrapper &b)
    {
        return a.name == b.name && a.type == b.type && a.schema == b.schema;
    }
};

// The live side of one saved connection: its database service, history, recent tables,
// database and table lists and document tabs. Main thread only; signals fire only on real
// changes except where a field comment says "every assignment".
class ConnectionInstance : public QObject {
    Q_OBJECT
public:
    // The history and recent-tables services keep their records in the environment's object store
    // (neither without one); cached table lists live in its user defaults, which it must have.
    ConnectionInstance(const ApplicationEnvironment &environment, std::shared_ptr<Connection> connection,
                       QObject *parent = nullptr);
    ~ConnectionInstance() override;

    const ApplicationEnvironment &environment() const;

    QUuid id() const;
    Connection *connection() const;
    std::shared_ptr<Connection> sharedConnection() const;
    DatabaseService *databaseService() const;
    QueryHistoryService *queryHistoryService() const;
    RecentTablesService *recentTablesService() const;

    QUuid connectionAttemptID() const;
    bool isConnectionAttemptActive() const;
    ConnectionStatus connectionStatus() const;
    qint64 connectionGeneration() const;
    std::optional<QString> connectionVersion() const;
    // The error of the last failed attempt or database load (every assignment signals).
    std::exception_ptr lastError() const;
    // Its description, for the views.
    std::optional<QString> lastErrorMessage() const;
    ConnectionReadiness readiness() const;

    // Connects unless connected or an attempt runs; throws the connection failure.
    QCoro::Task<void> connect(std::optional<QString> database = std::nullopt);
    // The same, run on its own; a failure stays the instance's last error, which the views show.
    void connectInBackground();
    // Re-verifies the open connection; throws the failure.
    QCoro::Task<void> reconnect();
    // Cuts every attempt in flight loose; the database service is disconnected by the caller.
    void resetToDisconnected();

    // Databases and tables.
    QList<DatabaseWrapper> databases() const;
    QMap<QString, QList<CollectionWrapper>> collections() const;
    bool isLoadingCollections() const;
    QCoro::Task<void> loadDatabases(QString source);
    // Replaces the list (a refreshed deployment list), as one change.
    void replaceDatabases(const QList<DatabaseWrapper> &databases);
    QCoro::Task<void> loadCollections(std::optional<QString> schema);
    // Replaces one database's cached table list (a reload empties it first and may put it back).
    void setCollections(const QString &database, const QList<CollectionWrapper> &collections);
    QString collectionCacheKeyPrefix() const;
    QString collectionCacheKey(const QString &database, const std::optional<QString> &schema) const;
    QList<CachedCollectionWrapper> loadCachedCollections(const QString &database,
                                                         const std::optional<QString> &schema) const;
    void saveCachedCollections(const QList<CachedCollectionWrapper> &collections, const QString &database,
                               const std::optional<QString> &schema) const;

    // Document tabs.
    QList<DatabaseTab *> tabs() const;
    DatabaseTab *selectedTab() const;
    void setSelectedTab(DatabaseTab *tab);
    TableDataControllerHandle *tableDataController(const QUuid &tabId) const;
    // The tab's controller, made by the environment's factory and stored when it has none (none
    // without a factory); starts no load.
    TableDataControllerHandle *tableDataControllerFor(DatabaseTab *tab);
    // The document area creates controllers for Supabase and MongoDB tabs itself. The instance
    // owns the controller; nullptr removes (and deletes) the tab's controller.
    void setTableDataController(const QUuid &tabId, TableDataControllerHandle *controller);
    void openTableTab(const QString &name, const std::optional<QString> &filterColumn = std::nullopt,
                      const std::optional<QString> &filterValue = std::nullopt,
                      const std::optional<QString> &databaseSchema = std::nullopt);
    void openQueryEditorTab(const std::optional<QString> &initialQuery = std::nullopt, bool autoRun = false,
                            const std::optional<QString> &databaseSchema = std::nullopt);
    void openFunctionEditorTab(const QString &name, const std::optional<QString> &definition, const QString &oid,
                               const std::optional<QString> &schema);
    void openSchemaVisualizerTab();
    void closeTab(DatabaseTab *tab);
    void selectTab(int index);
    void selectNextTab(DatabaseTab *after);
    void selectPreviousTab(DatabaseTab *before);
    void moveTab(int from, int to);
    // Surrounding blanks and one pair of double quotes removed.
    static QString cleanedTableName(const QString &name);

signals:
    void connectionAttemptIDChanged();
    void isConnectionAttemptActiveChanged();
    void connectionStatusChanged();
    void connectionGenerationChanged();
    void connectionVersionChanged();
    void lastErrorChanged();
    void queryHistoryServiceChanged();
    void recentTablesServiceChanged();
    void databasesChanged();
    void collectionsChanged();
    void isLoadingCollectionsChanged();
    void tabsChanged();
    void selectedTabChanged();

private:
    static QCoro::Task<void> runBackgroundConnect(QPointer<ConnectionInstance> self);
    void setupObservers();
    // The database service lost its open connection (its SSH tunnel ended).
    void showConnectionLost(const QString &reason);
    void setupServices();
    bool isStale(const QUuid &attemptId) const;
    QCoro::Task<void> abandonConnectionAttempt(QUuid attemptId);
    // True when a newer attempt replaced this one, which is then abandoned and ended; the caller stops.
    QCoro::Task<bool> abandonIfStale(QUuid attemptId);
    void endConnectionAttempt(const QUuid &attemptId);
    void beginAttempt(const QUuid &attemptId);
    // The frame of every connection attempt: its id, its start and outcome events, a failure kept
    // as the last error, and an attempt replaced meanwhile undoing itself.
    QCoro::Task<void> runAttempt(bool isReconnect, std::optional<QString> database);
    // After a connect: the server's version and the databases it read with it.
    void applyServerDetails(const ServerDetails &details);
    void applyDatabases(const QString &source, const QList<DatabaseWrapper> &databases, std::exception_ptr failure);

    void setConnectionAttemptID(const QUuid &id);
    void setIsConnectionAttemptActive(bool active);
    void setConnectionStatus(ConnectionStatus status);
    void setConnectionGeneration(qint64 generation);
    void setConnectionVersion(const std::optional<QString> &version);
    void setLastError(std::exception_ptr error);
    void setIsLoadingCollections(bool loading);
    void setTabs(const QList<DatabaseTab *> &tabs);

    void ensureTableDataController(DatabaseTab *tab);
    void recordRecentTable(const QString &name, const std::optional<QString> &schema);

    struct Private;
    std::unique_ptr<Private> d;
};
