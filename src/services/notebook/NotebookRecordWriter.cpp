#include "services/notebook/NotebookRecordWriter.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

void NotebookRecordWriter::markChanged(const std::shared_ptr<NotebookBlock> &block)
{
    m_removed.remove(block->id());
    m_blocks.insert(block->id(), block);
}

void NotebookRecordWriter::markRemoved(const QUuid &blockId)
{
    m_blocks.remove(blockId);
    m_removed.insert(blockId);
}

std::optional<QString> NotebookRecordWriter::write()
{
    if (!hasPending())
        return std::nullopt;
    if (m_store) {
        try {
            m_store->transaction([this] {
                NotebookStore records(*m_store);
                if (m_notebook)
                    records.save(*m_notebook);
                for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
                    records.save(*block);
                for (const QUuid &id : std::as_const(m_removed))
                    records.removeBlock(id);
            });
        } catch (const ObjectStoreError &error) {
            return error.reason();
        }
    }
    m_notebook.reset();
    m_blocks.clear();
    m_removed.clear();
    return std::nullopt;
}
