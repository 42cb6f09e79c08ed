/*
 * Keeps table descriptions and their page readings in a bounded map keyed by schema and table,
 * dropping the least recently used entry when it grows past maxSize. The map and the access order
 * hold the same keys and change together under one mutex. Lookups go through find, which counts as
 * a use, and hand out copies.
 */
#include "drivers/postgres/PostgreSQLSchemaCache.h"

// Call with m_mutex held: it reorders m_accessOrder, and the pointer stays good only until the map
// next changes.
const PostgreSQLSchemaCache::Entry *PostgreSQLSchemaCache::find(const PostgreSQLSchemaKey &key)
{
    const auto found = m_cache.constFind(key);
    if (found == m_cache.constEnd())
        return nullptr;
    m_accessOrder.removeOne(key);
    m_accessOrder.append(key);
    return &*found;
}

std::optional<DatabaseSchemaResult> PostgreSQLSchemaCache::get(const QString &schema, const QString &table)
{
    std::lock_guard lock(m_mutex);
    if (const Entry *entry = find(PostgreSQLSchemaKey{schema, table}))
        return entry->description;
    return std::nullopt;
}

std::optional<PostgreSQLPageReading> PostgreSQLSchemaCache::pageReading(const QString &schema, const QString &table)
{
    std::lock_guard lock(m_mutex);
    if (const Entry *entry = find(PostgreSQLSchemaKey{schema, table}))
        return entry->page;
    return std::nullopt;
}

void PostgreSQLSchemaCache::set(const QString &schema, const QString &table, const DatabaseSchemaResult &result,
                                const PostgreSQLPageReading &page)
{
    std::lock_guard lock(m_mutex);
    const PostgreSQLSchemaKey key{schema, table};
    // A replaced key leaves its old place first, so that m_accessOrder holds it once.
    if (m_cache.contains(key))
        m_accessOrder.removeOne(key);
    m_cache.insert(key, Entry{result, page});
    m_accessOrder.append(key);
    // An insert adds at most one key, so one removal restores the limit.
    if (m_cache.size() > maxSize) {
        const PostgreSQLSchemaKey oldest = m_accessOrder.takeFirst();
        m_cache.remove(oldest);
    }
}

void PostgreSQLSchemaCache::remove(const QString &schema, const QString &table)
{
    std::lock_guard lock(m_mutex);
    const PostgreSQLSchemaKey key{schema, table};
    m_cache.remove(key);
    m_accessOrder.removeOne(key);
}

void PostgreSQLSchemaCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
    m_accessOrder.clear();
}

qsizetype PostgreSQLSchemaCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}
