/*
 * Runs the home page: it reads connections and notebooks from the object store, turns them into
 * workspace items and hands these to a recents section and a full list. Changes to the store, the
 * sort settings and the container sync all schedule the same rebuild, which replaces the items and
 * the sets of container-backed and stopped connections. Clicks and menu commands come back through
 * callbacks and open, edit, copy or delete the record behind an item. A connection that is already
 * open first goes through an alert, with its record parked in m_pendingConnection until the user
 * answers. Showing the page loads containers after the next paint, and hiding it stops the sync.
 */
#include "ui/home/HomeView.h"

#include "model/AppNotification.h"
#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"
#include "services/ConnectionStore.h"
#include "services/docker/ContainerConnectionSync.h"
#include "services/SavedConnectionRemoval.h"
#include "services/SidebarItemRegistry.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/home/RecentsSection.h"
#include "ui/home/WorkspaceList.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/MenuPopup.h"
#include "ui/kit/SecretClipboard.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowAlerts.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QCollator>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHome, "tavo.home")

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

constexpr int pagePadding = 28;

// Adds a menu entry whose icon is tinted with the label color as the view sees it now. The color
// is fixed when the icon is made, which suits menus that are built anew for each opening.
QAction *addCommand(QMenu *menu, const QString &title, const QString &symbol, const QWidget *view)
{
    const QColor tint = SystemColors::current(SystemColor::label, view);
    return menu->addAction(SymbolImage::icon(symbol, 14, tint), title);
}

} // namespace

// Builds the fixed header and the scrolling page below it, connects the sources of change and ends
// with a first rebuild, so the page has its content before it is shown. The application
// environment must not be null: it is dereferenced here and in most methods.
HomeView::HomeView(const ViewEnvironment &environment, DockerContainerDiscoveryService discovery, QWidget *parent)
    : QWidget(parent), m_environment(environment), m_rebuild([this] { rebuild(); }),
      m_loadContainers([this] {
          // The page may have been hidden, or the setting turned off, between scheduling and
          // running, so both are checked again here.
          if (m_appeared && m_sync->isEnabled())
              m_sync->load();
      })
{
    setObjectName(QStringLiteral("HomeView"));
    Q_ASSERT(m_environment.application);
    const ApplicationEnvironment &app = *m_environment.application;
    m_sync = new ContainerConnectionSync(app, std::move(discovery), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(pagePadding, 20, pagePadding, 16);
    header->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("HomeTitle"));
    QFont titleFont = ViewStyle::font(TextStyle::title);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("HomeSubtitle"));
    m_subtitle->setFont(ViewStyle::font(TextStyle::subheadline));
    // The property marks the label for applyColors, which finds such labels by it and gives them
    // the secondary color.
    m_subtitle->setProperty("secondaryText", true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    layout->addLayout(header);

    m_page = new QScrollArea(this);
    m_page->setObjectName(QStringLiteral("HomePage"));
    // A region, not a stop: Tab goes to what it holds, and the page scrolls to show it.
    m_page->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(m_page, QAccessible::Grouping);
    m_page->setAccessibleName(tr("Workspaces"));
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // The column keeps 8 pixels free on the right, and the list's own layout adds 28 - 8 = 20
    // more. Together they make 28, the same right inset as the header. Changing one of these
    // numbers alone would put the list out of line with the title.
    column->setContentsMargins(0, 0, 8, pagePadding);
    column->setSpacing(24);
    m_recents = new RecentsSection(content);
    // Hidden until rebuild finds recents: laid out while shown, its heading would load a font
    // engine before the first frame even when the section stays empty.
    m_recents->hide();
    column->addWidget(m_recents);
    m_list = new WorkspaceList(app.userDefaults, content);
    auto *padded = new QVBoxLayout;
    padded->setContentsMargins(pagePadding, 0, pagePadding - 8, 0);
    padded->addWidget(m_list);
    column->addLayout(padded);
    column->addStretch(1);
    m_page->setWidget(content);
    layout->addWidget(m_page, 1);

    m_recents->onOpen = [this](const WorkspaceItem &item) { openItem(item); };
    m_recents->onContextMenu = [this](const WorkspaceItem &item, const QPoint &at, bool fromKeyboard) {
        QMenu *menu = makeItemMenu(item);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // From the keyboard the first command is active at once, so a screen reader reads it.
        popUpMenu(menu, at, fromKeyboard ? firstItem(menu) : nullptr);
    };
    // The section passes vertical wheel movement on, so the whole page scrolls even with the
    // pointer over the recents. The event is delivered synchronously and stays owned by whoever
    // sent it.
    m_recents->onVerticalWheel = [this](QWheelEvent *event) { QCoreApplication::sendEvent(m_page->viewport(), event); };
    m_list->onOpenItem = [this](const WorkspaceItem &item) { openItem(item); };
    // This takes over the handler set above, so it has to come after that assignment; both views
    // then open the same menu.
    m_list->onContextMenu = m_recents->onContextMenu;
    m_list->onCreateConnection = [this] { presentCreateConnectionSheet(); };
    m_list->onCreateNotebook = [this] { createNotebook(); };
    // Brings a rectangle given in list coordinates into view. The margin around its center is its
    // full height, so for a row 40 high centered at 500 the page tries to show 460 to 540: the row
    // itself, from 480 to 520, and half a row on either side.
    m_list->onEnsureVisible = [this](const QRect &rect) {
        const QPoint at = m_list->mapTo(m_page->widget(), rect.center());
        m_page->ensureVisible(at.x(), at.y(), 0, rect.height());
    };

    // The whole window's while the home screen is in front, wherever the focus is (the window's
    // tab strip, a label clicked, nothing at all); a page behind it in the window is hidden, and a
    // hidden page's shortcuts are off.
    auto *create = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    create->setContext(Qt::WindowShortcut);
    connect(create, &QShortcut::activated, this, &HomeView::presentCreateConnectionSheet);

    // Container state decides which connections count as stopped, so a change there needs a
    // rebuild even when no record has changed.
    connect(m_sync, &ContainerConnectionSync::stateChanged, this, [this] { m_rebuild.schedule(); });
    if (app.objectStore)
        connect(app.objectStore, &ObjectStore::changed, this, [this](const QString &model) {
            // Other models in the store do not appear on this page, and their changes cause no
            // rebuild.
            if (model == Connection::storeModelName || model == Notebook::storeModelName)
                m_rebuild.schedule();
        });
    if (app.userDefaults)
        connect(app.userDefaults, &UserDefaults::changed, this, &HomeView::settingChanged);
    // Containers can start or stop while the user is in another application, so the sync restarts
    // when this one becomes active again. A hidden page is left alone; its next showing schedules
    // a load of its own.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_sync->restart();
    });
    m_environment.application->notifications->observe(this, AppNotification::appAppearanceDidChange,
                                                      [this](const QVariantMap &) {
                                                          applyColors();
                                                          update();
                                                      });
    // The labels need their colors once at the start; after that the appearance notification calls
    // applyColors again.
    applyColors();
    rebuild();
}

