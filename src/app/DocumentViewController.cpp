/*
 * Mirrors the tabs of a ConnectionInstance as pages of one QStackedWidget and swaps between that
 * view and a start page when the first tab opens or the last one closes. Signals from the instance
 * and its tabs ask for a coalesced tabPass, which picks the layout and, while tabs exist, runs
 * synchronize to remove, add, relabel and select pages. Selection also flows back: a page made
 * current outside such a pass selects its tab in the instance. Pages and tabs are matched by the
 * tab's id text, not by index. Table pages get their content later through mountTableContent, and
 * layoutViews sets all the geometry by hand.
 */
#include "app/DocumentViewController.h"

#include "app/TitlebarTabsWindow.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "model/DatabaseTab.h"
#include "model/UuidText.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableDataSource.h"
#include "ui/rightpanel/RightPanelHost.h"
#include "ui/tabs/EmptyDocumentStateView.h"
#include "ui/tabs/LazyTableTabContainer.h"
#include "ui/tabs/TabBarView.h"
#include "ui/tabs/TabContentView.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Dynamic property that ties a page to its tab. Each page in the stack must carry it, since the
// lookups below compare this text.
const char *identifierProperty = "tavoTabIdentifier";

// The same text keys the page property and m_tabContentControllers, and synchronize parses it back
// into a QUuid, so it has to stay a parsable UUID.
QString identifierOf(const DatabaseTab *tab)
{
    return upperCaseUuidText(tab->id());
}

// Both the tab type and the database type must match: a browse tab on sqlite gets the lazy table
// container, while the same tab on a database type not listed here gets a TabContentView.
bool isTableLike(const DatabaseTab &tab, DatabaseType type)
{
    const bool tableType = tab.type() == DatabaseTab::TabType::browse || tab.type() == DatabaseTab::TabType::aggregate
                           || tab.type() == DatabaseTab::TabType::schema || tab.type() == DatabaseTab::TabType::indexes;
    // Supabase runs on the PostgreSQL driver and shows its tables the same way.
    const bool tableEngine = type == DatabaseType::convex || type == DatabaseType::postgres
                             || type == DatabaseType::supabase || type == DatabaseType::sqlite
                             || type == DatabaseType::mysql;
    return tableType && tableEngine;
}

} // namespace

// The stack is created before either layout is built, because buildTabbedLayout places it. The
// closing synchronize then fills it with pages for tabs that were already open.
DocumentViewController::DocumentViewController(const ApplicationEnvironment &environment,
                                               const InterfaceEnvironment &interface, ConnectionInstance *instance,
                                               AppViewModel *appViewModel, SidebarViewModel *sidebarViewModel,
                                               TabManager *tabManager, QWidget *window)
    : m_environment(environment), m_interface(interface), m_instance(instance), m_appViewModel(appViewModel),
      m_sidebarViewModel(sidebarViewModel), m_tabManager(tabManager), m_window(window),
      m_rightPanel(
          std::make_unique<RightPanelHost>(instance, appViewModel, *environment.notifications))
{
    setObjectName(QStringLiteral("DocumentViewController"));
    // The width left for the pages depends on the panel's clipWidth, so a layout change in the
    // panel has to run the whole layout again.
    m_rightPanel->onLayoutChange = [this] { layoutViews(); };
    // Has no parent until buildTabbedLayout puts it into a layout; while it has none, the
    // destructor has to delete it.
    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("DocumentTabView"));
    // Inserting, removing or selecting pages in synchronize emits this signal too. Without the
    // m_isUpdatingTabs check, a page that Qt makes current along the way would overwrite the
    // model's selection. The index is -1 once the stack is empty.
    connect(m_tabView, &QStackedWidget::currentChanged, this, [this](int index) {
        // View to model: only selections made outside a synchronisation pass.
        if (m_isUpdatingTabs || !m_instance || index < 0)
            return;
        const QString identifier = m_tabView->widget(index)->property(identifierProperty).toString();
        for (DatabaseTab *tab : m_instance->tabs())
            if (identifierOf(tab) == identifier) {
                m_instance->setSelectedTab(tab);
                return;
            }
    });
    if (!instance->tabs().isEmpty())
        buildTabbedLayout();
    else
        buildEmptyState();

    // Signals are reconnected at once, so a change in a newly added tab is noticed even before the
    // scheduled pass runs.
    connect(instance, &ConnectionInstance::tabsChanged, this, [this] {
        observeTabs();
        scheduleTabPass();
    });
    connect(instance, &ConnectionInstance::selectedTabChanged, this, &DocumentViewController::scheduleTabPass);
    observeTabs();
    m_environment.notifications->observe(
        this, AppNotification::sidebarAnimationWillStart, [this](const QVariantMap &info) {
            // The notification is shared by all windows; only the one sent for this controller's
            // own window counts.
            if (info.value(AppNotification::Key::object).value<QObject *>() != m_window.data())
                return;
            m_isSidebarVisible = !info.value(AppNotification::Key::isCollapsing).toBool();
            layoutViews();
        });
    synchronize();
}

