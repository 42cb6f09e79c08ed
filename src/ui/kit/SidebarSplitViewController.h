#pragma once

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class NotificationCenter;
class HoverDividerSplitView;
class UserDefaults;

// A sidebar beside a content view. The sidebar keeps its width when the window is resized,
// cannot be collapsed by dragging, and collapses or expands only on "ToggleLeftSidebar" for its
// own window. Each change is announced with "SidebarAnimationWillStart",
// "SidebarVisibilityChanged" and "SidebarAnimationDidEnd", the window as object.
//
// With an autosave name the split keeps its layout under that name in the settings; without one
// the controller keeps the sidebar width itself under widthPersistenceKey.
class SidebarSplitViewController : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        double minWidth = 250;
        std::optional<QString> autosaveName;
        bool startsCollapsed = false;
        std::optional<QString> widthPersistenceKey;
    };

    static constexpr int contentMinimumWidth = 400;

    // The settings may be null: nothing is then remembered. The notification centre carries the
    // announcements and the toggles, and outlives the controller.
    SidebarSplitViewController(QWidget *sidebar, QWidget *content, const Configuration &configuration,
                               UserDefaults *defaults, NotificationCenter &notifications, QWidget *parent = nullptr);

    const Configuration &configuration() const { return m_configuration; }
    QWidget *sidebarWidget() const { return m_sidebar; }
    QWidget *contentWidget() const { return m_content; }
    HoverDividerSplitView *splitView() const { return m_splitView; }

    bool isSidebarCollapsed() const;
    bool isCollapsed() const { return isSidebarCollapsed(); }
    bool isManuallyCollapsed() const { return m_manuallyCollapsed; }
    bool isAutosaveMode() const { return m_configuration.autosaveName.has_value(); }
    int sidebarWidth() const;
    std::optional<double> lastExpandedSidebarWidth() const { return m_lastExpandedWidth; }

    // The "window" whose notifications this split follows and names (the page that holds it);
    // without one, the page the view is in.
    void setWindowObject(QObject *window) { m_window = window; }
    QObject *windowObject() const;

    void toggleSidebar();
    void setCollapsed(bool collapsed);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setCollapsedAutosave(bool collapse);
    void setCollapsedManual(bool collapse);
    void removeSidebarItem();
    void restoreSidebarItem();
    void applyInitialStateOnce();
    void storeWidth();
    std::optional<double> storedWidth() const;
    bool isLayoutConsistent() const;
    void splitViewDidResize();
    void postVisibility();
    void post(const QString &name, const QVariantMap &userInfo = {});

    Configuration m_configuration;
    UserDefaults *m_defaults;
    NotificationCenter &m_notifications;
    HoverDividerSplitView *m_splitView = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QObject> m_window;
    bool m_autosaveCollapsed = false;
    bool m_manuallyCollapsed = false;
    bool m_hasAppliedInitialSidebarWidth = false;
    // An expansion that met a zero-width split completes at the next layout with a width.
    bool m_expansionPending = false;
    std::optional<double> m_lastExpandedWidth;
    QList<int> m_sizesBeforeCollapse;
    // One pass per main-loop turn, after the layout has settled.
    CoalescedCall m_resizePass{[this] { splitViewDidResize(); }};
};
