#pragma once

#include "model/DatabaseError.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AccessTokenProvider;
class ScriptStatements;
class DeploymentProvider;

// One database entry as a driver lists it. The Convex fields stay absent for other drivers.
struct DatabaseWrapper {
    QString name{};
    std::optional<QString> size = std::nullopt;      // display text as the server formats it
    std::optional<qint64> tableCount = std::nullopt;
    std::optional<QString> deploymentType = std::nullopt;
    std::optional<qint64> projectId = std::nullopt;
    std::optional<QString> deploymentUrl = std::nullopt;
};

// One table, view, function or collection entry. id tells entries of one list apart.
struct CollectionWrapper {
    QString id{};
    QString name{};
    QString type{}; // the driver's kind name: "table", "view", "function", "procedure", "collection"...
    std::optional<QString> schema = std::nullopt;
    std::optional<QString> oid = std::nullopt; // PostgreSQL object id, as text
};

// Who wrote the statement of a read-only query.
enum class ReadOnlyQueryAuthor {
    person, // their own block, filter or chart: it may call their functions
    agent,  // the model: it may call only functions that cannot act beyond the read (PostgreSQL asks
            // the server; a refusal names the function)
};

// Bounds of one read-only query; an absent bound does not apply.
struct ReadOnlyQueryLimits {
    // Rows kept; a result with more is cut there and marked rowLimitReached.
    std::optional<qint64> maxRows = std::nullopt;
    // The statement is ended on the server (SQLite: by the library) once it runs this long.
    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
    ReadOnlyQueryAuthor author = ReadOnlyQueryAuthor::person;
    // The program wrote the statement with a LIMIT of its own, at most one row past maxRows: it runs
    // as it is, where a read asked to stop after maxRows rows would be a cursor's (PostgreSQL plans
    // a cursor's query without parallel workers).
    bool endsAtItsOwnLimit = false;
};

// Drops the rows past limits.maxRows and marks the result cut, for reads that cannot stop earlier.
void cutToRowLimit(QueryResult &result, const ReadOnlyQueryLimits &limits);

// Options of createDatabase (the three fields of the create-database form).
struct DatabaseOptions {
    std::optional<QString> encoding = std::nullopt;
    std::optional<QString> charset = std::nullopt;
    std::optional<QString> collation = std::nullopt;
};

// The failure of a call that a Stop ended. A script of several statements tells how many of them
// ran before the Stop: those stay as they ran, and none after them started. Engines pass it on
// unchanged.
class QueryStoppedError : public DatabaseError {
public:
    QueryStoppedError();
    QueryStoppedError(qsizetype ran, qsizetype statements);
};

// What a lost connection took beside the statement, and what the server said of it.
struct ConnectionLostCircumstances {
    // Why the server ended the session, where it said so.
    std::optional<QString> serverReason = std::nullopt;
    // The session held a transaction block the user opened, which ended uncommitted with it.
    bool openTransactionLost = false;
};

// The failure of a statement whose connection broke. Whether the statement had left for the server
// decides what the user may do next: one that was sent may have run (running it again could write
// twice), one that was not never ran, and one the server cut short by ending its session (a FATAL
// error) left its transaction uncommitted. A script tells how many of its statements had answered
// and which one's outcome is unknown. Engines throw it where the link broke; runScript adds the
// count.
class ConnectionLostError : public DatabaseError {
public:
    enum class Outcome { notSent, mayHaveRun, notCommitted };
    using Circumstances = ConnectionLostCircumstances;
    ConnectionLostError(Outcome outcome, std::optional<QString> statement = std::nullopt, Circumstances circumstances = {});
    // The same loss inside a script: ran statements had answered before the one given.
    ConnectionLostError(Outcome outcome, qsizetype ran, qsizetype statements, const QString &statement,
                        Circumstances circumstances = {});
    Outcome outcome;
    Circumstances circumstances;
};

