#pragma once

#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/TabManager.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The application's registry of open connections: creates, finds and closes ConnectionInstances,
// handing each the environment. Main thread only. The list is what keeps an open connection
// alive; windows hold it weakly.
class ConnectionService : public QObject {
    Q_OBJECT
public:
    explicit ConnectionService(const ApplicationEnvironment &environment, QObject *parent = nullptr);
    ~ConnectionService() override;

    QList<ConnectionInstance *> connectionInstances() const;
    std::optional<QUuid> activeConnectionInstanceId() const { return m_activeConnectionInstanceId; }
    void setActiveConnectionInstanceId(const std::optional<QUuid> &id);
    ConnectionInstance *activeConnectionInstance() const;

    // Creates (does not connect) an instance, makes it active and registers its sidebar item.
    QUuid createInstance(std::shared_ptr<Connection> connection);
    // Resets, unlists and disconnects the instance (driver and tunnel); with closeWindow also
    // closes the first window showing it.
    QCoro::Task<void> closeInstance(QUuid id, bool closeWindow);
    ConnectionInstance *findInstanceById(const QUuid &id) const;
    ConnectionInstance *findInstanceForConnection(const Connection &connection) const;
    // An instance of the same saved connection showing that database, or a new one set to open it.
    std::optional<QUuid> openConnection(ConnectionInstance *source, const QString &databaseName);
    bool updateWindowTitle(const QUuid &id, const QString &title);

    // The window side, supplied by the application shell: close the first window showing the
    // instance (after clearing its tear-down flag), and retitle it. Both report whether a window matched.
    std::function<bool(const QUuid &instanceId)> onCloseWindow;
    std::function<bool(const QUuid &instanceId, const QString &title)> onUpdateWindowTitle;
    // Brings the window of that kind to the front, or opens one; views reach the shell only through it.
    std::function<void(const TabType &tabType)> onShowOrOpenWindow;

signals:
    void connectionInstancesChanged();
    void activeConnectionInstanceIdChanged();

private:
    void closeWindow(const QUuid &id);

    const ApplicationEnvironment &m_environment;
    QList<std::shared_ptr<ConnectionInstance>> m_connectionInstances;
    std::optional<QUuid> m_activeConnectionInstanceId;
};
