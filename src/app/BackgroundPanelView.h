#pragma once

#include <QWidget>

class NotificationCenter;

// The rounded, lightly shadowed panel a window's content sits on. It starts right of the 50-point
// icon rail, or near the left edge while a collapsible sidebar is collapsed. Takes no mouse events.
class BackgroundPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 16;
    static constexpr int railInset = 50;
    static constexpr int collapsedInset = 8;
    static constexpr int edgeInset = 6;

    explicit BackgroundPanelView(bool isFixedSidebar, NotificationCenter &notifications, QWidget *parent = nullptr);

    bool isFixedSidebar() const { return m_isFixedSidebar; }
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    // The window whose "SidebarAnimationWillStart" this panel follows.
    void setWindowObject(QObject *window) { m_window = window; }
    // The panel's frame in this view's coordinates.
    QRect panelFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationCenter &m_notifications;
    bool m_isFixedSidebar;
    bool m_isSidebarVisible = true;
    QObject *m_window = nullptr;
};
