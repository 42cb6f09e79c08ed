#include "services/SidebarItemRegistry.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"

void SidebarItemRegistry::registerItem(const SidebarItem &item)
{
    // An item with the same case and id is listed once, whatever its title.
    if (m_items.contains(item))
        return;
    m_items.append(item);
    m_notifications.post(AppNotification::sidebarItemsDidChange);
}

void SidebarItemRegistry::registerConnection(const QUuid &instanceId)
{
    registerItem(SidebarItem::connection(instanceId));
}

void SidebarItemRegistry::registerNotebook(const QUuid &notebookId, const QString &title)
{
    registerItem(SidebarItem::notebook(notebookId, title));
}

void SidebarItemRegistry::unregisterItem(const SidebarItem &item)
{
    // Equality is case and id; the title plays no part.
    m_items.removeAll(item);
    m_notifications.post(AppNotification::sidebarItemsDidChange);
}

void SidebarItemRegistry::unregisterConnection(const QUuid &instanceId)
{
    unregisterItem(SidebarItem::connection(instanceId));
}

void SidebarItemRegistry::unregisterNotebook(const QUuid &notebookId)
{
    unregisterItem(SidebarItem::notebook(notebookId, {}));
}
