/*
 * Drives one main window from its lazy creation to its tear-down, and holds the static functions
 * that find, open, order and switch such windows. window() builds the window and enters the
 * controller in the shared window list; showOrOpenWindow searches that list by tab type first, so
 * something already on show is raised instead of opened twice. Window callbacks, notifications and
 * an application-wide event filter lead back into the controller until tearDown cuts them off and
 * schedules its deletion. For Convex connections it also keeps an environment menu, filled from
 * the connection instance, whose choices open further connection windows.
 */
#include "app/WindowController.h"

#include "ui/kit/KeyShortcuts.h"
#include "app/MainContentViewController.h"
#include "app/WindowFrameRules.h"
#include "app/WindowList.h"
#include "app/WindowTabGroup.h"
#include "app/WindowToolbar.h"
#include "app/ConnectionNotFoundView.h"
#include "model/AppNotification.h"
#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "services/ApplicationEnvironment.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnedSleep.h"
#include "platform/UserDefaults.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ConnectionService.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/tabs/TabBarView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCollator>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QTimer>

#include <QToolButton>

Q_LOGGING_CATEGORY(lcWindow, "tavo.window", QtInfoMsg)

namespace {

void closeNonHomeTabs(TabManager *tabManager)
{
    // The ids are collected first, so the walk over tabs() is finished before closeTab changes the
    // set.
    QList<QUuid> ids;
    for (const TavoTab &tab : tabManager->tabs())
        if (tab.type.kind != TabType::Kind::home)
            ids.append(tab.id);
    for (const QUuid &id : ids)
        tabManager->closeTab(id);
}

bool isInside(const QObject *object, const QWidget *window)
{
    // The walk starts at the object itself, so a window counts as inside itself; a null object
    // gives false.
    for (const QObject *o = object; o; o = o->parent())
        if (o == window)
            return true;
    return false;
}

} // namespace

WindowController::WindowController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                                   const TabType &tabType, ConnectionInstance *instance)
    : m_environment(environment), m_interface(interface), m_windows(*interface.windowList), m_tabType(tabType),
      m_instance(instance)
{
}

WindowController::~WindowController()
{
    // Covers a controller destroyed without tearDown, which otherwise has already removed the
    // filter. qApp is null once the application object is gone.
    if (m_monitorInstalled && qApp)
        qApp->removeEventFilter(this);
}

ConnectionInstance *WindowController::connectionInstance() const
{
    // The instance is owned by the connection service; we only follow it.
    return m_instance.data();
}

TitlebarTabsWindow *WindowController::window()
{
    // tearDown clears m_window, so without the m_tornDown test a late call would build a second
    // window. Callers must therefore expect null.
    if (!m_window && !m_tornDown)
        configureWindow();
    return m_window;
}

QString WindowController::windowTitle() const
{
    // Each kind falls back to a generic title: a connection when its instance or connection is
    // missing, a notebook when the lookup function is unset or finds no title.
    switch (m_tabType.kind) {
    case TabType::Kind::connection:
        if (ConnectionInstance *instance = connectionInstance())
            if (Connection *connection = instance->connection())
                return connection->name();
        return QStringLiteral("Connection");
    case TabType::Kind::notebook:
        if (m_environment.notebookTitle)
            if (auto title = m_environment.notebookTitle(m_tabType.id))
                return *title;
        return QStringLiteral("Notebook");
    case TabType::Kind::home:
        break;
    }
    return QStringLiteral("Home");
}

QStringList WindowController::toolbarItemIdentifiers() const
{
    if (!(m_tabType.kind == TabType::Kind::connection))
        return {};
    if (ConnectionInstance *instance = connectionInstance())
        if (Connection *connection = instance->connection())
            if (connection->databaseType() == DatabaseType::convex)
                return {WindowToolbar::sidebarItemIdentifier, WindowToolbar::environmentItemIdentifier};
    return {WindowToolbar::sidebarItemIdentifier};
}

