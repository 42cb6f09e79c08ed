#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class TitlebarTabsWindow;

// The application's main windows: in creation order ("windows") and front to back
// ("orderedWindows"), with the key window.
class WindowList : public QObject {
    Q_OBJECT
public:
    static WindowList &shared();

    QList<TitlebarTabsWindow *> windows() const;
    QList<TitlebarTabsWindow *> orderedWindows() const;
    TitlebarTabsWindow *keyWindow() const;
    // The key window, or the frontmost visible window.
    TitlebarTabsWindow *mainWindow() const;

    void add(TitlebarTabsWindow *window);
    void remove(TitlebarTabsWindow *window);
    void orderFront(TitlebarTabsWindow *window);
    void setKeyWindow(TitlebarTabsWindow *window);

signals:
    void keyWindowChanged(TitlebarTabsWindow *window);

private:
    void prune() const;
    mutable QList<QPointer<TitlebarTabsWindow>> m_windows;
    mutable QList<QPointer<TitlebarTabsWindow>> m_ordered;
    QPointer<TitlebarTabsWindow> m_key;
};