HomeView::~HomeView() = default;

// Reads the records again and passes fresh items to both views. Items are reused through two
// caches keyed by record id, so an unchanged record costs neither a new item nor a keyring lookup.
// It works with no store as well: the page then shows its empty state.
void HomeView::rebuild()
{
    const ApplicationEnvironment &app = *m_environment.application;
    if (app.objectStore) {
        try {
            m_records.read(*app.objectStore);
        } catch (const ObjectStoreError &error) {
            qCWarning(lcHome) << "Could not read the workspace:" << error.reason();
            // A failed read empties the page rather than leaving old items on it, and the welcome
            // text appears.
            m_records.clear();
        }
    } else {
        m_records.clear();
    }
    m_connections = m_records.connections();

    // Items of records the read kept are kept; only new and changed records make new items.
    const QCollator collator = WorkspaceItem::titleCollator();
    QList<WorkspaceItem> connectionItems;
    connectionItems.reserve(m_connections.size());
    QHash<QUuid, WorkspaceItem> connectionCache;
    connectionCache.reserve(m_connections.size());
    for (const std::shared_ptr<Connection> &connection : std::as_const(m_connections)) {
        const auto cached = m_connectionItems.constFind(connection->id());
        // The test compares pointers, not contents: a record object that survived the read is the
        // same shared object the cached item holds. A different object under the same id means the
        // record was read anew and needs a new item.
        if (cached == m_connectionItems.cend() || cached->connectionRecord() != connection) {
            // The keyring is asked again only when the record's saved address may have changed.
            std::optional<QString> subtitle;
            // A record can be replaced by a new object although its keychain id and update time
            // are the same, for instance when only its open date was saved without touching the
            // update time. The old subtitle is then carried over. With a new update time, the
            // keyring is read again, and without a keychain the subtitle stays unset.
            const bool sameSave = cached != m_connectionItems.cend()
                && cached->connectionRecord()->keychainId() == connection->keychainId()
                && cached->connectionRecord()->updatedAt() == connection->updatedAt();
            if (sameSave)
                subtitle = cached->subtitle();
            else if (app.keychain)
                subtitle = WorkspaceItem::connectionSubtitle(*connection, *app.keychain);
            connectionItems.append(WorkspaceItem::connection(connection, subtitle, collator));
        } else {
            connectionItems.append(*cached);
        }
        connectionCache.insert(connection->id(), connectionItems.constLast());
    }
    // The new cache holds only ids met in this pass, so the items of deleted connections are
    // dropped with the old one.
    m_connectionItems = std::move(connectionCache);
    QList<WorkspaceItem> notebookItems;
    notebookItems.reserve(m_records.notebooks().size());
    QHash<QUuid, WorkspaceItem> notebookCache;
    notebookCache.reserve(m_records.notebooks().size());
    for (const std::shared_ptr<Notebook> &notebook : m_records.notebooks()) {
        const auto cached = m_notebookItems.constFind(notebook->id());
        if (cached == m_notebookItems.cend() || cached->notebookRecord() != notebook)
            notebookItems.append(WorkspaceItem::notebook(notebook, collator));
        else
            notebookItems.append(*cached);
        notebookCache.insert(notebook->id(), notebookItems.constLast());
    }
    m_notebookItems = std::move(notebookCache);
    // The merged order matters beyond display: createNotebook takes the first notebook in m_items
    // as the latest.
    m_items = ::workspaceItems(connectionItems, notebookItems);
    // Both sets are worked out from the connections just read, so they must follow the update of
    // m_connections. The views get them along with the items, and isStopped uses the second one
    // for the menu.
    m_containerBacked = m_sync->containerBackedConnectionIds(m_connections);
    m_stopped = m_sync->stoppedContainerConnectionIds(m_connections);

    if (m_items.isEmpty()) {
        m_title->setText(tr("Welcome to Tavo"));
        m_subtitle->setText(tr("Start by connecting your first database."));
    } else {
        m_title->setText(tr("My Workspace"));
        m_subtitle->setText(tr("Notebooks, connections, and everything in between."));
    }
    const QList<WorkspaceItem> recents = recentItems(m_items);
    // The section is hidden again when no recents are left, so its heading does not stand over an
    // empty row.
    m_recents->setVisible(!recents.isEmpty());
    m_recents->setItems(recents, m_containerBacked, m_stopped);
    m_list->setItems(m_items, m_containerBacked, m_stopped);
}

