#pragma once

#include "services/TabManager.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class ConnectionInstance;
class ConnectionService;
class QWidget;

enum class SidebarViewMode { tables, history };

// What the sidebar asks of the application's windows; the main content supplies it.
struct SidebarWindowActions {
    // Brings the window of that kind to the front, or opens it.
    std::function<void(const TabType &)> showOrOpenWindow;
    // Opens the instance in a new window tab.
    std::function<void(const TabType &, ConnectionInstance *)> openWindowTab;
    std::function<void(const QUuid &notebookId)> closeNotebookWindow;
    // The kind of the window the widget is in; none without a window controller.
    std::function<std::optional<TabType>(const QWidget *)> tabTypeOfWindow;
};

// The state of one window's left sidebar: the rail item last navigated to, the search text and
// whether the search shows, tables or history, the advanced-history and feedback flags. Every
// field signals only when its value really changes. Main thread only.
class SidebarViewModel : public QObject {
    Q_OBJECT
public:
    struct SidebarNavItem {
        std::optional<QUuid> connectionId; // none: home
        static SidebarNavItem home() { return {}; }
        static SidebarNavItem connection(const QUuid &id) { return {id}; }
        bool isHome() const { return !connectionId; }
        friend bool operator==(const SidebarNavItem &, const SidebarNavItem &) = default;
    };

    SidebarViewModel(ConnectionService *connectionService, ConnectionInstance *windowConnectionInstance,
                     SidebarWindowActions windowActions = {}, QObject *parent = nullptr);

    ConnectionService *connectionService() const { return m_connectionService; }
    ConnectionInstance *windowConnectionInstance() const;
    const SidebarWindowActions &windowActions() const { return m_windowActions; }

    SidebarNavItem activeSidebarItem() const { return m_activeSidebarItem; }
    void setActiveSidebarItem(const SidebarNavItem &item);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool isSearchVisible() const { return m_isSearchVisible; }
    void setSearchVisible(bool visible);
    SidebarViewMode sidebarViewMode() const { return m_sidebarViewMode; }
    void setSidebarViewMode(SidebarViewMode mode);
    bool isShowingAdvancedHistory() const { return m_isShowingAdvancedHistory; }
    void setShowingAdvancedHistory(bool showing);
    bool isShowingFeedback() const { return m_isShowingFeedback; }
    void setShowingFeedback(bool showing);

    // Records the item and brings its window to the front (or opens it).
    void navigate(const SidebarNavItem &item);

signals:
    void activeSidebarItemChanged();
    void searchTextChanged();
    void isSearchVisibleChanged();
    void sidebarViewModeChanged();
    void isShowingAdvancedHistoryChanged();
    void isShowingFeedbackChanged();

private:
    ConnectionService *m_connectionService;
    QPointer<ConnectionInstance> m_windowConnectionInstance;
    SidebarWindowActions m_windowActions;
    SidebarNavItem m_activeSidebarItem;
    QString m_searchText;
    bool m_isSearchVisible = false;
    SidebarViewMode m_sidebarViewMode = SidebarViewMode::tables;
    bool m_isShowingAdvancedHistory = false;
    bool m_isShowingFeedback = false;
};
