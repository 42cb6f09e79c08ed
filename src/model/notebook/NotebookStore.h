#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Notebook;
class NotebookBlock;
class ObjectStore;

// The notebooks and blocks of the object store, as records. Every call throws ObjectStoreError
// when the store fails; records that do not decode are left out.
class NotebookStore {
public:
    explicit NotebookStore(ObjectStore &store) : m_store(store) { }

    // A new "Untitled Notebook" (empty description, exploratory), saved at once.
    std::shared_ptr<Notebook> createNotebook();
    // Null when no such notebook is stored.
    std::shared_ptr<Notebook> notebook(const QUuid &id) const;
    // Every stored notebook that decodes, in store order.
    QList<std::shared_ptr<Notebook>> all() const;
    // The stored notebooks among ids, read in one fetch, in store order.
    QList<std::shared_ptr<Notebook>> notebooks(const QList<QUuid> &ids) const;
    void save(const Notebook &notebook);
    // The notebook, its blocks and its agent chats with their messages, in one transaction.
    void removeNotebook(const QUuid &id);

    // The notebook's blocks in ascending sortOrder (equal orders in store order).
    QList<std::shared_ptr<NotebookBlock>> blocks(const QUuid &notebookId) const;
    void save(const NotebookBlock &block);
    void removeBlock(const QUuid &id);

    // The application environment's notebook title and creator over a store: a failed read
    // gives no title (logged), a failed save no id and the error text.
    static std::optional<QString> storedTitle(ObjectStore &store, const QUuid &id);
    static std::optional<QUuid> createUntitled(ObjectStore &store, QString *error);

private:
    ObjectStore &m_store;
};
