#pragma once

#include <QList>
#include <QUuid>

#include <memory>

class Connection;
class ObjectStore;

// The saved connections of the object store, as records. Every call throws ObjectStoreError
// when the store fails; the caller returns or shows it.
class ConnectionStore {
public:
    explicit ConnectionStore(ObjectStore &store) : m_store(store) { }

    // Every saved connection that decodes, in store order.
    QList<std::shared_ptr<Connection>> all() const;
    // Inserts or updates the record by its id.
    void save(const Connection &connection);
    void remove(const QUuid &id);
    int count() const;

private:
    ObjectStore &m_store;
};
