#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseDriver;

// What the chart and single-value blocks list and read of a saved connection, the same for both,
// for their editors and for the agent's chart tools. MySQL keeps no schemas inside a database: its
// databases stand for them, and a block reads one through a session opened on it. A MongoDB
// collection's columns are its sampled documents' fields.
namespace block_source {

bool listsEnvironments(DatabaseType type);
bool listsSchemas(DatabaseType type);
// Whether a schema pick is a database pick (the session follows it).
bool schemasAreDatabases(DatabaseType type);

// The database a stored block reads: the one it names; where schemas are databases and it names
// none, its schema, else the connection's default database. Empty: the session's own database, as
// the connection's address opens it (none at all where the address names none).
QString storedDatabase(DatabaseType type, const QString &databaseName, const std::optional<QString> &schemaName,
                       const std::optional<QString> &connectionDatabase);

// The schema the pickers start on: the stored one; where schemas are databases, else the
// session's database when it is listed, else none (a database is never guessed: another one may
// hold a table of the same name); elsewhere "public" when listed, else the first.
std::optional<QString> initialSchema(const QList<InformationSchema> &schemas, DatabaseType type,
                                     const std::optional<QString> &stored, const QString &sessionDatabase);

// Blocking reads on the driver's thread; they throw what the driver throws.
QList<InformationSchema> listSchemas(DatabaseDriver &driver, DatabaseType type);
DatabaseSchemaResult tableSchema(DatabaseDriver &driver, DatabaseType type, const QString &table,
                                 const std::optional<QString> &schema);

} // namespace block_source
