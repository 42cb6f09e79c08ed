#pragma once

#include "model/SchemaTypes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <type_traits>

// The key of one cached table: its schema (a database on MySQL) and name, compared as exact text.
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

// What a driver read of its tables (a description, and what it keeps beside it), at most maxSize
// tables, the least recently used evicted first. The driver forgets one when its session changes
// the table, on a Refresh, and when a read or write shows that the table is no longer as read.
// Thread-safe: each operation is atomic.
template <typename Entry>
class TableCache {
public:
    static constexpr qsizetype maxSize = 100;

    // What pick takes of the table's entry, which becomes the most recently used; none when the
    // table is not cached.
    template <typename Pick>
    std::optional<std::invoke_result_t<Pick, const Entry &>> find(const QString &schema, const QString &table, Pick pick)
    {
        std::lock_guard lock(m_mutex);
        const TableSchemaKey key{schema, table};
        const auto found = m_cache.constFind(key);
        if (found == m_cache.constEnd())
            return std::nullopt;
        m_accessOrder.removeOne(key);
        m_accessOrder.append(key);
        return pick(*found);
    }
    std::optional<Entry> get(const QString &schema, const QString &table)
    {
        return find(schema, table, [](const Entry &entry) { return entry; });
    }
    void set(const QString &schema, const QString &table, Entry entry)
    {
        std::lock_guard lock(m_mutex);
        const TableSchemaKey key{schema, table};
        if (m_cache.contains(key))
            m_accessOrder.removeOne(key);
        m_cache.insert(key, std::move(entry));
        m_accessOrder.append(key);
        if (m_cache.size() > maxSize)
            m_cache.remove(m_accessOrder.takeFirst());
    }
    void remove(const QString &schema, const QString &table)
    {
        std::lock_guard lock(m_mutex);
        const TableSchemaKey key{schema, table};
        m_cache.remove(key);
        m_accessOrder.removeOne(key);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
        m_accessOrder.clear();
    }
    qsizetype size() const
    {
        std::lock_guard lock(m_mutex);
        return m_cache.size();
    }

private:
    mutable std::mutex m_mutex;
    QHash<TableSchemaKey, Entry> m_cache;
    QList<TableSchemaKey> m_accessOrder; // least recently used first
};

// The tables' descriptions alone.
using TableSchemaCache = TableCache<DatabaseSchemaResult>;
