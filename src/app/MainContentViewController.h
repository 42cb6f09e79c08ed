#pragma once

#include "app/WindowController.h"

#include <QPointer>
#include <QWidget>

class AppViewModel;
class BackgroundPanelView;
class ConnectionInstance;
class NavigationSidebarViewController;
struct ApplicationEnvironment;
struct InterfaceEnvironment;
class SidebarSplitViewController;
class SidebarViewModel;
class TabManager;

// The root content of every main window: the painted background, the rounded panel and, by what
// the window shows, the collapsible sidebar split (connections) or the fixed rail (home, notebooks).
class MainContentViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr double sidebarMinimumWidth = 330;
    static inline const QString sidebarWidthKey = QStringLiteral("TavoSidebarWidth");

    MainContentViewController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                              const TabType &tabType, ConnectionInstance *instance, QWidget *window);

    TabType tabType() const { return m_tabType; }
    AppViewModel *appViewModel() const { return m_appViewModel; }
    SidebarViewModel *sidebarViewModel() const { return m_sidebarViewModel; }
    TabManager *tabManager() const { return m_tabManager; }
    SidebarSplitViewController *splitViewController() const { return m_splitViewController; }
    BackgroundPanelView *backgroundPanel() const { return m_backgroundPanel; }
    NavigationSidebarViewController *rail() const { return m_rail; }
    QWidget *contentController() const { return m_content; }

    // The tint layers painted now: base, sheen and, for a saved connection, its colour.
    int tintLayerCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildSplitArrangement();
    void buildFixedArrangement();
    QWidget *makeContentController();

    const ApplicationEnvironment &m_environment;
    const InterfaceEnvironment &m_interface;
    TabType m_tabType;
    QPointer<ConnectionInstance> m_instance;
    QPointer<QWidget> m_window;
    AppViewModel *m_appViewModel = nullptr;
    SidebarViewModel *m_sidebarViewModel = nullptr;
    TabManager *m_tabManager = nullptr;
    SidebarSplitViewController *m_splitViewController = nullptr;
    BackgroundPanelView *m_backgroundPanel = nullptr;
    NavigationSidebarViewController *m_rail = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_arrangement = nullptr;
};
