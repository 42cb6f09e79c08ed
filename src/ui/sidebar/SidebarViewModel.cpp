/*
 * Holds the sidebar's state and announces changes to it. The setters share one helper that
 * compares, stores and then signals, so a slot reads the new value and an equal value stays
 * silent. Navigation goes through the same setter before it calls the window action.
 */
#include "ui/sidebar/SidebarViewModel.h"

#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"

SidebarViewModel::SidebarViewModel(ConnectionService *connectionService, ConnectionInstance *windowConnectionInstance,
                                   SidebarWindowActions windowActions, QObject *parent)
    : QObject(parent),
      m_connectionService(connectionService),
      m_windowConnectionInstance(windowConnectionInstance),
      m_windowActions(std::move(windowActions))
{
    // Without an instance the item keeps its default, which is home. Nothing can be connected to
    // the signal yet.
    if (windowConnectionInstance)
        setActiveSidebarItem(SidebarNavItem::connection(windowConnectionInstance->id()));
}

ConnectionInstance *SidebarViewModel::windowConnectionInstance() const
{
    // Reads null once the instance has been destroyed, because the member is a QPointer.
    return m_windowConnectionInstance.data();
}

namespace {
template <typename T, typename Signal>
void assign(SidebarViewModel *model, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    // Stored before the signal, since slots take no argument and read the field back through its
    // getter.
    field = value;
    emit(model->*changed)();
}
} // namespace

void SidebarViewModel::setActiveSidebarItem(const SidebarNavItem &item)
{
    assign(this, m_activeSidebarItem, item, &SidebarViewModel::activeSidebarItemChanged);
}

void SidebarViewModel::setSearchText(const QString &text)
{
    assign(this, m_searchText, text, &SidebarViewModel::searchTextChanged);
}

void SidebarViewModel::setSearchVisible(bool visible)
{
    assign(this, m_isSearchVisible, visible, &SidebarViewModel::isSearchVisibleChanged);
}

void SidebarViewModel::setSidebarViewMode(SidebarViewMode mode)
{
    assign(this, m_sidebarViewMode, mode, &SidebarViewModel::sidebarViewModeChanged);
}

void SidebarViewModel::setShowingAdvancedHistory(bool showing)
{
    assign(this, m_isShowingAdvancedHistory, showing, &SidebarViewModel::isShowingAdvancedHistoryChanged);
}

void SidebarViewModel::setShowingFeedback(bool showing)
{
    assign(this, m_isShowingFeedback, showing, &SidebarViewModel::isShowingFeedbackChanged);
}

void SidebarViewModel::navigate(const SidebarNavItem &item)
{
    setActiveSidebarItem(item);
    // The window is requested even if the item was already active. The action may be empty, and
    // isHome guards the dereference of connectionId.
    if (m_windowActions.showOrOpenWindow)
        m_windowActions.showOrOpenWindow(item.isHome() ? TabType::home() : TabType::connection(*item.connectionId));
}
