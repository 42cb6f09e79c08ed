#include "services/SidebarItemRegistry.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"

namespace {

QList<SidebarItem> &sharedItems()
{
    static QList<SidebarItem> items;
    return items;
}

void registerItem(const SidebarItem &item)
{
    // An item with the same case and id is listed once, whatever its title.
    if (sharedItems().contains(item))
        return;
    sharedItems().append(item);
    NotificationCenter::instance().post(AppNotification::sidebarItemsDidChange);
}

} // namespace

QList<SidebarItem> SidebarItemRegistry::items()
{
    return sharedItems();
}

void SidebarItemRegistry::registerConnection(const QUuid &instanceId)
{
    registerItem(SidebarItem::connection(instanceId));
}

void SidebarItemRegistry::registerNotebook(const QUuid &notebookId, const QString &title)
{
    registerItem(SidebarItem::notebook(notebookId, title));
}

void SidebarItemRegistry::removeItem(const QUuid &id)
{
    sharedItems().removeIf([&id](const SidebarItem &item) { return item.uuid() == id; });
    NotificationCenter::instance().post(AppNotification::sidebarItemsDidChange);
}
