#include "app/DocumentViewController.h"

#include "app/TitlebarTabsWindow.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "model/DatabaseTab.h"
#include "model/UuidText.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "services/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableDataSource.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/RightSidebarContainerViewController.h"
#include "ui/tabs/EmptyStateViewController.h"
#include "ui/tabs/TabBarView.h"
#include "ui/tabs/TabContentView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const char *identifierProperty = "tavoTabIdentifier";

QString identifierOf(const DatabaseTab *tab)
{
    return upperCaseUuidText(tab->id());
}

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

void paintRoundedBackground(QWidget *widget, bool withShadow)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(widget);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (withShadow) {
        painter.setPen(QPen(SystemColors::color(NamedTint::panelShadow, dark), 1));
        painter.drawPath(path);
    }
    painter.fillPath(path, SystemColors::color(NamedTint::documentPanelFill, dark));
}

} // namespace

LazyTableTabContainer::LazyTableTabContainer(DatabaseTab *tab, DocumentViewController *owner)
    : m_tab(tab), m_owner(owner)
{
    setObjectName(QStringLiteral("LazyTableTabContainer"));
    NotificationCenter::instance().observe(this, AppNotification::appAppearanceDidChange,
                                           [this](const QVariantMap &) { update(); });
}

void LazyTableTabContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasMounted)
        return;
    m_hasMounted = true;
    QPointer<LazyTableTabContainer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_owner && self->m_tab)
            self->m_owner->mountTableContent(self->m_tab, self);
    });
}

void LazyTableTabContainer::paintEvent(QPaintEvent *)
{
    paintRoundedBackground(this, false);
}

EmptyDocumentStateView::EmptyDocumentStateView(ConnectionInstance *instance, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EmptyDocumentStateView"));
    m_emptyState = new EmptyStateViewController(instance, this);
    NotificationCenter::instance().observe(this, AppNotification::appAppearanceDidChange,
                                           [this](const QVariantMap &) { update(); });
}

void EmptyDocumentStateView::tearDown()
{
    if (m_emptyState)
        m_emptyState->tearDown();
}

void EmptyDocumentStateView::paintEvent(QPaintEvent *)
{
    paintRoundedBackground(this, true);
}

void EmptyDocumentStateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = qMin(500, qMax(0, this->width() - 40));
    const int top = 79;
    const int height = qMax(0, this->height() - top - 20);
    // The page lays its rows out from its top; it grows with its lists.
    m_emptyState->setGeometry((this->width() - width) / 2, top, width, height);
}

DocumentViewController::DocumentViewController(const ApplicationEnvironment &environment,
                                               const InterfaceEnvironment &interface, ConnectionInstance *instance,
                                               AppViewModel *appViewModel, SidebarViewModel *sidebarViewModel,
                                               TabManager *tabManager, QWidget *window)
    : m_environment(environment), m_interface(interface), m_instance(instance), m_appViewModel(appViewModel),
      m_sidebarViewModel(sidebarViewModel), m_tabManager(tabManager), m_window(window)
{
    setObjectName(QStringLiteral("DocumentViewController"));
    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("DocumentTabView"));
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

    connect(instance, &ConnectionInstance::tabsChanged, this, [this] {
        observeTabs();
        scheduleTabPass();
    });
    connect(instance, &ConnectionInstance::selectedTabChanged, this, &DocumentViewController::scheduleTabPass);
    observeTabs();
    connect(appViewModel, &AppViewModel::rightSidebarVisibleChanged, this, [this] {
        QTimer::singleShot(0, this, [this] { updateRightPanel(); });
    });
    connect(appViewModel, &AppViewModel::rightSidebarWidthChanged, this, [this] {
        QTimer::singleShot(0, this, [this] { updateRightPanel(); });
    });
    NotificationCenter::instance().observe(this, AppNotification::toggleRightSidebar,
                                           [this](const QVariantMap &) { toggleRightSidebar(); });
    NotificationCenter::instance().observe(this, AppNotification::sidebarAnimationWillStart, [this](const QVariantMap &info) {
        if (info.value(AppNotification::Key::object).value<QObject *>() != m_window.data())
            return;
        m_isSidebarVisible = !info.value(AppNotification::Key::isCollapsing).toBool();
        layoutViews();
    });
    synchronize();
}

