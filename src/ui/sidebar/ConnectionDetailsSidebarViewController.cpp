/*
 * Builds the sidebar column of a connection window and keeps it in step with two sources: the view
 * model, which picks tables or history and toggles search, and the connection instance, whose
 * readiness decides whether a database sheet is open. A mode change destroys the old content and
 * builds the new one, while the header, toggle and separator stay for the sidebar's life.
 * Readiness changes and each show go through one coalesced pass that opens or closes the sheet. A
 * database picked there runs through the collection loader, and the sheet closes only when
 * readiness reports the result. Connecting starts once, after the first show.
 */
#include "services/ApplicationEnvironment.h"
#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"

#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "services/ConnectionService.h"
#include "ui/sidebar/header/DatabaseHeader.h"
#include "ui/sidebar/header/SearchInput.h"
#include "ui/kit/FloatingPanel.h"
#include "ui/sidebar/ConnectionNameHeaderView.h"
#include "ui/sidebar/DatabaseListViewController.h"
#include "ui/sidebar/QueryHistoryListViewController.h"
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"
#include "ui/sidebar/SidebarViewModeToggle.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/tabs/DatabaseSelectorModal.h"
#include "services/DatabaseService.h"

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcConnectionSidebar, "tavo.sidebar", QtInfoMsg)

namespace {

// Switches the database, then loads its collections. The parameters are taken by value because a
// coroutine keeps them in its own frame across suspensions, where a reference to the caller's
// argument could dangle.
QCoro::Task<void> selectDatabase(QPointer<ConnectionInstance> instance, DatabaseWrapper database,
                                 SidebarCollectionLoadCoordinator::Cancelled cancelled)
{
    if (!instance)
        co_return;
    try {
        auto switching = instance->databaseService()->switchDatabase(database);
        co_await std::move(switching);
        // The instance can be destroyed and the load cancelled while the switch is suspended, so
        // both are tested again before the instance is used.
        if (!instance || *cancelled)
            co_return;
        // The schema is read after the switch has finished, so it is the one the service reports
        // for the new database and not for the one before it.
        auto load = instance->loadCollections(instance->databaseService()->currentSchema());
        co_await std::move(load);
    } catch (const std::exception &error) {
        // The exception ends here either way: a cancelled run stays silent, as its outcome no
        // longer matters, and any other failure is only logged.
        if (!*cancelled)
            qCInfo(lcConnectionSidebar) << "Failed to select database:" << error.what();
    }
}

} // namespace

// The order matters: the instance is resolved first because the child views take it, the loader
// exists before the database header that receives it, and the containers and the fade exist before
// the three calls at the end, which fill and use them.
ConnectionDetailsSidebarViewController::ConnectionDetailsSidebarViewController(const ViewEnvironment &environment,
                                                                               QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("ConnectionDetailsSidebarViewController"));
    // Together with the zero size hints this keeps long names or wide content from pushing the
    // sidebar wider; whatever holds the sidebar decides its size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    SidebarViewModel *viewModel = environment.sidebarViewModel;
    // The view model's instance is the window's own; the environment's is the fallback.
    m_instance = viewModel && viewModel->windowConnectionInstance() ? viewModel->windowConnectionInstance()
                                                                     : environment.instance;
    m_collectionLoader = new SidebarCollectionLoadCoordinator(this);

    m_nameHeaderView =
        new ConnectionNameHeaderView(m_instance, viewModel, *m_environment.application->notifications, this);
    auto *controlsRow = new QWidget(this);
    controlsRow->setObjectName(QStringLiteral("DatabaseControlsRow"));
    auto *controls = new QHBoxLayout(controlsRow);
    controls->setContentsMargins(4, 0, 2, 4);
    controls->setSpacing(4);
    m_databaseHeader = new DatabaseHeader(m_instance, viewModel, m_collectionLoader,
                                          *m_environment.application->notifications, controlsRow);
    m_viewModeToggle = new SidebarViewModeToggle(viewModel, controlsRow);
    // The header takes all the spare width of the row and the toggle keeps its own.
    controls->addWidget(m_databaseHeader, 1);
    controls->addWidget(m_viewModeToggle, 0, Qt::AlignVCenter);
    m_searchHost = new QWidget(this);
    m_searchHost->setObjectName(QStringLiteral("SearchInputHost"));
    auto *searchLayout = new QVBoxLayout(m_searchHost);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_softSeparator = new SoftSeparator(this);
    m_softSeparator->setFixedHeight(1);
    // The separator is faded and not hidden, so its one-pixel row stays in the layout and the
    // content below doesn't jump when scrolling starts. Opacity 0 matches the initial false of
    // m_separatorVisible.
    m_separatorOpacity = new QGraphicsOpacityEffect(m_softSeparator);
    m_separatorOpacity->setOpacity(0);
    m_softSeparator->setGraphicsEffect(m_separatorOpacity);
    m_separatorFade = new QPropertyAnimation(m_separatorOpacity, "opacity", this);
    m_separatorFade->setDuration(150);
    m_separatorFade->setEasingCurve(QEasingCurve::OutCubic);
    m_contentContainer = new QWidget(this);
    m_contentContainer->setObjectName(QStringLiteral("SidebarContentContainer"));
    auto *contentLayout = new QVBoxLayout(m_contentContainer);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 10);
    layout->setSpacing(0);
    layout->addWidget(m_nameHeaderView);
    layout->addWidget(controlsRow);
    layout->addWidget(m_searchHost);
    layout->addWidget(m_softSeparator);
    layout->addSpacing(4);
    layout->addWidget(m_contentContainer, 1);
    m_nameHeaderView->setFixedHeight(56);

    // Content comes before observation, so the first readiness decision is made on a sidebar that
    // is already complete.
    installContent();
    applySearchVisibility();
    startObserving();
}