// The set holds keychain ids, not record ids, so the lookup has to use the same key. The answer is
// as of the last rebuild.
bool HomeView::isStopped(const Connection &connection) const
{
    return m_stopped.contains(connection.keychainId());
}

// Marks the page as appeared and asks for a container load after the next paint. Spontaneous
// events come from the window system, for example when a minimized window is restored, and do not
// count as a new visit. The screen view is therefore tracked once per showing, until hideEvent
// clears m_appeared.
void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_appeared)
        return;
    m_appeared = true;
    m_environment.application->analytics->trackScreenView(QStringLiteral("HomeView"));
    m_loadAfterPaint = true;
}

// The load requested by showEvent is scheduled from the first paint, so discovery does not hold up
// the first frame. Clearing the flag first makes later repaints plain ones.
void HomeView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_loadAfterPaint)
        return;
    m_loadAfterPaint = false;
    m_loadContainers.schedule();
}

// Undoes showEvent: it drops a load still waiting for a paint and stops the sync. With m_appeared
// false, a load that was already scheduled does nothing when it runs. Minimizing the window sends
// a spontaneous event and leaves the sync as it is.
void HomeView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_appeared)
        return;
    m_appeared = false;
    m_loadAfterPaint = false;
    m_sync->stop();
}

// Reacts to three settings and ignores the rest. Turning container sync on or off also rebuilds,
// since the container sets may differ afterwards; a new sort field or direction only needs the
// items handed out again.
void HomeView::settingChanged(const QString &key)
{
    if (key == ContainerConnectionSync::enabledKey) {
        if (m_sync->isEnabled())
            m_sync->restart();
        else
            m_sync->stop();
        m_rebuild.schedule();
    } else if (key == WorkspaceSortOrder::fieldKey || key == WorkspaceSortOrder::directionKey) {
        m_rebuild.schedule();
    }
}

