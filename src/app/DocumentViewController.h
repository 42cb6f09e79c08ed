#pragma once

#include "model/DatabaseTab.h"
#include "platform/CoalescedCall.h"
#include "services/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

struct ApplicationEnvironment;
class AppViewModel;
class ConnectionInstance;
class DatabaseTab;
class DocumentViewController;
class EmptyStateViewController;
class QStackedWidget;
class QVariantAnimation;
class RightSidebarContainerViewController;
class SidebarViewModel;
class TabBarView;
class TabManager;
class TableContentViewController;

// The content view of a table tab; builds the tab's table content the first time it is shown.
class LazyTableTabContainer : public QWidget {
    Q_OBJECT
public:
    LazyTableTabContainer(DatabaseTab *tab, DocumentViewController *owner);
    DatabaseTab *tab() const { return m_tab; }
    bool hasMounted() const { return m_hasMounted; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<DatabaseTab> m_tab;
    QPointer<DocumentViewController> m_owner;
    bool m_hasMounted = false;
};

// The rounded panel around the "Open Quickly" page of a connection without tabs.
class EmptyDocumentStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyDocumentStateView(ConnectionInstance *instance, QWidget *parent = nullptr);
    EmptyStateViewController *emptyStateViewController() const { return m_emptyState; }
    void tearDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    EmptyStateViewController *m_emptyState = nullptr;
};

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

    DocumentViewController(const ApplicationEnvironment &environment, ConnectionInstance *instance,
                           AppViewModel *appViewModel, SidebarViewModel *sidebarViewModel, TabManager *tabManager,
                           QWidget *window);
    ~DocumentViewController() override;

    ConnectionInstance *instance() const { return m_instance; }
    TabBarView *tabBarView() const { return m_tabBarView; }
    QStackedWidget *tabView() const { return m_tabView; }
    EmptyDocumentStateView *emptyStateView() const { return m_emptyStateView; }
    QWidget *contentContainer() const { return m_contentContainer; }
    QWidget *tabViewContainer() const { return m_tabViewContainer; }
    RightSidebarContainerViewController *rightSidebarViewController() const { return m_rightSidebar; }
    QWidget *rightSidebarClipView() const { return m_rightSidebarClip; }
    QHash<QString, TableContentViewController *> tabContentControllers() const;
    // Tab view items by tab id text, in item order.
    QStringList itemIdentifiers() const;
    QString itemLabel(const QString &identifier) const;
    QString selectedItemIdentifier() const;
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    int contentLeadingInset() const { return m_isSidebarVisible ? 2 : 14; }
    bool isAnimatingRightSidebar() const { return m_isAnimatingRightSidebar; }
    int rightSidebarClipWidth() const;

    // One model-to-view pass (normally scheduled by the tab observation).
    void synchronize();
    void toggleRightSidebar();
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
    void updateRightPanel();
    void installRightPanel(std::optional<int> startingWidth);
    void applyRightPanelWidth();
    void removeRightPanel();
    void animateRightPanel(bool in);
    // Row details show the selected tab's selected row, and follow it while the panel is open.
    void followSelectedRow();

    const ApplicationEnvironment &m_environment;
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
    QWidget *m_rightSidebarClip = nullptr;
    RightSidebarContainerViewController *m_rightSidebar = nullptr;
    QVariantAnimation *m_rightAnimation = nullptr;
    int m_rightClipWidth = 0;
    QMetaObject::Connection m_selectedRowConnection;
    QHash<QString, QPointer<TableContentViewController>> m_tabContentControllers;
    QList<QMetaObject::Connection> m_tabConnections;
    bool m_isSidebarVisible = true;
    bool m_isUpdatingTabs = false;
    bool m_isAnimatingRightSidebar = false;
    // Changes of one main-loop turn are folded into one pass.
    CoalescedCall m_tabPass{[this] { tabPass(); }};
};
