#pragma once

#include "model/DatabaseDriver.h"

using ConvexDatabaseWrapper = DatabaseWrapper;     // name, size, tableCount, deploymentType, projectId, deploymentUrl
using ConvexCollectionWrapper = CollectionWrapper; // schema, id, name, type

// The driver for Convex deployments. Not available yet: every operation fails with
// notImplemented, except those that cannot fail.
class ConvexDriver : public DatabaseDriver {
public:
    static inline const QString notAvailableMessage = QStringLiteral("Convex driver not yet available");

    ConvexDriver() = default;

    // A filter text that is a query of its own (a JSON object with "table" or "clauses", or
    // query-function source) rather than a filter of the table's page.
    static bool isCustomQueryText(const std::optional<QString> &text);

    DatabaseWrapper connect(const QString &connectionString) override;
    void disconnect() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    std::optional<QString> currentEnvironment() override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id,
                        const DatabaseValueMap &changes) override;
    void deleteDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id) override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override;
    QList<InformationSchema> listSchemas() override;
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) override;
    void createTable(const QString &name) override;
    void renameTable(const std::optional<QString> &schema, const QString &currentName,
                     const QString &newName) override;
    void dropTable(const QString &table, const std::optional<QString> &schema) override;
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) override;
    QString quickActionPrompt() override;
    void subscribeToTableChanges(const QString &table, const std::optional<QString> &schema,
                                 const std::optional<QString> &filter, qint64 pageSize,
                                 const std::optional<QString> &sortColumn, std::optional<bool> ascending,
                                 std::optional<qint64> pageNumber, ChangeHandler onChange,
                                 ErrorHandler onError) override;
    void clearSubscriptionCache(const QString &table) override;
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &schema) override;
};
