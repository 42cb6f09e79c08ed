/*
 * Chooses the driver code for a database type, either by creating a driver object or by asking a
 * driver class for its filter text. Both functions switch on the type and keep no state, so a new
 * type needs a case in each.
 */
#include "drivers/DatabaseDriverFactory.h"

#include "drivers/convex/ConvexDriver.h"
#include "drivers/mongodb/MongoDBDriver.h"
#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"

// The caller owns the returned driver, which is built without any connection details.
std::unique_ptr<DatabaseDriver> DatabaseDriverFactory::makeDriver(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex: return std::make_unique<ConvexDriver>();
    // Supabase shares the PostgreSQL driver here and its filter builder below.
    case DatabaseType::supabase:
    case DatabaseType::postgres: return std::make_unique<PostgreSQLDriver>();
    case DatabaseType::mongodb: return std::make_unique<MongoDBDriver>();
    case DatabaseType::sqlite: return std::make_unique<SQLiteDriver>();
    case DatabaseType::mysql: return std::make_unique<MySQLDriver>();
    }
    // Every kind has its case above; an out-of-range value is a programming error.
    throw DatabaseError(DatabaseError::Code::configurationError, QStringLiteral("Unknown database type"));
}

// Calls the driver classes directly, so no driver object is needed. Only the PostgreSQL builder
// receives the schema; the SQLite and MySQL ones work from the table and columns.
QString DatabaseDriverFactory::filterText(DatabaseType type, const QList<FilterCondition> &conditions,
                                          const QString &table, const std::optional<QString> &schema,
                                          const QList<DatabaseSchemaInfo> &columns)
{
    switch (type) {
    case DatabaseType::supabase:
    case DatabaseType::postgres: return PostgreSQLDriver::buildFilterQuery(conditions, table, schema, columns);
    case DatabaseType::sqlite: return SQLiteDriver::filterQuery(conditions, table, columns);
    case DatabaseType::mysql: return MySQLDriver::filterQuery(conditions, table, columns);
    case DatabaseType::convex: // the Convex filter clauses arrive with the Convex driver
    case DatabaseType::mongodb: return {};
    }
    // An out-of-range type gives an empty text here, whereas makeDriver throws.
    return {};
}