void WindowController::configureWindow()
{
    auto *window = new TitlebarTabsWindow(m_windows);
    // Stored before the content is built, so a call to window() from then on returns this window
    // instead of configuring another.
    m_window = window;
    window->setObjectName(QStringLiteral("TitlebarTabsWindow"));
    window->setWindowTitle(windowTitle());
    window->setContentWidget(
        new MainContentViewController(m_environment, m_interface, m_tabType, connectionInstance(), window));

    m_toolbar = new WindowToolbar(toolbarItemIdentifiers(), window);
    m_toolbar->move(58, 11);
    m_toolbar->adjustSize();
    // The toolbar floats over the content as a child of the window, so it has to be raised above
    // the content widget set before it.
    m_toolbar->raise();
    if (auto *button = m_toolbar->sidebarButton())
        connect(button, &QAbstractButton::clicked, this, [this] { toggleSidebar(); });

    // From here the static functions can find this controller by its window; forget in tearDown
    // undoes it.
    m_windows.setController(window, this);

    // The document strip closes its selected tab first; the page closes only without tabs.
    window->onCloseShortcut = [this] {
        // A strip that closed a tab ends the matter. With no strip, or no tab it could close, the
        // connection itself is considered next.
        if (TabBarView *strip = m_window ? m_window->findChild<TabBarView *>() : nullptr; strip && strip->closeSelectedTab())
            return true;
        return closeConnectionIfNoTabs();
    };
    window->onWillClose = [this] { tearDown(); };
    window->onFrameChanged = [this] { saveWindowFrame(); };
    // Captures the notification center rather than this, so the callback does not depend on the
    // controller.
    window->onDidBecomeMain = [notifications = m_environment.notifications] {
        notifications->post(AppNotification::tabDidChange);
    };

    installObservers();
    // The flag pairs installing with removing: tearDown clears it, and the destructor then has
    // nothing left to remove.
    if (!m_monitorInstalled) {
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
}

void WindowController::installObservers()
{
    if (!connectionInstance())
        return;
    // These notifications are shared by all connections, so only those whose object is this
    // window's instance count. They go through the coalesced call, while the direct signals
    // further down rebuild at once.
    const auto refresh = [this](const QVariantMap &info) {
        if (info.value(AppNotification::Key::object).value<QObject *>() == m_instance.data())
            m_environmentMenuRebuild.schedule();
    };
    m_environment.notifications->observe(this, AppNotification::databasesUpdated, refresh);
    m_environment.notifications->observe(this, AppNotification::connectedDatabaseChanged, refresh);
    if (ConnectionInstance *instance = connectionInstance()) {
        connect(instance, &ConnectionInstance::databasesChanged, this, &WindowController::rebuildEnvironmentMenu);
        connect(instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this,
                &WindowController::rebuildEnvironmentMenu);
    }
    // Fills the menu for the first time; the connections above only react to changes.
    rebuildEnvironmentMenu();
}

QStringList WindowController::environmentEntries() const
{
    QStringList names;
    if (ConnectionInstance *instance = connectionInstance())
        for (const DatabaseWrapper &database : instance->databases())
            names.append(database.name);
    // The instance's own list keeps its order; the menu sorts.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Lower-casing both sides makes the order ignore case, so "alpha", "Beta", "gamma" stay in
        // that order whatever their capitals.
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    return names;
}

void WindowController::rebuildEnvironmentMenu()
{
    // The button is missing in windows that have no environment item, and m_toolbar is null after
    // tearDown, so a rebuild arriving then ends here.
    QToolButton *button = m_toolbar ? m_toolbar->environmentButton() : nullptr;
    ConnectionInstance *instance = connectionInstance();
    if (!button || !instance)
        return;
    const auto connected = instance->databaseService()->connectedDatabase();
    // The title also carries the refreshing state, so a change of isRefreshingDeployments shows
    // only after a rebuild.
    m_toolbar->setEnvironmentTitle(connected ? connected->name : tr("Select Environment"), isRefreshingDeployments);
    auto *menu = new QMenu(button);
    menu->addSection(tr("Switch Environment").toUpper());
    const QStringList entries = environmentEntries();
    if (entries.isEmpty())
        menu->addAction(tr("No environments available"))->setEnabled(false);
    for (const QString &name : entries) {
        QAction *toggle = menu->addAction(name);
        toggle->setCheckable(true);
        // Set before the signal is connected; the other way round, marking the current entry would
        // itself call selectEnvironment on every rebuild.
        toggle->setChecked(connected && connected->name == name);
        connect(toggle, &QAction::toggled, this, [this, name](bool on) {
            // Turning the current entry off does nothing.
            if (on)
                selectEnvironment(name);
        });
    }
    menu->addSeparator();
    menu->addAction(tr("Refresh"), this, [this] { refreshDeployments(); });
    // QToolButton does not delete the menu it is given, so without this each rebuild would leave
    // an old menu behind as a child of the button. On the first build the pointer is null and the
    // delete does nothing.
    delete button->menu();
    button->setMenu(menu);
}

// Works in two stages, each with its own wait: fetch the deployments and replace the instance's
// list, then fetch the connection text and store it in the keychain. A failure in the first stage
// skips the second.
QCoro::Task<> WindowController::refreshDeployments()
{
    // Controller and instance can each vanish during a wait, independently of one another, so both
    // are followed by QPointer and tested again after it.
    QPointer<WindowController> self(this);
    QPointer<ConnectionInstance> instance(connectionInstance());
    if (!instance)
        co_return;
    isRefreshingDeployments = true;
    rebuildEnvironmentMenu();
    // Stays empty when the fetch throws, which keeps "no answer" apart from an empty list: the
    // first leaves the old entries, the second replaces them.
    std::optional<QList<DatabaseWrapper>> deployments;
    try {
        // Bound first: GCC 12 destroys the temporaries of a co_await expression twice.
        auto refreshing = instance->databaseService()->refreshConvexDeployments();
        deployments = co_await std::move(refreshing);
    } catch (const std::exception &error) {
        // Shown nowhere: the list stays as it was.
        qCInfo(lcWindow) << "Failed to refresh deployments:" << error.what();
    }
    if (!self)
        co_return;
    if (deployments && instance)
        instance->replaceDatabases(*deployments);
    // Reset after success and failure alike, and before the rebuild, which reads it for the title.
    self->isRefreshingDeployments = false;
    self->rebuildEnvironmentMenu();
    if (!deployments || !instance)
        co_return;
    // The stored connection text keeps the refreshed deployment list.
    auto writingText = instance->databaseService()->convexAccessTokenWithMetadata();
    const std::optional<QString> text = co_await std::move(writingText);
    // From here on only the instance is used, so the text is still stored if the window was closed
    // during the second wait.
    if (!text || !instance || !instance->environment().keychain)
        co_return;
    const KeychainResult stored = instance->connection()->setPassword(*instance->environment().keychain, *text);
    if (!stored)
        qCWarning(lcWindow) << "Could not store the refreshed Convex connection text:" << stored.errorMessage;
}

// The name is taken by value because the coroutine can outlast the menu entry whose lambda passed
// it in.
QCoro::Task<> WindowController::selectEnvironment(QString name)
{
    ConnectionInstance *instance = connectionInstance();
    if (!instance)
        co_return;
    // This controller may be gone after the wait; the service is not.
    const QPointer<ConnectionService> service = m_environment.connectionService;
    const std::optional<QUuid> id = service->openConnection(instance, name);
    if (!id)
        co_return;
    // Built before the wait, while the instance is known to exist. Connection "Shop" with
    // environment "dev" gives the two names joined by a spaced dash.
    const QString title = instance->connection()->name() + QStringLiteral(" \u2013 ") + name;
    showOrOpenWindow(m_environment, m_interface, TabType::connection(*id));
    // When the title cannot be set yet, there is one more attempt after 100 ms and then no further
    // one. After the wait only the locals service, id and title are used.
    if (!service->updateWindowTitle(*id, title)) {
        const bool timeIsUp = co_await sleepUnlessGone(service, std::chrono::milliseconds(100));
        if (timeIsUp && service)
            service->updateWindowTitle(*id, title);
    }
}

void WindowController::showWindow()
{
    TitlebarTabsWindow *w = window();
    if (!w)
        return;
    // Runs only for a window without a group. The order counts: restoreWindowFrame returns without
    // effect until addWindow has given the window its group, and the frame should be in place
    // before the group is shown.
    if (!w->tabGroup()) {
        auto *group = new WindowTabGroup(m_interface);
        group->addWindow(w);
        restoreWindowFrame();
        group->show();
    }
    w->raiseAndActivate();
}

void WindowController::restoreWindowFrame()
{
    if (!m_window || !m_window->tabGroup())
        return;
    UserDefaults &defaults = *m_environment.userDefaults;
    const QList<QRect> screens = WindowFrameRules::screenVisibleFrames();
    const auto main = WindowFrameRules::mainScreenVisibleFrame();
    QRect frame;
    // Tries the current key, then the legacy key, then the default frame. Both stored frames are
    // fitted to the present screens, since the one they were saved on may be gone or have changed
    // size.
    if (auto saved = WindowFrameRules::parseFrameString(defaults.stringValue(frameAutosaveName))) {
        frame = WindowFrameRules::fitFrameToScreen(*saved, screens, main);
    } else if (auto legacy = WindowFrameRules::parseFrameString(defaults.stringValue(legacyFrameKey))) {
        frame = WindowFrameRules::fitFrameToScreen(*legacy, screens, main);
        // The legacy value is used once: its key goes away here, and the write at the end stores
        // the frame under the current key.
        defaults.remove(legacyFrameKey);
    } else {
        frame = WindowFrameRules::defaultWindowFrame(main);
    }
    m_window->setFrame(frame);
    defaults.set(frameAutosaveName, WindowFrameRules::frameString(frame));
}

void WindowController::saveWindowFrame()
{
    // Frame changes of a window that has no group yet are ignored, so its geometry before
    // showWindow does not replace the saved frame. Nothing is saved during tear-down either.
    if (!m_window || !m_window->tabGroup() || m_tornDown)
        return;
    m_environment.userDefaults->set(frameAutosaveName, WindowFrameRules::frameString(m_window->frame()));
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees every event of every widget, so the cheap type
    // test comes first. Each live controller has its own filter; the active and inside tests leave
    // the key to the one whose window holds the receiver. Returning true keeps the key from the
    // widget.
    if (event->type() == QEvent::KeyPress && m_window && m_window->isActive() && isInside(watched, m_window)) {
        if (handleShortcutKey(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowController::handleShortcutKey(const QKeyEvent &event)
{
    // Anything but K leaves at once, so other keys pass through untouched.
    if (KeyShortcuts::letter(event.text(), event.key()) != QLatin1String("k"))
        return false;
    const Qt::KeyboardModifiers modifiers = KeyShortcuts::significant(event.modifiers());
    // The modifiers are compared as a whole, not bit by bit: Ctrl+Shift+K fails this test and
    // reaches the one for the home window.
    if (modifiers == Qt::ControlModifier) {
        if (!(m_tabType.kind == TabType::Kind::connection))
            return false;
        // With an SQL editor tab selected the key is not consumed, so it travels on to the focused
        // widget.
        if (ConnectionInstance *instance = connectionInstance())
            if (DatabaseTab *tab = instance->selectedTab(); tab && tab->type() == DatabaseTab::TabType::sqlEditor)
                return false;
        if (isTextInputActive() || !m_window)
            return false;
        // The window goes along as the object, so receivers can tell which window the shortcut
        // belongs to.
        m_environment.notifications->post(AppNotification::switchDatabaseShortcut,
                                          {{AppNotification::Key::object, QVariant::fromValue<QObject *>(m_window)}});
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        showOrOpenWindow(m_environment, m_interface, TabType::home());
        return true;
    }
    return false;
}

bool WindowController::isTextInputActive() const
{
    if (!m_window)
        return false;
    // The focus widget is application-wide and may belong to another window, hence the inside
    // test.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isInside(focus, m_window))
        return false;
    // inherits compares by class name, so classes derived from CodeView match too and its header
    // is not needed here.
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
        || qobject_cast<QAbstractSpinBox *>(focus) || focus->inherits("CodeView"))
        return true;
    // Looks only at the name of the widget's own meta-object class, unlike the tests above: a
    // subclass whose name contains neither word is not recognized here.
    const QString className = QString::fromLatin1(focus->metaObject()->className());
    return className.contains(QLatin1String("TextView")) || className.contains(QLatin1String("TextField"));
}

bool WindowController::closeConnectionIfNoTabs()
{
    if (!(m_tabType.kind == TabType::Kind::connection))
        return false;
    ConnectionInstance *instance = connectionInstance();
    // A missing instance counts as "not closed", as does one that still has tabs, so the shortcut
    // reports false.
    if (!instance || !instance->tabs().isEmpty())
        return false;
    const QUuid id = m_tabType.id;
    // Runs on by itself; the instance is gone once the disconnect has finished.
    QPointer<ConnectionService> service = m_environment.connectionService;
    // Deferred so the shortcut handler can return first. The context is qApp and the captures are
    // copies, because this controller may be gone before the call runs.
    QTimer::singleShot(0, qApp, [service, id] {
        if (service)
            service->closeInstance(id, true);
    });
    return true;
}

SidebarSplitViewController *WindowController::findSidebarSplitViewController() const
{
    return m_window ? m_window->findChild<SidebarSplitViewController *>() : nullptr;
}

void WindowController::toggleSidebar()
{
    if (!m_window || (m_tabType.kind == TabType::Kind::notebook))
        return;
    m_environment.notifications->post(AppNotification::toggleLeftSidebar,
                                      {{AppNotification::Key::object, QVariant::fromValue<QObject *>(m_window)}});
    QPointer<WindowController> self(this);
    // The split gets 50 ms to react to the notification, then its actual state is read rather than
    // assumed: collapsed hides the environment button, expanded shows it.
    QTimer::singleShot(50, this, [self] {
        if (!self)
            return;
        SidebarSplitViewController *split = self->findSidebarSplitViewController();
        if (split && self->m_toolbar && self->m_toolbar->environmentButton())
            self->m_toolbar->environmentButton()->setHidden(split->isCollapsed());
    });
}

// Runs once, normally from onWillClose. The steps that search the window list come before forget,
// and the callbacks and pointers are cleared last.
void WindowController::tearDown()
{
    if (m_tornDown || !m_window)
        return;
    // Set before anything else, because closing tabs below may lead back here. window() and
    // saveWindowFrame also read it and from now on do nothing new.
    m_tornDown = true;
    TitlebarTabsWindow *window = m_window;
    if ((m_tabType.kind == TabType::Kind::connection))
        if (TabManager *tabManager = m_windows.tabManagerFor(window))
            closeNonHomeTabs(tabManager);
    // A caller that wants the window closed but the connection kept clears this flag beforehand.
    if ((m_tabType.kind == TabType::Kind::connection) && shouldTeardownConnectionOnClose) {
        const QUuid id = m_tabType.id;
        // After the window has finished closing.
        QPointer<ConnectionService> service = m_environment.connectionService;
        QTimer::singleShot(0, qApp, [service, id] {
            if (service)
                service->closeInstance(id, false);
        });
    }
    // The callback is due only when no other window shows the same notebook. With two windows on
    // one notebook, closing the first finds the second and stays silent; closing the second calls
    // it with the id.
    if ((m_tabType.kind == TabType::Kind::notebook)) {
        bool shownElsewhere = false;
        for (TitlebarTabsWindow *other : m_windows.windows()) {
            if (other == window)
                continue;
            if (WindowController *controller = m_windows.controllerFor(other);
                controller && controller->m_tabType == m_tabType)
                shownElsewhere = true;
        }
        if (!shownElsewhere && m_windows.onLastNotebookWindowClosed)
            m_windows.onLastNotebookWindowClosed(m_tabType.id);
    }
    m_windows.forget(window);
    // Ends the subscriptions made in installObservers, so no notification reaches a controller
    // waiting for deletion.
    m_environment.notifications->disconnect(this);
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    // The frame stays with the group, so the remaining tabs already share it.
    window->onCloseShortcut = nullptr;
    // These callbacks are dropped because the window may outlive the controller. onWillClose is
    // left alone: on a normal close tearDown runs inside it, and resetting it would destroy the
    // lambda in mid-call.
    window->onFrameChanged = nullptr;
    window->onDidBecomeMain = nullptr;
    window->setContentWidget(nullptr);
    m_toolbar = nullptr;
    m_window = nullptr;
    // Not an immediate delete, because callers further up the stack are still running code of this
    // controller.
    deleteLater();
}

void WindowController::showOrOpenWindow(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                                        const TabType &tabType)
{
    const WindowList &windows = *interface.windowList;
    // Compares the whole tab type, kind and id, so two different connections each get their own
    // window.
    for (TitlebarTabsWindow *window : windows.windows()) {
        WindowController *controller = windows.controllerFor(window);
        if (controller && controller->tabType() == tabType) {
            window->raiseAndActivate();
            return;
        }
    }
    switch (tabType.kind) {
    case TabType::Kind::connection:
        // An id the service no longer knows opens nothing.
        if (ConnectionInstance *instance = environment.connectionService->findInstanceById(tabType.id))
            openWindowTab(environment, interface, tabType, instance);
        return;
    case TabType::Kind::notebook:
        openWindowTab(environment, interface, tabType, nullptr);
        return;
    case TabType::Kind::home:
        showOrOpenHomeWindow(environment, interface);
        return;
    }
}

WindowController *WindowController::openWindowTab(const ApplicationEnvironment &environment,
                                                  const InterfaceEnvironment &interface, const TabType &tabType,
                                                  ConnectionInstance *instance)
{
    const WindowList &windows = *interface.windowList;
    // The new tab goes to the main window if that is visible, otherwise to the first visible
    // window in the list. With none visible it gets a window and group of its own.
    TitlebarTabsWindow *receiving = windows.mainWindow();
    if (!receiving || !receiving->isVisibleWindow()) {
        receiving = nullptr;
        for (TitlebarTabsWindow *window : windows.windows())
            if (window->isVisibleWindow()) {
                receiving = window;
                break;
            }
    }
    if (!receiving)
        return openStandaloneWindow(environment, interface, tabType, instance);
    auto *controller = new WindowController(environment, interface, tabType, instance);
    TitlebarTabsWindow *window = controller->window();
    if (!window)
        return controller;
    // Joins the receiving window's group instead of calling showWindow, so no saved frame is
    // restored: the tab takes part in the frame the group already has, and that one is saved.
    receiving->tabGroup()->addWindow(window, receiving);
    window->raiseAndActivate();
    controller->saveWindowFrame();
    return controller;
}

WindowController *WindowController::openStandaloneWindow(const ApplicationEnvironment &environment,
                                                         const InterfaceEnvironment &interface, const TabType &tabType,
                                                         ConnectionInstance *instance)
{
    // Has no parent and no owner; the controller deletes itself through tearDown when its window
    // closes.
    auto *controller = new WindowController(environment, interface, tabType, instance);
    controller->showWindow();
    return controller;
}

WindowController *WindowController::showOrOpenHomeWindow(const ApplicationEnvironment &environment,
                                                         const InterfaceEnvironment &interface)
{
    const WindowList &windows = *interface.windowList;
    for (TitlebarTabsWindow *window : windows.windows()) {
        WindowController *controller = windows.controllerFor(window);
        // Only the kind is compared, so there is one home window to find whatever else its tab
        // type holds.
        if (controller && (controller->tabType().kind == TabType::Kind::home)) {
            window->raiseAndActivate();
            return controller;
        }
    }
    return openStandaloneWindow(environment, interface, TabType::home(), nullptr);
}

void WindowController::closeNotebookWindow(const WindowList &windows, const QUuid &notebookId)
{
    for (TitlebarTabsWindow *window : windows.windows()) {
        WindowController *controller = windows.controllerFor(window);
        if (controller && controller->tabType() == TabType::notebook(notebookId)) {
            // Returns right after closing, since tearDown removes the window from the list being
            // searched.
            window->performClose();
            return;
        }
    }
}

bool WindowController::windowOrder(const TitlebarTabsWindow *a, const TitlebarTabsWindow *b)
{
    if (a->windowNumber() != b->windowNumber())
        return a->windowNumber() < b->windowNumber();
    QCollator collator;
    // Numeric mode compares digit runs by value: "Query 2" comes before "Query 10", where plain
    // text order would put it after.
    collator.setNumericMode(true);
    return collator.compare(a->windowTitle(), b->windowTitle()) < 0;
}

// Puts the windows from orderedWindows first, in that order, then appends controlled windows
// missing from it, sorted by windowOrder. Windows without a controller are left out of the first
// part.
QList<TitlebarTabsWindow *> WindowController::orderedMainWindows(const WindowList &windows)
{
    const QList<const QWidget *> snapshot = windows.controlledWindows();
    QList<TitlebarTabsWindow *> result;
    for (TitlebarTabsWindow *window : windows.orderedWindows())
        if (windows.controllerFor(window))
            result.append(window);
    QList<TitlebarTabsWindow *> rest;
    for (const QWidget *widget : snapshot) {
        // The list hands out const widget pointers while callers need to raise the windows. The
        // qobject_cast gives null for any other kind of widget, which is then skipped.
        auto *window = const_cast<TitlebarTabsWindow *>(qobject_cast<const TitlebarTabsWindow *>(widget));
        if (window && !result.contains(window))
            rest.append(window);
    }
    std::sort(rest.begin(), rest.end(), windowOrder);
    return result + rest;
}

bool WindowController::cycleWindows(const WindowList &windows, int step)
{
    QList<TitlebarTabsWindow *> numbered = orderedMainWindows(windows);
    if (numbered.size() < 2)
        return false;
    // A fixed order, so repeated presses visit every window rather than swapping the front two.
    std::sort(numbered.begin(), numbered.end(), windowOrder);
    // indexOf gives -1 when the active window is not a main window; counting then starts from the
    // first one.
    const qsizetype current = qMax<qsizetype>(0, numbered.indexOf(windows.activeWindow()));
    const qsizetype count = numbered.size();
    // Adding count before the second remainder handles negative steps, since % keeps the sign in
    // C++. With 3 windows, current 0 and step -1: -1 % 3 is -1, plus 3 is 2, so the last window is
    // chosen.
    TitlebarTabsWindow *window = numbered[((current + step) % count + count) % count];
    if (window->isMiniaturized())
        window->deminiaturize();
    window->raiseAndActivate();
    return true;
}

// The index is zero-based and follows orderedMainWindows, not the fixed number order cycleWindows
// uses, so the same index can mean another window later.
bool WindowController::switchToWindow(const WindowList &windows, int index)
{
    const QList<TitlebarTabsWindow *> ordered = orderedMainWindows(windows);
    if (index < 0 || index >= ordered.size())
        return false;
    TitlebarTabsWindow *window = ordered[index];
    // A minimized window is restored first, so that raising it brings something into view.
    if (window->isMiniaturized())
        window->deminiaturize();
    window->raiseAndActivate();
    return true;
}

