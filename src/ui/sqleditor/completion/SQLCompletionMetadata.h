#pragma once

#include "model/SchemaTypes.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/sqleditor/completion/SQLCompletionCandidates.h"

#include <QHash>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <mutex>
#include <optional>

struct SchemaCacheKey {
    QString databaseName;
    QString tableName;
    std::optional<QString> schemaName;
    bool operator==(const SchemaCacheKey &) const = default;
};
size_t qHash(const SchemaCacheKey &key, size_t seed = 0);

// Where a completion request reads the connection: the database and schema it works in, and the
// table, schema-name and column lists, cached for the life of the completion service. Fetches run
// on the main thread through the connection's DatabaseService; the caches are read and written
// under the service's lock only. A failed fetch is not cached, so the next request asks again.
class MetadataProvider {
public:
    struct Context {
        QString databaseName; // "__default_db__" without a connected database
        std::optional<QString> currentSchema;
    };
    using Candidates = std::shared_ptr<const std::vector<CompletionCandidate>>;
    struct CachedTables {
        QList<TableSummary> tables;
        // Candidates built once per label form: bare, and qualified against each default schema.
        Candidates bare;
        QHash<QString, Candidates> qualified;
    };
    struct CachedColumns {
        DatabaseSchemaResult result;
        Candidates candidates;
    };

    MetadataProvider(ConnectionInstance *connection, std::mutex &stateLock);

    ConnectionInstance *connection() const { return m_connection; }
    Context context() const;

    static QString tableCacheKey(const QString &databaseName, const std::optional<QString> &schema);
    // The cached entries with their candidates; none when the fetch failed.
    QCoro::Task<std::shared_ptr<CachedTables>> tables(std::optional<QString> schema, QString databaseName);
    QCoro::Task<QStringList> schemaNames(QString databaseName);
    QCoro::Task<std::shared_ptr<const CachedColumns>> columns(SchemaCacheKey key);
    // The candidates of cached tables with labels qualified against the default schema (or bare).
    Candidates tableCandidates(CachedTables &tables, const std::optional<QString> &defaultSchema, bool qualify);

private:
    QPointer<ConnectionInstance> m_connection;
    DatabaseType m_engine; // whose rule writes the inserted names
    std::mutex &m_lock;
    // Entries are never removed, so the pointed-to values live as long as the provider.
    QHash<QString, std::shared_ptr<CachedTables>> m_tableCache;
    QHash<QString, QStringList> m_schemaNameCache;
    QHash<SchemaCacheKey, std::shared_ptr<const CachedColumns>> m_schemaCache;
};
