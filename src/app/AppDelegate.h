#pragma once

#include "app/StatusItemHost.h"
#include "app/TitlebarTabsWindow.h"
#include "platform/KeychainHelper.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "services/CrashReporter.h"
#include "services/account/PendingAuthorizations.h"
#include "services/SidebarItemRegistry.h"
#include "app/InterfaceState.h"
#include "app/UpdaterManager.h"
#include "ui/settings/SettingsWindowController.h"
#include "services/ApplicationEnvironment.h"
#include "services/history/QueryHistoryKeyring.h"

#include <QDesktopServices>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

class AIClients;
class AnalyticsService;
class WorkOSAuthService;
class Connection;
class ConnectionService;
class SSHTunnelService;
class StoreOpening;
struct WorkOSUser;
class MenuBarController;
class QueryFormatters;
class TitlebarTabsWindow;
class UserDefaults;

// The object store could not be opened. Nothing can run without it: the start-up ends with a
// failure status, as cleanly as a normal exit, once it has logged the message.
class ModelContainerError : public std::runtime_error {
public:
    explicit ModelContainerError(const QString &message);
    // "Could not create ModelContainer: " and why.
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The application object's delegate: start-up and shutdown, the shared object store, the
// window-switch keys, and opening files and callback URLs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // storePath: empty for the default store file. Secrets are kept in keychainBackend (tests give
    // an in-memory one).
    AppDelegate(UserDefaults &defaults, QString storePath = {},
                std::shared_ptr<KeychainBackend> keychainBackend = std::make_shared<SecretServiceKeychainBackend>(),
                QObject *parent = nullptr);
    ~AppDelegate() override;

    static QList<StoreModel> storeModels();
    // The store the start-up began opening before the delegate existed (main does, beside the
    // display connection), taken when first needed; without one the delegate opens it itself.
    void useStoreBeingOpened(std::unique_ptr<StoreOpening> opening);
    // A warning over the window, window-modal when there is one; the application's alert presenter.
    static bool presentAlert(QWidget *window, const QString &title, const QString &message);

    // The launch sequence, which opens the store (throws ModelContainerError when it cannot); the
    // status item goes to the given host (the tray when null). It, the one-time migration flags and
    // the analytics session are not part of the first window: they follow that window's first paint
    // (within a second).
    void applicationDidFinishLaunching(std::unique_ptr<StatusItemHost> statusItemHost = nullptr);
    void applicationWillTerminate();

    // Opened on first use (the launch opens it); throws ModelContainerError when it cannot be opened.
    ObjectStore *sharedModelContainer();
    // What the windows, controllers and connections of this application share; opens the store.
    ApplicationEnvironment &environment();
    AnalyticsService &analytics() const { return *m_analytics; }
    WorkOSAuthService &signIn() const { return *m_signIn; }
    PendingAuthorizations &pendingAuthorizations() { return m_pendingAuthorizations; }
    AppearanceService &appearance() { return m_interface.appearance; }
    // What the windows of this application share; attached to each of them.
    InterfaceState &interfaceState() { return m_interface; }
    const InterfaceEnvironment &interface() const { return m_interface.environment(); }
    UpdaterManager &updater() { return m_updater; }
    SettingsWindowController &settingsWindowController() { return m_settings; }
    MenuBarController *menuBarController() const { return m_menuBarController; }
    QMenu *mainMenu() const { return m_mainMenu.get(); }
    TitlebarTabsWindow *lastUserActiveWindow() const { return m_lastUserActiveWindow; }

    // Menu actions (the items of the main menu send them).
    void toggleSidebar();
    void toggleRightSidebar();
    // The key main window's frame enters full screen, or leaves it.
    void toggleFullScreen();
    bool validateMenuItem(const QAction *item) const;
    void showAboutPanel();
    void showSettings();
    void checkForUpdates();
    void terminate();

    // Sets the symbol of every item, in this menu and its submenus depth-first, whose title is a
    // key of the table.
    static void applyMenuSymbols(QMenu *menu, const QList<QPair<QString, QString>> &table);

    // The main window the application's active window shows; none when another window (settings,
    // about, a dialog) is key.
    TitlebarTabsWindow *keyMainWindow() const;

