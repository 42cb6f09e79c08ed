#pragma once

#include "app/TitlebarTabsWindow.h"
#include "platform/CoalescedCall.h"
#include "services/TabManager.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class ConnectionInstance;
struct ApplicationEnvironment;
struct InterfaceEnvironment;
class SidebarSplitViewController;
class TabManager;
class WindowList;
class WindowToolbar;

// The controller of one main window: its content, title, frame rules, shortcuts and tear-down. It
// enters itself in its interface environment's window list, through which every part finds a
// window's controller.
class WindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString frameAutosaveName = QStringLiteral("TavoMainWindow");
    static inline const QString legacyFrameKey = QStringLiteral("TavoWindowFrame");

    WindowController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                     const TabType &tabType, ConnectionInstance *instance);
    ~WindowController() override;

    const ApplicationEnvironment &environment() const { return m_environment; }
    const InterfaceEnvironment &interface() const { return m_interface; }
    TabType tabType() const { return m_tabType; }
    ConnectionInstance *connectionInstance() const;
    bool shouldTeardownConnectionOnClose = true;
    bool isRefreshingDeployments = false;

    // Creates and configures the window on first use.
    TitlebarTabsWindow *window();
    TitlebarTabsWindow *existingWindow() const { return m_window; }
    // Shows the window in a group of its own unless it already has one.
    void showWindow();

    QString windowTitle() const;
    // Ctrl+K (switch database) and Ctrl+Shift+K (home); true when consumed.
    bool handleShortcutKey(const QKeyEvent &event);
    bool isTextInputActive() const;
    // Ctrl+W in a connection window without document tabs closes the connection with its windows.
    bool closeConnectionIfNoTabs();
    void toggleSidebar();
    SidebarSplitViewController *findSidebarSplitViewController() const;
    QStringList toolbarItemIdentifiers() const;
    // Deployment names of a Convex window's environment menu, in menu order.
    QStringList environmentEntries() const;
    WindowToolbar *toolbar() const { return m_toolbar; }

    void tearDown();
    void saveWindowFrame();
    void restoreWindowFrame();

    // Window-tab-group operations over the interface environment's windows.
    static void showOrOpenWindow(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                                 const TabType &tabType);
    static WindowController *openWindowTab(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                                           const TabType &tabType, ConnectionInstance *instance);
    static WindowController *openStandaloneWindow(const ApplicationEnvironment &environment,
                                                  const InterfaceEnvironment &interface, const TabType &tabType,
                                                  ConnectionInstance *instance);
    static WindowController *showOrOpenHomeWindow(const ApplicationEnvironment &environment,
                                                  const InterfaceEnvironment &interface);
    static void closeNotebookWindow(const WindowList &windows, const QUuid &notebookId);
    static QList<TitlebarTabsWindow *> orderedMainWindows(const WindowList &windows);
    static bool switchToWindow(const WindowList &windows, int index);
    // Brings forward the main window `step` places after the active one in window-number order,
    // wrapping round; false with fewer than two main windows.
    static bool cycleWindows(const WindowList &windows, int step);
    // Windows with the same number order by title, numbers compared by value.
    static bool windowOrder(const TitlebarTabsWindow *a, const TitlebarTabsWindow *b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureWindow();
    void installObservers();
    void rebuildEnvironmentMenu();
    QCoro::Task<> refreshDeployments();
    QCoro::Task<> selectEnvironment(QString name);

    const ApplicationEnvironment &m_environment;
    const InterfaceEnvironment &m_interface;
    WindowList &m_windows;
    TabType m_tabType;
    QPointer<ConnectionInstance> m_instance;
    QPointer<TitlebarTabsWindow> m_window;
    WindowToolbar *m_toolbar = nullptr;
    bool m_monitorInstalled = false;
    bool m_tornDown = false;
    // After the databases or the connected one changed, once per main-loop turn.
    CoalescedCall m_environmentMenuRebuild{[this] { rebuildEnvironmentMenu(); }};
};
