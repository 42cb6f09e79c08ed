/*
 * Sorts a notebook's unsaved changes into groups, for changed blocks, reordered blocks and removed
 * ids, and keeps beside them m_stored, the records taken to be in the store. The mark calls only
 * move a block between groups; write() turns the groups into saves and removals inside one
 * transaction. What was saved is gathered in local lists and merged into m_stored after the
 * transaction has gone through, so a failed write leaves m_stored as it was. A block read from the
 * store has to go through remember(), or its first write saves the whole record.
 */
#include "services/notebook/NotebookRecordWriter.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

void NotebookRecordWriter::remember(const NotebookBlock &block)
{
    m_stored.insert(block.id(), block.toStoreRecord());
}

void NotebookRecordWriter::markChanged(const std::shared_ptr<NotebookBlock> &block)
{
    // A block brought back before the write must not be removed by it. Its old record is still in
    // m_stored then, so the block is compared with that record instead of being saved whole.
    m_removed.remove(block->id());
    m_blocks.insert(block->id(), block);
}

void NotebookRecordWriter::markOrderChanged(const std::shared_ptr<NotebookBlock> &block)
{
    m_removed.remove(block->id());
    m_reordered.insert(block->id(), block);
}

void NotebookRecordWriter::markRemoved(const QUuid &blockId)
{
    // A removed block has to leave both groups, or the write would save it and then remove it in
    // the same transaction.
    m_blocks.remove(blockId);
    m_reordered.remove(blockId);
    m_removed.insert(blockId);
}

std::optional<QString> NotebookRecordWriter::write()
{
    if (!hasPending())
        return std::nullopt;
    // What is now stored, once the transaction holds: only records that differ are kept anew,
    // and of a reordered block the fields written.
    QList<std::pair<QUuid, StoreRecord>> written;
    QList<StoreRecord> reordered;
    if (m_store) {
        try {
            m_store->transaction([this, &written, &reordered] {
                NotebookStore records(*m_store);
                if (m_notebook)
                    records.save(*m_notebook);
                for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks)) {
                    StoreRecord record = block->toStoreRecord();
                    // The iterator stays valid through the loop because m_stored is not modified
                    // until the transaction is over.
                    const auto stored = m_stored.constFind(block->id());
                    if (stored == m_stored.cend()) {
                        m_store->save(NotebookBlock::storeModelName, record);
                    } else {
                        // Reordering touches a few fields of many blocks: only those are written.
                        StoreRecord changed{{QStringLiteral("id"), block->id()}};
                        auto was = stored->cbegin();
                        for (auto field = record.cbegin(); field != record.cend(); ++field) {
                            // Both records list the same fields in the same order.
                            while (was != stored->cend() && was.key() < field.key())
                                ++was;
                            // With dashboardSortOrder 4 and sortOrder 1 stored, and 4 and 2 in the
                            // block, only sortOrder joins the id in the changed fields.
                            if (was == stored->cend() || was.key() != field.key() || was.value() != field.value())
                                changed.insert(field.key(), field.value());
                        }
                        // Only the id is left, so nothing differs and there is nothing to save.
                        if (changed.size() == 1)
                            continue;
                        m_store->save(NotebookBlock::storeModelName, changed);
                    }
                    written.append({block->id(), std::move(record)});
                }
                for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_reordered)) {
                    // The loop above has already compared this block's whole record.
                    if (m_blocks.contains(block->id()))
                        continue;
                    const auto stored = m_stored.constFind(block->id());
                    if (stored == m_stored.cend()) {
                        StoreRecord record = block->toStoreRecord();
                        m_store->save(NotebookBlock::storeModelName, record);
                        written.append({block->id(), std::move(record)});
                        continue;
                    }
                    StoreRecord changed{{QStringLiteral("id"), block->id()}};
                    const auto compare = [&stored, &changed](const QString &field, qint64 value) {
                        if (stored->value(field).toLongLong() != value)
                            changed.insert(field, value);
                    };
                    compare(QStringLiteral("sortOrder"), block->sortOrder());
                    compare(QStringLiteral("dashboardSortOrder"), block->dashboardSortOrder());
                    if (changed.size() == 1)
                        continue;
                    m_store->save(NotebookBlock::storeModelName, changed);
                    reordered.append(std::move(changed));
                }
                for (const QUuid &id : std::as_const(m_removed))
                    records.removeBlock(id);
            });
        } catch (const ObjectStoreError &error) {
            // Returning here skips the merge and the clearing below, so the next write starts from
            // the same groups and the same m_stored.
            return error.reason();
        }
    }
    for (auto &[id, record] : written)
        m_stored.insert(id, std::move(record));
    for (const StoreRecord &fields : std::as_const(reordered)) {
        // Only blocks found in m_stored get into this list, so the lookup meets an existing
        // record, and its other fields stay as they are.
        StoreRecord &stored = m_stored[fields.value(QStringLiteral("id")).toUuid()];
        for (auto field = fields.cbegin(); field != fields.cend(); ++field)
            stored.insert(field.key(), field.value());
    }
    for (const QUuid &id : std::as_const(m_removed))
        m_stored.remove(id);
    // Also reached without a store: the pending changes are then dropped as if they had been
    // written.
    m_notebook.reset();
    m_blocks.clear();
    m_reordered.clear();
    m_removed.clear();
    return std::nullopt;
}