// The sheet is a child of the window, not of the sidebar, so it has to be deleted here. The flag
// is cleared first because deleting the sheet emits destroyed, which calls databaseSelectorClosed
// on this half-finished object; with the flag down that call returns at once.
ConnectionDetailsSidebarViewController::~ConnectionDetailsSidebarViewController()
{
    m_isPresentingDatabaseSelector = false;
    if (m_selectorSheet)
        delete m_selectorSheet.data();
}

DatabaseListViewController *ConnectionDetailsSidebarViewController::listViewController() const
{
    return m_listViewController;
}

QueryHistoryListViewController *ConnectionDetailsSidebarViewController::historyViewController() const
{
    return m_historyViewController;
}

// - Content

void ConnectionDetailsSidebarViewController::installContent()
{
    // Both are deleted at once, not later, so the container holds a single view when the new one
    // is added. The QPointers turn null by themselves, which is how the accessors report the view
    // that isn't installed; on the first call both are null and nothing happens.
    delete m_listViewController.data();
    delete m_historyViewController.data();
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    QWidget *content = nullptr;
    if (viewModel && viewModel->sidebarViewMode() == SidebarViewMode::history) {
        // Only the tables list reports scrolling, so a separator left on by a scrolled list would
        // stay on over the history unless it is turned off here.
        setSeparatorVisible(false);
        m_historyViewController = new QueryHistoryListViewController(
            m_instance, *m_environment.application->notifications, m_contentContainer);
        content = m_historyViewController;
    } else {
        m_listViewController = new DatabaseListViewController(
            m_instance, viewModel, *m_environment.application->notifications, m_contentContainer);
        QPointer<ConnectionDetailsSidebarViewController> self(this);
        m_listViewController->onScrolledFromTopChanged = [self](bool scrolled) {
            if (self)
                self->setSeparatorVisible(scrolled);
        };
        // Hover is passed on only when it changes, so a list built while the pointer is already
        // inside has to be told the current state.
        m_listViewController->setSidebarHovered(m_isSidebarHovered);
        content = m_listViewController;
    }
    m_contentContainer->layout()->addWidget(content);
    // A child added to a parent that is already on screen starts hidden, so a swap at run time
    // needs the explicit show.
    content->show();
}

