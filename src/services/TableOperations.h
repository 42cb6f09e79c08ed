#pragma once

#include "model/DatabaseDriver.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionInstance;

// What the table and routine views (the sidebar's outline and sections, the command palette) do to
// the connection: each step awaits the connection runtime and reloads the table list after a
// change. Failures are thrown to the caller, which shows them.
namespace TableOperations {

// The list entry with that name and schema (absent equals absent) in the connected database.
std::optional<CollectionWrapper> findEntry(const ConnectionInstance *instance, const QString &name,
                                           const std::optional<QString> &schema);
// Fetches a PostgreSQL routine's definition by its oid and opens it in a function editor tab.
QCoro::Task<void> openRoutine(QPointer<ConnectionInstance> instance, CollectionWrapper entry);
// Drops exactly the routine with the entry's oid, then reloads the list of the current schema.
QCoro::Task<void> dropRoutine(QPointer<ConnectionInstance> instance, CollectionWrapper entry);
QCoro::Task<void> renameTable(QPointer<ConnectionInstance> instance, std::optional<QString> schema, QString currentName,
                              QString newName);
QCoro::Task<void> dropTable(QPointer<ConnectionInstance> instance, QString name, std::optional<QString> schema);

// "Delete Collection" on document stores, "Delete Table" elsewhere; "Delete Function" for routines.
QString deleteTitle(const ConnectionInstance *instance, bool isRoutine);

} // namespace TableOperations
