#pragma once

#include "model/SidebarItem.h"

#include <QList>
#include <QUuid>

// The shared list of sidebar items (open connections and notebooks with their titles), in
// registration order. Every change posts "SidebarItemsDidChange".
class SidebarItemRegistry {
public:
    static QList<SidebarItem> items();
    static void registerConnection(const QUuid &instanceId);
    static void registerNotebook(const QUuid &notebookId, const QString &title = {});
    // Removes every item with that id and posts, also when nothing was removed.
    static void removeItem(const QUuid &id);
};
