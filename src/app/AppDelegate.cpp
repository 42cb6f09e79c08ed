/*
 * Owns the application's services and its object store, and ties them together in one environment
 * that windows and controllers are given. The store is opened on first need, through
 * sharedModelContainer(). Launch builds the menu, applies stored settings, opens the store and
 * shows the first window; the status item, the migration, the analytics session and the held
 * settings writes wait for the first paint or a short timeout. An opened file goes from
 * handleOpenedURLs() to a saved SQLite connection, or through a prompt and a form to a new one,
 * and both ways end in openSQLiteConnection(). Open dates are gathered in memory and written later
 * by a timer, or at termination.
 */
#include "app/AppDelegate.h"

#include "ui/kit/KeyShortcuts.h"
#include "app/MainMenu.h"
#include "app/MenuBarController.h"
#include "app/OpenedURLRouting.h"
#include "app/SandboxStoreMigrator.h"
#include "app/StoreOpening.h"
#include "services/AnalyticsService.h"
#include "services/account/WorkOSAuthService.h"
#include "services/ai/AIClients.h"
#include "services/formatters/QueryFormatters.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowController.h"
#include "app/WindowList.h"
#include "app/WindowTabGroup.h"
#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "model/AppNotification.h"
#include "model/RecentTableEntry.h"
#include "model/WorkOSUser.h"
#include "model/chat/AgentChat.h"
#include "model/chat/AgentMessage.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/NotificationCenter.h"
#include "platform/StartupClock.h"
#include "platform/UserDefaults.h"
#include "services/history/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/ConnectionStore.h"
#include "services/SSHTunnelService.h"
#include "services/SidebarItemRegistry.h"
#include "services/tabledata/TableDataControllerFactory.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/settings/AboutSettingsView.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcApp, "tavo.app", QtInfoMsg)

namespace {

// At the first paint of the window it watches: logs the time since the program was loaded, and
// runs then, once the frame is out, what waited for it.
class FirstFrameWatcher : public QObject {
public:
    // The watcher is a child of the window, so a window that is destroyed without painting takes
    // it along and the callback never runs.
    FirstFrameWatcher(QWidget *window, std::function<void()> afterFrame)
        : QObject(window), m_afterFrame(std::move(afterFrame))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qCDebug(lcStartup, "first frame: at %.1f ms", StartupStep::sinceLoad());
            watched->removeEventFilter(this);
            // The filter sees the event before the window has painted, so the callback is queued
            // for a later turn of the event loop. With the window as the timer's context, the
            // callback is dropped if the window dies first. It is moved out, which is fine because
            // the filter has just been removed and cannot fire again.
            QTimer::singleShot(0, watched, std::move(m_afterFrame));
            deleteLater();
        }
        // The event is passed on; returning true would swallow the paint.
        return false;
    }

private:
    std::function<void()> m_afterFrame;
};

// The longest the status item waits for the first window to paint.
constexpr int statusItemWaitMs = 1000;

} // namespace