// Undoes by hand what the parent-child tree does not cover: the tab connections, the panel host,
// the start page's tearDown and a stack without a parent.
DocumentViewController::~DocumentViewController()
{
    for (const auto &connection : std::as_const(m_tabConnections))
        disconnect(connection);
    m_rightPanel.reset();
    if (m_emptyStateView)
        m_emptyStateView->tearDown();
    // On the start page the stack is detached, so no parent would delete it. In the tabbed layout
    // its container owns it.
    if (!m_tabView->parent())
        delete m_tabView;
}

// Drops all earlier connections and starts over from the current tab list, so a tab that stays
// open is not connected twice and would not schedule its changes repeatedly.
void DocumentViewController::observeTabs()
{
    for (const auto &connection : std::as_const(m_tabConnections))
        disconnect(connection);
    m_tabConnections.clear();
    if (!m_instance)
        return;
    for (DatabaseTab *tab : m_instance->tabs()) {
        m_tabConnections << connect(tab, &DatabaseTab::nameChanged, this, &DocumentViewController::scheduleTabPass);
        m_tabConnections << connect(tab, &DatabaseTab::hasSchemaDeviationChanged, this,
                                    &DocumentViewController::scheduleTabPass);
        m_tabConnections << connect(tab, &DatabaseTab::viewModeChanged, this, &DocumentViewController::scheduleTabPass);
    }
}

void DocumentViewController::scheduleTabPass()
{
    m_tabPass.schedule();
}

// m_tabBarView being set is the mark of the tabbed layout. With a bar and no tabs the start page
// is built; with no bar and some tabs the tabbed layout is built and filled; with neither, the
// start page simply stays.
void DocumentViewController::tabPass()
{
    if (!m_instance)
        return;
    const bool empty = m_instance->tabs().isEmpty();
    if (m_tabBarView) {
        if (empty)
            buildEmptyState();
        else
            synchronize();
    } else if (!empty) {
        buildTabbedLayout();
        synchronize();
    }
}

// The map holds QPointers, which turn null when a controller is destroyed with its container;
// those entries are left out of the result.
QHash<QString, TableContentViewController *> DocumentViewController::tabContentControllers() const
{
    QHash<QString, TableContentViewController *> result;
    for (auto it = m_tabContentControllers.begin(); it != m_tabContentControllers.end(); ++it)
        if (it.value())
            result.insert(it.key(), it.value());
    return result;
}

QStringList DocumentViewController::itemIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_tabView->count(); ++i)
        identifiers << m_tabView->widget(i)->property(identifierProperty).toString();
    return identifiers;
}

QString DocumentViewController::itemLabel(const QString &identifier) const
{
    for (int i = 0; i < m_tabView->count(); ++i)
        if (m_tabView->widget(i)->property(identifierProperty).toString() == identifier)
            return m_tabView->widget(i)->property("tavoTabLabel").toString();
    return {};
}

QString DocumentViewController::selectedItemIdentifier() const
{
    QWidget *current = m_tabView->currentWidget();
    return current ? current->property(identifierProperty).toString() : QString();
}

// Needs a live m_instance, which synchronize checks before calling. The page is returned without
// its identifier and label; the caller sets both.
QWidget *DocumentViewController::makeContentView(DatabaseTab *tab)
{
    const DatabaseType type = m_instance->connection()->databaseType();
    if (isTableLike(*tab, type))
        return new LazyTableTabContainer(
            tab,
            [self = QPointer<DocumentViewController>(this)](DatabaseTab *shown, QWidget *container) {
                if (self)
                    self->mountTableContent(shown, container);
            },
            *m_environment.notifications);
    ViewEnvironment environment{m_instance, m_appViewModel, m_sidebarViewModel, m_tabManager, type, &m_environment,
                                &m_interface};
    auto *view = new TabContentView(tab, type, environment);
    view->setUpContent();
    return view;
}

