#pragma once

#include "ui/notebook/NotebookViewMode.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Connection;

// What a notebook tab's views share of how they present the notebook: the view mode, the agent
// panel and what it was asked to send, the scroll, the publish preview and the published view,
// a refresh running and the agent streaming. The setters do nothing else; each signals only a
// real change. Main thread.
class NotebookTabState : public QObject {
    Q_OBJECT
public:
    using Connections = QList<std::shared_ptr<Connection>>;

    using QObject::QObject;

    NotebookViewMode viewMode() const { return m_viewMode; }
    void setViewMode(NotebookViewMode mode);
    bool isRightSidebarVisible() const { return m_rightSidebarVisible; }
    void setRightSidebarVisible(bool visible);
    std::optional<QString> pendingAgentMessage() const { return m_pendingAgentMessage; }
    void setPendingAgentMessage(const std::optional<QString> &message);
    // Compared by record identity.
    std::optional<Connections> pendingAgentConnections() const { return m_pendingAgentConnections; }
    void setPendingAgentConnections(const std::optional<Connections> &connections);
    bool isScrolled() const { return m_scrolled; }
    void setScrolled(bool scrolled);
    bool isPublishPreviewing() const { return m_publishPreviewing; }
    void setPublishPreviewing(bool previewing);
    bool isViewingPublished() const { return m_viewingPublished; }
    void setViewingPublished(bool viewing);
    bool isRefreshing() const { return m_refreshing; }
    void setRefreshing(bool refreshing);
    bool isAgentStreaming() const { return m_agentStreaming; }
    void setAgentStreaming(bool streaming);

signals:
    void viewModeChanged();
    void isRightSidebarVisibleChanged();
    void pendingAgentMessageChanged();
    void pendingAgentConnectionsChanged();
    void isScrolledChanged();
    void isPublishPreviewingChanged();
    void isViewingPublishedChanged();
    void isRefreshingChanged();
    void isAgentStreamingChanged();

private:
    NotebookViewMode m_viewMode = NotebookViewMode::notebook;
    bool m_rightSidebarVisible = false;
    std::optional<QString> m_pendingAgentMessage;
    std::optional<Connections> m_pendingAgentConnections;
    bool m_scrolled = false;
    bool m_publishPreviewing = false;
    bool m_viewingPublished = false;
    bool m_refreshing = false;
    bool m_agentStreaming = false;
};
