/*
 * Runs the status item's menu, which lists open workspaces and recent connections and opens the
 * one chosen. The menu is filled anew each time it is about to show, from the window list, the
 * connection service and the object store, so nothing has to be kept in step while it is closed.
 * Each entry carries its MenuBarWorkspaceItem as action data, and a click hands that back to
 * openItem, which updates the record's date and opens or raises a window. Store errors are logged
 * and never stop the menu or the opening of a window.
 */
#include "app/MenuBarController.h"

#include "app/MenuTitleFitting.h"
#include "services/AnalyticsService.h"
#include "app/WindowController.h"
#include "app/WindowList.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "model/Connection.h"
#include "model/UuidText.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/ConnectionStore.h"
#include "services/SidebarItemRegistry.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLoggingCategory>
#include <QWidgetAction>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMenuBar, "tavo.menubar", QtInfoMsg)

QString MenuBarWorkspaceItem::identifier() const
{
    // The prefix keeps the kinds apart even if a connection and a notebook shared an id. Without
    // its object an item falls back to a null id or an empty key, so such items of one kind
    // compare as equal.
    switch (kind) {
    case Kind::openConnection:
        return QStringLiteral("oc-") + upperCaseUuidText(instance ? instance->id() : QUuid());
    case Kind::recentConnection:
        return QStringLiteral("rc-") + (connection ? connection->keychainId() : QString());
    case Kind::notebook:
        return QStringLiteral("n-") + upperCaseUuidText(notebook ? notebook->id() : QUuid());
    }
    return {};
}

MenuBarController::MenuBarController(const ApplicationEnvironment &environment, const InterfaceEnvironment &interface,
                                     std::unique_ptr<StatusItemHost> host, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_interface(interface),
      m_store(environment.objectStore),
      m_host(std::move(host)),
      m_defaults(*environment.userDefaults),
      m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("MenuBarStatusMenu"));
    // The menu starts empty and gets its entries only through this signal, just before it appears.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuildMenu);
    // The defaults report every changed key, so other keys are filtered out here.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == showInMenuBarKey)
            applyVisibilityRule();
    });
    applyVisibilityRule();
}

MenuBarController::~MenuBarController()
{
    // The host was given a bare pointer to m_menu. Hiding it here, before the members are
    // destroyed, ends its use while the menu still exists.
    if (m_host)
        m_host->hide();
}

void MenuBarController::applyVisibilityRule()
{
    const auto value = m_defaults.value(showInMenuBarKey);
    // Only a stored boolean false hides the item. A missing value, or one of another type such as
    // the text "false", counts as shown.
    const bool shown = !value || !value->is_boolean() || value->get<bool>();
    // Acts only when the wanted state differs from the present one, so repeated calls do not show
    // or hide the item twice.
    if (shown && !m_host->isShown()) {
        QIcon icon = SymbolImage::icon(QStringLiteral("sparkles"), 18, SystemColors::current(SystemColor::label, m_menu.get()));
        // A mask icon is drawn by its shape, which lets the platform colour it to match the menu
        // bar.
        icon.setIsMask(true);
        m_host->show(icon, QStringLiteral("Tavo"), m_menu.get());
    } else if (!shown && m_host->isShown()) {
        m_host->hide();
    }
}

// Takes the first text that is there: the host name of a Convex connection as an id, the display
// string, the environment, and last the type name. A Convex host name "blue-fox-12" gives "ID:
// blue-fox-12"; an empty one falls through to the display string.
QString MenuBarController::secondLine(const KeychainHelper &keychain, const Connection &connection)
{
    if (connection.databaseType() == DatabaseType::convex && connection.hostname() && !connection.hostname()->isEmpty())
        return QStringLiteral("ID: ") + *connection.hostname();
    if (const auto display = connection.displayString(keychain); display && !display->isEmpty())
        return *display;
    if (const auto environment = connection.environment())
        return rawValue(*environment);
    return displayName(connection.databaseType());
}

QString MenuBarController::secondLine(const Notebook &notebook)
{
    return QStringLiteral("Notebook · ") + rawValue(notebook.status());
}

// Returns the notebooks by id, so a caller sees a deleted record as a missing key. With no store,
// no ids or a failed read the result is empty.
QHash<QUuid, std::shared_ptr<Notebook>> MenuBarController::fetchNotebooks(const QList<QUuid> &ids) const
{
    QHash<QUuid, std::shared_ptr<Notebook>> found;
    if (!m_store || ids.isEmpty())
        return found;
    try {
        for (const auto &notebook : NotebookStore(*m_store).notebooks(ids))
            found.insert(notebook->id(), notebook);
    } catch (const ObjectStoreError &error) {
        // Notebook windows are then left out of the list.
        qCWarning(lcMenuBar) << "Could not read the open notebooks:" << error.reason();
    }
    return found;
}

