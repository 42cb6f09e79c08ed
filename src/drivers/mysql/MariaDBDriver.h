/*
 * Declares a driver that can be used wherever a DatabaseDriver is expected but answers its
 * operations with one fixed error. The override marks make the compiler reject a signature that no
 * longer matches the base class, so a change to the interface has to be repeated here.
 */
#pragma once

#include "model/DatabaseDriver.h"

using MariaDBDatabaseWrapper = DatabaseWrapper;
using MariaDBCollectionWrapper = CollectionWrapper;

// A stand-in that refuses every operation touching a server; nothing creates it yet.
class MariaDBDriver : public DatabaseDriver {
public:
    // Being inline, it has a single definition however many sources include the header. It is
    // built during static initialisation, so the initialiser of another global object should not
    // read it.
    static inline const QString notImplementedMessage = QStringLiteral("MariaDB driver not yet implemented");

    DatabaseWrapper connect(const QString &connectionString) override;
    // The exception among the operations: it does nothing and does not throw.
    void disconnect() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id, const DatabaseValueMap &changes) override;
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

private:
    // The attribute lets overrides with a return value consist of this call alone, without a
    // return statement. It also binds the body: a path that came back to the caller would be
    // undefined behaviour.
    [[noreturn]] static void throwNotImplemented();
};
