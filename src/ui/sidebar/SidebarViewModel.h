#pragma once

#include <QObject>
#include <QPointer>

class ConnectionInstance;
class ConnectionService;

// Per-window sidebar state: the connection service's view for one window and the window's
// connection instance (none for home and notebook windows). Its selection and load state come with
// the sidebar's own work.
class SidebarViewModel : public QObject {
    Q_OBJECT
public:
    SidebarViewModel(ConnectionService *connectionService, ConnectionInstance *instance, QObject *parent = nullptr);

    ConnectionService *connectionService() const;
    ConnectionInstance *instance() const;

private:
    QPointer<ConnectionService> m_connectionService;
    QPointer<ConnectionInstance> m_instance;
};
