#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AIClients;
class AnalyticsService;
class ConnectionInstance;
class ConnectionService;
class CrashReporter;
class DatabaseTab;
class KeychainHelper;
class NotificationCenter;
class ObjectStore;
class PendingAuthorizations;
class QueryFormatters;
class QueryHistoryKeyring;
class QWidget;
class SSHTunnelService;
class SidebarItemRegistry;
class TableDataControllerHandle;
class UserDefaults;
class WorkOSAuthService;

// What the running application shares with its connection runtime, controllers and views.
// Built once at start-up (a test builds its own) and passed down; the owners of the pointed-to
// objects outlive every holder of the environment.
struct ApplicationEnvironment {
    using TableDataControllerFactory =
        std::function<TableDataControllerHandle *(ConnectionInstance *instance, DatabaseTab *tab)>;
    // Shows an alert over the window (null: no window); false when it could not be shown.
    using AlertPresenter = std::function<bool(QWidget *window, const QString &title, const QString &message)>;

    // The shared object store; null where nothing is stored (the services then keep no records).
    ObjectStore *objectStore = nullptr;
    UserDefaults *userDefaults = nullptr;
    // Where the application's named notifications are posted and observed; never null once built.
    NotificationCenter *notifications = nullptr;
    // Where the connections' secrets and the history secret are kept; never null once built.
    const KeychainHelper *keychain = nullptr;
    // The history secret, read from the keychain once for every connection; never null once built.
    QueryHistoryKeyring *queryHistoryKeyring = nullptr;
    // Where a table tab's pasted rows come from.
    std::function<QString()> clipboardText;
    // How a table tab gets its data controller: tableDataControllerFactory() in the application;
    // empty, table tabs get none.
    TableDataControllerFactory makeTableDataController;
    SSHTunnelService *tunnelService = nullptr;
    ConnectionService *connectionService = nullptr;
    // The model clients of the AI features; null where AI is not wired (they then send nothing).
    AIClients *aiClients = nullptr;
    // Where product analytics go; never null once built.
    AnalyticsService *analytics = nullptr;
    // The formatters of query text; never null once built.
    QueryFormatters *formatters = nullptr;
    // The sign-in flows that wait for their callback URL; never null once built.
    PendingAuthorizations *pendingAuthorizations = nullptr;
    // The open connections and notebooks the sidebar's rail lists; never null once built.
    SidebarItemRegistry *sidebarItems = nullptr;
    // The account sign-in and its stored session; null where nobody signs in.
    WorkOSAuthService *signIn = nullptr;
    // Where crash and error reports go; null where nothing reports.
    CrashReporter *crashReporter = nullptr;
    AlertPresenter presentAlert;
    // The stored title of a notebook; none when no such notebook is stored.
    std::function<std::optional<QString>(const QUuid &id)> notebookTitle;
    // Creates and saves an "Untitled Notebook"; its id, or none with the error text.
    std::function<std::optional<QUuid>(QString *error)> createNotebook;
};
