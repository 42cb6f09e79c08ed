#pragma once

#include "services/ConnectionInstance.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QModelIndex;
class SidebarCollectionListModel;

// The sidebar of a connection window: the connection name, then the tables of the connected
// database. The first time it is shown it connects the window's instance; once the connection is
// ready it loads the table list. Clicking a table (or pressing Enter on it) opens it in a tab.
class ConnectionDetailsSidebarViewController : public QWidget {
    Q_OBJECT
public:
    ConnectionDetailsSidebarViewController(const ViewEnvironment &environment, const QString &connectionName,
                                           QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }

    // The line shown in place of the list ("Connecting…", an error, "No tables"); empty while the
    // list is shown or loading.
    QString statusText() const;
    SidebarCollectionListModel *listModel() const { return m_listModel; }
    QListView *listView() const { return m_list; }
    bool connectTaskStarted() const { return m_connectTaskStarted; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConnectionInstance *instance() const;
    void startObserving();
    void startConnectTask();
    QCoro::Task<> runConnect(QPointer<ConnectionInstance> instance);
    void loadCollectionsIfReady();
    void startLoadIfReady();
    QCoro::Task<> runLoadCollections(QPointer<ConnectionInstance> instance, quint64 attempt);
    void updateContent();
    void openRow(const QModelIndex &index);
    void applyColors();

    ViewEnvironment m_environment;
    QPointer<ConnectionInstance> m_instance;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QListView *m_list = nullptr;
    SidebarCollectionListModel *m_listModel = nullptr;
    bool m_connectTaskStarted = false;
    bool m_connectTaskDone = false;
    bool m_loadCheckPending = false;
    // Which readiness and connection generation the last table-list load was started for.
    std::optional<ConnectionReadiness> m_loadedReadiness;
    qint64 m_loadedGeneration = -1;
    quint64 m_loadAttempt = 0;
    std::optional<QString> m_loadError;
};
