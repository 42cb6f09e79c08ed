#include "app/WindowList.h"

#include "app/TitlebarTabsWindow.h"

#include <QMenu>

void WindowList::prune() const
{
    m_windows.removeIf([](const QPointer<TitlebarTabsWindow> &w) { return w.isNull() || w->isClosing(); });
    m_ordered.removeIf([](const QPointer<TitlebarTabsWindow> &w) { return w.isNull() || w->isClosing(); });
}

QList<TitlebarTabsWindow *> WindowList::windows() const
{
    prune();
    QList<TitlebarTabsWindow *> result;
    for (const auto &w : m_windows)
        result.append(w.data());
    return result;
}

QList<TitlebarTabsWindow *> WindowList::orderedWindows() const
{
    prune();
    QList<TitlebarTabsWindow *> result;
    for (const auto &w : m_ordered)
        if (w->isVisibleWindow())
            result.append(w.data());
    return result;
}

TitlebarTabsWindow *WindowList::activeWindow() const
{
    if (m_key && !m_key->isClosing())
        return m_key.data();
    return nullptr;
}

TitlebarTabsWindow *WindowList::mainWindow() const
{
    if (TitlebarTabsWindow *key = activeWindow(); key && key->isVisibleWindow())
        return key;
    const auto ordered = orderedWindows();
    return ordered.isEmpty() ? nullptr : ordered.first();
}

void WindowList::add(TitlebarTabsWindow *window)
{
    prune();
    if (!m_windows.contains(window))
        m_windows.append(window);
    if (!m_ordered.contains(window))
        m_ordered.append(window);
}

void WindowList::remove(TitlebarTabsWindow *window)
{
    m_windows.removeAll(window);
    m_ordered.removeAll(window);
    if (m_key == window) {
        m_key = nullptr;
        emit activeWindowChanged(nullptr);
    }
}

void WindowList::orderFront(TitlebarTabsWindow *window)
{
    m_ordered.removeAll(window);
    m_ordered.prepend(window);
}

void WindowList::setActiveWindow(TitlebarTabsWindow *window)
{
    if (window)
        orderFront(window);
    if (m_key == window)
        return;
    m_key = window;
    emit activeWindowChanged(window);
}

void WindowList::forget(const QWidget *window)
{
    m_controllers.remove(window);
    m_tabManagers.remove(window);
}

void WindowList::registerTabManager(const QWidget *window, TabManager *tabManager)
{
    if (!m_tabManagers.contains(window))
        m_tabManagers.insert(window, tabManager);
}

QMenu *WindowList::mainMenu() const
{
    return m_mainMenu;
}

void WindowList::setMainMenu(QMenu *mainMenu)
{
    m_mainMenu = mainMenu;
    emit mainMenuChanged();
}
