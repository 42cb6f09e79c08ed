#pragma once

#include <QObject>
#include "platform/CoalescedCall.h"
#include <QPointer>

#include <functional>
#include <optional>

class NotificationCenter;
class AppViewModel;
class ConnectionInstance;
class QVariantAnimation;
class RightSidebarContainerViewController;
class QWidget;

// The right side panel of a connection window's document area: a clip view at the trailing edge
// of the content container holds the panel, which keeps its width while the clip slides it in and
// out. Follows the window's stored visibility and width and the selected tab's selected row.
class RightPanelHost : public QObject {
    Q_OBJECT
public:
    RightPanelHost(ConnectionInstance *instance, AppViewModel *appViewModel, NotificationCenter &notifications);
    ~RightPanelHost() override;

    // The clip's width changed: the owner lays its content out again.
    std::function<void()> onLayoutChange;

    // Where the panel lives; null (the document area shows no tabs) removes it first.
    void setContainer(QWidget *container);
    RightSidebarContainerViewController *panel() const;
    QWidget *clipView() const { return m_clip; }
    int clipWidth() const { return m_clip ? m_clipWidth : 0; }
    bool isAnimating() const { return m_isAnimating; }

    // Places the clip at the container's trailing edge (the content takes the rest).
    void layout();
    // Shows or removes the panel by the stored visibility.
    void update();
    void toggle();

private:
    NotificationCenter &m_notifications;
    void install(std::optional<int> startingWidth);
    // The stored width, or the one a running drag shows.
    void applyWidth(std::optional<double> draggedWidth = std::nullopt);
    void remove();
    void animate(bool in);
    void layoutChanged();

    QPointer<ConnectionInstance> m_instance;
    AppViewModel *m_appViewModel;
    QPointer<QWidget> m_container;
    QWidget *m_clip = nullptr;
    QPointer<RightSidebarContainerViewController> m_panel;
    QVariantAnimation *m_animation = nullptr;
    int m_clipWidth = 0;
    bool m_isAnimating = false;
    // The stored visibility and width changed: one update per main-loop turn, after the change.
    CoalescedCall m_updatePass{[this] { update(); }};
};
