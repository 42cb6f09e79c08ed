/*
 * Settles which database, schema and table structure a block works with, engine by engine. The
 * main split is schemasAreDatabases(): where it holds, databases are listed as schemas, and the
 * chosen schema can stand in for the stored database name.
 */
#include "services/notebook/BlockSourceCatalog.h"

#include "model/DatabaseDriver.h"
#include "services/SampledCollectionSchema.h"

#include <algorithm>

namespace block_source {

bool listsEnvironments(DatabaseType type)
{
    return type == DatabaseType::convex;
}

bool listsSchemas(DatabaseType type)
{
    return type == DatabaseType::postgres || type == DatabaseType::supabase || type == DatabaseType::convex
        || type == DatabaseType::mysql;
}

bool schemasAreDatabases(DatabaseType type)
{
    return type == DatabaseType::mysql;
}

QString storedDatabase(DatabaseType type, const QString &databaseName, const std::optional<QString> &schemaName,
                       const std::optional<QString> &connectionDatabase)
{
    // For MySQL with no database name, schema "shop" and connection database "main" give "shop";
    // an empty or absent schema gives "main". Other engines get the name back even when it is
    // empty.
    if (!databaseName.isEmpty() || !schemasAreDatabases(type))
        return databaseName;
    if (schemaName && !schemaName->isEmpty())
        return *schemaName;
    return connectionDatabase.value_or(QString());
}

std::optional<QString> initialSchema(const QList<InformationSchema> &schemas, DatabaseType type,
                                     const std::optional<QString> &stored, const QString &sessionDatabase)
{
    // A stored choice wins without being checked against the list.
    if (stored)
        return stored;
    const auto listed = [&schemas](const QString &name) {
        return std::any_of(schemas.cbegin(), schemas.cend(), [&name](const InformationSchema &schema) { return schema.name == name; });
    };
    // Only the session's database is preselected here, and only if listed; there is no fallback to
    // the first entry.
    if (schemasAreDatabases(type))
        return !sessionDatabase.isEmpty() && listed(sessionDatabase) ? std::optional(sessionDatabase) : std::nullopt;
    if (listed(QStringLiteral("public")))
        return QStringLiteral("public");
    // first() must not be called on an empty list.
    if (schemas.isEmpty())
        return std::nullopt;
    return schemas.first().name;
}

QList<InformationSchema> listSchemas(DatabaseDriver &driver, DatabaseType type)
{
    if (!schemasAreDatabases(type))
        return driver.listSchemas();
    QList<InformationSchema> databases;
    for (const DatabaseWrapper &database : driver.listDatabases()) {
        // Only the name is filled in from the database.
        InformationSchema schema;
        schema.name = database.name;
        databases.append(schema);
    }
    return databases;
}

DatabaseSchemaResult tableSchema(DatabaseDriver &driver, DatabaseType type, const QString &table,
                                 const std::optional<QString> &schema)
{
    // The schema argument plays no part for MongoDB.
    if (type == DatabaseType::mongodb)
        return sampled_collection_schema::read(driver, table);
    return driver.fetchTableSchema(table, schema);
}

} // namespace block_source