// The field exists only when there is a view model, search is on and the mode is tables. Switching
// to history with search on removes it and collapses its host to 0; switching back with search
// still on builds a new one.
void ConnectionDetailsSidebarViewController::applySearchVisibility()
{
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    const bool show = viewModel && viewModel->isSearchVisible() && viewModel->sidebarViewMode() == SidebarViewMode::tables;
    // A fresh field each time, as the focus state starts over.
    delete m_searchInput;
    // This is a plain pointer, so it is cleared by hand; otherwise searchInput() would return a
    // deleted widget and the next pass would delete it twice.
    m_searchInput = nullptr;
    if (show) {
        m_searchInput = new SearchInput(viewModel, m_searchHost);
        m_searchHost->layout()->addWidget(m_searchInput);
        // The pass made from the constructor runs before the sidebar is visible, so a search that
        // is already on doesn't take the focus then.
        if (isVisible())
            m_searchInput->field()->setFocus(Qt::ShortcutFocusReason);
    }
    m_searchHost->setFixedHeight(show ? 40 : 0);
    m_searchHost->setVisible(show);
}

int ConnectionDetailsSidebarViewController::searchInputHeight() const
{
    // isVisibleTo asks whether the host would show if the sidebar did, so the answer doesn't
    // depend on the sidebar itself being on screen.
    return m_searchHost->isVisibleTo(this) ? m_searchHost->height() : 0;
}

// Fades from the opacity reached so far, not from the opposite end. Hiding at 0.6 during a fade-in
// runs from 0.6 to 0 in 150 ms, so a quick reversal doesn't flash. Repeated calls with the same
// value leave a running fade alone.
void ConnectionDetailsSidebarViewController::setSeparatorVisible(bool visible)
{
    if (visible == m_separatorVisible)
        return;
    m_separatorVisible = visible;
    m_separatorFade->stop();
    m_separatorFade->setStartValue(m_separatorOpacity->opacity());
    m_separatorFade->setEndValue(visible ? 1.0 : 0.0);
    m_separatorFade->start();
}

// Gives the value the fade is heading for, not the one on screen: it is 1.0 as soon as showing
// begins, while the effect is still near 0.
qreal ConnectionDetailsSidebarViewController::separatorOpacity() const
{
    return m_separatorVisible ? 1.0 : 0.0;
}

void ConnectionDetailsSidebarViewController::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    sidebarHoverChanged(true);
}

void ConnectionDetailsSidebarViewController::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    sidebarHoverChanged(false);
}

// The flag is kept even when there is no list to tell, as in history mode, because installContent
// hands it to the next list.
void ConnectionDetailsSidebarViewController::sidebarHoverChanged(bool hovered)
{
    if (hovered == m_isSidebarHovered)
        return;
    m_isSidebarHovered = hovered;
    if (m_listViewController)
        m_listViewController->setSidebarHovered(hovered);
    if (m_databaseHeader)
        m_databaseHeader->setSidebarHovered(hovered);
}

// - Observation and the database selector

void ConnectionDetailsSidebarViewController::startObserving()
{
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    if (viewModel) {
        // Search visibility depends on the mode as well, so it is worked out again after each
        // content swap.
        connect(viewModel, &SidebarViewModel::sidebarViewModeChanged, this, [this] {
            installContent();
            applySearchVisibility();
        });
        connect(viewModel, &SidebarViewModel::isSearchVisibleChanged, this,
                &ConnectionDetailsSidebarViewController::applySearchVisibility);
    }
    if (m_instance) {
        // The decision is scheduled and not taken inside the signal, so a status change and a
        // database change in the same turn lead to one decision on the state after both.
        const auto readinessChanged = [this] { m_selectorPresentationPass.schedule(); };
        connect(m_instance, &ConnectionInstance::connectionStatusChanged, this, readinessChanged);
        connect(m_instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this, readinessChanged);
    }
    // The sheet is decided on the readiness the sidebar starts with too.
    updateDatabaseSelectorPresentation();
}

// Opens the sheet while a database is needed, and closes it in every other state. Leaving the
// needy state also forgets an earlier dismissal: after the user turns the sheet down, it stays
// away until readiness has changed to something else and come back.
void ConnectionDetailsSidebarViewController::updateDatabaseSelectorPresentation()
{
    if (!m_instance)
        return;
    if (m_instance->readiness().kind == ConnectionReadiness::Kind::needsDatabaseSelection) {
        if (!m_isPresentingDatabaseSelector && !m_userDismissedDatabaseSelector)
            presentDatabaseSelector();
        return;
    }
    m_userDismissedDatabaseSelector = false;
    if (m_selectorSheet) {
        // Closing a visible dialog emits finished before close() returns, so the flag covers
        // exactly that call and keeps databaseSelectorClosed from counting it as the user's
        // refusal.
        m_closingSelectorForReadiness = true;
        m_selectorSheet->close();
        m_closingSelectorForReadiness = false;
    }
}