// A transaction that a script of executeRawQuery opened itself and did not commit. Statements
// count from 1.
struct ScriptTransaction {
    qsizetype opener = 0; // the first statement whose work the transaction holds: the one that opened
                          // it, or the one after a commit that left the session in a new one
    qsizetype ran = 0;    // the statements that had answered when the script ended
    bool open = true;     // still open; otherwise the engine rolled it back at the script's failure
};

// The interface every driver implements. Drivers are plain blocking objects (one thread at a
// time; services run each driver on its own worker). Every operation may throw DatabaseError
// except disconnect, currentEnvironment, cancelSubscription, clearSubscriptionCache and
// invalidateSchemaCache.
// Operations are declared in their fixed order.
class DatabaseDriver {
public:
    // Subscription handlers; a driver may call them on any thread.
    using ChangeHandler = std::function<void(const QueryResult &page)>;
    using ErrorHandler = std::function<void(const DatabaseError &error)>;

    DatabaseDriver();
    DatabaseDriver(const DatabaseDriver &) = delete;
    DatabaseDriver &operator=(const DatabaseDriver &) = delete;
    virtual ~DatabaseDriver() = default;

    // Connects with a connection URI; returns the database connected to.
    virtual DatabaseWrapper connect(const QString &connectionString) = 0;
    // Never throws.
    virtual void disconnect() = 0;
    // Succeeds when the open connection answers.
    virtual void testConnection() = 0;
    // Opens a separate short-lived connection; the driver's own one is untouched.
    virtual void ping(const QString &connectionString) = 0;
    // The server's version text and the driver's kind.
    virtual std::pair<QString, DatabaseType> serverVersion() = 0;
    virtual void selectDatabase(const QString &name) = 0;
    // URL of the deployment the driver works on. Default: none. Never throws.
    virtual std::optional<QString> currentEnvironment();
    virtual QList<DatabaseWrapper> listDatabases() = 0;
    // With size and tableCount where the driver can.
    virtual QList<DatabaseWrapper> listDatabasesWithMetadata() = 0;
    // The schema (or database) whose entries are listed.
    virtual QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) = 0;
    // Default: fails with notImplemented.
    virtual void createDatabase(const QString &name, const DatabaseOptions &options);
    // Default: fails with notImplemented.
    virtual void createSchema(const QString &name);
    // One page; a filter key "rawQuery" carries a whole statement run instead.
    virtual QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                                      const std::optional<QString> &sortBy, bool ascending) = 0;
    // The number of rows findDocuments pages through with this filter: every row of the table
    // without one. Default: fails with notImplemented.
    virtual qint64 countDocuments(const QString &table, const std::optional<QString> &schema,
                                  const DatabaseValueMap &filter);
    virtual void insertDocument(const QString &table, const std::optional<QString> &schema,
                                const DatabaseValueMap &values) = 0;
    virtual void updateDocument(const QString &table, const std::optional<QString> &schema,
                                const DatabaseRecordID &id, const DatabaseValueMap &changes) = 0;
    virtual void deleteDocument(const QString &table, const std::optional<QString> &schema,
                                const DatabaseRecordID &id) = 0;
    // The server's warnings of the last insertDocument or updateDocument, once: a value it stored
    // cut or converted (MariaDB outside strict mode). Default: none.
    virtual QStringList takeWriteWarnings();
    // One result per result the statements produce.
    virtual QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) = 0;
    // Runs exactly one statement that may only read (a read-only transaction on the SQL engines); text
    // that writes or holds more than one statement is refused. Default: fails with notImplemented.
    virtual QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                             const ReadOnlyQueryLimits &limits = {});
    virtual DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) = 0;
    virtual QList<InformationSchema> listSchemas() = 0;
    virtual QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) = 0;
    virtual void createTable(const QString &name) = 0;
    // The schema comes first here.
    virtual void renameTable(const std::optional<QString> &schema, const QString &currentName,
                             const QString &newName) = 0;
    virtual void dropTable(const QString &table, const std::optional<QString> &schema) = 0;
    // System prompt for turning a request about the table into a query of this engine.
    virtual QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) = 0;
    // System prompt of the quick action, with the driver's list of tables.
    virtual QString quickActionPrompt() = 0;
    // Registers a live page under the subscription id and returns; the handlers run on the
    // driver's own threads until cancelSubscription. Default: fails with notImplemented and never
    // calls a handler.
    virtual void subscribeToTableChanges(const QUuid &subscriptionId, const QString &table, const std::optional<QString> &schema,
                                         const std::optional<QString> &filter, qint64 pageSize,
                                         const std::optional<QString> &sortColumn,
                                         std::optional<bool> ascending, std::optional<qint64> pageNumber,
                                         ChangeHandler onChange, ErrorHandler onError);
    // Ends that live page: no handler runs once it returns. Default: does nothing. Never throws.
    virtual void cancelSubscription(const QUuid &subscriptionId);
    // Default: does nothing. Never throws.
    virtual void clearSubscriptionCache(const QString &table);
    // Default: does nothing. Never throws.
    virtual void invalidateSchemaCache(const QString &table, const std::optional<QString> &schema);
    // Asks the server to end the statement this driver is running. The one call made from
    // outside the driver's box: any thread, while another call runs inside; that call then fails
    // with QueryStoppedError (or, where the driver's own statement was ended, the engine's
    // cancellation error; where the server did not answer within a few seconds, ConnectionLostError).
    // Returns at once. Does nothing when nothing runs. Default: does nothing. Never throws.
    virtual void cancelRunningStatement();
    // The box calls these on its worker around each call it runs. Engines forget a cancel that
    // comes while no statement runs, so a Stop that reaches a call is held until the call ends:
    // no stoppable statement of the call starts after it (runStoppable). Never throw.
    void callStarts();
    void callEnds();
    // Any thread: whether a Stop reached the call in progress and ends its statements (not while
    // a frame rolls back).
    bool stopHeld() const;
    // While it lives, a Stop neither refuses nor cancels the call's statements, so that a failed
    // frame's rollback runs whole after a Stop too. The driver's thread.
    class RollingBack {
    public:
        explicit RollingBack(DatabaseDriver &driver);
        ~RollingBack();
        RollingBack(const RollingBack &) = delete;
        RollingBack &operator=(const RollingBack &) = delete;

    private:
        DatabaseDriver &m_driver;
    };
    // The transaction the last executeRawQuery opened and left uncommitted as it ended (done, failed
    // or stopped), once: none where it left none, or where its connection was lost. A transaction
    // open before the script is not the script's. The driver's thread.
    std::optional<ScriptTransaction> takeScriptTransaction() { return std::exchange(m_scriptTransaction, std::nullopt); }
    // Runs body with every call of this driver on one connection, so statements between BEGIN and
    // COMMIT share their transaction (a pooled driver leases one connection for the body). Default:
    // runs body.
    virtual void withPinnedConnection(const std::function<void()> &body);
    // Whether ROLLBACK takes back schema changes; false where DDL commits by itself. Default: false.
    virtual bool rollsBackSchemaChanges() const;
    // Where the session no longer commits each statement on its own (a script's SET autocommit = 0
    // on MariaDB and MySQL), and no transaction is open, makes it do so again and returns true.
    // Default: false, for an engine without such a setting.
    virtual bool restoreAutocommit();
    // Schema changes. Defaults: fail with notImplemented.
    virtual void addColumn(const QString &table, const std::optional<QString> &schema,
                           const DatabaseSchemaInfo &column);
    virtual void modifyColumn(const QString &table, const std::optional<QString> &schema,
                              const QString &columnName, const DatabaseSchemaInfo &newColumn);
    virtual void dropColumn(const QString &table, const std::optional<QString> &schema,
                            const QString &columnName);
    virtual void createIndex(const QString &table, const std::optional<QString> &schema,
                             const DatabaseIndexInfo &index);
    virtual void dropIndex(const QString &indexName, const QString &tableName,
                           const std::optional<QString> &schema);
    // The definition text of a routine; oid is the decimal oid of a listed function. Only the
    // PostgreSQL engines have them; the default fails with operationFailed.
    virtual QString fetchFunctionDefinition(const QString &oid);
    // Drops exactly the routine with this oid and returns the one statement it ran. Only the
    // PostgreSQL engines have routines by oid; the default fails with operationFailed.
    virtual QString dropFunction(const QString &oid);
    // Capabilities of some drivers (model/DriverCapabilities.h). Defaults: none.
    virtual DeploymentProvider *deploymentProvider();
    virtual const AccessTokenProvider *accessTokenProvider() const;

    // Messages of the failing defaults.
    static inline const QString createDatabaseNotSupported =
        QStringLiteral("Creating databases is not supported for this database type");
    static inline const QString createSchemaNotSupported =
        QStringLiteral("Creating schemas is not supported for this database type");
    static inline const QString countNotSupported = QStringLiteral("Counting rows is not supported for this database type");
    static inline const QString readOnlyQueriesNotSupported =
        QStringLiteral("Read-only queries are not supported for this database type");
    static inline const QString subscriptionsNotSupported =
        QStringLiteral("Real-time subscriptions not supported for this database type");
    static inline const QString schemaModificationNotSupported =
        QStringLiteral("Schema modification not supported for this database type");
    static inline const QString functionDefinitionsNotSupported =
        QStringLiteral("Function definitions are only available for PostgreSQL connections");
    static inline const QString dropFunctionNotSupported =
        QStringLiteral("Functions can only be deleted on PostgreSQL connections");

