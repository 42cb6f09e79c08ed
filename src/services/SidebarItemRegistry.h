#pragma once

#include "model/SidebarItem.h"

#include <QList>
#include <QUuid>

class NotificationCenter;

// The list of sidebar items of one application environment (open connections and notebooks with
// their titles), in registration order. Every change posts "SidebarItemsDidChange".
class SidebarItemRegistry {
public:
    // The centre outlives the registry.
    explicit SidebarItemRegistry(NotificationCenter &notifications) : m_notifications(notifications) {}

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

    NotificationCenter &m_notifications;
    QList<SidebarItem> m_items;
};