void HomeView::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label, this));
    const QColor secondary = SystemColors::current(SystemColor::secondaryLabel, this);
    // The search goes through the whole widget tree below the page, so marked labels inside the
    // recents and the list are colored too, not just the subtitle.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label->property("secondaryText").toBool())
            ViewStyle::setTextColor(label, secondary);
    }
}

void HomeView::presentError(const QString &title, const QString &message)
{
    WindowAlerts::presentError(this, title, message);
}

// Writes the record back after its open date was set. A failure is only logged, because a lost
// date should not keep the connection from opening.
void HomeView::saveConnection(const Connection &connection)
{
    if (!m_environment.application->objectStore)
        return;
    try {
        ConnectionStore(*m_environment.application->objectStore).save(connection);
    } catch (const ObjectStoreError &error) {
        qCWarning(lcHome) << "Could not save the connection's open date:" << error.reason();
    }
}

void HomeView::openItem(const WorkspaceItem &item)
{
    if (item.isConnection())
        requestOpenConnection(item.connectionRecord());
    else
        openNotebook(item.notebookRecord());
}

// Decides between opening at once and asking. A connection counts as the first when it is the only
// saved one and no instance is open: with one record and no instances the flag is true, with two
// records it is false. If an instance of this connection exists, the alert takes over and the flag
// is not used.
void HomeView::requestOpenConnection(const std::shared_ptr<Connection> &connection)
{
    ConnectionService *service = m_environment.application->connectionService;
    const bool isFirst = m_connections.size() == 1 && (!service || service->connectionInstances().isEmpty());
    if (service && service->findInstanceForConnection(*connection)) {
        showAlreadyOpenAlert(connection);
        return;
    }
    openConnection(connection, isFirst);
}

// Records the open date, creates an instance and opens a tab for it. The date is saved before the
// view model is checked, so it is kept even when no tab can be opened. Analytics hears of the
// opening only once the instance has been found.
void HomeView::openConnection(const std::shared_ptr<Connection> &connection, bool isFirstConnection)
{
    connection->setLastOpenedAt(QDateTime::currentDateTimeUtc());
    saveConnection(*connection);
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    if (!viewModel || !viewModel->connectionService())
        return;
    const QUuid id = viewModel->connectionService()->createInstance(connection);
    ConnectionInstance *instance = viewModel->connectionService()->findInstanceById(id);
    if (!instance)
        return;
    if (viewModel->windowActions().openWindowTab)
        viewModel->windowActions().openWindowTab(TabType::connection(id), instance);
    m_environment.application->analytics->trackConnectionOpened(connection->databaseType(), isFirstConnection);
}

// Asks whether to go to the existing tab or open another. The box is opened without blocking, so
// the method returns at once and the answer arrives through the finished signal.
void HomeView::showAlreadyOpenAlert(const std::shared_ptr<Connection> &connection)
{
    // The old alert must close before the new record is stored. Its finished handler clears
    // m_pendingConnection, and in the other order it would wipe out the connection this alert is
    // about.
    if (m_connectionAlert)
        m_connectionAlert->close();
    m_pendingConnection = connection;
    auto *box = new QMessageBox(window() != this ? window() : this);
    box->setObjectName(QStringLiteral("ConnectionAlreadyOpenAlert"));
    box->setIcon(QMessageBox::Information);
    const QString title = tr("\"%1\" is already connected").arg(connection->name());
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(tr("You're already connected to %1 in another tab. Continuing will reuse the existing tab. "
                               "Want to open a new one instead?")
                                .arg(connection->name()));
    QPushButton *continueButton = box->addButton(tr("Continue Current Tab"), QMessageBox::AcceptRole);
    QPushButton *newTabButton = box->addButton(tr("Create New Tab"), QMessageBox::ActionRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(continueButton);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HomeView> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, continueButton, newTabButton] {
        if (!self)
            return;
        if (box->clickedButton() == continueButton)
            self->continueInCurrentTab();
        else if (box->clickedButton() == newTabButton)
            self->openInNewTab();
        // Both button handlers have already taken the record out; this clears it when the alert
        // was cancelled or closed.
        self->m_pendingConnection.reset();
    });
    m_connectionAlert = box;
    box->open();
}

