#pragma once

#include <QList>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

class QMenu;
class QMenuBar;
class QStackedWidget;
class TitlebarTabsWindow;
class WindowList;
struct InterfaceEnvironment;

// The strip of window tabs of a group. A tab dragged out of the strip asks to be torn off.
class WindowTabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit WindowTabStrip(QWidget *parent = nullptr);

    // A tab's title; one the strip cuts at its end reads whole in its tooltip.
    void setTitle(int index, const QString &title);

signals:
    void tearOffRequested(int index, const QPoint &globalPosition);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int m_pressedIndex = -1;
};

// One top-level frame holding window tabs: our strip over a stacked area of windows.
// All windows of a group share its frame. The frame carries the interface environment its
// widgets reach, and shows the main menu of the environment's window list.
class WindowTabGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int tearOffDistance = 24;

    explicit WindowTabGroup(const InterfaceEnvironment &interface);
    ~WindowTabGroup() override;

    QMenuBar *menuBar() const { return m_menuBar; }

    QList<TitlebarTabsWindow *> windows() const;
    TitlebarTabsWindow *currentWindow() const;
    WindowTabStrip *strip() const { return m_strip; }

    // Appends, or inserts right after `after` when it belongs to this group.
    void addWindow(TitlebarTabsWindow *window, TitlebarTabsWindow *after = nullptr);
    // Takes the window out without closing it; an emptied group closes itself.
    void removeWindow(TitlebarTabsWindow *window);
    void setCurrentWindow(TitlebarTabsWindow *window);
    // Moves the window into a new group of its own, with this group's size, and returns it.
    WindowTabGroup *tearOff(TitlebarTabsWindow *window);

    void closeAllWindows();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildMenuBar();
    void updateStrip();
    void frameChanged();
    void currentChanged();

    const InterfaceEnvironment &m_interface;
    WindowList &m_windows;
    QMenuBar *m_menuBar = nullptr;
    WindowTabStrip *m_strip = nullptr;
    QStackedWidget *m_stack = nullptr;
    bool m_updatingStrip = false;
};
