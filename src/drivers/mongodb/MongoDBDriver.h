#pragma once

#include "model/DatabaseDriver.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The driver for MongoDB servers over libmongoc. Blocking; one caller at a time (the client is
// confined to the thread that uses the driver, calls are serialised by a mutex).
class MongoDBDriver : public DatabaseDriver {
public:
    // Server selection gives up after this long when the connection string sets no time-out.
    static constexpr int defaultServerSelectionTimeoutMS = 5000;

    MongoDBDriver();
    ~MongoDBDriver() override;

    DatabaseWrapper connect(const QString &connectionString) override;
    void disconnect() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    void createDatabase(const QString &name, const DatabaseOptions &options) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    qint64 countDocuments(const QString &table, const std::optional<QString> &schema,
                          const DatabaseValueMap &filter) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id,
                        const DatabaseValueMap &changes) override;
    void deleteDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id) override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    // A find or aggregate command document (see MongoDBReadOnlyQuery) on the current database,
    // limited on the server by the caller's time limit (maxTimeMS), in a session of its own.
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits = {}) override;
    // Ends the running read on the server: a second connection kills the read's session.
    void cancelRunningStatement() override;
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override;
    QList<InformationSchema> listSchemas() override;
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) override;
    void createTable(const QString &name) override;
    void renameTable(const std::optional<QString> &schema, const QString &currentName,
                     const QString &newName) override;
    void dropTable(const QString &table, const std::optional<QString> &schema) override;
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) override;
    QString quickActionPrompt() override;

    // The database the driver works on; absent before connect and after disconnect.
    std::optional<QString> connectedDatabase() const;

    // A description of one collection made from its first document, for the assistant prompts.
    QString sampleSchemaText(const QString &collection);

    // The key under which a changes map carries a whole edited document as Extended JSON text.
    static inline const QString formattedDocumentKey = QStringLiteral("__formattedDocument");

private:
    struct Session;
    // What a cancel from another thread needs of the running read.
    struct RunningRead;

    Session &requireConnection();

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<Session> m_session;
    // Taken alone, never with m_mutex, which the running read holds.
    std::mutex m_cancelMutex;
    QString m_connectionString;
    std::shared_ptr<const RunningRead> m_runningRead;
};
