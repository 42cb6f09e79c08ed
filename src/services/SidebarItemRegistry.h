#pragma once

#include "model/SidebarItem.h"

#include <QList>
#include <QUuid>

// The list of sidebar items of one application environment (open connections and notebooks with
// their titles), in registration order. Every change posts "SidebarItemsDidChange".
class SidebarItemRegistry {
public:
    QList<SidebarItem> items() const { return m_items; }
    void registerConnection(const QUuid &instanceId);
    void registerNotebook(const QUuid &notebookId, const QString &title = {});
    // Removes every item with that id and posts, also when nothing was removed.
    void removeItem(const QUuid &id);

private:
    void registerItem(const SidebarItem &item);

    QList<SidebarItem> m_items;
};