void ConnectionDetailsSidebarViewController::presentDatabaseSelector()
{
    // A sheet needs a window to hang on; the first show decides again.
    if (!m_instance || window() == this || !isVisible())
        return;
    auto *sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("DatabaseSelectorSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself after closing and the QPointer then reads null, so each
    // presentation builds a new sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(450, 560);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *modal = new DatabaseSelectorModal(m_instance->databaseService(), m_instance->connection()->databaseType(),
                                            m_instance, *m_environment.application->notifications, sheet);
    layout->addWidget(modal);
    QPointer<ConnectionDetailsSidebarViewController> self(this);
    // Picking a database leaves the sheet open: it starts the load and nothing else here.
    modal->onSelection = [self](const DatabaseWrapper &database) {
        if (self)
            self->handleDatabaseSelection(database);
    };
    // Marks the prompt as turned down without closing the sheet, so later passes don't put up
    // another one while a database is still missing.
    modal->onCreateNew = [self] {
        if (self)
            self->m_userDismissedDatabaseSelector = true;
    };
    modal->onCancel = [self] {
        if (self)
            self->dismissDatabaseSelector();
    };
    // finished covers an ordinary close, destroyed covers a sheet deleted along with its window.
    // When both arrive, the second finds m_isPresentingDatabaseSelector already false and does
    // nothing.
    connect(sheet, &QDialog::finished, this, &ConnectionDetailsSidebarViewController::databaseSelectorClosed);
    connect(sheet, &QObject::destroyed, this, &ConnectionDetailsSidebarViewController::databaseSelectorClosed);
    m_selectorSheet = sheet;
    m_isPresentingDatabaseSelector = true;
    sheet->open();
}

void ConnectionDetailsSidebarViewController::dismissDatabaseSelector()
{
    if (m_selectorSheet)
        m_selectorSheet->close();
}

// Runs its body once per sheet. For example, Cancel with readiness still at needsDatabaseSelection
// sets the dismissed flag, and the next pass then presents nothing.
void ConnectionDetailsSidebarViewController::databaseSelectorClosed()
{
    if (!m_isPresentingDatabaseSelector)
        return;
    m_isPresentingDatabaseSelector = false;
    // The user turned the sheet down while the connection still needs a database.
    if (!m_closingSelectorForReadiness && m_instance
        && m_instance->readiness().kind == ConnectionReadiness::Kind::needsDatabaseSelection)
        m_userDismissedDatabaseSelector = true;
}

void ConnectionDetailsSidebarViewController::handleDatabaseSelection(const DatabaseWrapper &database)
{
    // The work captures a guarded copy of the instance and not the sidebar, so it doesn't depend
    // on this object while it runs.
    QPointer<ConnectionInstance> instance = m_instance;
    // The sheet goes away through readiness once the database is connected.
    m_collectionLoader->load([instance, database](SidebarCollectionLoadCoordinator::Cancelled cancelled) {
        return selectDatabase(instance, database, cancelled);
    });
}

// - Connecting

void ConnectionDetailsSidebarViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Connecting is started once in the sidebar's life, so hiding and showing it again doesn't
    // reconnect. The selector pass runs on every show, because presentDatabaseSelector gives up
    // while the sidebar is hidden.
    if (!m_connectTaskStarted) {
        m_connectTaskStarted = true;
        // After the window is on screen, so code that connects the instance right after opening
        // the window gets there first and this attempt simply joins it.
        QTimer::singleShot(0, this, &ConnectionDetailsSidebarViewController::startConnectTask);
    }
    m_selectorPresentationPass.schedule();
}

// The target is looked up now and not taken from the constructor, since the view model may have
// gained an instance meanwhile. The window's own instance comes first, then the service's active
// one, then the one the sidebar was built with; with none of them nothing happens.
void ConnectionDetailsSidebarViewController::startConnectTask()
{
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    QPointer<ConnectionInstance> target = viewModel ? viewModel->windowConnectionInstance() : nullptr;
    if (!target && viewModel && viewModel->connectionService())
        target = viewModel->connectionService()->activeConnectionInstance();
    if (!target)
        target = m_instance;
    if (target)
        target->connectInBackground();
}