// Runs in a fixed order: pages of closed tabs go, missing pages are added and labels refreshed,
// and the selection is applied last, when the selected tab's page exists.
void DocumentViewController::synchronize()
{
    // The flag blocks a nested pass and also silences the currentChanged handler, so it must be
    // cleared on each way out after it is set.
    if (m_isUpdatingTabs || !m_instance)
        return;
    m_isUpdatingTabs = true;
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    QSet<QString> current;
    for (DatabaseTab *tab : tabs)
        current.insert(identifierOf(tab));

    // itemIdentifiers returns a separate list, so pages can be removed from the stack while this
    // loop runs.
    for (const QString &identifier : itemIdentifiers()) {
        if (current.contains(identifier))
            continue;
        for (int i = 0; i < m_tabView->count(); ++i) {
            QWidget *item = m_tabView->widget(i);
            if (item->property(identifierProperty).toString() == identifier) {
                // removeWidget only takes the page out of the stack; it stays a child of the stack
                // and needs its own deletion.
                m_tabView->removeWidget(item);
                item->deleteLater();
                break;
            }
        }
        // The page is still alive until deleteLater takes effect. Forgetting its controller now
        // keeps mountTableContent from returning one that is about to go.
        m_tabContentControllers.remove(identifier);
        const QUuid id = QUuid::fromString(identifier);
        if (!id.isNull())
            if (TableDataControllerHandle *controller = m_instance->tableDataController(id)) {
                // Loading and realtime work is stopped through the pointer first and the
                // instance's entry is cleared last; the controller is not touched after that.
                controller->setLoadingTaskID(QUuid::createUuid());
                controller->cancelLoadingTask();
                controller->cancelRealtimeSubscription();
                m_instance->setTableDataController(id, nullptr);
            }
    }

    for (int index = 0; index < tabs.size(); ++index) {
        DatabaseTab *tab = tabs[index];
        const QString identifier = identifierOf(tab);
        // A tab named "users" is labelled "users*" while it has a schema deviation.
        const QString label = tab->name() + (tab->hasSchemaDeviation() ? QStringLiteral("*") : QString());
        QWidget *existing = nullptr;
        for (int i = 0; i < m_tabView->count(); ++i)
            if (m_tabView->widget(i)->property(identifierProperty).toString() == identifier)
                existing = m_tabView->widget(i);
        // A page that already exists keeps its widget and its place and only takes the new label.
        if (existing) {
            existing->setProperty("tavoTabLabel", label);
            continue;
        }
        QWidget *view = makeContentView(tab);
        view->setProperty(identifierProperty, identifier);
        view->setProperty("tavoTabLabel", label);
        // With tabs A, B, C and pages A, C, tab B has index 1, below the count of 2, and goes in
        // between them. In an empty stack index 0 equals the count, so the page is appended.
        if (index < m_tabView->count())
            m_tabView->insertWidget(index, view);
        else
            m_tabView->addWidget(view);
    }
    if (DatabaseTab *selected = m_instance->selectedTab())
        for (int i = 0; i < m_tabView->count(); ++i)
            if (m_tabView->widget(i)->property(identifierProperty).toString() == identifierOf(selected))
                m_tabView->setCurrentIndex(i);
    m_isUpdatingTabs = false;
}

// Called back by the lazy container to fill itself. A second call for the same tab returns the
// controller already mounted; null means the instance is gone or the tab has no usable data
// source.
TableContentViewController *DocumentViewController::mountTableContent(DatabaseTab *tab, QWidget *container)
{
    const QString identifier = identifierOf(tab);
    if (TableContentViewController *existing = m_tabContentControllers.value(identifier))
        return existing;
    if (!m_instance)
        return nullptr;
    // The instance keeps the tab's controller; a tab opened without one (Supabase, MongoDB) gets it here.
    auto *data = qobject_cast<TableDataSource *>(m_instance->tableDataControllerFor(tab));
    // A container that already has a layout keeps it, as a widget can hold only one.
    auto *layout = container->layout() ? container->layout() : new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Nothing is stored in the map here, so a later call for this tab looks for a data source
    // again.
    if (!data) {
        auto *label = new QLabel(tr("%1 cannot show its rows yet.").arg(tab->name()), container);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return nullptr;
    }
    TableContentViewController::Context context;
    Connection *connection = m_instance->connection();
    context.environment = ViewEnvironment{m_instance, m_appViewModel, m_sidebarViewModel, m_tabManager,
                                          connection->databaseType(), &m_environment, &m_interface};
    context.databaseType = connection->databaseType();
    context.cacheNamespace = connection->id().toString(QUuid::WithoutBraces);
    // The callbacks below are kept by the controller and may run after the instance is gone. They
    // then report not ready, open nothing and return an empty filter text.
    QPointer<ConnectionInstance> instance(m_instance);
    context.isConnectionReady = [instance] {
        return instance && instance->readiness().kind == ConnectionReadiness::Kind::ready;
    };
    context.isActiveWindow = &TitlebarTabsWindow::isActiveWindowPage;
    context.openTableTab = [instance](const QString &table, const QString &column, const QString &value,
                                      const std::optional<QString> &schema) {
        if (instance)
            instance->openTableTab(table, column, value, schema);
    };
    context.filterText = [instance](const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns) {
        return instance ? instance->databaseService()->filterText(conditions, table, schema, columns) : QString();
    };
    // The container is the parent and thus owns the controller; the map only watches it.
    auto *controller = new TableContentViewController(tab, data, std::move(context), container);
    layout->addWidget(controller);
    // The controller is the receiver, so Qt drops these connections when it is destroyed. The
    // braced list compiles only while both signals have the same signature.
    for (auto signal : {&ConnectionInstance::connectionStatusChanged, &ConnectionInstance::connectionGenerationChanged})
        connect(m_instance, signal, controller, &TableContentViewController::connectionReadinessChanged);
    connect(m_instance->databaseService(), &DatabaseService::connectedDatabaseChanged, controller,
            &TableContentViewController::connectionReadinessChanged);
    m_tabContentControllers.insert(identifier, controller);
    return controller;
}