ModelContainerError::ModelContainerError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// Fills the environment but does not open the store: its objectStore is set only by
// sharedModelContainer(). The environment holds plain pointers to members of this object, so
// nothing may use it after the delegate is gone. Members are initialised in the order the class
// declares them, so the keychain, the analytics and the notifications have to be declared before
// m_signIn, which is built from them.
AppDelegate::AppDelegate(UserDefaults &defaults, QString storePath, std::shared_ptr<KeychainBackend> keychainBackend,
                         QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_storePath(std::move(storePath)),
      m_tunnelService(std::make_unique<SSHTunnelService>()),
      m_keychain(std::move(keychainBackend)),
      m_aiClients(std::make_unique<AIClients>(defaults)),
      m_analytics(std::make_unique<AnalyticsService>()),
      m_formatters(std::make_unique<QueryFormatters>()),
      m_signIn(std::make_unique<WorkOSAuthService>(
          defaults, m_keychain, *m_analytics, [](const QUrl &url) { QDesktopServices::openUrl(url); },
          m_notifications))
{
    m_environment.userDefaults = &m_defaults;
    m_environment.notifications = &m_notifications;
    m_interface.followRowColors(m_defaults, m_notifications);
    m_environment.keychain = &m_keychain;
    m_environment.queryHistoryKeyring = &m_queryHistoryKeyring;
    m_environment.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    m_environment.makeTableDataController = tableDataControllerFactory();
    m_environment.tunnelService = m_tunnelService.get();
    m_environment.aiClients = m_aiClients.get();
    m_environment.analytics = m_analytics.get();
    m_environment.formatters = m_formatters.get();
    m_environment.pendingAuthorizations = &m_pendingAuthorizations;
    m_environment.sidebarItems = &m_sidebarItems;
    m_environment.signIn = m_signIn.get();
    m_environment.crashReporter = &m_crashReporter;
    m_environment.presentAlert = &AppDelegate::presentAlert;
    // The container is looked up when the title is asked for, not here, so setting up this
    // callback does not open the store.
    m_environment.notebookTitle = [this](const QUuid &id) {
        return NotebookStore::storedTitle(*sharedModelContainer(), id);
    };
    m_environment.createNotebook = [this](QString *error) {
        return NotebookStore::createUntitled(*sharedModelContainer(), error);
    };
    // The service is built from the environment and only then entered in it, so connectionService
    // is not yet set while its constructor runs. The fields above have to be filled before this.
    m_connectionService = std::make_unique<ConnectionService>(m_environment);
    m_environment.connectionService = m_connectionService.get();
    // One shot for each batch: saveOpenDate() starts the timer and writeOpenDates() writes
    // everything gathered by then.
    m_openDateWrite.setSingleShot(true);
    m_openDateWrite.setInterval(RecentTablesService::writeDelayMs);
    connect(&m_openDateWrite, &QTimer::timeout, this, &AppDelegate::writeOpenDates);
    // No ssh child outlives the application.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, m_tunnelService.get(), &SSHTunnelService::stopAllTunnels);
    mainMenuResource = [this] { return MainMenu::build(*this); };
    // Returns at once; the answer arrives when the box finishes. Closing it by Cancel or Escape
    // also ends here and answers false, since only the Create button counts as yes. The callback
    // is captured by value because this call is over by then.
    createConnectionPrompt = [](QWidget *host, const QString &informativeText, std::function<void(bool)> answer) {
        auto *box = new QMessageBox(host);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(QObject::tr("Create SQLite Connection?"));
        box->setInformativeText(informativeText);
        QPushButton *create = box->addButton(QObject::tr("Create Connection"), QMessageBox::AcceptRole);
        box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
        QObject::connect(box, &QMessageBox::finished, box, [box, create, answer] {
            answer(box->clickedButton() == create);
        });
        box->open();
    };
    openFailurePresenter = [](QWidget *host, const QString &informativeText) {
        auto *box = new QMessageBox(host);
        box->setIcon(QMessageBox::Warning);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(tr("The file cannot be opened"));
        box->setInformativeText(informativeText);
        box->open();
    };
}

AppDelegate::~AppDelegate()
{
    // Runs first because it may write open dates, which needs the store. The menu bar controller
    // is deleted by hand next: as a child object it would otherwise be deleted only by the QObject
    // destructor, after the members it was given are gone.
    applicationWillTerminate();
    // The windows reach this delegate's environments: they go first.
    delete m_menuBarController;
    for (TitlebarTabsWindow *window : m_interface.windows.windows())
        window->performClose();
    // Carries out the deleteLater() calls that closing the windows left pending, while the
    // services and the store still exist. Without it they would wait for an event loop that may
    // not run again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The menu is a member and is destroyed after this body, so the window list must let go of it
    // first.
    m_interface.windows.setMainMenu(nullptr);
}

QList<StoreModel> AppDelegate::storeModels()
{
    return {Connection::storeModel(),    QueryHistoryEntry::storeModel(), Notebook::storeModel(),
            NotebookBlock::storeModel(), AgentChat::storeModel(),         AgentMessage::storeModel(),
            RecentTableEntry::storeModel()};
}

// Has an effect only before the first sharedModelContainer() call; once the store exists, the
// opening is not looked at.
void AppDelegate::useStoreBeingOpened(std::unique_ptr<StoreOpening> opening)
{
    m_storeOpening = std::move(opening);
}

// The caller takes ownership of the returned store. An ObjectStoreError from either way of opening
// leaves here as a ModelContainerError with the reason in its text.
ObjectStore *AppDelegate::makeModelContainer()
{
    try {
        if (m_storeOpening) {
            // Moved into a local, so an opening is used once. If take() throws, a further call
            // opens the store by its path instead.
            const std::unique_ptr<StoreOpening> opening = std::move(m_storeOpening);
            return opening->take().release();
        }
        const QString path = m_storePath.isEmpty() ? ObjectStore::defaultStorePath() : m_storePath;
        return new ObjectStore(path, storeModels());
    } catch (const ObjectStoreError &error) {
        throw ModelContainerError(QStringLiteral("Could not create ModelContainer: ") + error.reason());
    }
}

// Opens the store on the first call and returns the same one afterwards. If opening throws,
// m_store stays empty and the next call tries again. Nothing locks the check, so calls have to
// come from one thread.
ObjectStore *AppDelegate::sharedModelContainer()
{
    if (!m_store) {
        m_store.reset(makeModelContainer());
        m_environment.objectStore = m_store.get();
    }
    return m_store.get();
}

// Use this rather than m_environment wherever objectStore is needed: it makes sure the store is
// open and the pointer set. It can therefore throw ModelContainerError.
ApplicationEnvironment &AppDelegate::environment()
{
    sharedModelContainer();
    return m_environment;
}

// Does not wait for the user: the box is shown and true is returned at once, so the result does
// not say the message was read. The box deletes itself on closing.
bool AppDelegate::presentAlert(QWidget *window, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window);
    if (window)
        box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return true;
}

