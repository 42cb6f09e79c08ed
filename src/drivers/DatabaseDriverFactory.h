#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseType.h"
#include "model/RowFilter.h"

#include <memory>

// What differs per database kind, handed out so that callers include no concrete driver.
// PostgreSQL and Supabase share the PostgreSQL driver.
class DatabaseDriverFactory {
public:
    // A new, unconnected driver on every call.
    static std::unique_ptr<DatabaseDriver> makeDriver(DatabaseType type);
    // The kind's filter as one SELECT statement of the table; "" when no condition is usable or
    // the kind writes no filter text. columns, the table's as its schema gives them, tell which
    // values are booleans; a value on a boolean column that names none throws DatabaseError.
    static QString filterText(DatabaseType type, const QList<FilterCondition> &conditions, const QString &table,
                              const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns = {});
};