DocumentViewController::~DocumentViewController()
{
    for (const auto &connection : std::as_const(m_tabConnections))
        disconnect(connection);
    if (m_rightSidebar)
        m_rightSidebar->tearDown();
    disconnect(m_selectedRowConnection);
    if (m_emptyStateView)
        m_emptyStateView->tearDown();
    if (!m_tabView->parent())
        delete m_tabView;
}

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

QWidget *DocumentViewController::makeContentView(DatabaseTab *tab)
{
    const DatabaseType type = m_instance->connection()->databaseType();
    if (isTableLike(*tab, type))
        return new LazyTableTabContainer(tab, this);
    ViewEnvironment environment{m_instance, m_appViewModel, m_sidebarViewModel, m_tabManager, type, &m_environment,
                                &m_interface};
    auto *view = new TabContentView(tab, type, environment);
    view->setUpContent();
    return view;
}

void DocumentViewController::synchronize()
{
    if (m_isUpdatingTabs || !m_instance)
        return;
    m_isUpdatingTabs = true;
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    QSet<QString> current;
    for (DatabaseTab *tab : tabs)
        current.insert(identifierOf(tab));

    for (const QString &identifier : itemIdentifiers()) {
        if (current.contains(identifier))
            continue;
        for (int i = 0; i < m_tabView->count(); ++i) {
            QWidget *item = m_tabView->widget(i);
            if (item->property(identifierProperty).toString() == identifier) {
                m_tabView->removeWidget(item);
                item->deleteLater();
                break;
            }
        }
        m_tabContentControllers.remove(identifier);
        const QUuid id = QUuid::fromString(identifier);
        if (!id.isNull())
            if (TableDataControllerHandle *controller = m_instance->tableDataController(id)) {
                controller->setLoadingTaskID(QUuid::createUuid());
                controller->cancelLoadingTask();
                controller->cancelRealtimeSubscription();
                m_instance->setTableDataController(id, nullptr);
            }
    }

    for (int index = 0; index < tabs.size(); ++index) {
        DatabaseTab *tab = tabs[index];
        const QString identifier = identifierOf(tab);
        const QString label = tab->name() + (tab->hasSchemaDeviation() ? QStringLiteral("*") : QString());
        QWidget *existing = nullptr;
        for (int i = 0; i < m_tabView->count(); ++i)
            if (m_tabView->widget(i)->property(identifierProperty).toString() == identifier)
                existing = m_tabView->widget(i);
        if (existing) {
            existing->setProperty("tavoTabLabel", label);
            continue;
        }
        QWidget *view = makeContentView(tab);
        view->setProperty(identifierProperty, identifier);
        view->setProperty("tavoTabLabel", label);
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

TableContentViewController *DocumentViewController::mountTableContent(DatabaseTab *tab, QWidget *container)
{
    const QString identifier = identifierOf(tab);
    if (TableContentViewController *existing = m_tabContentControllers.value(identifier))
        return existing;
    if (!m_instance)
        return nullptr;
    // The instance keeps the tab's controller; a tab opened without one (Supabase, MongoDB) gets it here.
    auto *data = qobject_cast<TableDataSource *>(m_instance->tableDataControllerFor(tab));
    auto *layout = container->layout() ? container->layout() : new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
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
    QPointer<ConnectionInstance> instance(m_instance);
    context.isConnectionReady = [instance] {
        return instance && instance->readiness().kind == ConnectionReadiness::Kind::ready;
    };
    context.isKeyWindow = &TitlebarTabsWindow::isKeyWindowPage;
    context.openTableTab = [instance](const QString &table, const QString &column, const QString &value,
                                      const std::optional<QString> &schema) {
        if (instance)
            instance->openTableTab(table, column, value, schema);
    };
    context.filterText = [instance](const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema) {
        return instance ? instance->databaseService()->filterText(conditions, table, schema) : QString();
    };
    auto *controller = new TableContentViewController(tab, data, std::move(context), container);
    layout->addWidget(controller);
    for (auto signal : {&ConnectionInstance::connectionStatusChanged, &ConnectionInstance::connectionGenerationChanged})
        connect(m_instance, signal, controller, &TableContentViewController::connectionReadinessChanged);
    connect(m_instance->databaseService(), &DatabaseService::connectedDatabaseChanged, controller,
            &TableContentViewController::connectionReadinessChanged);
    m_tabContentControllers.insert(identifier, controller);
    return controller;
}

void DocumentViewController::buildTabbedLayout()
{
    if (m_emptyStateView) {
        m_emptyStateView->tearDown();
        m_emptyStateView->deleteLater();
        m_emptyStateView = nullptr;
    }
    m_tabBarView = new TabBarView(m_instance, m_appViewModel, this);
    m_contentContainer = new QWidget(this);
    m_contentContainer->setObjectName(QStringLiteral("DocumentContentContainer"));
    m_tabViewContainer = new QWidget(m_contentContainer);
    m_tabViewContainer->setObjectName(QStringLiteral("DocumentTabViewContainer"));
    auto *layout = new QVBoxLayout(m_tabViewContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);
    m_tabBarView->show();
    m_contentContainer->show();
    m_tabViewContainer->show();
    layoutViews();
    updateRightPanel();
}

void DocumentViewController::buildEmptyState()
{
    if (m_rightSidebar)
        removeRightPanel();
    if (m_tabBarView) {
        m_tabBarView->deleteLater();
        m_tabBarView = nullptr;
    }
    if (m_contentContainer) {
        // The tab view lives on; only its holders go.
        m_tabView->setParent(nullptr);
        m_contentContainer->deleteLater();
        m_contentContainer = nullptr;
        m_tabViewContainer = nullptr;
    }
    m_tabContentControllers.clear();
    m_emptyStateView = new EmptyDocumentStateView(m_instance, this);
    m_emptyStateView->show();
    layoutViews();
}

void DocumentViewController::layoutViews()
{
    const int leading = contentLeadingInset();
    if (m_tabBarView) {
        m_tabBarView->setGeometry(0, 0, width(), tabBarHeight);
        const int top = tabBarHeight + contentGap;
        m_contentContainer->setGeometry(leading, top, qMax(0, width() - leading - edgeInset),
                                        qMax(0, height() - top - edgeInset));
        const int clip = m_rightSidebarClip ? m_rightClipWidth : 0;
        const int containerWidth = m_contentContainer->width();
        m_tabViewContainer->setGeometry(0, 0, qMax(0, containerWidth - clip), m_contentContainer->height());
        if (m_rightSidebarClip) {
            m_rightSidebarClip->setGeometry(containerWidth - clip, 0, clip, m_contentContainer->height());
            const int panelWidth = int(m_appViewModel->rightSidebarWidth());
            // The panel keeps its width and hangs from the clip's trailing edge.
            m_rightSidebar->setGeometry(clip - panelWidth, 0, panelWidth, m_contentContainer->height());
        }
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

void DocumentViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    synchronize();
    layoutViews();
}

int DocumentViewController::rightSidebarClipWidth() const
{
    return m_rightSidebarClip ? m_rightClipWidth : 0;
}

void DocumentViewController::updateRightPanel()
{
    if (m_isAnimatingRightSidebar || !m_contentContainer || !m_tabViewContainer)
        return;
    if (m_appViewModel->isRightSidebarVisible()) {
        installRightPanel(std::nullopt);
        applyRightPanelWidth();
    } else {
        removeRightPanel();
    }
}

void DocumentViewController::installRightPanel(std::optional<int> startingWidth)
{
    if (m_rightSidebar || !m_contentContainer || !m_tabViewContainer)
        return;
    const int width = int(m_appViewModel->rightSidebarWidth());
    m_rightSidebarClip = new QWidget(m_contentContainer);
    m_rightSidebarClip->setObjectName(QStringLiteral("RightSidebarClipView"));
    m_rightSidebar = new RightSidebarContainerViewController(m_rightSidebarClip);
    m_rightSidebar->instance = m_instance;
    m_rightSidebar->appViewModel = m_appViewModel;
    m_rightSidebar->modelContainer = m_environment.objectStore;
    QPointer<DocumentViewController> self(this);
    m_rightSidebar->onWidthChange = [self](double) {
        if (self)
            self->applyRightPanelWidth();
    };
    m_rightSidebar->onClose = [self] {
        if (self && self->m_appViewModel->isRightSidebarVisible())
            self->toggleRightSidebar();
    };
    QPointer<ConnectionInstance> instance(m_instance);
    m_rightSidebar->selectedRow = [instance]() -> std::optional<QueryRowMap> {
        if (!instance || !instance->selectedTab())
            return std::nullopt;
        return instance->selectedTab()->selectedRowData();
    };
    if (m_instance)
        connect(m_instance, &ConnectionInstance::selectedTabChanged, m_rightSidebar, [this] { followSelectedRow(); });
    m_rightClipWidth = startingWidth.value_or(width);
    m_rightSidebarClip->show();
    m_rightSidebar->show();
    followSelectedRow();
    layoutViews();
}

void DocumentViewController::followSelectedRow()
{
    if (!m_rightSidebar)
        return;
    disconnect(m_selectedRowConnection);
    if (DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr)
        m_selectedRowConnection = connect(tab, &DatabaseTab::selectedRowDataChanged, m_rightSidebar,
                                          &RightSidebarContainerViewController::refreshContent);
    m_rightSidebar->refreshContent();
}

void DocumentViewController::applyRightPanelWidth()
{
    if (!m_appViewModel->isRightSidebarVisible() || !m_contentContainer || !m_rightSidebarClip)
        return;
    const int width = int(m_appViewModel->rightSidebarWidth());
    if (m_rightClipWidth == width && m_rightSidebar->width() == width)
        return;
    m_rightClipWidth = width;
    layoutViews();
}

void DocumentViewController::removeRightPanel()
{
    if (!m_rightSidebar)
        return;
    m_rightSidebar->tearDown();
    disconnect(m_selectedRowConnection);
    m_rightSidebarClip->deleteLater();
    m_rightSidebarClip = nullptr;
    m_rightSidebar = nullptr;
    m_rightClipWidth = 0;
    layoutViews();
}

void DocumentViewController::toggleRightSidebar()
{
    if (m_isAnimatingRightSidebar)
        return;
    m_appViewModel->setRightSidebarVisible(!m_appViewModel->isRightSidebarVisible());
    animateRightPanel(m_appViewModel->isRightSidebarVisible());
}

void DocumentViewController::animateRightPanel(bool in)
{
    if (!in && !m_rightSidebar)
        return;
    m_isAnimatingRightSidebar = true;
    if (in) {
        installRightPanel(0);
        if (!m_rightSidebar) {
            // Empty state: only the stored visibility changed.
            m_isAnimatingRightSidebar = false;
            return;
        }
    }
    m_rightAnimation = new QVariantAnimation(this);
    m_rightAnimation->setDuration(in ? 200 : 150);
    m_rightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_rightAnimation->setStartValue(m_rightClipWidth);
    m_rightAnimation->setEndValue(in ? int(m_appViewModel->rightSidebarWidth()) : 0);
    connect(m_rightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rightClipWidth = value.toInt();
        layoutViews();
    });
    connect(m_rightAnimation, &QVariantAnimation::finished, this, [this, in] {
        m_rightAnimation->deleteLater();
        m_rightAnimation = nullptr;
        if (!in)
            removeRightPanel();
        m_isAnimatingRightSidebar = false;
    });
    m_rightAnimation->start();
}