// Takes the pending record and goes to its open instance. The instance is looked up again because
// it may have closed while the alert was open; in that case nothing happens and no date is
// written.
void HomeView::continueInCurrentTab()
{
    const std::shared_ptr<Connection> connection = std::exchange(m_pendingConnection, nullptr);
    ConnectionService *service = m_environment.application->connectionService;
    ConnectionInstance *instance = connection && service ? service->findInstanceForConnection(*connection) : nullptr;
    if (!instance)
        return;
    connection->setLastOpenedAt(QDateTime::currentDateTimeUtc());
    saveConnection(*connection);
    if (m_environment.sidebarViewModel)
        m_environment.sidebarViewModel->navigate(SidebarViewModel::SidebarNavItem::connection(instance->id()));
    m_environment.application->analytics->trackConnectionOpened(connection->databaseType(), false);
}

// Calls openConnection directly. Going through requestOpenConnection would find the existing
// instance and raise the same alert again. The connection is not the first, since one is already
// open.
void HomeView::openInNewTab()
{
    if (const std::shared_ptr<Connection> connection = std::exchange(m_pendingConnection, nullptr))
        openConnection(connection, false);
}

// Opens the form without a record, so it creates a new connection. The form's callbacks hold
// guarded pointers, because the page or the sheet may be gone when they are called.
void HomeView::presentCreateConnectionSheet()
{
    CreateConnectionForm *form =
        CreateConnectionForm::presentSheet(window(), *m_environment.application, {nullptr, std::nullopt, QUrl()});
    auto *sheet = qobject_cast<QDialog *>(form->window());
    sheet->setObjectName(QStringLiteral("CreateConnectionSheet"));
    QPointer<HomeView> self(this);
    QPointer<QDialog> weakSheet(sheet);
    form->onSavedConnection = [self](std::shared_ptr<Connection> connection, bool edited) {
        if (self)
            self->handleSavedConnection(std::move(connection), edited);
    };
    form->onClose = [weakSheet] {
        if (weakSheet)
            weakSheet->close();
    };
    sheet->open();
}

