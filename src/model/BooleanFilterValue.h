#pragma once

#include "model/DatabaseType.h"

#include <QString>

struct DatabaseSchemaInfo;

// A filter's value on a column the engine reads as its boolean, written as the engine's own
// boolean: a quoted 'true' reads as 0 on MySQL and matches none of SQLite's 0 and 1. Chart filters
// and the grid's filter bar share it.
namespace boolean_filter {

// Whether the engine reads the column as its boolean: PostgreSQL's boolean, MySQL's BOOL
// (TINYINT(1)), a SQLite column declared with BOOL in its type. Its schema as fetchTableSchema
// gives it. MySQL and SQLite read their own way; every other kind reads as PostgreSQL.
bool isBooleanColumn(const DatabaseSchemaInfo &column, DatabaseType engine);

// The engine's literal of the boolean the value names, true or false, t or f, yes or no, on or off,
// 1 or 0 (case and blanks at both ends aside): TRUE or FALSE, or 1 or 0 on SQLite. Any other value fails with DatabaseError
// (operationFailed) naming the field.
QString literal(const QString &field, const QString &value, DatabaseType engine);

} // namespace boolean_filter
