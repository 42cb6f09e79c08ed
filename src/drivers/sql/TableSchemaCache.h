#pragma once

#include "model/SchemaTypes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// The key of one cached table description: its schema (a database on MySQL) and name, compared as
// exact text.
struct TableSchemaKey {
    QString schemaName;
    QString tableName;

    friend bool operator==(const TableSchemaKey &a, const TableSchemaKey &b)
    {
        return a.schemaName == b.schemaName && a.tableName == b.tableName;
    }
};

inline size_t qHash(const TableSchemaKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.schemaName, key.tableName);
}

// Table descriptions a driver read, at most maxSize, the least recently used evicted first. The
// driver forgets one when its session changes the table, on a Refresh, and when a read or write
// shows that the table is no longer as described. Thread-safe: each operation is atomic.
class TableSchemaCache {
public:
    static constexpr qsizetype maxSize = 100;

    std::optional<DatabaseSchemaResult> get(const QString &schema, const QString &table);
    void set(const QString &schema, const QString &table, const DatabaseSchemaResult &result);
    void remove(const QString &schema, const QString &table);
    void clear();
    qsizetype size() const;

private:
    mutable std::mutex m_mutex;
    QHash<TableSchemaKey, DatabaseSchemaResult> m_cache;
    QList<TableSchemaKey> m_accessOrder; // least recently used first
};