// Does nothing when the launch already got a menu from mainMenuResource, so that one has to be
// tried first.
void AppDelegate::buildFallbackMenu()
{
    if (m_mainMenu)
        return;
    m_mainMenu = std::make_unique<QMenu>(QStringLiteral("Main Menu"));
    QMenu *submenu = m_mainMenu->addMenu(QStringLiteral("Tavo"));
    QAction *quit = submenu->addAction(tr("Quit Tavo"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &AppDelegate::terminate);
}

void AppDelegate::terminate()
{
    QApplication::closeAllWindows();
    QApplication::quit();
}

bool AppDelegate::validateMenuItem(const QAction *) const
{
    return true;
}

// While another kind of window is active, such as a dialog, the result is null and not the last
// main window. toggleSidebar() and toggleFullScreen() then do nothing, rather than act on a window
// behind the active one.
TitlebarTabsWindow *AppDelegate::keyMainWindow() const
{
    if (QWidget *active = QApplication::activeWindow()) {
        auto *group = qobject_cast<WindowTabGroup *>(active);
        return group ? group->currentWindow() : nullptr;
    }
    // No window of ours is active (an offscreen or unfocused session): the last key main window.
    return m_interface.windows.activeWindow();
}

void AppDelegate::toggleSidebar()
{
    TitlebarTabsWindow *window = keyMainWindow();
    if (!window)
        return;
    if (WindowController *controller = m_interface.windows.controllerFor(window))
        controller->toggleSidebar();
}

void AppDelegate::toggleRightSidebar()
{
    m_notifications.post(AppNotification::toggleRightSidebar);
}

void AppDelegate::toggleFullScreen()
{
    TitlebarTabsWindow *window = keyMainWindow();
    QWidget *frame = window ? window->tabGroup() : nullptr;
    if (!frame)
        return;
    // Flips only the full-screen bit, so the other states survive: a maximised window (2) becomes
    // 6 and, on the next call, 2 again.
    frame->setWindowState(frame->windowState() ^ Qt::WindowFullScreen);
}

void AppDelegate::showAboutPanel()
{
    // Each call makes a new window, with its controller allocated here and handed over to it
    // below.
    auto *about = new AboutWindowController(interface());
    QWidget *window = about->window();
    // The window owns its controller; the delegate keeps neither.
    about->setParent(window);
    // Centres the window by subtracting its own middle from the screen's. On a free area of
    // 1920x1040 at the origin the middle is (959, 519); a 400x300 window has its middle at (199,
    // 149) and so goes to (760, 370).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::showSettings()
{
    if (QWidget *window = m_settings.window()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // No settings window: still bring the application forward.
    bringApplicationToFront();
}

void AppDelegate::checkForUpdates()
{
    // The action returns first; the check and its answer follow on the next turn.
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Looked up on the later turn, so a window closed in between is not used. With no main
        // window in front, the active window, perhaps a dialog, is the parent.
        TitlebarTabsWindow *key = self->keyMainWindow();
        self->m_updater.checkForUpdates(key ? key->tabGroup() : QApplication::activeWindow());
    });
}

// Walks the menu and its submenus, setting an icon where an item's text equals a title in the
// table. The comparison is exact, so "Copy" does not match an item written "&Copy". For a title
// listed twice, the first entry wins.
void AppDelegate::applyMenuSymbols(QMenu *menu, const QList<QPair<QString, QString>> &table)
{
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        if (!table.isEmpty() && !item->isSeparator()) {
            for (const auto &[title, symbol] : table)
                if (item->text() == title) {
                    item->setIcon(SymbolImage::icon(symbol, 16, SystemColors::current(SystemColor::label, menu)));
                    break;
                }
        }
        if (QMenu *submenu = item->menu())
            applyMenuSymbols(submenu, table);
    }
}

