#pragma once

#include "platform/CoalescedCall.h"
#include "services/docker/DockerContainerDiscoveryService.h"
#include "ui/home/WorkspaceItem.h"
#include "ui/home/WorkspaceRecords.h"
#include "ui/kit/ViewEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class Connection;
class ContainerConnectionSync;
class QLabel;
class QMenu;
#include <QMessageBox>
class QScrollArea;
class RecentsSection;
class WorkspaceList;

// The content of a home window: a greeting over the recents strip and the workspace list. It
// opens connections (asking first when one is open already) and notebooks in window tabs, creates,
// edits, copies and deletes them, and keeps container connections in step with local Docker.
// It rebuilds from the store once per main-loop turn after a change.
class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(const ViewEnvironment &environment,
                      DockerContainerDiscoveryService discovery = DockerContainerDiscoveryService(),
                      QWidget *parent = nullptr);
    ~HomeView() override;

    const ViewEnvironment &environment() const { return m_environment; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QScrollArea *page() const { return m_page; }
    RecentsSection *recentsSection() const { return m_recents; }
    WorkspaceList *workspaceList() const { return m_list; }
    ContainerConnectionSync *containerSync() const { return m_sync; }
    const QList<WorkspaceItem> &workspaceItems() const { return m_items; }
    QSet<QString> containerBackedConnectionIds() const { return m_containerBacked; }
    QSet<QString> stoppedContainerConnectionIds() const { return m_stopped; }
    // The already-open alert while it shows.
    QMessageBox *connectionAlert() const { return m_connectionAlert; }
    std::shared_ptr<Connection> pendingConnection() const { return m_pendingConnection; }

    // Reads the store now (a change schedules it for the next main-loop turn).
    void rebuild();

    void openItem(const WorkspaceItem &item);
    void requestOpenConnection(const std::shared_ptr<Connection> &connection);
    void openNotebook(const std::shared_ptr<Notebook> &notebook);
    void createNotebook();
    void presentCreateConnectionSheet();
    void presentEditConnectionSheet(const std::shared_ptr<Connection> &connection);
    void handleSavedConnection(std::shared_ptr<Connection> connection, bool editedExisting);
    // Read when chosen and marked secret on the clipboard.
    void copyConnectionString(const Connection &connection);
    void confirmDeleteConnection(const std::shared_ptr<Connection> &connection);
    void confirmDeleteNotebook(const std::shared_ptr<Notebook> &notebook);
    // After the confirmation: closes its instance and windows, then removes it; an alert on failure.
    QCoro::Task<bool> deleteConnection(std::shared_ptr<Connection> connection);
    bool deleteNotebook(const std::shared_ptr<Notebook> &notebook);
    // The commands of a row or card.
    QMenu *makeItemMenu(const WorkspaceItem &item);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void openConnection(const std::shared_ptr<Connection> &connection, bool isFirstConnection);
    void continueInCurrentTab();
    void openInNewTab();
    void showAlreadyOpenAlert(const std::shared_ptr<Connection> &connection);
    void saveConnection(const Connection &connection);
    void applyColors();
    void settingChanged(const QString &key);
    void presentError(const QString &title, const QString &message);
    bool isStopped(const Connection &connection) const;

    ViewEnvironment m_environment;
    ContainerConnectionSync *m_sync = nullptr;
    CoalescedCall m_rebuild;
    // Queued after the first paint: the frame is flushed before the Docker command starts.
    CoalescedCall m_loadContainers;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_page = nullptr;
    RecentsSection *m_recents = nullptr;
    WorkspaceList *m_list = nullptr;
    WorkspaceRecords m_records;
    // In store order.
    QList<std::shared_ptr<Connection>> m_connections;
    QList<WorkspaceItem> m_items;
    // The items of the last rebuild by record id, for the next one to keep.
    QHash<QUuid, WorkspaceItem> m_connectionItems;
    QHash<QUuid, WorkspaceItem> m_notebookItems;
    QSet<QString> m_containerBacked;
    QSet<QString> m_stopped;
    std::shared_ptr<Connection> m_pendingConnection;
    QPointer<QMessageBox> m_connectionAlert;
    bool m_appeared = false;
    // Docker is asked once the page is on the screen, so that its command does not slow the frame.
    bool m_loadAfterPaint = false;
};
