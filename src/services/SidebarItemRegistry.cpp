#include "services/SidebarItemRegistry.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"

namespace {

QList<SidebarItemRegistry::Item> &sharedItems()
{
    static QList<SidebarItemRegistry::Item> items;
    return items;
}

void registerItem(const SidebarItemRegistry::Item &item)
{
    if (sharedItems().contains(item))
        return;
    sharedItems().append(item);
    NotificationCenter::instance().post(AppNotification::sidebarItemsDidChange);
}

} // namespace

QList<SidebarItemRegistry::Item> SidebarItemRegistry::items()
{
    return sharedItems();
}

void SidebarItemRegistry::registerConnection(const QUuid &instanceId)
{
    registerItem(Item{Item::Kind::connection, instanceId});
}

void SidebarItemRegistry::registerNotebook(const QUuid &notebookId)
{
    registerItem(Item{Item::Kind::notebook, notebookId});
}

void SidebarItemRegistry::removeItem(const QUuid &id)
{
    sharedItems().removeIf([&id](const Item &item) { return item.id == id; });
    NotificationCenter::instance().post(AppNotification::sidebarItemsDidChange);
}