// Opens the same form on an existing record. Its disconnect callback shares ownership of that
// record, so a rebuild that replaces the page's items cannot invalidate it while the sheet is
// open.
void HomeView::presentEditConnectionSheet(const std::shared_ptr<Connection> &connection)
{
    const ApplicationEnvironment &app = *m_environment.application;
    CreateConnectionForm *form = CreateConnectionForm::presentSheet(window(), app, {connection, std::nullopt, QUrl()});
    auto *sheet = qobject_cast<QDialog *>(form->window());
    sheet->setObjectName(QStringLiteral("EditConnectionSheet"));
    QPointer<ConnectionService> service = app.connectionService;
    // An open instance of the record closes, with its windows, before the edited record is written.
    form->onDisconnect = [service, connection]() -> QCoro::Task<void> {
        ConnectionInstance *instance = service ? service->findInstanceForConnection(*connection) : nullptr;
        if (instance)
            return service->closeInstance(instance->id(), true);
        // With nothing to close, the caller still gets a task to await, one that finishes at once.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    sheet->open();
}

// Opens a connection right after the form has saved it. The count therefore already includes it,
// and a count of 1 means a first connection. An edited record is not reported as first, nor is a
// new one when there is no store or the count fails, since the count then stays 0.
void HomeView::handleSavedConnection(std::shared_ptr<Connection> connection, bool editedExisting)
{
    int count = 0;
    if (m_environment.application->objectStore) {
        try {
            count = ConnectionStore(*m_environment.application->objectStore).count();
        } catch (const ObjectStoreError &error) {
            qCWarning(lcHome) << "Could not count the saved connections:" << error.reason();
        }
    }
    openConnection(connection, !editedExisting && count == 1);
}

// Opening counts as an update: the notebook gets a new update time, and that is saved. Its title
// is registered before the tab opens. A failed save is logged and the notebook opens all the same.
void HomeView::openNotebook(const std::shared_ptr<Notebook> &notebook)
{
    const ApplicationEnvironment &app = *m_environment.application;
    notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    if (app.objectStore) {
        try {
            NotebookStore(*app.objectStore).save(*notebook);
        } catch (const ObjectStoreError &error) {
            qCWarning(lcHome) << "Could not save the notebook's open date:" << error.reason();
        }
    }
    app.sidebarItems->registerNotebook(notebook->id(), notebook->title());
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    if (viewModel && viewModel->windowActions().openWindowTab)
        viewModel->windowActions().openWindowTab(TabType::notebook(notebook->id()), nullptr);
}

// Reuses the latest notebook if it is untouched, meaning it has the default title, no description
// and no blocks; otherwise it creates one. Pressing the command twice without typing thus leads to
// the same notebook. Only a newly created one is tracked as such.
void HomeView::createNotebook()
{
    const ApplicationEnvironment &app = *m_environment.application;
    // The items are newest first, so the first notebook among them is the latest one.
    const auto latestItem =
        std::find_if(m_items.cbegin(), m_items.cend(), [](const WorkspaceItem &item) { return !item.isConnection(); });
    if (latestItem != m_items.cend()) {
        const std::shared_ptr<Notebook> &latest = latestItem->notebookRecord();
        if (latest->title() == Notebook::defaultTitle && latest->descriptionText().isEmpty()) {
            bool empty = true;
            if (app.objectStore) {
                try {
                    empty = NotebookStore(*app.objectStore).blocks(latest->id()).isEmpty();
                } catch (const ObjectStoreError &error) {
                    // A count that fails lets the untitled notebook be reused.
                    qCWarning(lcHome) << "Could not count the notebook's blocks:" << error.reason();
                }
            }
            if (empty) {
                openNotebook(latest);
                return;
            }
        }
    }
    if (!app.createNotebook)
        return;
    QString error;
    const std::optional<QUuid> id = app.createNotebook(&error);
    if (!id) {
        // A notebook that was not saved would vanish with its page: say so and open none.
        presentError(tr("Could not create the notebook"), error);
        return;
    }
    std::shared_ptr<Notebook> created;
    if (app.objectStore) {
        try {
            created = NotebookStore(*app.objectStore).notebook(*id);
        } catch (const ObjectStoreError &failure) {
            qCWarning(lcHome) << "Could not read the new notebook:" << failure.reason();
        }
    }
    // openNotebook registers the title itself. If the new notebook could not be read back, the
    // other branch registers the default title and opens the tab by id alone.
    if (created) {
        openNotebook(created);
    } else {
        app.sidebarItems->registerNotebook(*id, Notebook::defaultTitle);
        if (m_environment.sidebarViewModel && m_environment.sidebarViewModel->windowActions().openWindowTab)
            m_environment.sidebarViewModel->windowActions().openWindowTab(TabType::notebook(*id), nullptr);
    }
    app.analytics->trackNotebookCreated(QStringLiteral("home"));
}

// The string is put together from the record and the keychain at the moment of copying; the page
// keeps no copy of it.
void HomeView::copyConnectionString(const Connection &connection)
{
    SecretClipboard::copy(connection.encodedConnectionString(*m_environment.application->keychain));
}

// The callback holds the record itself, so the answer still applies to the connection named in the
// question even if a rebuild replaces the items meanwhile.
void HomeView::confirmDeleteConnection(const std::shared_ptr<Connection> &connection)
{
    QPointer<HomeView> self(this);
    WindowAlerts::confirm(this, tr("Delete \"%1\"?").arg(connection->name()),
                           tr("Deleting this connection removes its saved settings and query history."), tr("Delete"),
                           [self, connection] {
                               if (self)
                                   self->deleteConnection(connection);
                           });
}

// Closes an open instance, then removes the saved connection, and yields true only if that went
// through without a failure. The record is taken by value because the coroutine may be suspended
// while its caller has long returned. A caller may drop the task: QCoro coroutines start at once
// and run on without it.
QCoro::Task<bool> HomeView::deleteConnection(std::shared_ptr<Connection> connection)
{
    QPointer<HomeView> self(this);
    const ApplicationEnvironment &app = *m_environment.application;
    const DatabaseType type = connection->databaseType();
    if (ConnectionService *service = app.connectionService) {
        if (ConnectionInstance *instance = service->findInstanceForConnection(*connection)) {
            QCoro::Task<void> closing = service->closeInstance(instance->id(), true);
            co_await std::move(closing);
        }
    }
    // The page may have been destroyed while the instance was closing. Nothing of it may be
    // touched before this check, and the pointer has to be tested first.
    if (!self || !app.objectStore)
        co_return false;
    const SavedConnectionRemoval removal = removeSavedConnection(*app.objectStore, *app.keychain, *connection);
    // A failure and a removed record can occur together. The error is then shown, the deletion is
    // still tracked because the record is gone, and the result is false. If the record is still
    // there, the method ends without tracking anything.
    if (removal.failure)
        presentError(tr("Could not delete the connection"), *removal.failure);
    if (!removal.recordRemoved)
        co_return false;
    app.analytics->trackConnectionDeleted(type);
    QList<std::shared_ptr<Connection>> remaining;
    try {
        remaining = ConnectionStore(*app.objectStore).all();
    } catch (const ObjectStoreError &error) {
        qCWarning(lcHome) << "Could not count the saved connections:" << error.reason();
    }
    app.analytics->updateConnectionCountProperties(remaining);
    co_return !removal.failure;
}

void HomeView::confirmDeleteNotebook(const std::shared_ptr<Notebook> &notebook)
{
    QPointer<HomeView> self(this);
    WindowAlerts::confirm(this, tr("Delete Notebook"),
                           tr("Are you sure you want to delete this notebook? This action cannot be undone."),
                           tr("Delete"), [self, notebook] {
                               if (self)
                                   self->deleteNotebook(notebook);
                           });
}

// Closes the notebook's window and removes its sidebar entry before the record is deleted, so no
// open page is left showing a notebook that no longer exists. Returns true only when the store has
// removed it; a store error is shown to the user.
bool HomeView::deleteNotebook(const std::shared_ptr<Notebook> &notebook)
{
    const ApplicationEnvironment &app = *m_environment.application;
    SidebarViewModel *viewModel = m_environment.sidebarViewModel;
    if (viewModel && viewModel->windowActions().closeNotebookWindow)
        viewModel->windowActions().closeNotebookWindow(notebook->id());
    app.sidebarItems->unregisterNotebook(notebook->id());
    if (!app.objectStore)
        return false;
    try {
        NotebookStore(*app.objectStore).removeNotebook(notebook->id());
    } catch (const ObjectStoreError &error) {
        presentError(tr("Could not delete the notebook"), error.reason());
        return false;
    }
    return true;
}

// Builds the context menu for one item; notebooks get a shorter one. The page is the menu's
// parent, and the caller sets it to delete itself on closing. Each action holds the record rather
// than the item, so it still works if a rebuild replaces the items while the menu is open.
QMenu *HomeView::makeItemMenu(const WorkspaceItem &item)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("WorkspaceItemMenu"));
    menu->setAccessibleName(item.title());
    QPointer<HomeView> self(this);
    if (!item.isConnection()) {
        const std::shared_ptr<Notebook> notebook = item.notebookRecord();
        connect(addCommand(menu, tr("Open"), QStringLiteral("arrow.up.forward.square"), this), &QAction::triggered, this,
                [self, notebook] {
                    if (self)
                        self->openNotebook(notebook);
                });
        menu->addSeparator();
        connect(addCommand(menu, tr("Delete"), QStringLiteral("trash"), this), &QAction::triggered, this,
                [self, notebook] {
                    if (self)
                        self->confirmDeleteNotebook(notebook);
                });
        return menu;
    }
    const std::shared_ptr<Connection> connection = item.connectionRecord();
    QAction *connectAction = addCommand(menu, tr("Connect"), QStringLiteral("arrow.up.forward.square"), this);
    // A connection whose container is stopped cannot be opened from here, but editing, copying and
    // deleting stay available. The state is read once, when the menu is built.
    connectAction->setEnabled(!isStopped(*connection));
    connect(connectAction, &QAction::triggered, this, [self, connection] {
        if (self)
            self->requestOpenConnection(connection);
    });
    menu->addSeparator();
    connect(addCommand(menu, tr("Edit"), QStringLiteral("square.and.pencil"), this), &QAction::triggered, this,
            [self, connection] {
                if (self)
                    self->presentEditConnectionSheet(connection);
            });
    menu->addSeparator();
    connect(addCommand(menu, tr("Copy connection string"), QStringLiteral("doc.on.doc"), this), &QAction::triggered,
            this, [self, connection] {
                if (self)
                    self->copyConnectionString(*connection);
            });
    menu->addSeparator();
    connect(addCommand(menu, tr("Delete"), QStringLiteral("trash"), this), &QAction::triggered, this,
            [self, connection] {
                if (self)
                    self->confirmDeleteConnection(connection);
            });
    return menu;
}