void AppDelegate::registerAnalyticsSession()
{
    m_analytics->startSession();
    if (const std::optional<WorkOSUser> &user = m_signIn->currentUser())
        m_analytics->identifyUser(*user, QStringLiteral("session_restore"));
}

// The order matters: settings writes are held before anything can change a setting, appearance and
// menu are in place before the first window, and the store is open before a window asks for it.
// What can wait is left to showStatusItem().
void AppDelegate::applicationDidFinishLaunching(std::unique_ptr<StatusItemHost> statusItemHost)
{
    // The flag pairs each holdWrites() with one resumeWrites(), which releaseSettingsWrites()
    // makes after the first frame or at termination.
    if (!m_settingsWritesHeld) {
        m_defaults.holdWrites();
        m_settingsWritesHeld = true;
    }
    StartupStep menuStep("main menu");
    if (!m_mainMenu && mainMenuResource)
        m_mainMenu = mainMenuResource();
    menuStep.end();

    StartupStep appearanceStep("appearance");
    m_interface.appearance.applyStoredAppearance(m_defaults);
    appearanceStep.end();
    StartupStep updaterStep("updater");
    m_updater.start();
    updaterStep.end();

    const auto analytics = m_defaults.value(QStringLiteral("sendAnalytics"));
    // Only a stored boolean false opts out. A missing value, or one of another type such as the
    // string "false", leaves analytics on. This is set before registerAnalyticsSession() starts
    // the session.
    m_analytics->setOptedOut(analytics && analytics->is_boolean() && !analytics->get<bool>());
    m_analytics->setUserDefaults(&m_defaults);

    StartupStep crashStep("crash reporter");
    const auto crashes = m_defaults.value(QStringLiteral("reportCrashes"));
    // Same rule as for analytics: the reporter starts unless the setting is exactly the boolean
    // false.
    if (!(crashes && crashes->is_boolean() && !crashes->get<bool>()))
        m_crashReporter.start(CrashReporter::Options{});
    crashStep.end();

    buildFallbackMenu();
    m_interface.windows.setMainMenu(m_mainMenu.get());
    // The menu symbols belong to the newer system look, which this build does not follow.

    if (!m_monitorInstalled) {
        // A filter on the application sees the events of all its windows, which lets the window
        // shortcuts work wherever the focus is. The flag tells applicationWillTerminate() whether
        // there is a filter to remove.
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
    // A null window, when none is active, is ignored, so the last one used is remembered for
    // bringApplicationToFront().
    connect(&m_interface.windows, &WindowList::activeWindowChanged, this, [this](TitlebarTabsWindow *window) {
        if (window)
            m_lastUserActiveWindow = window;
    });

    // Finds the tab by comparing its type with the connection's id, closes the first match and
    // returns true; false means no tab shows that connection.
    m_connectionService->onCloseWindow = [this](const QUuid &id) {
        for (TitlebarTabsWindow *window : m_interface.windows.windows())
            if (WindowController *controller = m_interface.windows.controllerFor(window);
                controller && controller->tabType() == TabType::connection(id)) {
                // Cleared before the close, so that the controller already has the new value while
                // its window closes.
                controller->shouldTeardownConnectionOnClose = false;
                window->performClose();
                return true;
            }
        return false;
    };
    m_connectionService->onUpdateWindowTitle = [this](const QUuid &id, const QString &title) {
        for (TitlebarTabsWindow *window : m_interface.windows.windows())
            if (WindowController *controller = m_interface.windows.controllerFor(window);
                controller && controller->tabType() == TabType::connection(id)) {
                window->setWindowTitle(title);
                return true;
            }
        return false;
    };
    m_connectionService->onShowOrOpenWindow = [this](const TabType &tabType) {
        WindowController::showOrOpenWindow(environment(), interface(), tabType);
    };
    m_interface.windows.onLastNotebookWindowClosed = [this](const QUuid &id) { m_sidebarItems.unregisterNotebook(id); };

    StartupStep storeStep("store open and checks");
    // Called for its side effect of opening the store. A failure throws ModelContainerError out of
    // the launch here, before the first window is made.
    environment();
    storeStep.end();

    // Kept until showStatusItem() takes it; a null host there means the system tray is used.
    m_pendingStatusItemHost = std::move(statusItemHost);

    StartupStep windowStep("first window");
    auto *first = new WindowController(environment(), interface(), TabType::home(), nullptr);
    first->showWindow();
    windowStep.end();
    QPointer<AppDelegate> self(this);
    if (TitlebarTabsWindow *window = first->existingWindow(); window && window->tabGroup())
        new FirstFrameWatcher(window->tabGroup(), [self] {
            if (self)
                self->showStatusItem();
        });
    // The second way to showStatusItem(), for a window that is slow to paint or never does.
    // Whichever comes second finds the controller made and returns.
    QTimer::singleShot(statusItemWaitMs, this, &AppDelegate::showStatusItem);
}

void AppDelegate::showStatusItem()
{
    if (m_menuBarController)
        return;
    // A first start's new store, the settings the start wrote, the one-time flags and the session's
    // first-seen date wait for the disk: the first frame does not.
    ObjectStore *store = sharedModelContainer();
    // The future is kept in a member because one returned by std::async waits in its destructor:
    // dropped here, it would block this thread until the sync is done. The worker uses the plain
    // store pointer, so the store must outlive it.
    m_placementSync = std::async(std::launch::async, [store] { store->syncPlacement(); });
    StartupStep migrationStep("store migration");
    // Migration and session start come before releaseSettingsWrites(), so settings they change are
    // still held and go out with the rest.
    SandboxStoreMigrator::migrateIfNeeded(m_defaults);
    migrationStep.end();
    registerAnalyticsSession();
    releaseSettingsWrites();
    StartupStep statusStep("menu bar and status item");
    m_menuBarController = new MenuBarController(environment(), interface(),
                                                m_pendingStatusItemHost ? std::move(m_pendingStatusItemHost)
                                                                        : StatusItemHost::makeSystemTrayHost(),
                                                this);
}

void AppDelegate::releaseSettingsWrites()
{
    if (!m_settingsWritesHeld)
        return;
    m_settingsWritesHeld = false;
    m_defaults.resumeWrites();
}

// Also called by the destructor, so it may run twice; the second time the flags are cleared and no
// dates are left. Ending before the status item was shown still releases the held settings here.
void AppDelegate::applicationWillTerminate()
{
    releaseSettingsWrites();
    writeOpenDates();
    if (m_monitorInstalled && qApp) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers a key press to the native window object and then to the focused widget, and this
    // filter sees both. Only the widget's delivery is considered, so one press does not switch
    // windows twice.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && handleWindowShortcut(*static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::handleWindowShortcut(const QKeyEvent &event)
{
    // Cycling is tried first, and its result is final: false lets the key go on to the focused
    // widget.
    if (const auto step = KeyShortcuts::windowCycleStep(event.modifiers(), event.key()))
        return WindowController::cycleWindows(m_interface.windows, *step);
    const auto index = KeyShortcuts::windowSwitchIndex(event.modifiers(), event.text(), event.key());
    // Tests whether there is an index, not its value, so an index of 0 still switches.
    if (!index)
        return false;
    return WindowController::switchToWindow(m_interface.windows, *index);
}

void AppDelegate::handleOpenedURLs(const QList<QUrl> &urls)
{
    bringApplicationToFront();
    for (const QUrl &url : urls) {
        // Local files go to the SQLite path; any other URL is offered as a callback, and whether
        // it was taken is not looked at.
        if (url.isLocalFile())
            openFileURL(url);
        else
            handleCallbackURL(url);
    }
}

// Tries the active main window, then the one the user last used, each only if visible, and last
// the first in window order. With no windows at all, nothing happens.
void AppDelegate::bringApplicationToFront()
{
    if (TitlebarTabsWindow *key = m_interface.windows.activeWindow(); key && key->isVisibleWindow()) {
        key->raiseAndActivate();
        return;
    }
    if (m_lastUserActiveWindow && m_lastUserActiveWindow->isVisibleWindow()) {
        m_lastUserActiveWindow->raiseAndActivate();
        return;
    }
    const auto ordered = m_interface.windows.orderedWindows();
    if (!ordered.isEmpty())
        ordered.first()->raiseAndActivate();
}

int AppDelegate::savedConnectionCount()
{
    try {
        return ConnectionStore(*sharedModelContainer()).count();
    } catch (const ObjectStoreError &error) {
        // Only the first-connection flag of the analytics depends on it.
        qCWarning(lcApp) << "Could not count the saved connections:" << error.reason();
        // Both callers compare the count with 1, so 0 makes the connection count as not the first.
        return 0;
    }
}

// Files that are not SQLite are ignored without a message. For the others there are three ends: a
// problem is shown, a saved connection is opened, or the user is asked to create one.
void AppDelegate::openFileURL(const QUrl &url)
{
    if (!OpenedURLRouting::isSQLiteFile(url))
        return;
    // Said before anything is asked or saved: a connection to such a file could never open.
    if (const auto problem = CreateConnectionFormModel::sqliteFileProblem(url.toLocalFile())) {
        if (QWidget *host = openedFileHost())
            openFailurePresenter(host, *problem);
        return;
    }
    // findSQLiteConnection() compares with canonical paths, so it has to be given one.
    const QString opened = OpenedURLRouting::canonicalFilePath(url.toLocalFile());
    std::shared_ptr<Connection> connection;
    try {
        connection = findSQLiteConnection(opened);
    } catch (const ObjectStoreError &error) {
        TitlebarTabsWindow *key = m_interface.windows.activeWindow();
        presentAlert(key ? key->tabGroup() : nullptr, tr("Could not read the saved connections"), error.reason());
        return;
    }
    if (!connection) {
        askToCreateSQLiteConnection(url);
        return;
    }
    // The connection is already saved, so a count of 1 means it is the only one. With one saved
    // and none open this is true; with two saved, or with one already open, it is false.
    const bool isFirst = savedConnectionCount() == 1 && m_connectionService->connectionInstances().isEmpty();
    openSQLiteConnection(connection, isFirst);
}

// Returns null when no saved connection names the file. Errors from reading the store are left to
// the caller, which shows them.
std::shared_ptr<Connection> AppDelegate::findSQLiteConnection(const QString &canonicalPath)
{
    for (const std::shared_ptr<Connection> &connection : ConnectionStore(*sharedModelContainer()).all()) {
        if (connection->databaseType() != DatabaseType::sqlite)
            continue;
        const auto stored = OpenedURLRouting::storedSQLitePath(connection->url());
        // Canonical paths on both sides, so a link and its target are the same file.
        if (stored && OpenedURLRouting::canonicalFilePath(*stored) == canonicalPath) {
            // An open instance keeps its own record; use it so both stay one.
            for (ConnectionInstance *instance : m_connectionService->connectionInstances())
                if (instance->connection()->id() == connection->id())
                    return instance->sharedConnection();
            return connection;
        }
    }
    return nullptr;
}

// Shows or opens the home window and returns its frame, or else the active main window's. Null
// means there is nothing to attach a dialog to, and callers then give up.
QWidget *AppDelegate::openedFileHost()
{
    WindowController *home = WindowController::showOrOpenHomeWindow(environment(), interface());
    QWidget *host = home && home->existingWindow() ? home->existingWindow()->tabGroup() : nullptr;
    if (!host)
        if (TitlebarTabsWindow *key = m_interface.windows.activeWindow())
            host = key->tabGroup();
    return host;
}

void AppDelegate::askToCreateSQLiteConnection(const QUrl &url)
{
    QWidget *host = openedFileHost();
    if (!host)
        return;
    const QString text = QFileInfo(url.toLocalFile()).fileName()
                         + tr(" is not in your Tavo connections yet. Create a new SQLite connection for this file?");
    // The answer comes after this method has returned, when the delegate or the host window may be
    // gone. In either case a yes is dropped.
    QPointer<AppDelegate> self(this);
    QPointer<QWidget> weakHost(host);
    createConnectionPrompt(host, text, [self, weakHost, url](bool create) {
        if (create && self && weakHost)
            self->presentSQLiteConnectionSheet(url, weakHost);
    });
}

void AppDelegate::presentSQLiteConnectionSheet(const QUrl &url, QWidget *hostWindow)
{
    // One sheet at a time: a file opened while a sheet is still up replaces it.
    if (m_sheet)
        m_sheet->deleteLater();
    const ApplicationEnvironment &env = environment();
    CreateConnectionForm *form = CreateConnectionForm::presentSheet(
        hostWindow, env, {nullptr, std::nullopt, url});
    auto *sheet = qobject_cast<QDialog *>(form->window());
    QPointer<AppDelegate> self(this);
    QPointer<QDialog> weakSheet(sheet);
    form->onSavedConnection = [self](std::shared_ptr<Connection> connection, bool edited) {
        if (self)
            self->connectionCreatedFromSheet(std::move(connection), edited);
    };
    // The form sits inside the sheet, so the callback holds the sheet weakly and does nothing once
    // it is destroyed.
    form->onClose = [weakSheet] {
        if (weakSheet)
            weakSheet->close();
    };
    m_sheet = sheet;
    sheet->open();
}

void AppDelegate::connectionCreatedFromSheet(std::shared_ptr<Connection> connection, bool edited)
{
    // Runs after the save, so the new connection is counted: 1 means there was none before. An
    // edited connection is never the first.
    const bool isFirst = !edited && savedConnectionCount() == 1;
    openSQLiteConnection(std::move(connection), isFirst);
}

void AppDelegate::saveOpenDate(const Connection &connection)
{
    // A run's first write to the store waits for the disk (its log file is created and synced): the
    // open date is written once the table's first rows are out, as the recent tables are.
    m_unwrittenOpenDates.insert(connection.id(), connection.lastOpenedAt());
    // A running timer is not restarted, so later opens cannot push the write back. Opening the
    // same connection twice meanwhile replaces its date, and one write is made.
    if (!m_openDateWrite.isActive())
        m_openDateWrite.start();
}

void AppDelegate::writeOpenDates()
{
    m_openDateWrite.stop();
    // The pending dates are taken out before writing, so a date whose save fails is logged and not
    // tried again. One failure does not stop the other dates.
    const QHash<QUuid, QDateTime> dates = std::exchange(m_unwrittenOpenDates, {});
    // Returns before the store is asked for, so terminating with nothing to write does not open
    // it.
    if (dates.isEmpty())
        return;
    ObjectStore *store = sharedModelContainer();
    for (auto date = dates.cbegin(); date != dates.cend(); ++date) {
        try {
            // Only the date: a save of the record made meanwhile keeps its other fields, and a record
            // removed meanwhile stays removed.
            if (store->fetch(Connection::storeModelName, date.key()))
                store->save(Connection::storeModelName,
                            {{QStringLiteral("id"), date.key()}, {QStringLiteral("lastOpenedAt"), date.value()}});
        } catch (const ObjectStoreError &error) {
            qCWarning(lcApp) << "Could not save the connection's open date:" << error.reason();
        }
    }
}

void AppDelegate::openSQLiteConnection(std::shared_ptr<Connection> connection, bool isFirstConnection)
{
    // Set before saveOpenDate() below, which reads the date from the connection.
    connection->setLastOpenedAt(QDateTime::currentDateTimeUtc());
    // Either open or created is used, not both: a connection that is already open is only made
    // active and its window shown, with no second instance and no new connect.
    ConnectionInstance *open = m_connectionService->findInstanceForConnection(*connection);
    ConnectionInstance *created =
        open ? nullptr : m_connectionService->findInstanceById(m_connectionService->createInstance(connection));
    // The file opens on the driver's thread while the window is built;
    // the window's sidebar then finds the attempt running.
    if (created)
        created->connectInBackground();
    saveOpenDate(*connection);
    if (open) {
        m_connectionService->setActiveConnectionInstanceId(open->id());
        WindowController::showOrOpenWindow(environment(), interface(), TabType::connection(open->id()));
        m_analytics->trackConnectionOpened(connection->databaseType(), false);
        return;
    }
    // No instance was found for the new id, so there is no window to open and nothing is tracked;
    // the open date has been noted all the same.
    if (!created)
        return;
    WindowController::openWindowTab(environment(), interface(), TabType::connection(created->id()), created);
    m_analytics->trackConnectionOpened(connection->databaseType(), isFirstConnection);
}

bool AppDelegate::handleCallbackURL(const QUrl &url)
{
    return OpenedURLRouting::routeCallback(url, m_pendingAuthorizations, m_notifications);
}
