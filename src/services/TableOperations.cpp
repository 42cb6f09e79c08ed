/*
 * Runs the table and routine actions as coroutines: check the connection, await the database
 * service, check again, then refresh the list or open a tab. The instance is held weakly because
 * it may be destroyed during any wait, so it must be tested after each one before further use.
 * Arguments are taken by value, since the coroutine outlives the caller's expression and
 * references could dangle.
 */
#include "services/TableOperations.h"

#include "model/DatabaseError.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"

namespace {
DatabaseError gone()
{
    return DatabaseError(DatabaseError::Code::notConnected, QObject::tr("The connection is closed."));
}
} // namespace

std::optional<CollectionWrapper> TableOperations::findEntry(const ConnectionInstance *instance, const QString &name,
                                                            const std::optional<QString> &schema)
{
    if (!instance)
        return std::nullopt;
    // The collections are kept by database name, so without a connected database there is no list
    // to search.
    const std::optional<DatabaseWrapper> database = instance->databaseService()->connectedDatabase();
    if (!database)
        return std::nullopt;
    const auto collections = instance->collections();
    const auto list = collections.constFind(database->name);
    if (list == collections.constEnd())
        return std::nullopt;
    // An absent schema matches only an absent one; a schema that is set but empty is a different
    // value.
    for (const CollectionWrapper &entry : *list)
        if (entry.name == name && entry.schema == schema)
            return entry;
    return std::nullopt;
}

QCoro::Task<void> TableOperations::openRoutine(QPointer<ConnectionInstance> instance, CollectionWrapper entry)
{
    // Opening quietly does nothing without a connection or an oid, whereas the changing operations
    // below throw, so that their callers can report it.
    if (!instance || !entry.oid)
        co_return;
    auto fetch = instance->databaseService()->fetchFunctionDefinition(*entry.oid);
    const QString definition = co_await std::move(fetch);
    // The definition may arrive after the connection is gone; there is then no place to open the
    // tab.
    if (instance)
        instance->openFunctionEditorTab(entry.name, definition, *entry.oid, entry.schema);
}

QCoro::Task<void> TableOperations::dropRoutine(QPointer<ConnectionInstance> instance, CollectionWrapper entry)
{
    if (!instance)
        throw gone();
    if (!entry.oid)
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QObject::tr("Only PostgreSQL functions can be deleted from the sidebar."));
    auto drop = instance->databaseService()->dropFunction(*entry.oid);
    co_await std::move(drop);
    // The drop has already succeeded here, so a vanished connection ends the task normally instead
    // of reporting a failure.
    if (!instance)
        co_return;
    // The current schema is read after the wait, so the reload follows a schema switch made
    // meanwhile.
    auto reload = instance->loadCollections(instance->databaseService()->currentSchema());
    co_await std::move(reload);
}

QCoro::Task<void> TableOperations::renameTable(QPointer<ConnectionInstance> instance, std::optional<QString> schema,
                                               QString currentName, QString newName)
{
    if (!instance)
        throw gone();
    auto rename = instance->databaseService()->renameTable(currentName, newName, schema);
    co_await std::move(rename);
    if (!instance)
        co_return;
    // Reloads the schema the table was named with, not the current one. A failed rename throws at
    // its await and never gets here.
    auto reload = instance->loadCollections(schema);
    co_await std::move(reload);
}

QCoro::Task<void> TableOperations::dropTable(QPointer<ConnectionInstance> instance, QString name,
                                             std::optional<QString> schema)
{
    if (!instance)
        throw gone();
    auto drop = instance->databaseService()->dropTable(name, schema);
    co_await std::move(drop);
    if (!instance)
        co_return;
    auto reload = instance->loadCollections(schema);
    co_await std::move(reload);
}

QString TableOperations::deleteTitle(const ConnectionInstance *instance, bool isRoutine)
{
    if (isRoutine)
        return QObject::tr("Delete Function");
    // Without an instance the table wording is used.
    const bool documents = instance && instance->connection()->databaseType() == DatabaseType::mongodb;
    return documents ? QObject::tr("Delete Collection") : QObject::tr("Delete Table");
}
