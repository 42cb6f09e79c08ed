/*
 * Keeps the sidebar's pickers in step with one connection and starts the loads behind them. The
 * first show or a change of readiness reads the schema list, settles on a schema and hands it to
 * the database service; when the service reports a new current schema, the collections are listed
 * again. That reload and a manual refresh run through the collection load coordinator, whose
 * loading state drives the refresh button and whose flag tells a running load that it was stopped.
 * The loads are coroutines that can outlast this widget or the connection, so they hold QPointers
 * and test them after waiting.
 */
#include "ui/sidebar/header/DatabaseHeader.h"

#include "model/AppNotification.h"
#include "model/DatabaseError.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "ui/sidebar/header/ConvexHeaderView.h"
#include "ui/sidebar/header/TraditionalDatabaseHeaderView.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MenuPopup.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"

#include <QCollator>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcDatabaseHeader, "tavo.sidebar.databaseheader", QtInfoMsg)

namespace {

// For types not named here fetchSchemaNames gives an empty list instead of an error. loadSchemas
// then ends with an empty selection and selects nothing on the service.
bool fetchesSchemas(DatabaseType type)
{
    return type == DatabaseType::convex || type == DatabaseType::supabase || type == DatabaseType::postgres
        || type == DatabaseType::mysql;
}

// The refresh button's symbol: a cross while loading, a circular arrow otherwise.
QString refreshSymbol(bool isLoading)
{
    return isLoading ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise");
}

// The schema a connection lists before one is chosen: what the engine reads for no schema.
QString defaultSchema(DatabaseType type)
{
    return type == DatabaseType::convex ? QStringLiteral("app") : QStringLiteral("public");
}

IconButton *headerButton(const QString &symbolName, QWidget *parent)
{
    auto *button = new IconButton(ButtonStyle::SidebarHeaderButtonStyle, symbolName, parent);
    // A click moves the focus to the header, as it always has.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

// Builds one of the two picker views, chosen by database type, and leaves the other pointer null,
// which is why later code tests m_pickers and m_convex before use. Without an instance the
// traditional view is built. No load starts here: a connection that is already ready sends no
// further change, so showEvent starts its first load.
DatabaseHeader::DatabaseHeader(ConnectionInstance *instance, SidebarViewModel *,
                               SidebarCollectionLoadCoordinator *collectionLoader, NotificationCenter &notifications,
                               QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance), m_collectionLoader(collectionLoader)
{
    setObjectName(QStringLiteral("DatabaseHeader"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (instance && instance->connection()->databaseType() == DatabaseType::convex) {
        m_convex = new ConvexHeaderView(this);
        m_convex->onSchemaChange = [this](const QString &name) { schemaChosen(name); };
        layout->addWidget(m_convex);
    } else {
        m_pickers = new TraditionalDatabaseHeaderView(instance, this);
        m_pickers->onSchemaChange = [this](const QString &name) { schemaChosen(name); };
        m_pickers->onDatabaseChange = [this](const QString &name) { switchDatabase(name); };
        m_pickers->onSchemaCreated = [this](const QString &name) { schemaCreated(name); };
        layout->addWidget(m_pickers);
    }
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_refresh = headerButton(refreshSymbol(false), this);
    m_refresh->setObjectName(QStringLiteral("RefreshTablesButton"));
    // syncRefreshButton casts the button's graphics effect to this type without a check, so the
    // effect must be set before the first sync and not be replaced by another kind. The button
    // takes ownership of it.
    m_refresh->setGraphicsEffect(new QGraphicsOpacityEffect(m_refresh));
    connect(m_refresh, &QAbstractButton::clicked, this, &DatabaseHeader::refresh);
    m_visualizer = headerButton(QStringLiteral("rectangle.connected.to.line.below"), this);
    m_visualizer->setObjectName(QStringLiteral("SchemaVisualizerButton"));
    setCustomTooltip(m_visualizer, tr("Schema Visualizer"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    connect(m_visualizer, &QAbstractButton::clicked, this, [this] {
        if (m_instance)
            m_instance->openSchemaVisualizerTab();
    });
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_visualizer);
    layout->addLayout(buttons);

    if (instance) {
        // Readiness and schema are recorded before the signals are connected, as the baseline that
        // readinessChanged and currentSchemaChanged compare with.
        m_readiness = instance->readiness();
        m_currentSchema = instance->databaseService()->currentSchema();
        connect(instance, &ConnectionInstance::connectionStatusChanged, this, &DatabaseHeader::readinessChanged);
        // The button needs its own connection to this signal: readinessChanged returns early when
        // readiness is equal, while the button follows the connection status itself.
        connect(instance, &ConnectionInstance::connectionStatusChanged, this, &DatabaseHeader::syncRefreshButton);
        connect(instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this,
                &DatabaseHeader::readinessChanged);
        connect(instance->databaseService(), &DatabaseService::currentSchemaChanged, this,
                &DatabaseHeader::currentSchemaChanged);
    }
    if (collectionLoader)
        connect(collectionLoader, &SidebarCollectionLoadCoordinator::isLoadingChanged, this,
                &DatabaseHeader::syncRefreshButton);
    connect(&m_notifications, &NotificationCenter::notified, this,
            [this](const QString &name, const QVariantMap &userInfo) {
                if (name == AppNotification::switchDatabaseShortcut)
                    answerShortcut(userInfo);
            });
    syncPickers();
    syncRefreshButton();
}

DatabaseHeader::~DatabaseHeader() = default;

void DatabaseHeader::showEvent(QShowEvent *event)
{
    // Only the first show loads. Hiding and showing the header again keeps the list it has; later
    // loads come from readiness changes, a created schema or a refresh.
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    startSchemaLoad();
}

void DatabaseHeader::setSidebarHovered(bool hovered)
{
    if (m_sidebarHovered == hovered)
        return;
    m_sidebarHovered = hovered;
    syncRefreshButton();
}

// Works out the whole look of the button from three inputs: loading, connected and hovered. A load
// without hover still shows it, as an enabled stop button; hovering while disconnected and idle
// shows it disabled. It can be called at any time, because nothing is carried over from the
// previous state.
void DatabaseHeader::syncRefreshButton()
{
    const bool loading = m_collectionLoader && m_collectionLoader->isLoading();
    const bool connected = m_instance && m_instance->connectionStatus() == ConnectionStatus::connected;
    m_refresh->setSymbolName(refreshSymbol(loading));
    m_refresh->setActive(loading);
    // A running load can always be stopped.
    m_refresh->setEnabled(loading || connected);
    const bool shown = m_sidebarHovered || loading;
    // Opacity is used in place of hide() so the button keeps its room in the layout and its
    // neighbour does not move. A fully transparent widget would still take clicks, so mouse events
    // are passed through while it is not shown.
    static_cast<QGraphicsOpacityEffect *>(m_refresh->graphicsEffect())->setOpacity(shown ? 1 : 0);
    m_refresh->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    setCustomTooltip(m_refresh, loading ? tr("Stop Refresh") : tr("Refresh Tables"), std::nullopt,
                     TooltipPosition::bottom, 1.5, 8);
}

void DatabaseHeader::syncPickers()
{
    if (m_pickers) {
        m_pickers->setAvailableSchemas(m_availableSchemas);
        m_pickers->setSelectedSchema(m_selectedSchema);
    }
    if (m_convex) {
        m_convex->setAvailableSchemas(m_availableSchemas);
        m_convex->setSelectedSchema(m_selectedSchema);
    }
}

// Two signals lead here, a status change and a change of connected database, and one event may
// raise both. Comparing with the stored value means that equal readiness does not start a second
// load.
void DatabaseHeader::readinessChanged()
{
    if (!m_instance)
        return;
    const ConnectionReadiness readiness = m_instance->readiness();
    if (readiness == m_readiness)
        return;
    m_readiness = readiness;
    startSchemaLoad();
}

// The load runs on its own: this returns as soon as the coroutine first waits, so callers go on
// before the list has arrived. When the connection is not ready, list and selection are emptied at
// once, and the next load then falls back to the default schema because no earlier choice is left
// to keep.
void DatabaseHeader::startSchemaLoad()
{
    if (m_instance && m_instance->readiness().kind == ConnectionReadiness::Kind::ready) {
        runSchemaLoad(this);
        return;
    }
    m_availableSchemas.clear();
    m_selectedSchema.clear();
    syncPickers();
}

// Nobody awaits this task, so an exception has to end here. A QCoro task starts on the call and
// goes on after the returned object is dropped, with self kept in the coroutine's own frame.
QCoro::Task<void> DatabaseHeader::runSchemaLoad(QPointer<DatabaseHeader> self)
{
    try {
        // self needs no test here, because the coroutine runs straight into this line from
        // startSchemaLoad, before any wait.
        auto load = self->loadSchemas();
        co_await std::move(load);
    } catch (const std::exception &error) {
        // Loads the header starts on its own drop their failures.
        qCInfo(lcDatabaseHeader) << "Schema list not loaded:" << error.what();
    }
}

// After the wait it touches only its own locals, so it can finish even if the header has been
// destroyed meanwhile. A failed fetch is passed on as an exception to loadSchemas and from there
// to its caller, which decides whether the user sees it.
QCoro::Task<QStringList> DatabaseHeader::fetchSchemaNames()
{
    QPointer<ConnectionInstance> instance = m_instance;
    if (!instance || !fetchesSchemas(instance->connection()->databaseType()))
        co_return QStringList();
    auto fetch = instance->databaseService()->fetchSchemas();
    const QList<InformationSchema> schemas = co_await std::move(fetch);
    QStringList names;
    for (const InformationSchema &schema : schemas)
        names << schema.name;
    co_return names;
}

QCoro::Task<void> DatabaseHeader::loadSchemas()
{
    QPointer<DatabaseHeader> self(this);
    auto fetch = fetchSchemaNames();
    const QStringList names = co_await std::move(fetch);
    // The header may have gone during the wait, so self is tested before any member is read, and
    // members are reached through it from here on.
    if (!self || !self->m_instance)
        co_return;
    self->m_availableSchemas = names;
    // A selection that is still listed is kept. Otherwise the default is taken, then the first
    // name: with "sales" selected, a list of "audit" and "public" gives "public" on a Postgres
    // connection, while "audit" and "orders" gives "audit". For an empty list value(0) returns an
    // empty string, where indexing would be out of range.
    if (self->m_selectedSchema.isEmpty() || !names.contains(self->m_selectedSchema)) {
        const QString preferred = defaultSchema(self->m_instance->connection()->databaseType());
        self->m_selectedSchema = names.contains(preferred) ? preferred : names.value(0);
    }
    self->syncPickers();
    // Comes last because a change of the service's schema leads to currentSchemaChanged, which may
    // start a collection reload; by then the pickers already hold the new list and selection.
    if (!self->m_selectedSchema.isEmpty())
        self->m_instance->databaseService()->selectSchema(self->m_selectedSchema);
}

// The pickers are not synced, since the choice came from them; the Convex view, for one, has
// stored the name before it calls here.
void DatabaseHeader::schemaChosen(const QString &name)
{
    m_selectedSchema = name;
    if (m_instance)
        m_instance->databaseService()->selectSchema(name);
}

void DatabaseHeader::schemaCreated(const QString &name)
{
    // The load must start before the name is set. If the connection is not ready, startSchemaLoad
    // clears the selection and would wipe the new name. If it is ready, the load waits for the
    // list while the name is set below: with "sales" just created, the list returns as "public"
    // and "sales", and loadSchemas keeps "sales" instead of falling back to "public".
    startSchemaLoad();
    m_selectedSchema = name;
    syncPickers();
    if (m_instance)
        m_instance->databaseService()->selectSchema(name);
}

void DatabaseHeader::currentSchemaChanged()
{
    if (!m_instance)
        return;
    const std::optional<QString> old = m_currentSchema;
    // Recorded before the early returns, so the next change is compared with the schema that was
    // really current, even when this one causes no reload.
    m_currentSchema = m_instance->databaseService()->currentSchema();
    if (!m_collectionLoader || old == m_currentSchema)
        return;
    // The sidebar's first list, read before any schema was chosen, is the default schema's: the
    // first choice lists again only when it is another one.
    if (!old && m_currentSchema == defaultSchema(m_instance->connection()->databaseType()))
        return;
    QPointer<DatabaseHeader> self(this);
    const std::optional<QString> schema = m_currentSchema;
    // The lambda is no coroutine itself; it passes its captures to a static one that takes them by
    // value. They are thus copied into the coroutine's frame and do not depend on how long the
    // lambda lives. The schema is fixed at this point, so the reload lists the one that raised the
    // signal.
    m_collectionLoader->load([self, schema](SidebarCollectionLoadCoordinator::Cancelled cancelled) {
        return reloadCollections(self, schema, cancelled);
    });
}

QCoro::Task<void> DatabaseHeader::reloadCollections(QPointer<DatabaseHeader> self, std::optional<QString> schema,
                                                    SidebarCollectionLoadCoordinator::Cancelled cancelled)
{
    // Readiness is tested when the body runs, since the coordinator and not this class calls it.
    if (!self || !self->m_instance || self->m_instance->readiness().kind != ConnectionReadiness::Kind::ready)
        co_return;
    // Held apart from self so that a failed load can restore the tables even when the header has
    // gone but the connection is still there.
    QPointer<ConnectionInstance> instance = self->m_instance;
    self->m_refreshError.reset();
    // The old schema's tables go while the new ones load; a failed load puts them back.
    std::optional<QString> database;
    QList<CollectionWrapper> previous;
    if (const auto connected = instance->databaseService()->connectedDatabase()) {
        // The name is kept with the saved tables, so they go back under the database they came
        // from, whichever one is connected after the wait.
        database = connected->name;
        previous = instance->collections().value(connected->name);
        instance->setCollections(connected->name, {});
    }
    std::exception_ptr failure;
    try {
        auto load = instance->loadCollections(schema);
        co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a failure with a living connection needs more work. After a success the newly loaded
    // tables stay, and without an instance there is nowhere to put the old ones.
    if (!failure || !instance)
        co_return;
    if (database)
        instance->setCollections(*database, previous);
    // The tables are restored for any failure, but a load that was stopped raises no alert, as its
    // error may be no more than the effect of the stop.
    if (self && !*cancelled)
        self->showError(tr("Refresh Error"), describeException(failure));
}

void DatabaseHeader::refresh()
{
    if (!m_collectionLoader)
        return;
    if (m_collectionLoader->isLoading()) {
        m_collectionLoader->cancel();
        return;
    }
    QPointer<DatabaseHeader> self(this);
    m_collectionLoader->load([self](SidebarCollectionLoadCoordinator::Cancelled cancelled) {
        return refreshSidebar(self, cancelled);
    });
}

// Reloads in order: databases, schemas, then collections. Each wait is followed by a test of the
// cancel flag, so a stop takes effect before the next step begins, and a failure in one step skips
// the rest. Unlike runSchemaLoad, it shows a failed schema list to the user.
QCoro::Task<void> DatabaseHeader::refreshSidebar(QPointer<DatabaseHeader> self,
                                                 SidebarCollectionLoadCoordinator::Cancelled cancelled)
{
    if (!self || !self->m_instance || self->m_instance->readiness().kind != ConnectionReadiness::Kind::ready)
        co_return;
    QPointer<ConnectionInstance> instance = self->m_instance;
    self->m_refreshError.reset();
    try {
        auto databases = instance->loadDatabases(QStringLiteral("manual_refresh"));
        co_await std::move(databases);
        if (!self || !instance || *cancelled)
            co_return;
        auto schemas = self->loadSchemas();
        co_await std::move(schemas);
        if (!self || !instance || *cancelled)
            co_return;
        // The schema is read only now because loadSchemas may just have selected another. If
        // "sales" was dropped and the selection fell back to "public", a value read at the start
        // would still name "sales".
        auto collections = instance->loadCollections(instance->databaseService()->currentSchema());
        co_await std::move(collections);
    } catch (...) {
        if (self && !*cancelled)
            self->showError(tr("Refresh Error"), describeException(std::current_exception()));
    }
}

void DatabaseHeader::showError(const QString &title, const QString &message)
{
    m_refreshError = message;
    if (m_alert)
        m_alert->close();
    auto *alert = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("RefreshErrorAlert"));
    // Replaces the text given to the constructor: the title becomes the main line and the message
    // the smaller text below it.
    alert->setText(title);
    alert->setInformativeText(message);
    alert->addButton(tr("OK"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    // The box frees itself when closed. m_alert is a QPointer, so it then reads null instead of
    // dangling. open() returns at once, so callers do not wait for the answer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DatabaseHeader> self(this);
    connect(alert, &QMessageBox::finished, this, [self] {
        if (self)
            self->m_refreshError.reset();
    });
    m_alert = alert;
    alert->open();
}

// Does nothing if the named database is already connected. With none connected it looks the name
// up in the instance's list, and a name that is not there is ignored without an alert. With a
// different one connected it asks the connection service for a connection, and shows an alert if
// there is no service or no id comes back.
void DatabaseHeader::switchDatabase(const QString &name)
{
    if (!m_instance)
        return;
    const std::optional<DatabaseWrapper> connected = m_instance->databaseService()->connectedDatabase();
    if (connected && connected->name == name)
        return;
    if (!connected) {
        const QList<DatabaseWrapper> databases = m_instance->databases();
        const auto found = std::find_if(databases.begin(), databases.end(),
                                        [&name](const DatabaseWrapper &database) { return database.name == name; });
        if (found != databases.end())
            switchInPlace(this, *found);
        return;
    }
    // Another database opens in its own window; this one stays where it is.
    ConnectionService *service = m_instance->environment().connectionService;
    const std::optional<QUuid> id = service ? service->openConnection(m_instance, name) : std::nullopt;
    if (!id) {
        showError(tr("Could Not Switch Database"), tr("No connection to %1 could be opened.").arg(name));
        return;
    }
    if (service->onShowOrOpenWindow)
        service->onShowOrOpenWindow(TabType::connection(*id));
}

// The database is taken by value because the caller's argument lives in a local list that is gone
// once this coroutine first waits. After the start self is needed only for the alert, so the
// switch goes on without the header as long as the instance lives. It does not run through the
// coordinator, so there is no cancel flag to test.
QCoro::Task<void> DatabaseHeader::switchInPlace(QPointer<DatabaseHeader> self, DatabaseWrapper database)
{
    QPointer<ConnectionInstance> instance = self->m_instance;
    try {
        auto switching = instance->databaseService()->switchDatabase(database);
        co_await std::move(switching);
        if (!instance)
            co_return;
        // The current schema is read after the switch has finished, as the value from before
        // belonged to the earlier state.
        auto load = instance->loadCollections(instance->databaseService()->currentSchema());
        co_await std::move(load);
    } catch (...) {
        if (self)
            self->showError(tr("Could Not Switch Database"), describeException(std::current_exception()));
    }
}

// The menu has no parent, so a caller that does not show it must delete it. If the connection is
// gone it comes back empty, without even the disabled placeholder.
QMenu *DatabaseHeader::makeSwitchDatabaseMenu()
{
    auto *menu = new QMenu(tr("Switch Database"));
    menu->setObjectName(QStringLiteral("SwitchDatabaseMenu"));
    menu->setAccessibleName(menu->title());
    if (!m_instance)
        return menu;
    // A copy is sorted, so the instance's own order stays as it is. The sort is stable: names the
    // collator finds equal, such as "App" and "app" when case is ignored, stay in the order the
    // instance lists them.
    QList<DatabaseWrapper> databases = m_instance->databases();
    if (databases.isEmpty()) {
        menu->addAction(tr("No databases available"))->setEnabled(false);
    } else {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(databases.begin(), databases.end(), [&collator](const DatabaseWrapper &a, const DatabaseWrapper &b) {
            return collator.compare(a.name, b.name) < 0;
        });
        const auto connected = m_instance->databaseService()->connectedDatabase();
        QPointer<DatabaseHeader> self(this);
        for (const DatabaseWrapper &database : std::as_const(databases)) {
            QAction *action = menu->addAction(database.name);
            action->setCheckable(true);
            action->setChecked(connected && connected->name == database.name);
            // Copied for the lambda because database refers into the local list, which no longer
            // exists when the user picks an entry.
            const QString name = database.name;
            connect(action, &QAction::triggered, this, [self, name] {
                if (self)
                    self->switchDatabase(name);
            });
        }
    }
    const DatabaseType type = m_instance->connection()->databaseType();
    // The popover belongs to the traditional pickers, so the entry needs them to exist. They are
    // also the receiver of the connection, which ends with them if the menu stays longer.
    if (type != DatabaseType::convex && type != DatabaseType::sqlite && m_pickers) {
        menu->addSeparator();
        connect(menu->addAction(tr("New Database...")), &QAction::triggered, m_pickers,
                &TraditionalDatabaseHeaderView::showCreateDatabasePopover);
    }
    return menu;
}

void DatabaseHeader::showSwitchDatabaseMenu()
{
    QMenu *menu = makeSwitchDatabaseMenu();
    // Here the header is the owner that makeSwitchDatabaseMenu asks for, and it leaves deletion to
    // the closing of the menu. m_shortcutMenu is a QPointer and turns null at that moment.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_shortcutMenu = menu;
    // Asked for from the keyboard: it opens on the connected database.
    popUpMenu(menu, mapToGlobal(QPoint(0, height())), pickerItem(menu));
}

void DatabaseHeader::answerShortcut(const QVariantMap &userInfo)
{
    // Only the header inside the page the shortcut was pressed in answers.
    auto *page = qobject_cast<QWidget *>(userInfo.value(AppNotification::Key::object).value<QObject *>());
    // A missing object, or one that is not a widget, gives a null page and is ignored. The
    // notification reaches every living header that listens to this centre, so the visibility and
    // ancestor tests keep headers on hidden or other pages from opening a menu too.
    if (!page || !isVisible() || (page != this && !page->isAncestorOf(this)))
        return;
    showSwitchDatabaseMenu();
}
