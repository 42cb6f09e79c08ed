#pragma once

#include "model/SchemaTypes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// The key of one cached table description; exact text comparison.
struct PostgreSQLSchemaKey {
    QString schemaName;
    QString tableName;

    friend bool operator==(const PostgreSQLSchemaKey &a, const PostgreSQLSchemaKey &b)
    {
        return a.schemaName == b.schemaName && a.tableName == b.tableName;
    }
};

inline size_t qHash(const PostgreSQLSchemaKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.schemaName, key.tableName);
}

// Table descriptions read by the driver, at most 100, the least recently used evicted first.
// Thread-safe: each operation is atomic.
class PostgreSQLSchemaCache {
public:
    static constexpr qsizetype maxSize = 100;

    std::optional<DatabaseSchemaResult> get(const QString &schema, const QString &table);
    void set(const QString &schema, const QString &table, const DatabaseSchemaResult &result);
    void remove(const QString &schema, const QString &table);
    void clear();
    qsizetype size() const;

private:
    mutable std::mutex m_mutex;
    QHash<PostgreSQLSchemaKey, DatabaseSchemaResult> m_cache;
    QList<PostgreSQLSchemaKey> m_accessOrder; // least recently used first
};
