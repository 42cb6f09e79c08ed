#pragma once

#include <QObject>
#include <QPointer>

class ConnectionInstance;

// Per-window sidebar state: the connection service's view for one window and the window's
// connection instance (none for home and notebook windows). Its selection and load state come with
// the sidebar's own work.
class SidebarViewModel : public QObject {
    Q_OBJECT
public:
    explicit SidebarViewModel(QObject *connectionService, ConnectionInstance *instance, QObject *instanceObject,
                              QObject *parent = nullptr);

    QObject *connectionService() const { return m_connectionService; }
    ConnectionInstance *instance() const { return m_instanceObject ? m_instance : nullptr; }

private:
    QPointer<QObject> m_connectionService;
    ConnectionInstance *m_instance = nullptr;
    QPointer<QObject> m_instanceObject;
};
