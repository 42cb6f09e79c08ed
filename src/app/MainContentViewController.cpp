/*
 * Builds the content widget of a main window and paints the tinted background behind it. The
 * constructor creates the view models and the tab manager first, because the arrangement built
 * last is handed their pointers. Either arrangement gets its page from makeContentController,
 * which chooses by the tab type and by whether a connection instance is there. After that the
 * widget only reacts: a resize places the background panel and the arrangement, a show registers
 * the tab manager with the window list, and a change of appearance repaints.
 */
#include "app/MainContentViewController.h"

#include "app/BackgroundPanelView.h"
#include "app/ConnectionNotFoundView.h"
#include "app/DocumentViewController.h"
#include "app/WindowController.h"
#include "app/WindowList.h"
#include "model/AppNotification.h"
#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "model/AppViewModel.h"
#include "platform/NotificationCenter.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"
#include "ui/sidebar/NavigationSidebarViewController.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/home/HomeView.h"
#include "ui/kit/BandedFill.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/NotebookViewController.h"

#include <QPainter>
#include <QVBoxLayout>

// Both environments are kept by reference and must outlive this widget. The instance and the
// window may be null; they are held in QPointers, which also turn null when the object is
// destroyed, so later code checks them before use.
MainContentViewController::MainContentViewController(const ApplicationEnvironment &environment,
                                                     const InterfaceEnvironment &interface, const TabType &tabType,
                                                     ConnectionInstance *instance, QWidget *window)
    : m_environment(environment), m_interface(interface), m_tabType(tabType), m_instance(instance), m_window(window)
{
    setObjectName(QStringLiteral("MainContentViewController"));
    m_appViewModel = new AppViewModel(environment.userDefaults, this);
    SidebarWindowActions actions;
    // The callbacks capture the addresses of the environments and not this controller, so they
    // depend only on the environments staying alive.
    const ApplicationEnvironment *application = &environment;
    const InterfaceEnvironment *shell = &interface;
    actions.showOrOpenWindow = [application, shell](const TabType &type) {
        WindowController::showOrOpenWindow(*application, *shell, type);
    };
    actions.openWindowTab = [application, shell](const TabType &type, ConnectionInstance *opened) {
        WindowController::openWindowTab(*application, *shell, type, opened);
    };
    actions.closeNotebookWindow = [shell](const QUuid &id) {
        WindowController::closeNotebookWindow(*shell->windowList, id);
    };
    // Walks from the widget up through its parents and answers for the first one that has a
    // registered controller. A null widget, or one below no registered window, gives nullopt.
    actions.tabTypeOfWindow = [shell](const QWidget *widget) -> std::optional<TabType> {
        // A page's controller is registered for the page's window object.
        for (const QWidget *at = widget; at; at = at->parentWidget())
            if (const WindowController *controller = shell->windowList->controllerFor(at))
                return controller->tabType();
        return std::nullopt;
    };
    m_sidebarViewModel = new SidebarViewModel(environment.connectionService, instance, std::move(actions), this);
    m_tabManager = new TabManager(tabType, instance, this);

    if (window)
        WindowReader::markAsWindow(window);
    // Made before the arrangement, since Qt stacks a later sibling above an earlier one and the
    // panel has to lie behind the content.
    m_backgroundPanel =
        new BackgroundPanelView(!(tabType.kind == TabType::Kind::connection), *m_environment.notifications, this);
    m_backgroundPanel->setWindowObject(window);
    if ((tabType.kind == TabType::Kind::connection))
        buildSplitArrangement();
    else
        buildFixedArrangement();
    // paintEvent picks its colours anew each time, so a scheduled repaint is enough to follow the
    // new appearance.
    m_environment.notifications->observe(this, AppNotification::appAppearanceDidChange,
                                         [this](const QVariantMap &) { update(); });
}

// Needs the view models and the tab manager to exist, as it passes them on. A connection tab
// without an instance gets the not-found view and a kind outside the switch an empty widget, so
// the result is never null.
QWidget *MainContentViewController::makeContentController()
{
    ViewEnvironment environment{m_instance, m_appViewModel, m_sidebarViewModel, m_tabManager, std::nullopt,
                                &m_environment, &m_interface};
    if (m_instance)
        environment.currentDatabaseType = m_instance->connection()->databaseType();
    switch (m_tabType.kind) {
    case TabType::Kind::connection:
        if (m_instance)
            return new DocumentViewController(m_environment, m_interface, m_instance, m_appViewModel,
                                              m_sidebarViewModel, m_tabManager, m_window);
        return new ConnectionNotFoundView(*m_environment.notifications);
    case TabType::Kind::notebook: {
        auto *models = new NotebookTabModels(m_tabType.id, m_environment);
        // Loaded before the view controller is built, so its constructor already meets the loaded
        // models.
        models->load();
        return new NotebookViewController(models, m_environment);
    }
    case TabType::Kind::home: {
        auto *padded = new QWidget;
        auto *layout = new QVBoxLayout(padded);
        layout->setContentsMargins(0, 50, 0, 0);
        layout->addWidget(new HomeView(environment));
        return padded;
    }
    }
    return new QWidget;
}

