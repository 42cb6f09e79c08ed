/*
 * Answers completion's questions about a connection from memory where it can and from
 * DatabaseService where it can't. The three loading coroutines share one path: look in the cache
 * under the lock, release it, await the fetch, build the result, then lock again to store it. The
 * lock is not held across a wait, so requests that miss together may both fetch. Candidates are
 * built along with the data they come from, except for schema-qualified table labels, which
 * tableCandidates builds on first demand.
 */
#include "ui/sqleditor/completion/SQLCompletionMetadata.h"

#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"

// Agrees with the defaulted operator==, so equal keys hash alike. The has_value() flag is mixed in
// before the name, which lets a key without a schema and one with an empty schema name hash
// differently.
size_t qHash(const SchemaCacheKey &key, size_t seed)
{
    size_t h = qHashMulti(seed, key.databaseName, key.tableName, key.schemaName.has_value());
    return key.schemaName ? qHashMulti(h, *key.schemaName) : h;
}

// The engine is read once here and falls back to postgres without a connection. The lock is kept
// by reference, so its owner must outlive the provider.
MetadataProvider::MetadataProvider(ConnectionInstance *connection, std::mutex &stateLock)
    : m_connection(connection),
      m_engine(connection && connection->connection() ? connection->connection()->databaseType() : DatabaseType::postgres),
      m_lock(stateLock)
{
}

MetadataProvider::Context MetadataProvider::context() const
{
    Context context{QStringLiteral("__default_db__"), std::nullopt};
    if (!m_connection)
        return context;
    DatabaseService *service = m_connection->databaseService();
    if (const std::optional<DatabaseWrapper> database = service->connectedDatabase())
        context.databaseName = database->name;
    // A schema chosen on the selected tab wins over the service's current one.
    if (DatabaseTab *tab = m_connection->selectedTab(); tab && tab->databaseSchema())
        context.currentSchema = tab->databaseSchema();
    else
        context.currentSchema = service->currentSchema();
    return context;
}

QString MetadataProvider::tableCacheKey(const QString &databaseName, const std::optional<QString> &schema)
{
    // For example, "shop" with schema "public" gives "shop::public", and without a schema
    // "shop::__default__".
    return databaseName + QStringLiteral("::") + schema.value_or(QStringLiteral("__default__"));
}

// Parameters are taken by value because the coroutine still needs them after it suspends. The
// provider itself must stay alive until the task ends, since m_engine, m_lock and the cache are
// used after the wait.
QCoro::Task<std::shared_ptr<MetadataProvider::CachedTables>> MetadataProvider::tables(std::optional<QString> schema,
                                                                             QString databaseName)
{
    const QString key = tableCacheKey(databaseName, schema);
    {
        std::lock_guard lock(m_lock);
        if (const auto hit = m_tableCache.constFind(key); hit != m_tableCache.constEnd())
            co_return *hit;
    }
    QPointer<ConnectionInstance> connection = m_connection;
    auto entry = std::make_shared<CachedTables>();
    try {
        if (!connection)
            co_return {};
        const QList<CollectionWrapper> listed = co_await connection->databaseService()->fetchCollections(schema);
        // A collection listed without a schema takes the requested one, which may itself be none.
        for (const CollectionWrapper &collection : listed)
            entry->tables.append({collection.name, collection.schema ? collection.schema : schema, collection.type});
    } catch (const std::exception &error) {
        qDebug("Completion could not list tables: %s", error.what());
        co_return {};
    }
    // Built before the entry is published, so tableCandidates can return the bare list without
    // taking the lock.
    entry->bare = std::make_shared<const std::vector<CompletionCandidate>>(
        SQLCompletionCandidates::tables(entry->tables, std::nullopt, false, m_engine));
    std::lock_guard lock(m_lock);
    m_tableCache.insert(key, entry);
    co_return entry;
}

// An empty list can mean a failed fetch, a lost connection or a database without schemas. Just the
// last of these is cached.
QCoro::Task<QStringList> MetadataProvider::schemaNames(QString databaseName)
{
    {
        std::lock_guard lock(m_lock);
        if (const auto hit = m_schemaNameCache.constFind(databaseName); hit != m_schemaNameCache.constEnd())
            co_return *hit;
    }
    QPointer<ConnectionInstance> connection = m_connection;
    QStringList names;
    try {
        if (!connection)
            co_return names;
        const QList<InformationSchema> schemas = co_await connection->databaseService()->fetchSchemas();
        for (const InformationSchema &schema : schemas)
            names.append(schema.name);
    } catch (const std::exception &error) {
        qDebug("Completion could not list schemas: %s", error.what());
        co_return QStringList();
    }
    std::lock_guard lock(m_lock);
    m_schemaNameCache.insert(databaseName, names);
    co_return names;
}

QCoro::Task<std::shared_ptr<const MetadataProvider::CachedColumns>> MetadataProvider::columns(SchemaCacheKey key)
{
    {
        std::lock_guard lock(m_lock);
        if (const auto hit = m_schemaCache.constFind(key); hit != m_schemaCache.constEnd())
            co_return *hit;
    }
    QPointer<ConnectionInstance> connection = m_connection;
    auto entry = std::make_shared<CachedColumns>();
    try {
        if (!connection)
            co_return {};
        entry->result = co_await connection->databaseService()->fetchTableSchema(key.tableName, key.schemaName, false);
    } catch (const std::exception &error) {
        qDebug("Completion could not read the columns of %s: %s", qPrintable(key.tableName), error.what());
        co_return {};
    }
    entry->candidates = std::make_shared<const std::vector<CompletionCandidate>>(
        SQLCompletionCandidates::columns(entry->result.columns, m_engine));
    std::lock_guard lock(m_lock);
    // Stored as a pointer to const: once published, the entry is not changed, so callers can read
    // it without the lock.
    m_schemaCache.insert(key, entry);
    co_return entry;
}

MetadataProvider::Candidates MetadataProvider::tableCandidates(CachedTables &tables,
                                                              const std::optional<QString> &defaultSchema, bool qualify)
{
    if (!qualify)
        return tables.bare;
    // The "+" keeps real schema names apart from the "no default" key: "public" becomes "+public",
    // and a schema named "-" becomes "+-" rather than "-".
    const QString key = defaultSchema ? QLatin1Char('+') + *defaultSchema : QStringLiteral("-");
    std::lock_guard lock(m_lock);
    // The reference points into the hash, so the lock must cover both the build and the copy that
    // is returned. Building under it also means that one label form is built once per entry.
    Candidates &candidates = tables.qualified[key];
    if (!candidates)
        candidates = std::make_shared<const std::vector<CompletionCandidate>>(
            SQLCompletionCandidates::tables(tables.tables, defaultSchema, true, m_engine));
    return candidates;
}
