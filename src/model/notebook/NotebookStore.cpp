/*
 * Loads, saves and deletes notebook and block records in an ObjectStore held by reference, which
 * must outlive the object. Each read decodes records into new objects and nothing is cached here,
 * so two reads of one id give two separate objects. Blocks and chats are tied to their notebook by
 * the notebookId field, which both the block listing and the notebook's removal query. The
 * instance methods let ObjectStoreError pass to the caller, while the two static helpers at the
 * end catch it.
 */
#include "model/notebook/NotebookStore.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/Logging.h"
#include "platform/ObjectStore.h"

#include <QSet>

#include <algorithm>

std::shared_ptr<Notebook> NotebookStore::createNotebook()
{
    auto notebook = std::make_shared<Notebook>(Notebook::defaultTitle, QString(), NotebookStatus::exploratory);
    // If this save throws, the caller gets no notebook, so a returned one has been through a
    // successful save.
    save(*notebook);
    return notebook;
}

std::shared_ptr<Notebook> NotebookStore::notebook(const QUuid &id) const
{
    const auto record = m_store.fetch(Notebook::storeModelName, id);
    // Null also stands for a record that exists but does not decode; the caller cannot tell the
    // two cases apart.
    return record ? std::shared_ptr<Notebook>(Notebook::fromStoreRecord(*record)) : nullptr;
}

QList<std::shared_ptr<Notebook>> NotebookStore::all() const
{
    QList<std::shared_ptr<Notebook>> found;
    for (const StoreRecord &record : m_store.fetchAll(Notebook::storeModelName))
        if (std::unique_ptr<Notebook> notebook = Notebook::fromStoreRecord(record))
            found.append(std::shared_ptr<Notebook>(notebook.release()));
    return found;
}

QList<std::shared_ptr<Notebook>> NotebookStore::notebooks(const QList<QUuid> &ids) const
{
    // The set drops duplicate ids: for A, A, B the notebook A comes back once. The order of ids is
    // lost too, so results must not be matched to ids by position.
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QList<std::shared_ptr<Notebook>> found;
    if (wanted.isEmpty())
        return found;
    // The id is compared on the raw record, so unwanted records are skipped before the cost of
    // decoding them.
    for (const StoreRecord &record : m_store.fetchAll(Notebook::storeModelName))
        if (wanted.contains(record.value(QStringLiteral("id")).toUuid()))
            if (std::unique_ptr<Notebook> notebook = Notebook::fromStoreRecord(record))
                found.append(std::shared_ptr<Notebook>(notebook.release()));
    return found;
}

void NotebookStore::save(const Notebook &notebook)
{
    m_store.save(Notebook::storeModelName, notebook.toStoreRecord());
}

void NotebookStore::removeNotebook(const QUuid &id)
{
    m_store.transaction([this, &id] {
        // Every chat of the scope goes, also one whose record no longer decodes.
        AgentChatStore chats(m_store);
        // Chats go one by one through AgentChatStore because their messages must go with them;
        // blocks need just the single removeWhere below.
        for (const StoreRecord &chat : m_store.fetchFieldsWhere(AgentChat::storeModelName, {}, QStringLiteral("notebookId"), id))
            chats.removeChat(chat.value(QStringLiteral("id")).toUuid());
        m_store.removeWhere(NotebookBlock::storeModelName, QStringLiteral("notebookId"), id);
        m_store.remove(Notebook::storeModelName, id);
    });
}

QList<std::shared_ptr<NotebookBlock>> NotebookStore::blocks(const QUuid &notebookId) const
{
    QList<std::shared_ptr<NotebookBlock>> blocks;
    for (const StoreRecord &record : m_store.fetchWhere(NotebookBlock::storeModelName, QStringLiteral("notebookId"), notebookId))
        if (std::unique_ptr<NotebookBlock> block = NotebookBlock::fromStoreRecord(record))
            blocks.append(std::shared_ptr<NotebookBlock>(block.release()));
    // The sort must be stable to keep ties in fetch order: sort orders 2, 1, 1 give the two 1s
    // first, in the order they were read.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto &a, const auto &b) { return a->sortOrder() < b->sortOrder(); });
    return blocks;
}

void NotebookStore::save(const NotebookBlock &block)
{
    m_store.save(NotebookBlock::storeModelName, block.toStoreRecord());
}

void NotebookStore::removeBlock(const QUuid &id)
{
    m_store.remove(NotebookBlock::storeModelName, id);
}

std::optional<QString> NotebookStore::storedTitle(ObjectStore &store, const QUuid &id)
{
    try {
        // No title comes back for an unknown id or an undecodable record either, and those cases
        // are not logged.
        if (const std::shared_ptr<Notebook> notebook = NotebookStore(store).notebook(id))
            return notebook->title();
    } catch (const ObjectStoreError &error) {
        qCWarning(lcStore) << "Could not read the notebook's title:" << error.reason();
    }
    return std::nullopt;
}

std::optional<QUuid> NotebookStore::createUntitled(ObjectStore &store, QString *error)
{
    try {
        return NotebookStore(store).createNotebook()->id();
    } catch (const ObjectStoreError &failure) {
        // The caller may pass null when it does not need the text; on success error is left
        // untouched.
        if (error)
            *error = failure.reason();
        return std::nullopt;
    }
}
