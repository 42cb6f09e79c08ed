/*
 * Mirrors the store's connections and notebooks as shared objects, refreshed step by step.
 * WorkspaceRecords::read asks the store what changed since m_revision and hands each Mirror that
 * set of ids; the Mirror then reloads everything, nothing, or just those ids.
 */
#include "ui/home/WorkspaceRecords.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "platform/ObjectStore.h"

#include <QHash>

template <typename Record>
void WorkspaceRecords::Mirror<Record>::read(ObjectStore &store, const std::optional<QSet<QUuid>> &changed)
{
    const auto decoded = [](const StoreRecord &record) {
        // The shared pointer takes over the released object; a null one means the record did not
        // decode, and callers skip it.
        return std::shared_ptr<Record>(Record::fromStoreRecord(record).release());
    };
    if (!changed) {
        QList<std::shared_ptr<Record>> all;
        for (const StoreRecord &record : store.fetchAll(Record::storeModelName))
            if (std::shared_ptr<Record> found = decoded(record))
                all.append(std::move(found));
        records = std::move(all);
        return;
    }
    if (changed->isEmpty())
        return;
    QHash<QUuid, std::shared_ptr<Record>> byId;
    byId.reserve(records.size());
    // Changed ids are left out here and come back only if the fetch below finds them. With A B C
    // held and B removed and D added, the hash starts as A C, gains D, and the store's id order
    // then gives A C D.
    for (const std::shared_ptr<Record> &record : std::as_const(records))
        if (!changed->contains(record->id()))
            byId.insert(record->id(), record);
    for (const StoreRecord &record : store.fetchAmong(Record::storeModelName, changed->values()))
        if (std::shared_ptr<Record> found = decoded(record))
            byId.insert(found->id(), std::move(found));
    // The ids give the store order, which new records and removals change.
    QList<std::shared_ptr<Record>> ordered;
    ordered.reserve(byId.size());
    for (const QUuid &id : store.fetchIds(Record::storeModelName))
        if (std::shared_ptr<Record> found = byId.value(id))
            ordered.append(std::move(found));
    records = std::move(ordered);
}

void WorkspaceRecords::read(ObjectStore &store)
{
    // Taken first: a write while this reads is read again next time.
    const quint64 revision = store.revision();
    const auto changed = [&](const QString &model) -> std::optional<QSet<QUuid>> {
        if (!m_revision)
            return std::nullopt;
        return store.changedSince(model, *m_revision);
    };
    // Work on copies, which share the record objects, and assign the members only once both reads
    // are through. If the notebooks throw, the connections and the revision stay as they were too,
    // and the next read asks for the same changes again.
    Mirror<Connection> connections = m_connections;
    Mirror<Notebook> notebooks = m_notebooks;
    connections.read(store, changed(Connection::storeModelName));
    notebooks.read(store, changed(Notebook::storeModelName));
    m_connections = std::move(connections);
    m_notebooks = std::move(notebooks);
    m_revision = revision;
}

void WorkspaceRecords::clear()
{
    m_connections.records.clear();
    m_notebooks.records.clear();
    // Must go together with the lists: with a revision left, the next read would fetch only later
    // changes into empty lists.
    m_revision.reset();
}
