#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class Connection;
class Notebook;
class ObjectStore;

// The saved connections and notebooks the home lists, kept between reads: after the first read,
// a read fetches only the records the store wrote or removed since the one before, and keeps the
// other records' objects, so unchanged records can keep what was made from them.
class WorkspaceRecords {
public:
    // Throws ObjectStoreError; what was read before stays then.
    void read(ObjectStore &store);
    // Forgets what was read: the next read reads everything.
    void clear();

    // In store order, records that do not decode left out.
    const QList<std::shared_ptr<Connection>> &connections() const { return m_connections.records; }
    const QList<std::shared_ptr<Notebook>> &notebooks() const { return m_notebooks.records; }

private:
    template <typename Record>
    struct Mirror {
        QList<std::shared_ptr<Record>> records;
        // changed: the ids written since the last read, nullopt for all of them.
        void read(ObjectStore &store, const std::optional<QSet<QUuid>> &changed);
    };

    Mirror<Connection> m_connections;
    Mirror<Notebook> m_notebooks;
    std::optional<quint64> m_revision;
};