// Creates the bar and containers without looking for earlier ones, so it may only run while
// m_tabBarView is null, as in the constructor and tabPass.
void DocumentViewController::buildTabbedLayout()
{
    if (m_emptyStateView) {
        m_emptyStateView->tearDown();
        m_emptyStateView->deleteLater();
        m_emptyStateView = nullptr;
    }
    m_tabBarView = new TabBarView(m_instance, m_appViewModel, *m_environment.notifications, this);
    m_contentContainer = new QWidget(this);
    m_contentContainer->setObjectName(QStringLiteral("DocumentContentContainer"));
    m_tabViewContainer = new QWidget(m_contentContainer);
    m_tabViewContainer->setObjectName(QStringLiteral("DocumentTabViewContainer"));
    auto *layout = new QVBoxLayout(m_tabViewContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the stack to this layout also makes m_tabViewContainer its parent.
    layout->addWidget(m_tabView);
    // Children added to a window that is already visible stay hidden until they are shown
    // explicitly.
    m_tabBarView->show();
    m_contentContainer->show();
    m_tabViewContainer->show();
    // The panel needs its container before layoutViews, which asks it for its clip width and tells
    // it to lay itself out.
    m_rightPanel->setContainer(m_contentContainer);
    layoutViews();
    m_rightPanel->update();
}

void DocumentViewController::buildEmptyState()
{
    // The panel lets go of the content container before that container is deleted below.
    m_rightPanel->setContainer(nullptr);
    if (m_tabBarView) {
        m_tabBarView->deleteLater();
        m_tabBarView = nullptr;
    }
    if (m_contentContainer) {
        // The tab view lives on; only its holders go.
        m_tabView->setParent(nullptr);
        m_contentContainer->deleteLater();
        m_contentContainer = nullptr;
        // It is a child of the content container and is deleted with it, so only the pointer is
        // cleared.
        m_tabViewContainer = nullptr;
    }
    m_tabContentControllers.clear();
    m_emptyStateView = new EmptyDocumentStateView(m_instance, *m_environment.notifications, this);
    m_emptyStateView->show();
    layoutViews();
}

// At 1000 by 700 with the sidebar visible, the leading inset is 2 and the top is 44 + 6 = 50, so
// the content is 1000 - 2 - 12 = 986 wide and 700 - 50 - 12 = 638 high. With the sidebar hidden
// the inset is 14 and the width 974. qMax keeps very small windows from giving negative sizes.
void DocumentViewController::layoutViews()
{
    const int leading = contentLeadingInset();
    if (m_tabBarView) {
        m_tabBarView->setGeometry(0, 0, width(), tabBarHeight);
        const int top = tabBarHeight + contentGap;
        m_contentContainer->setGeometry(leading, top, qMax(0, width() - leading - edgeInset),
                                        qMax(0, height() - top - edgeInset));
        // Reads the content container's width, so that container must be sized first. With a width
        // of 986 and a clip width of 300, the pages get 686.
        m_tabViewContainer->setGeometry(0, 0, qMax(0, m_contentContainer->width() - m_rightPanel->clipWidth()),
                                        m_contentContainer->height());
        m_rightPanel->layout();
    }
    if (m_emptyStateView)
        m_emptyStateView->setGeometry(leading, emptyStateTop, qMax(0, width() - leading - edgeInset),
                                      qMax(0, height() - emptyStateTop - edgeInset));
}

void DocumentViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

// Brings the pages up to date at once instead of waiting for a scheduled pass.
void DocumentViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    synchronize();
    layoutViews();
}
