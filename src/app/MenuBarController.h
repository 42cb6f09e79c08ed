#pragma once

#include "app/StatusItemHost.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

struct ApplicationEnvironment;
struct InterfaceEnvironment;
class Connection;
class ConnectionInstance;
class KeychainHelper;
class Notebook;
class ObjectStore;
class UserDefaults;

// What an entry of the menu-bar menu stands for.
struct MenuBarWorkspaceItem {
    enum class Kind { openConnection, recentConnection, notebook };
    Kind kind = Kind::openConnection;
    QPointer<ConnectionInstance> instance;    // openConnection
    std::shared_ptr<Connection> connection;   // recentConnection
    std::shared_ptr<Notebook> notebook;       // notebook

    // "oc-" + instance id, "rc-" + keychain id, "n-" + notebook id.
    QString identifier() const;
};
Q_DECLARE_METATYPE(MenuBarWorkspaceItem)

// The menu-bar item: open workspaces, recent connections, "New Notebook", "Open Tavo" and
// "Quit Tavo". Shown while "showInMenuBar" allows it; the menu is rebuilt each time it opens.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    static inline const QString showInMenuBarKey = QStringLiteral("showInMenuBar");
    static constexpr int recentLimit = 8;
    static constexpr int titleWidth = 200;

    MenuBarController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                      std::unique_ptr<StatusItemHost> host, QObject *parent = nullptr);
    ~MenuBarController() override;

    QMenu *statusMenu() const { return m_menu.get(); }
    StatusItemHost *host() const { return m_host.get(); }
    void applyVisibilityRule();
    void rebuildMenu();

    // The second lines of a connection entry and of a notebook entry ("Notebook · " and the status).
    static QString secondLine(const KeychainHelper &keychain, const Connection &connection);
    static QString secondLine(const Notebook &notebook);

    void openItem(const MenuBarWorkspaceItem &item);
    void createNotebook();
    void openTavo();
    void quitTavo();

private:
    QList<MenuBarWorkspaceItem> workspaceItems() const;
    QList<std::shared_ptr<Connection>> recentConnections() const;
    // The stored notebooks among ids, looked up by id; none when the store fails.
    QHash<QUuid, std::shared_ptr<Notebook>> fetchNotebooks(const QList<QUuid> &ids) const;
    QAction *addEntry(QMenu *menu, const QString &name, const QString &second, const MenuBarWorkspaceItem &item);
    void addHeader(const QString &text);
    void saveConnection(Connection &connection);
    void saveNotebook(Notebook &notebook);
    int savedConnectionCount() const;

    const ApplicationEnvironment &m_environment;
    const InterfaceEnvironment &m_interface;
    QPointer<ObjectStore> m_store;
    std::unique_ptr<StatusItemHost> m_host;
    UserDefaults &m_defaults;
    std::unique_ptr<QMenu> m_menu;
};