protected:
    // For cancelRunningStatement, any thread: holds the Stop while a call is in progress and runs
    // cancel, which ends what the engine runs now (not while a frame rolls back).
    void holdStop(const std::function<void()> &cancel);
    // The same for a server, which forgets a cancel that reaches it before its statement has begun:
    // cancel runs again every little while until the stoppable statement in flight answers. Within
    // a call it runs on a thread of its own, never the caller's, since a network that stopped
    // answering can hold it. When the call still goes on a few seconds after the Stop (a rollback
    // aside), the cancel got no answer: closeLink ends the call's connection, safely against the
    // thread blocked on it, and the call fails as a lost connection; the next call connects anew.
    // Both keep what they use: they may run on threads of their own, after the call.
    void holdStopOnServer(std::function<void()> cancel, std::function<void()> closeLink);
    // Runs one statement that a Stop ends (or the few that make one read): it fails with
    // QueryStoppedError when the Stop came first, or when it fails once the Stop has come; with
    // ConnectionLostError when its connection was lost (a Stop closed it, or it broke), as it may
    // have run. A Stop either comes before the check or finds the statement in flight.
    void runStoppable(const std::function<void()> &statement);
    // Runs a script's statements in order through run, each stoppable: after a Stop none starts, and
    // the call fails with QueryStoppedError counting those that ran. A script of several statements
    // that fails (a DatabaseError, a lost connection) tells how many ran and which one failed.
    // inTransaction tells whether the session is inside a transaction now, for takeScriptTransaction.
    void runScript(const QStringList &statements, const std::function<void(const QString &statement)> &run,
                   const std::function<bool()> &inTransaction);
    // The same over statements read as they come (ScriptStatements).
    void runScript(ScriptStatements &statements, const std::function<void(const QString &statement)> &run,
                   const std::function<bool()> &inTransaction);

private:
    struct StopState;
    std::shared_ptr<StopState> m_stopState; // shared with a thread that sends a Stop again
    std::optional<ScriptTransaction> m_scriptTransaction;
};
