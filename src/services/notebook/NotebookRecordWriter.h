#pragma once

#include "platform/ObjectStore.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Notebook;
class NotebookBlock;
class ObjectStore;

// What of one notebook's records changed since the last write, and the write of it. Changes stay
// pending until a write succeeds, so a failed write loses nothing: the next one writes it all.
// A block known as stored is written field by field: only what differs from the stored record.
class NotebookRecordWriter {
public:
    // Null: nothing is stored and every write succeeds.
    explicit NotebookRecordWriter(ObjectStore *store) : m_store(store) { }

    // The block as read from the store.
    void remember(const NotebookBlock &block);
    void markChanged(const std::shared_ptr<Notebook> &notebook) { m_notebook = notebook; }
    void markChanged(const std::shared_ptr<NotebookBlock> &block);
    // Only the block's places in the notebook and the dashboard changed: a renumbering touches
    // many blocks, and these two fields are all that is compared and written of them.
    void markOrderChanged(const std::shared_ptr<NotebookBlock> &block);
    // Drops the block's pending change; the write removes its record.
    void markRemoved(const QUuid &blockId);
    bool hasPending() const
    {
        return m_notebook || !m_blocks.isEmpty() || !m_reordered.isEmpty() || !m_removed.isEmpty();
    }

    // Writes everything pending in one transaction. None when it is written, or the store's
    // reason when it is not (then it all stays pending).
    std::optional<QString> write();

private:
    ObjectStore *m_store;
    std::shared_ptr<Notebook> m_notebook;
    QHash<QUuid, std::shared_ptr<NotebookBlock>> m_blocks;
    QHash<QUuid, std::shared_ptr<NotebookBlock>> m_reordered;
    QSet<QUuid> m_removed;
    QHash<QUuid, StoreRecord> m_stored;
};
