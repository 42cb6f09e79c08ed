#pragma once

#include "services/TabManager.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>

class Connection;
class ConnectionInstance;
class DatabaseTab;

// The shell's calls into the connection runtime, in one place.
class ShellServices {
public:
    static ConnectionInstance *findInstance(const QUuid &id);
    static QList<ConnectionInstance *> openInstances();
    static ConnectionInstance *findInstanceForConnection(const Connection &connection);
    // Creates (does not connect) an instance, makes it active and returns it.
    static ConnectionInstance *createInstance(std::shared_ptr<Connection> connection);
    static void setActiveInstance(const QUuid &id);
    // Resets, disconnects (driver and tunnel) and removes the instance; with closeWindows also
    // closes its first window after clearing that window's tear-down flag.
    static void closeInstance(const QUuid &id, bool closeWindows);

    static QUuid instanceId(const ConnectionInstance *instance);
    static Connection *instanceConnection(const ConnectionInstance *instance);
    static QList<DatabaseTab *> instanceTabs(const ConnectionInstance *instance);
    static DatabaseTab *selectedTab(const ConnectionInstance *instance);
    static QObject *asObject(ConnectionInstance *instance);
    static ConnectionInstance *fromObject(QObject *object);

    // The window-level tab list of a main window's content.
    static TabManager *makeTabManager(const TabType &tabType, ConnectionInstance *instance, QObject *parent);
    // Closes every window-level tab that is not the home tab.
    static void closeNonHomeTabs(TabManager *tabManager);
};
