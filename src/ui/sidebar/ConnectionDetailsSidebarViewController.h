#pragma once

#include "platform/CoalescedCall.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>


class ConnectionNameHeaderView;
class DatabaseHeader;
class DatabaseListViewController;
#include <QDialog>
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPropertyAnimation;
class QueryHistoryListViewController;
class SearchInput;
class SidebarCollectionLoadCoordinator;
class SidebarViewModeToggle;
class SoftSeparator;

// The left sidebar of a connection window: the name header, the controls row (database header
// and the tables / history switch), the search field while searching tables, a soft separator
// once the outline is scrolled, and the tables outline or the query history. It connects the
// window's instance the first time it is shown and asks for a database in a sheet whenever the
// connection is up without one, unless the user turned the sheet down.
class ConnectionDetailsSidebarViewController : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionDetailsSidebarViewController(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~ConnectionDetailsSidebarViewController() override;

    const ViewEnvironment &environment() const { return m_environment; }
    ConnectionInstance *instance() const { return m_instance; }
    SidebarCollectionLoadCoordinator *collectionLoader() const { return m_collectionLoader; }
    ConnectionNameHeaderView *nameHeaderView() const { return m_nameHeaderView; }
    DatabaseHeader *databaseHeader() const { return m_databaseHeader; }
    SidebarViewModeToggle *viewModeToggle() const { return m_viewModeToggle; }
    SearchInput *searchInput() const { return m_searchInput; }
    int searchInputHeight() const;
    SoftSeparator *softSeparator() const { return m_softSeparator; }
    qreal separatorOpacity() const;
    DatabaseListViewController *listViewController() const;
    QueryHistoryListViewController *historyViewController() const;
    bool connectTaskStarted() const { return m_connectTaskStarted; }
    bool isSidebarHovered() const { return m_isSidebarHovered; }
    bool isPresentingDatabaseSelector() const { return m_isPresentingDatabaseSelector; }
    bool userDismissedDatabaseSelector() const { return m_userDismissedDatabaseSelector; }
    QDialog *databaseSelectorSheet() const { return m_selectorSheet; }

    void sidebarHoverChanged(bool hovered);

protected:
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    void installContent();
    void applySearchVisibility();
    void setSeparatorVisible(bool visible);
    void startObserving();
    void updateDatabaseSelectorPresentation();
    void presentDatabaseSelector();
    void dismissDatabaseSelector();
    void databaseSelectorClosed();
    void handleDatabaseSelection(const DatabaseWrapper &database);
    void startConnectTask();

    ViewEnvironment m_environment;
    QPointer<ConnectionInstance> m_instance;
    SidebarCollectionLoadCoordinator *m_collectionLoader = nullptr;
    ConnectionNameHeaderView *m_nameHeaderView = nullptr;
    DatabaseHeader *m_databaseHeader = nullptr;
    SidebarViewModeToggle *m_viewModeToggle = nullptr;
    QWidget *m_searchHost = nullptr;
    SearchInput *m_searchInput = nullptr;
    SoftSeparator *m_softSeparator = nullptr;
    QGraphicsOpacityEffect *m_separatorOpacity = nullptr;
    QPropertyAnimation *m_separatorFade = nullptr;
    QWidget *m_contentContainer = nullptr;
    QPointer<DatabaseListViewController> m_listViewController;
    QPointer<QueryHistoryListViewController> m_historyViewController;
    QPointer<QDialog> m_selectorSheet;
    bool m_userDismissedDatabaseSelector = false;
    bool m_isPresentingDatabaseSelector = false;
    bool m_closingSelectorForReadiness = false;
    bool m_connectTaskStarted = false;
    bool m_isSidebarHovered = false;
    bool m_separatorVisible = false;
    // The readiness changed or the sidebar came on screen: decided again once per main-loop turn.
    CoalescedCall m_selectorPresentationPass{[this] { updateDatabaseSelectorPresentation(); }};
};
