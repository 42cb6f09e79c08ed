#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/WindowTabGroup.h"

class WindowList;

// One main "window" of the application: a page of a window-tab group. It is what the window
// registry, the ordering and the switching rules work with.
class TitlebarTabsWindow : public QWidget {
    Q_OBJECT
public:
    // The window enters the list for its life.
    explicit TitlebarTabsWindow(WindowList &windows, QWidget *content = nullptr);
    ~TitlebarTabsWindow() override;

    QWidget *contentWidget() const { return m_content; }
    // Replaces (and deletes) the content; nullptr clears it.
    void setContentWidget(QWidget *content);

    int windowNumber() const { return m_windowNumber; }
    WindowTabGroup *tabGroup() const { return m_group; }
    // The windows of this window's group, in tab order (just this one when alone).
    QList<TitlebarTabsWindow *> tabbedWindows() const;

    QRect frame() const;
    void setFrame(const QRect &frame);

    bool isVisibleWindow() const;
    bool isActive() const;
    // The widget is a window of this kind and the active window.
    static bool isActiveWindowPage(const QWidget *widget);
    bool isMiniaturized() const;
    void deminiaturize();
    void raiseAndActivate();

    // Closes the window: runs onWillClose, leaves the group and deletes itself later.
    void performClose();
    bool isClosing() const { return m_closing; }

    // Ctrl+W offered to the controller first; true when it consumed the shortcut.
    std::function<bool()> onCloseShortcut;
    std::function<void()> onWillClose;
    std::function<void()> onDidBecomeMain;
    std::function<void()> onFrameChanged;

signals:
    void titleChanged(const QString &title);

protected:
    bool event(QEvent *event) override;

private:
    friend class WindowTabGroup;
    WindowList &m_windows;
    QWidget *m_content = nullptr;
    QPointer<WindowTabGroup> m_group;
    int m_windowNumber = 0;
    bool m_closing = false;
};