// Puts the rail and the connection details into one container, which becomes the sidebar side of
// the split. The split controller itself is stored as m_arrangement, so resizeEvent can treat both
// arrangements alike.
void MainContentViewController::buildSplitArrangement()
{
    m_rail = new NavigationSidebarViewController(*m_environment.notifications);
    m_rail->sidebarViewModel = m_sidebarViewModel;
    m_rail->userDefaults = m_environment.userDefaults;
    m_rail->sidebarItems = m_environment.sidebarItems;
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("SidebarContainerViewController"));
    m_rail->setParent(container);
    m_rail->setGeometry(0, 0, NavigationSidebarViewController::railWidth, 0);
    if (m_instance) {
        ViewEnvironment environment{m_instance, m_appViewModel, m_sidebarViewModel, m_tabManager, std::nullopt,
                                    &m_environment, &m_interface};
        auto *details = new ConnectionDetailsSidebarViewController(environment, container);
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_rail);
        auto *column = new QVBoxLayout;
        // The margin sits on this column and not on the container, so the details start 50 pixels
        // down while the rail still reaches the top edge.
        column->setContentsMargins(0, 50, 0, 0);
        column->addWidget(details);
        layout->addLayout(column, 1);
    } else {
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_rail);
        // With no details to show, the stretch takes up the width that the rail leaves.
        layout->addStretch(1);
    }
    m_content = makeContentController();
    SidebarSplitViewController::Configuration configuration;
    configuration.minWidth = sidebarMinimumWidth;
    configuration.startsCollapsed = false;
    configuration.widthPersistenceKey = sidebarWidthKey;
    m_splitViewController = new SidebarSplitViewController(
        container, m_content, configuration, m_environment.userDefaults, *m_environment.notifications, this);
    m_splitViewController->setWindowObject(m_window);
    m_arrangement = m_splitViewController;
}

// The page has stretch factor 1 and takes the width beside the rail. No split controller is made
// here, so splitViewController() returns null for these windows.
void MainContentViewController::buildFixedArrangement()
{
    m_arrangement = new QWidget(this);
    auto *layout = new QHBoxLayout(m_arrangement);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rail = new NavigationSidebarViewController(*m_environment.notifications, m_arrangement);
    m_rail->sidebarViewModel = m_sidebarViewModel;
    m_rail->userDefaults = m_environment.userDefaults;
    m_rail->sidebarItems = m_environment.sidebarItems;
    m_content = makeContentController();
    layout->addWidget(m_rail);
    layout->addWidget(m_content, 1);
}

int MainContentViewController::tintLayerCount() const
{
    // The material fill at the bottom is not counted. The result is 3 while the instance lives and
    // drops to 2 once its QPointer has cleared.
    return 2 + (m_instance ? 1 : 0);
}

void MainContentViewController::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    // The sidebar material, then the base, sheen and connection tint layers.
    fillRectInBands(painter, rect(), SystemColors::color(NamedTint::sidebarMaterial, dark));
    // Multiply can only darken what lies below, which suits the light appearance; in the dark one
    // the base layer is blended normally.
    if (!dark)
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    fillRectInBands(painter, rect(), SystemColors::color(NamedTint::windowBaseLayer, dark));
    // The sheen is blended normally in both appearances, so the mode set for the base layer must
    // be undone first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillRectInBands(painter, rect(), SystemColors::color(NamedTint::windowSheen, dark));
    if (m_instance) {
        QColor tint = SystemColors::connectionColor(m_instance->connection()->color());
        // Over an opaque backdrop in the dark appearance, a channel of 40 under a tint of 240
        // becomes 40 × 0.9 + 240 × 0.1 = 60. In the light one multiply mixes in only 8 percent, so
        // 250 under 100 becomes about 238.
        tint.setAlphaF(dark ? 0.1 : 0.08);
        if (!dark)
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        fillRectInBands(painter, rect(), tint);
    }
}

void MainContentViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel and the arrangement overlap fully and no layout manages them, so both get the
    // whole area here and the panel is pushed to the back again.
    m_backgroundPanel->setGeometry(rect());
    m_arrangement->setGeometry(rect());
    m_backgroundPanel->lower();
}

void MainContentViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs at every show and not just the first, so a window that is hidden and shown again is
    // registered again with the same manager.
    if (m_window)
        m_interface.windowList->registerTabManager(m_window, m_tabManager);
}