// Turns the open windows into menu items, in window order but with the active window's item first.
// Home windows, and windows whose instance or notebook record can't be found, give no item.
QList<MenuBarWorkspaceItem> MenuBarController::workspaceItems() const
{
    std::optional<TabType> keyType;
    if (TitlebarTabsWindow *key = m_interface.windowList->activeWindow())
        if (WindowController *controller = m_interface.windowList->controllerFor(key))
            keyType = controller->tabType();
    // The ids are collected in a pass of their own, so one store query serves all notebook windows
    // instead of one query for each.
    QList<QUuid> notebookIds;
    for (TitlebarTabsWindow *window : m_interface.windowList->windows())
        if (WindowController *controller = m_interface.windowList->controllerFor(window))
            if (controller->tabType().kind == TabType::Kind::notebook)
                notebookIds.append(controller->tabType().id);
    const QHash<QUuid, std::shared_ptr<Notebook>> notebooks = fetchNotebooks(notebookIds);

    QList<MenuBarWorkspaceItem> items;
    QStringList seen;
    for (TitlebarTabsWindow *window : m_interface.windowList->windows()) {
        WindowController *controller = m_interface.windowList->controllerFor(window);
        if (!controller)
            continue;
        const TabType type = controller->tabType();
        MenuBarWorkspaceItem item;
        if (type.kind == TabType::Kind::connection) {
            ConnectionInstance *instance = m_environment.connectionService->findInstanceById(type.id);
            if (!instance)
                continue;
            item.kind = MenuBarWorkspaceItem::Kind::openConnection;
            item.instance = instance;
        } else if (type.kind == TabType::Kind::notebook) {
            const std::shared_ptr<Notebook> notebook = notebooks.value(type.id);
            if (!notebook)
                continue; // the record is gone
            item.kind = MenuBarWorkspaceItem::Kind::notebook;
            item.notebook = notebook;
        } else {
            continue;
        }
        // Several windows may show the same connection or notebook. The first in window order
        // gives the item and the later ones are dropped.
        if (seen.contains(item.identifier()))
            continue;
        seen.append(item.identifier());
        items.append(item);
    }
    if (keyType) {
        // Moves the active item to the front and keeps the order of the rest: A, B, C with C
        // active becomes C, A, B. If the active window is a home window nothing matches and the
        // order stays.
        std::stable_partition(items.begin(), items.end(), [&](const MenuBarWorkspaceItem &item) {
            if (item.kind == MenuBarWorkspaceItem::Kind::openConnection)
                return keyType->kind == TabType::Kind::connection
                       && item.instance && item.instance->id() == keyType->id;
            if (item.kind == MenuBarWorkspaceItem::Kind::notebook)
                return keyType->kind == TabType::Kind::notebook && item.notebook->id() == keyType->id;
            return false;
        });
    }
    return items;
}

