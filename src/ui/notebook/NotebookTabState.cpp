/*
 * Setters for the state a notebook tab's views share, built on a compare-and-store helper. The
 * value is stored before its signal goes out, so a slot that reads the getter sees the new value,
 * and one that sets the same value again stops there instead of looping.
 */
#include "ui/notebook/NotebookTabState.h"

#include "model/Connection.h"

#include <algorithm>

namespace {

bool sameIdentities(const std::optional<NotebookTabState::Connections> &a,
                    const std::optional<NotebookTabState::Connections> &b)
{
    // No list and an empty list are different: going from one to the other counts as a change.
    if (!a || !b)
        return !a && !b;
    // Order counts, so the same records rearranged are a change. Two null entries match through x
    // == y; a null never matches a record.
    return a->size() == b->size() && std::equal(a->cbegin(), a->cend(), b->cbegin(), [](const auto &x, const auto &y) {
               return x == y || (x && y && x->isSameRecord(*y));
           });
}

template <typename Value>
bool assign(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void NotebookTabState::setViewMode(NotebookViewMode mode)
{
    if (assign(m_viewMode, mode))
        emit viewModeChanged();
}

void NotebookTabState::setRightSidebarVisible(bool visible)
{
    if (assign(m_rightSidebarVisible, visible))
        emit isRightSidebarVisibleChanged();
}

void NotebookTabState::setPendingAgentMessage(const std::optional<QString> &message)
{
    if (assign(m_pendingAgentMessage, message))
        emit pendingAgentMessageChanged();
}

void NotebookTabState::setPendingAgentConnections(const std::optional<Connections> &connections)
{
    // New objects for the same records are dropped here, and the stored list keeps the objects it
    // had.
    if (sameIdentities(m_pendingAgentConnections, connections))
        return;
    m_pendingAgentConnections = connections;
    emit pendingAgentConnectionsChanged();
}

void NotebookTabState::setScrolled(bool scrolled)
{
    if (assign(m_scrolled, scrolled))
        emit isScrolledChanged();
}

void NotebookTabState::setPublishPreviewing(bool previewing)
{
    if (assign(m_publishPreviewing, previewing))
        emit isPublishPreviewingChanged();
}

void NotebookTabState::setViewingPublished(bool viewing)
{
    if (assign(m_viewingPublished, viewing))
        emit isViewingPublishedChanged();
}

void NotebookTabState::setRefreshing(bool refreshing)
{
    if (assign(m_refreshing, refreshing))
        emit isRefreshingChanged();
}

void NotebookTabState::setAgentStreaming(bool streaming)
{
    if (assign(m_agentStreaming, streaming))
        emit isAgentStreamingChanged();
}
