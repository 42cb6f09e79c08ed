/*
 * Passes the shell's requests on to the shared ConnectionService and to ConnectionInstance. The
 * instance accessors accept null and answer with a null id, a null pointer or an empty list, so
 * callers need no check of their own. Callers can make do with a forward declaration of
 * ConnectionInstance, since the calls and casts that need its full type are made here.
 * Window-level tabs are handled separately, through TabManager.
 */
#include "app/ShellServices.h"

#include "services/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"

ConnectionInstance *ShellServices::findInstance(const QUuid &id)
{
    return ConnectionService::shared().findInstanceById(id);
}

QList<ConnectionInstance *> ShellServices::openInstances()
{
    return ConnectionService::shared().connectionInstances();
}

ConnectionInstance *ShellServices::findInstanceForConnection(const Connection &connection)
{
    return ConnectionService::shared().findInstanceForConnection(connection);
}

ConnectionInstance *ShellServices::createInstance(std::shared_ptr<Connection> connection)
{
    // The connection is moved into the service, which answers with an id; the lookup turns that
    // into the pointer callers work with.
    const QUuid id = ConnectionService::shared().createInstance(std::move(connection));
    return ConnectionService::shared().findInstanceById(id);
}

void ShellServices::setActiveInstance(const QUuid &id)
{
    ConnectionService::shared().setActiveConnectionInstanceId(id);
}

void ShellServices::closeInstance(const QUuid &id, bool closeWindows)
{
    // Runs on by itself; the instance is gone once the disconnect has finished.
    ConnectionService::shared().closeInstance(id, closeWindows);
}

QUuid ShellServices::instanceId(const ConnectionInstance *instance)
{
    return instance ? instance->id() : QUuid();
}

Connection *ShellServices::instanceConnection(const ConnectionInstance *instance)
{
    return instance ? instance->connection() : nullptr;
}

QList<DatabaseTab *> ShellServices::instanceTabs(const ConnectionInstance *instance)
{
    return instance ? instance->tabs() : QList<DatabaseTab *>();
}

DatabaseTab *ShellServices::selectedTab(const ConnectionInstance *instance)
{
    return instance ? instance->selectedTab() : nullptr;
}

QObject *ShellServices::asObject(ConnectionInstance *instance)
{
    return instance;
}

ConnectionInstance *ShellServices::fromObject(QObject *object)
{
    // Null for a null object and for one of another class.
    return qobject_cast<ConnectionInstance *>(object);
}

TabManager *ShellServices::makeTabManager(const TabType &tabType, ConnectionInstance *instance, QObject *parent)
{
    return new TabManager(tabType, instance, parent);
}

void ShellServices::closeNonHomeTabs(TabManager *tabManager)
{
    // Ids are collected first, because closing a tab inside the loop could change the list being
    // walked.
    QList<QUuid> ids;
    for (const TavoTab &tab : tabManager->tabs())
        if (tab.type.kind != TabType::Kind::home)
            ids.append(tab.id);
    for (const QUuid &id : ids)
        tabManager->closeTab(id);
}
