#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

class QMenu;
class TabManager;
class TitlebarTabsWindow;
class WindowController;

// The main windows of one interface environment: in creation order ("windows") and front to back
// ("orderedWindows"), with the active window; the controller and tab manager of each; their numbers
// and the main menu their frames show.
class WindowList : public QObject {
    Q_OBJECT
public:
    QList<TitlebarTabsWindow *> windows() const;
    QList<TitlebarTabsWindow *> orderedWindows() const;
    TitlebarTabsWindow *activeWindow() const;
    // The active window, or the frontmost visible window.
    TitlebarTabsWindow *mainWindow() const;

    void add(TitlebarTabsWindow *window);
    void remove(TitlebarTabsWindow *window);
    void orderFront(TitlebarTabsWindow *window);
    void setActiveWindow(TitlebarTabsWindow *window);
    // Windows are numbered from 1 in the order they are made.
    int takeWindowNumber() { return m_nextWindowNumber++; }

    WindowController *controllerFor(const QWidget *window) const { return m_controllers.value(window); }
    QList<WindowController *> controllers() const { return m_controllers.values(); }
    QList<const QWidget *> controlledWindows() const { return m_controllers.keys(); }
    void setController(const QWidget *window, WindowController *controller) { m_controllers.insert(window, controller); }
    // Forgets the window's controller and tab manager.
    void forget(const QWidget *window);
    // Entered by the main content when it is shown; the first one stays.
    TabManager *tabManagerFor(const QWidget *window) const { return m_tabManagers.value(window); }
    void registerTabManager(const QWidget *window, TabManager *tabManager);

    // The application's main menu: its submenus are the menus of every frame's menu bar (there is
    // no global menu bar here). Setting it rebuilds the menu bars of the open frames.
    void setMainMenu(QMenu *mainMenu);
    QMenu *mainMenu() const;

    // Removes the notebook's sidebar item once no window shows it.
    std::function<void(const QUuid &)> onLastNotebookWindowClosed;

signals:
    void activeWindowChanged(TitlebarTabsWindow *window);
    void mainMenuChanged();

private:
    void prune() const;
    mutable QList<QPointer<TitlebarTabsWindow>> m_windows;
    mutable QList<QPointer<TitlebarTabsWindow>> m_ordered;
    QPointer<TitlebarTabsWindow> m_key;
    QHash<const QWidget *, WindowController *> m_controllers;
    QHash<const QWidget *, TabManager *> m_tabManagers;
    QPointer<QMenu> m_mainMenu;
    int m_nextWindowNumber = 1;
};
