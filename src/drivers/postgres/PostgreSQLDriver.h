#pragma once

#include "drivers/postgres/PostgreSQLSchemaCache.h"
#include "drivers/postgres/PostgresDatabaseTypes.h"
#include "drivers/postgres/PostgresPipeline.h"
#include "drivers/postgres/PostgresResultFormat.h"
#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseDriver.h"
#include "model/RowFilter.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace postgres {
struct PickedSchema;
}

using PostgreSQLDatabaseWrapper = DatabaseWrapper;
using PostgreSQLCollectionWrapper = CollectionWrapper;

// The driver of PostgreSQL and Supabase connections, over libpq. Blocking: one caller at a time.
// Statements run on a pool of 1 to 5 connections; the statements of one raw query and of one
// multi-statement operation share one connection, so BEGIN, COMMIT and SET keep their meaning.
// A transaction block that the user's SQL text leaves open is the session of every later call
// until it ends (a read inside it stands under a savepoint it rolls back to); a block any other
// caller leaves open is rolled back before the connection is used again.
class PostgreSQLDriver : public DatabaseDriver {
public:
    PostgreSQLDriver();
    ~PostgreSQLDriver() override;

    DatabaseWrapper connect(const QString &connectionString) override;
    void disconnect() override;
    void cancelRunningStatement() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    void createDatabase(const QString &name, const DatabaseOptions &options) override;
    void createSchema(const QString &name) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    qint64 countDocuments(const QString &table, const std::optional<QString> &schema,
                          const DatabaseValueMap &filter) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id, const DatabaseValueMap &changes) override;
    void deleteDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id) override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits = {}) override;
    void withPinnedConnection(const std::function<void()> &body) override;
    bool rollsBackSchemaChanges() const override { return true; }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override;
    QList<InformationSchema> listSchemas() override;
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) override;
    void createTable(const QString &name) override;
    void renameTable(const std::optional<QString> &schema, const QString &currentName,
                     const QString &newName) override;
    void dropTable(const QString &table, const std::optional<QString> &schema) override;
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) override;
    QString quickActionPrompt() override;
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &schema) override;
    void addColumn(const QString &table, const std::optional<QString> &schema,
                   const DatabaseSchemaInfo &column) override;
    void modifyColumn(const QString &table, const std::optional<QString> &schema,
                      const QString &columnName, const DatabaseSchemaInfo &newColumn) override;
    void dropColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName) override;
    void createIndex(const QString &table, const std::optional<QString> &schema,
                     const DatabaseIndexInfo &index) override;
    void dropIndex(const QString &indexName, const QString &tableName, const std::optional<QString> &schema) override;

    QString fetchFunctionDefinition(const QString &oid) override;
    // Schema, bare name, kind and identity arguments are read from the catalog by the oid.
    QString dropFunction(const QString &oid) override;

    // The filter as one SELECT statement of the table; "" when no condition is usable. columns: as
    // sql::filterText reads them.
    static QString buildFilterQuery(const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns = {});

    // The version number in a version() text ("PostgreSQL 16.2 on ..." gives 16.2).
    static std::optional<QString> extractVersion(const QString &versionText);

    bool isConnected() const { return m_isConnected; }
    bool usesDirectConnection() const;
    std::optional<QString> connectionUri() const { return m_connectionUri; }

    // The limit on connecting and on the checks of a connection (15 seconds); tests shorten it.
    // Statements have none: they wait for their answer until Stop or their caller's own limit.
    void setTimeLimit(std::chrono::seconds limit) { m_timeLimit = limit; }
    std::chrono::seconds timeLimit() const { return m_timeLimit; }

    // Counts the exchanges of the driver's operations with the server (a statement, or the
    // statements of a pipeline), without the session upkeep of search path and pool (tests check
    // that the schema cache answers).
    qint64 statementCount() const { return m_statementCount; }


