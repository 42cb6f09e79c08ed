#pragma once

#include "model/DatabaseTab.h"
#include "platform/CoalescedCall.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

struct ApplicationEnvironment;
struct InterfaceEnvironment;
class AppViewModel;
class ConnectionInstance;
class DatabaseTab;
class EmptyDocumentStateView;
class QStackedWidget;
class RightPanelHost;
class SidebarViewModel;
class TabBarView;
class TabManager;
class TableContentViewController;

// The document area of a connection window: the document tab strip over one content view per
// document tab, mirrored from the connection instance, or the start page when there are no tabs;
// and the right side panel.
class DocumentViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabBarHeight = 44;
    static constexpr int contentGap = 6;
    static constexpr int edgeInset = 12;
    static constexpr int emptyStateTop = 50;

    DocumentViewController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                           ConnectionInstance *instance, AppViewModel *appViewModel, SidebarViewModel *sidebarViewModel,
                           TabManager *tabManager, QWidget *window);
    ~DocumentViewController() override;

    ConnectionInstance *instance() const { return m_instance; }
    TabBarView *tabBarView() const { return m_tabBarView; }
    QStackedWidget *tabView() const { return m_tabView; }
    EmptyDocumentStateView *emptyStateView() const { return m_emptyStateView; }
    QWidget *contentContainer() const { return m_contentContainer; }
    QWidget *tabViewContainer() const { return m_tabViewContainer; }
    RightPanelHost *rightPanel() const { return m_rightPanel.get(); }
    QHash<QString, TableContentViewController *> tabContentControllers() const;
    // Tab view items by tab id text, in item order.
    QStringList itemIdentifiers() const;
    QString itemLabel(const QString &identifier) const;
    QString selectedItemIdentifier() const;
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    int contentLeadingInset() const { return m_isSidebarVisible ? 2 : 14; }

    // One model-to-view pass (normally scheduled by the tab observation).
    void synchronize();
    TableContentViewController *mountTableContent(DatabaseTab *tab, QWidget *container);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleTabPass();
    void tabPass();
    void observeTabs();
    void buildTabbedLayout();
    void buildEmptyState();
    void layoutViews();
    QWidget *makeContentView(DatabaseTab *tab);

    const ApplicationEnvironment &m_environment;
    const InterfaceEnvironment &m_interface;
    QPointer<ConnectionInstance> m_instance;
    AppViewModel *m_appViewModel;
    SidebarViewModel *m_sidebarViewModel;
    TabManager *m_tabManager;
    QPointer<QWidget> m_window;

    QStackedWidget *m_tabView = nullptr;
    TabBarView *m_tabBarView = nullptr;
    EmptyDocumentStateView *m_emptyStateView = nullptr;
    QWidget *m_contentContainer = nullptr;
    QWidget *m_tabViewContainer = nullptr;
    std::unique_ptr<RightPanelHost> m_rightPanel;
    QHash<QString, QPointer<TableContentViewController>> m_tabContentControllers;
    QList<QMetaObject::Connection> m_tabConnections;
    bool m_isSidebarVisible = true;
    bool m_isUpdatingTabs = false;
    // Changes of one main-loop turn are folded into one pass.
    CoalescedCall m_tabPass{[this] { tabPass(); }};
};