    // Ctrl+Alt+1..9; true when a window was brought to front.
    bool handleWindowShortcut(const QKeyEvent &event);

    void handleOpenedURLs(const QList<QUrl> &urls);
    void bringApplicationToFront();
    void openFileURL(const QUrl &url);
    // Throws ObjectStoreError when the saved connections cannot be read.
    std::shared_ptr<Connection> findSQLiteConnection(const QString &canonicalPath);
    void askToCreateSQLiteConnection(const QUrl &url);
    void presentSQLiteConnectionSheet(const QUrl &url, QWidget *hostWindow);
    void connectionCreatedFromSheet(std::shared_ptr<Connection> connection, bool edited);
    void openSQLiteConnection(std::shared_ptr<Connection> connection, bool isFirstConnection);
    bool handleCallbackURL(const QUrl &url);

    QDialog *externalSQLiteConnectionSheet() const { return m_sheet; }

    // The main menu the application comes with; when it gives none the launch builds the fallback
    // menu holding only "Quit Tavo".
    std::function<std::unique_ptr<QMenu>()> mainMenuResource;

    // Asks "Create SQLite Connection?" on the host window and calls back with the answer.
    std::function<void(QWidget *hostWindow, const QString &informativeText, std::function<void(bool)> answer)>
        createConnectionPrompt;
    // Says on the host window why an opened file cannot be opened.
    std::function<void(QWidget *hostWindow, const QString &informativeText)> openFailurePresenter;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ObjectStore *makeModelContainer();
    void buildFallbackMenu();
    void registerAnalyticsSession();
    // Once the first window has painted (or waited long enough): sets the one-time migration flags,
    // registers the analytics session and puts up the status item, once, on the host kept for it.
    void showStatusItem();
    void releaseSettingsWrites();
    int savedConnectionCount();
    // Writes the connection's open date to the store a moment later (or at termination).
    void saveOpenDate(const Connection &connection);
    void writeOpenDates();
    // The window that asks about opened files: the home window, opened when needed.
    QWidget *openedFileHost();

    UserDefaults &m_defaults;
    QString m_storePath;
    NotificationCenter m_notifications;
    std::unique_ptr<StoreOpening> m_storeOpening;
    std::unique_ptr<ObjectStore> m_store;
    // A first start's store goes to the disk once the first frame is out; the store outlives it.
    std::future<void> m_placementSync;
    // The settings written on the way to the first frame go to the disk after it, in one write.
    bool m_settingsWritesHeld = false;
    std::unique_ptr<SSHTunnelService> m_tunnelService;
    KeychainHelper m_keychain;
    QueryHistoryKeyring m_queryHistoryKeyring{m_keychain};
    std::unique_ptr<AIClients> m_aiClients;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::unique_ptr<QueryFormatters> m_formatters;
    std::unique_ptr<WorkOSAuthService> m_signIn;
    PendingAuthorizations m_pendingAuthorizations;
    SidebarItemRegistry m_sidebarItems{m_notifications};
    CrashReporter m_crashReporter;
    InterfaceState m_interface{m_notifications};
    UpdaterManager m_updater{m_defaults};
    // Reaches m_environment, declared below, only once its window is built.
    SettingsWindowController m_settings{m_interface.environment(), m_environment,
                                        [this](QWidget *window) { m_updater.checkForUpdates(window); },
                                        [](const QUrl &url) { QDesktopServices::openUrl(url); }};
    ApplicationEnvironment m_environment;
    std::unique_ptr<ConnectionService> m_connectionService;
    // Open dates by connection id, written when the timer ends.
    QHash<QUuid, QDateTime> m_unwrittenOpenDates;
    QTimer m_openDateWrite;
    std::unique_ptr<QMenu> m_mainMenu;
    MenuBarController *m_menuBarController = nullptr;
    // The status item's host until the first window has painted.
    std::unique_ptr<StatusItemHost> m_pendingStatusItemHost;
    QPointer<TitlebarTabsWindow> m_lastUserActiveWindow;
    QPointer<QDialog> m_sheet;
    bool m_monitorInstalled = false;
};
