#pragma once

#include "drivers/postgres/PostgresWire.h"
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

// What a page of a table needs of the catalog beside its description: read with it, from the
// table's own attributes (a materialized view, which the description lacks, has them too).
struct PostgreSQLPageReading {
    std::optional<QString> primaryKey; // its first primary-key column in double quotes
    std::optional<PgResultFormat> format; // the form of its rows; none when the table is not found
};

// Table descriptions read by the driver, each with its page reading, at most 100, the least
// recently used evicted first. Thread-safe: each operation is atomic.
class PostgreSQLSchemaCache {
public:
    static constexpr qsizetype maxSize = 100;

    std::optional<DatabaseSchemaResult> get(const QString &schema, const QString &table);
    std::optional<PostgreSQLPageReading> pageReading(const QString &schema, const QString &table);
    void set(const QString &schema, const QString &table, const DatabaseSchemaResult &result,
             const PostgreSQLPageReading &page = {});
    void remove(const QString &schema, const QString &table);
    void clear();
    qsizetype size() const;

private:
    mutable std::mutex m_mutex;
    struct Entry {
        DatabaseSchemaResult description;
        PostgreSQLPageReading page;
    };
    // The entry of key, made the most recently used; null when none.
    const Entry *find(const PostgreSQLSchemaKey &key);
    QHash<PostgreSQLSchemaKey, Entry> m_cache;
    QList<PostgreSQLSchemaKey> m_accessOrder; // least recently used first
};
