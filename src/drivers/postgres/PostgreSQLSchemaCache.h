#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/TableSchemaCache.h"
#include "model/SchemaTypes.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What a page of a table needs of the catalog beside its description: read with it, from the
// table's own attributes (a materialized view, which the description lacks, has them too).
struct PostgreSQLPageReading {
    std::optional<QString> primaryKey; // its first primary-key column in double quotes
    std::optional<PgResultFormat> format; // the form of its rows; none when the table is not found
    // Its columns in order, each with the type OID a result gives it (a domain's base type), which
    // a page's result must show.
    std::vector<std::pair<QString, quint32>> columns;
};

// Table descriptions read by the driver, each with its page reading.
class PostgreSQLSchemaCache {
public:
    std::optional<DatabaseSchemaResult> get(const QString &schema, const QString &table)
    {
        return m_tables.find(schema, table, [](const Entry &entry) { return entry.description; });
    }
    std::optional<PostgreSQLPageReading> pageReading(const QString &schema, const QString &table)
    {
        return m_tables.find(schema, table, [](const Entry &entry) { return entry.page; });
    }
    void set(const QString &schema, const QString &table, const DatabaseSchemaResult &result,
             const PostgreSQLPageReading &page = {})
    {
        m_tables.set(schema, table, Entry{result, page});
    }
    void remove(const QString &schema, const QString &table) { m_tables.remove(schema, table); }
    void clear() { m_tables.clear(); }
    qsizetype size() const { return m_tables.size(); }

private:
    struct Entry {
        DatabaseSchemaResult description;
        PostgreSQLPageReading page;
    };
    TableCache<Entry> m_tables;
};