// Returns the saved connections by last opening, newest first, cut to recentLimit. It does not
// look at which ones are open; rebuildMenu filters those out afterwards.
QList<std::shared_ptr<Connection>> MenuBarController::recentConnections() const
{
    QList<std::shared_ptr<Connection>> connections;
    if (!m_store)
        return connections;
    try {
        connections = ConnectionStore(*m_store).all();
    } catch (const ObjectStoreError &error) {
        qCWarning(lcMenuBar) << "Could not read the saved connections:" << error.reason();
        return {};
    }
    // The stable sort keeps the store's order among connections with equal dates, so they don't
    // change places from one opening of the menu to the next.
    std::stable_sort(connections.begin(), connections.end(),
                     [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
    if (connections.size() > recentLimit)
        connections.resize(recentLimit);
    return connections;
}

void MenuBarController::addHeader(const QString &text)
{
    QAction *header = m_menu->addAction(text);
    // Disabled, so the heading can't be chosen. The property below marks it for code that must
    // tell it from an ordinary entry.
    header->setEnabled(false);
    QFont font = header->font();
    font.setPixelSize(12);
    header->setFont(font);
    header->setProperty("sectionHeader", true);
}

// Adds a two-line entry drawn by a label, since a plain action has one text in one font. The full
// texts stay on the action, while the label shows the versions cut to titleWidth.
QAction *MenuBarController::addEntry(QMenu *menu, const QString &name, const QString &second,
                                     const MenuBarWorkspaceItem &item)
{
    QFont nameFont = menu->font();
    QFont secondFont = menu->font();
    secondFont.setPixelSize(11);
    // Each line is measured in the font size it is drawn with, so the second, at 11 pixels, can
    // hold more characters than the name in the same width.
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF secondMetrics(secondFont);
    const QString fittedName =
        MenuTitleFitting::fit(name, titleWidth, [&](const QString &t) { return nameMetrics.horizontalAdvance(t); });
    const QString fittedSecond =
        MenuTitleFitting::fit(second, titleWidth, [&](const QString &t) { return secondMetrics.horizontalAdvance(t); });
    auto *action = new QWidgetAction(menu);
    action->setText(name);
    action->setProperty("secondLine", second);
    action->setProperty("shownTitle", fittedName + QLatin1Char('\n') + fittedSecond);
    action->setData(QVariant::fromValue(item));
    // The texts are escaped, so a name like "a<b" is shown as typed and not read as markup.
    // Passing all three to one arg call also matters: chained calls would replace a "%2" inside a
    // name with the colour.
    auto *label = new QLabel(QStringLiteral("<div style='margin:3px 12px'>%1<br><span style='font-size:11px; color:%2'>%3</span></div>")
                                 .arg(fittedName.toHtmlEscaped(),
                                      SystemColors::current(SystemColor::secondaryLabel, menu).name(QColor::HexRgb),
                                      fittedSecond.toHtmlEscaped()));
    // The menu takes the clicks, so a click chooses the entry as Return does.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    action->setDefaultWidget(label);
    // The item is read back as a copy that lives for the whole call, so openItem doesn't depend on
    // the action's own data while it opens windows.
    connect(action, &QAction::triggered, this, [this, action] {
        openItem(action->data().value<MenuBarWorkspaceItem>());
    });
    menu->addAction(action);
    return action;
}

void MenuBarController::rebuildMenu()
{
    // Cleared first, or each opening would add a second list below the old one.
    m_menu->clear();
    const QList<MenuBarWorkspaceItem> workspaces = workspaceItems();
    // Open connections are matched to saved ones by keychain id, not by instance id, because a
    // saved connection that isn't open has no instance.
    QStringList openKeys;
    for (const MenuBarWorkspaceItem &item : workspaces)
        if (item.kind == MenuBarWorkspaceItem::Kind::openConnection)
            if (item.instance)
                openKeys << QStringLiteral("c-") + item.instance->connection()->keychainId();
    // The list was already cut to recentLimit, so open connections shorten it: if two of the
    // newest are open, at most recentLimit minus two remain.
    QList<std::shared_ptr<Connection>> recent;
    for (const auto &connection : recentConnections())
        if (!openKeys.contains(QStringLiteral("c-") + connection->keychainId()))
            recent.append(connection);

    if (!workspaces.isEmpty()) {
        addHeader(tr("Workspaces"));
        for (const MenuBarWorkspaceItem &item : workspaces) {
            if (item.kind == MenuBarWorkspaceItem::Kind::openConnection) {
                if (item.instance) {
                    const Connection &connection = *item.instance->connection();
                    addEntry(m_menu.get(), connection.name(), secondLine(*m_environment.keychain, connection), item);
                }
            } else {
                // No null check is needed, as workspaceItems adds a notebook item only when its
                // record was found.
                addEntry(m_menu.get(), item.notebook->title(), secondLine(*item.notebook), item);
            }
        }
        m_menu->addSeparator();
    }
    QMenu *recentMenu = m_menu->addMenu(tr("Recent Connections"));
    recentMenu->setTitle(tr("Recent Connections"));
    if (recent.isEmpty()) {
        recentMenu->addAction(tr("No recent connections"))->setEnabled(false);
    } else {
        for (const auto &connection : recent) {
            MenuBarWorkspaceItem item;
            item.kind = MenuBarWorkspaceItem::Kind::recentConnection;
            item.connection = connection;
            addEntry(recentMenu, connection->name(), secondLine(*m_environment.keychain, *connection), item);
        }
    }
    m_menu->addSeparator();
    QAction *newNotebook = m_menu->addAction(tr("New Notebook"), this, &MenuBarController::createNotebook);
    // Without a function to create notebooks the entry stays visible but can't be chosen.
    newNotebook->setEnabled(bool(m_environment.createNotebook));
    m_menu->addSeparator();
    m_menu->addAction(tr("Open Tavo"), this, &MenuBarController::openTavo);
    QAction *quit = m_menu->addAction(tr("Quit Tavo"), this, &MenuBarController::quitTavo);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Stores the new open date. A failure is only logged, because a lost date affects the order of the
// recent list and should not keep the connection from opening.
void MenuBarController::saveConnection(Connection &connection)
{
    if (!m_store)
        return;
    try {
        ConnectionStore(*m_store).save(connection);
    } catch (const ObjectStoreError &error) {
        qCWarning(lcMenuBar) << "Could not save the connection's open date:" << error.reason();
    }
}

void MenuBarController::saveNotebook(Notebook &notebook)
{
    if (!m_store)
        return;
    try {
        NotebookStore(*m_store).save(notebook);
    } catch (const ObjectStoreError &error) {
        qCWarning(lcMenuBar) << "Could not save the notebook's open date:" << error.reason();
    }
}

int MenuBarController::savedConnectionCount() const
{
    if (!m_store)
        return 0;
    try {
        return ConnectionStore(*m_store).count();
    } catch (const ObjectStoreError &error) {
        // Only the first-connection flag of the analytics depends on it.
        qCWarning(lcMenuBar) << "Could not count the saved connections:" << error.reason();
        return 0;
    }
}

// Updates the record's date, saves it and opens or raises the window that belongs to it. An item
// without its object does nothing.
void MenuBarController::openItem(const MenuBarWorkspaceItem &item)
{
    switch (item.kind) {
    case MenuBarWorkspaceItem::Kind::openConnection: {
        // The instance may have been closed after the menu was filled, so the pointer is checked
        // once more at the click.
        ConnectionInstance *instance = item.instance.data();
        if (!instance)
            return;
        Connection *connection = instance->connection();
        connection->setLastOpenedAt(QDateTime::currentDateTimeUtc());
        saveConnection(*connection);
        // Made the active instance before its window is shown, so code that runs during the
        // showing already finds it active.
        m_environment.connectionService->setActiveConnectionInstanceId(instance->id());
        WindowController::showOrOpenWindow(m_environment, m_interface, TabType::connection(instance->id()));
        m_environment.analytics->trackConnectionOpened(connection->databaseType(), false);
        return;
    }
    case MenuBarWorkspaceItem::Kind::recentConnection: {
        if (!item.connection)
            return;
        item.connection->setLastOpenedAt(QDateTime::currentDateTimeUtc());
        saveConnection(*item.connection);
        ConnectionService &connections = *m_environment.connectionService;
        // The connection may have been opened since the menu was filled. It is then handled as an
        // open one, which brings up its window instead of creating a second instance.
        if (ConnectionInstance *instance = connections.findInstanceForConnection(*item.connection)) {
            MenuBarWorkspaceItem open;
            open.kind = MenuBarWorkspaceItem::Kind::openConnection;
            open.instance = instance;
            openItem(open);
            return;
        }
        // Worked out before createInstance, which would make the list of instances non-empty. One
        // saved connection and none open gives true; a failed count returns 0 and so gives false.
        const bool isFirst = savedConnectionCount() == 1 && connections.connectionInstances().isEmpty();
        ConnectionInstance *instance = connections.findInstanceById(connections.createInstance(item.connection));
        if (!instance)
            return;
        WindowController::openWindowTab(m_environment, m_interface, TabType::connection(instance->id()), instance);
        m_environment.analytics->trackConnectionOpened(item.connection->databaseType(), isFirst);
        return;
    }
    case MenuBarWorkspaceItem::Kind::notebook: {
        if (!item.notebook)
            return;
        item.notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
        saveNotebook(*item.notebook);
        // Registered with its title before the window opens, so the sidebar item is there when the
        // window builds its rail.
        m_environment.sidebarItems->registerNotebook(item.notebook->id(), item.notebook->title());
        WindowController::showOrOpenWindow(m_environment, m_interface, TabType::notebook(item.notebook->id()));
        return;
    }
    }
}

void MenuBarController::createNotebook()
{
    if (!m_environment.createNotebook)
        return;
    QString error;
    // The call reports failure through an empty id and puts the reason in error, which the alert
    // then shows.
    const std::optional<QUuid> id = m_environment.createNotebook(&error);
    if (!id) {
        // A notebook that was not saved would vanish with its window: say so and open none.
        if (m_environment.presentAlert)
            m_environment.presentAlert(nullptr, tr("Could not create the notebook"), error);
        return;
    }
    m_environment.sidebarItems->registerNotebook(*id, Notebook::defaultTitle);
    WindowController::showOrOpenWindow(m_environment, m_interface, TabType::notebook(*id));
    // Reached only after the notebook was created, so failed attempts are not counted.
    m_environment.analytics->trackNotebookCreated(QStringLiteral("menu_bar"));
}

void MenuBarController::openTavo()
{
    WindowController::showOrOpenHomeWindow(m_environment, m_interface);
}

void MenuBarController::quitTavo()
{
    // Every window runs its own clean-up before the application ends.
    QApplication::closeAllWindows();
    QApplication::quit();
}
