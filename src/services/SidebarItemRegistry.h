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
    // Each removes the items of its own case with that id (a notebook and a connection sharing a
    // UUID stay apart) and posts, also when nothing was removed.
    void unregisterConnection(const QUuid &instanceId);
    void unregisterNotebook(const QUuid &notebookId);

private:
    void registerItem(const SidebarItem &item);
    void unregisterItem(const SidebarItem &item);

    QList<SidebarItem> m_items;
};