private:
    DatabaseWrapper connectPool(const PgConnectParams &params, const std::optional<QString> &connectionString);
    DatabaseWrapper connectDirect(const QString &connectionString);
    void invalidateSchemaCacheIn(const QString &table, const QString &schema);
    std::optional<QString> urlWithDatabase(const QString &name) const;

    // Whether a call's first statement takes the read of the database's types along while they are
    // unread. The driver's own catalog reads and the pages of a table it described need none of
    // them (a schema read keeps its columns' types): they leave the read, which costs what the
    // database holds, to the first statement whose rows the driver does not know beforehand.
    enum class DatabaseTypesRead { takenAlong, leftForLater };
    // Runs one statement on a connection of the pool (or the direct one).
    PgResult runQuery(const QString &sql, const QList<PgParam> &params = {},
                      DatabaseTypesRead typesRead = DatabaseTypesRead::takenAlong);
    // Runs the statements of a pipeline in one round trip, on one connection.
    PgPipelineAnswers runPipeline(const PgPipeline &pipeline, DatabaseTypesRead typesRead = DatabaseTypesRead::takenAlong);
    // One statement, read-only, on one connection, rolled back after: statementOf makes it for the
    // session it runs on, whose settings decide how the user's text reads. With onRows, the rows go
    // to it as they arrive; with a schema, unqualified names resolve there first.
    PgResult runReadOnly(const std::function<QString(const PgConnection &session)> &statementOf, const ReadOnlyQueryLimits &limits = {}, const PgRowHandler &onRows = {},
                         const std::optional<QString> &schema = std::nullopt);
    // Where a read stands: in a transaction of its own, or under a savepoint of a block it found open.
    enum class ReadFrame { ownTransaction, savepoint };
    // The steps that end a read: its rollback and the release of the session-level advisory locks
    // held then that were not among locksBefore (none when it is unknown), as one group.
    struct ReadEnd {
        PgPipeline steps;
        std::optional<size_t> release;
    };
    static ReadEnd readEnd(ReadFrame frame, const std::optional<QString> &locksBefore);
    // Ends the read in one round trip.
    static void endReadOnly(PgStatementRunner &runner, ReadFrame frame, const std::optional<QString> &locksBefore);
    // Ends a read whose first steps of the end ran already (the release's answer among them, if
    // it ran): the others run in one round trip.
    static void endReadOnly(PgStatementRunner &runner, const ReadEnd &end, size_t ran, std::optional<PgResult> released,
                            const std::optional<QString> &locksBefore);
    // What becomes of a transaction block a call leaves open.
    enum class LeftOpenBlock {
        rollBack, // not the caller's to leave open
        keep,     // the user's SQL text: their later calls continue it
    };
    // Runs body with one connection for several statements: the user's open block when there is
    // one, else a connection of the pool (or the direct one).
    void withConnection(const std::function<void(PgStatementRunner &)> &body,
                        LeftOpenBlock leftOpen = LeftOpenBlock::rollBack,
                        DatabaseTypesRead typesRead = DatabaseTypesRead::takenAlong);
    // Ends the user's open block with its connection, which is closed.
    void endUserBlock();
    // While set, every statement runs on this runner (withPinnedConnection).
    PgStatementRunner *m_pinnedRunner = nullptr;

    // Runs the statements of body in one transaction on one connection (a savepoint when the
    // connection is already inside the user's transaction).
    void inTransaction(const std::function<void(PgStatementRunner &)> &body);
    // A row write as built from the table's description.
    struct RowWrite {
        QString statement{}; // an UPDATE or DELETE ends with its WHERE condition
        QList<PgParam> params{};
        bool exactlyOneRow = false; // an update or delete: exactly one row or nothing
        bool deletes = false;
        // An update's or delete's condition on the row's key, the key's value as $1 (the last of params).
        QString keyCondition{};
    };
    // Runs the write build makes of the table's description; columns: those whose values it binds
    // by their described types. The write holds those types against the columns' own as it runs;
    // where another session changed one, nothing is written, and the description is read again and
    // the write built anew from it, once.
    void writeRow(const QString &table, const QString &schema, const QStringList &columns,
                  const std::function<RowWrite(const DatabaseSchemaResult &)> &build);

    // Runs one statement of the user's text (executeRawQuery), its rows read in text, in its
    // statement frame (PostgreSQLStatementFrame.h) with the picked schema, if any, in front of the
    // path; the run's picked schema learns or forgets the session's path as the statement tells.
    QueryResult runUsersStatement(PgStatementRunner &runner, const QString &statement, postgres::PickedSchema *picked);
    // Runs a statement the server runs outside any transaction (postgres::runsOnItsOwn), with the
    // schema, if any, on the session just around it.
    static void runOutsideAnyTransaction(PgStatementRunner &runner, const QString &statement, const PgRowHandler &onRows,
                                         const std::optional<QString> &schema);
    // Runs the statement in its frame in one round trip; its answer is at index 1. Throws the
    // failure of the statement or of its frame.
    static PgPipelineAnswers runFramed(PgStatementRunner &runner, PgPipeline::Statement statement,
                                       const std::optional<QString> &schema);
    // What a page of the table needs of the catalog: read with its description, or from the cache
    // of both; never fails.
    PostgreSQLPageReading pageReading(const QString &table, const QString &schema);
    QString describeTableForPrompt(const QString &table, const std::optional<QString> &schema);

    // The schema of names given without one.
    static inline const QString publicSchema = QStringLiteral("public");

    std::unique_ptr<PgPool> m_pool;
    // While the user's SQL text keeps a transaction block open; on the pool, its connection stays
    // out of the pool meanwhile (dropped before m_pool).
    bool m_userBlockOpen = false;
    std::optional<PgPool::Lease> m_userBlockLease;
    std::unique_ptr<PgConnection> m_directConnection;
    // The cancel handle and the link of the connection a call is using, for cancelRunningStatement.
    std::mutex m_runningMutex;
    std::shared_ptr<PgCancelHandle> m_running;
    std::shared_ptr<SocketShutdown> m_runningLink;
    bool m_isConnected = false;
    std::optional<QString> m_connectionUri;
    std::shared_ptr<const PgConnectParams> m_clientConfiguration;
    PostgreSQLSchemaCache m_schemaCache;
    // The database's types as its catalog names them, read with the first statement that needs them
    // after connect and by each schema read.
    PostgresDatabaseTypes m_databaseTypes;
    std::chrono::seconds m_timeLimit{15};
    qint64 m_statementCount = 0;
};
