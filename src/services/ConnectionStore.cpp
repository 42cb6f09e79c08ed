/*
 * Translates between Connection objects and the object store's records, all kept under one model
 * name; nothing is cached, so each call goes to the store.
 */
#include "services/ConnectionStore.h"

#include "model/Connection.h"
#include "platform/ObjectStore.h"

QList<std::shared_ptr<Connection>> ConnectionStore::all() const
{
    QList<std::shared_ptr<Connection>> connections;
    for (const StoreRecord &record : m_store.fetchAll(Connection::storeModelName))
        if (std::unique_ptr<Connection> connection = Connection::fromStoreRecord(record))
            connections.append(std::shared_ptr<Connection>(connection.release()));
    return connections;
}

void ConnectionStore::save(const Connection &connection)
{
    m_store.save(Connection::storeModelName, connection.toStoreRecord());
}

void ConnectionStore::remove(const QUuid &id)
{
    m_store.remove(Connection::storeModelName, id);
}

int ConnectionStore::count() const
{
    // Counts raw records without decoding them, so the number can exceed the size of all().
    return int(m_store.fetchAll(Connection::storeModelName).size());
}
