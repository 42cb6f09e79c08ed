/*
 * Shows one connection's tables and functions as a searchable tree with columns, inline rename,
 * delete and a context menu. Signals from the connection and the search text schedule a refresh
 * pass, which reads the current state, filters a cached sorted list and gives the model new rows
 * when they differ. Rows are carried by value as Row and turned into model indexes when needed,
 * because the rows may be replaced in between. Server work runs in coroutines that check a
 * QPointer to this widget after waiting and before touching its members. The selection follows the
 * connection's selected tab.
 */
#include "ui/sidebar/DatabaseListViewController.h"

#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "platform/LocalizedSearch.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/HoverRowTracker.h"
#include "ui/sidebar/HoverTrackingOutlineView.h"
#include "ui/sidebar/InlineRenameView.h"
#include "ui/kit/WindowAlerts.h"
#include "services/TableOperations.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/sidebar/TablesOutlineModel.h"
#include "ui/kit/SymbolImage.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"

#include <QClipboard>

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <numeric>

// The category starts at info level, so the qCDebug lines below stay silent until a logging rule
// enables debug for it.
Q_LOGGING_CATEGORY(lcTablesOutline, "tavo.sidebar.outline", QtInfoMsg)

namespace {

// Tells reloadRows whether its cached sort is still good. The shared-buffer test comes first
// because it answers at once when both lists are copies of the same data.
bool sameEntries(const QList<CollectionWrapper> &a, const QList<CollectionWrapper> &b)
{
    return a.isSharedWith(b)
           || std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CollectionWrapper &x, const CollectionWrapper &y) {
                  // Entries are compared position by position, so the same entries in another
                  // order count as a change and are sorted again, as does an entry that differs in
                  // oid or id alone.
                  return x.name == y.name && x.type == y.type && x.schema == y.schema && x.oid == y.oid && x.id == y.id;
              });
}

} // namespace

// Both the instance and the view model may be null; the methods then work with an empty list or an
// empty search. Rows already loaded are shown first, and observing starts last, since it also
// selects the current tab's row and may start a load.
DatabaseListViewController::DatabaseListViewController(ConnectionInstance *instance, SidebarViewModel *viewModel,
                                                       NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("DatabaseListViewController"));
    m_model = new TablesOutlineModel(this);
    m_outline = new HoverTrackingOutlineView(this);
    m_outline->setObjectName(QStringLiteral("TablesOutline"));
    m_outline->setAccessibleName(tr("Tables"));
    m_outline->setModel(m_model);
    m_outline->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The outline stores this callback as a plain function, not as a signal connection that ends
    // with its receiver, so the QPointer guards against a call after this widget is gone.
    m_outline->contextMenuProvider = [self = QPointer(this)](const QModelIndex &index) -> QMenu * {
        return self ? self->makeContextMenu(index) : nullptr;
    };
    // The label is kept out of the layout below so that it can lie over the outline;
    // updateEmptyState gives it its place and size.
    m_emptyStateLabel = new QLabel(this);
    m_emptyStateLabel->setObjectName(QStringLiteral("OutlineEmptyState"));
    m_emptyStateLabel->setAlignment(Qt::AlignCenter);
    m_emptyStateLabel->setFont(ViewStyle::font(TextStyle::body));
    m_emptyStateLabel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    const auto applyColors = [this] {
        ViewStyle::setTextColor(m_emptyStateLabel, SystemColors::current(SystemColor::secondaryLabel, this));
        m_outline->viewport()->update();
    };
    applyColors();
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"),
                            [applyColors](const QVariantMap &) { applyColors(); });

    connect(m_outline, &HoverTrackingOutlineView::rowClickedAt, this, &DatabaseListViewController::rowClicked);
    connect(m_outline, &HoverTrackingOutlineView::rowActivatedByKey, this, &DatabaseListViewController::rowActivated);
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &index) { itemExpansionChanged(index, true); });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &index) { itemExpansionChanged(index, false); });
    // Listeners hear about a crossing of the threshold, not about each scroll step: further
    // movement on the same side returns early.
    connect(m_outline->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const bool scrolled = value > scrolledFromTopThreshold;
        if (scrolled == m_isScrolledFromTop)
            return;
        m_isScrolledFromTop = scrolled;
        if (onScrolledFromTopChanged)
            onScrolledFromTopChanged(scrolled);
    });

    // Recorded before the first refresh pass, so that pass does not take the database already
    // connected for a switch and clear the column states.
    if (m_instance)
        m_columnStatesDatabase = connectedDatabaseName();
    reloadRows();
    startObserving();
}

DatabaseListViewController::~DatabaseListViewController() = default;

// Decides whether the empty state speaks of collections or tables. Without an instance the answer
// is false.
bool DatabaseListViewController::isDocumentStore() const
{
    return m_instance && m_instance->connection()->databaseType() == DatabaseType::mongodb;
}

// Having no instance and having no connected database give the same empty name, which reloadRows
// treats as a list without entries.
QString DatabaseListViewController::connectedDatabaseName() const
{
    if (!m_instance)
        return {};
    const std::optional<DatabaseWrapper> database = m_instance->databaseService()->connectedDatabase();
    return database ? database->name : QString();
}

void DatabaseListViewController::setSidebarHovered(bool hovered)
{
    if (hovered == m_isSidebarHovered)
        return;
    m_isSidebarHovered = hovered;
    m_outline->setSidebarHovered(hovered);
}

// - Rows

void DatabaseListViewController::reloadRows()
{
    // collections() is keyed by database name, so the name decides which entries are shown. With
    // no database the entries stay empty, and rows left from before are removed by the comparison
    // further down.
    const QString database = connectedDatabaseName();
    const QString searchText = m_viewModel ? m_viewModel->searchText() : QString();
    QList<CollectionWrapper> entries;
    if (m_instance && !database.isEmpty())
        entries = m_instance->collections().value(database);
    m_model->setDocumentStore(isDocumentStore());

    // Sorting is redone only when the list itself changed; a keystroke only filters.
    if (!sameEntries(entries, m_sortedSource)) {
        // By the folded names (case and accents set aside), then by the names themselves, so
        // the order ignores case in every locale and stays the same from run to run.
        QList<int> order(entries.size());
        // Positions are sorted instead of the entries, so each name is folded once and both result
        // lists can follow the same order. Entries "b" and "A" with folds "b" and "a" give the
        // order 1, 0.
        std::iota(order.begin(), order.end(), 0);
        QStringList folded;
        folded.reserve(entries.size());
        for (const CollectionWrapper &entry : std::as_const(entries))
            folded.append(LocalizedSearch::fold(entry.name));
        // "Users" and "users" fold alike, so the plain comparison decides and puts the capital
        // first. Entries with the very same name, as in two schemas, compare equal and keep their
        // incoming order because the sort is stable.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            if (const int byFolded = QString::compare(folded.at(a), folded.at(b)); byFolded != 0)
                return byFolded < 0;
            return QString::compare(entries.at(a).name, entries.at(b).name) < 0;
        });
        m_sortedEntries.clear();
        m_foldedNames.clear();
        m_sortedEntries.reserve(entries.size());
        m_foldedNames.reserve(entries.size());
        // m_sortedEntries and m_foldedNames must stay parallel: the filter below tests the fold at
        // position i and then takes the entry at position i.
        for (int index : std::as_const(order)) {
            m_sortedEntries.append(entries.at(index));
            m_foldedNames.append(folded.at(index));
        }
        // Keeping the list itself, not just a mark that it was sorted, lets the next call compare
        // against it, often by the shared buffer alone.
        m_sortedSource = entries;
    }

    // The search text goes through the same folding as the names; otherwise a capital or an accent
    // typed by the user would not match.
    const QString foldedSearch = LocalizedSearch::fold(searchText);
    QList<Row> tables;
    QList<Row> functions;
    for (qsizetype i = 0; i < m_sortedEntries.size(); ++i) {
        // An empty search lets every entry through. Filtering keeps the sorted order, so neither
        // result list needs sorting again.
        if (!searchText.isEmpty() && !LocalizedSearch::foldedContains(m_foldedNames.at(i), foldedSearch))
            continue;
        const CollectionWrapper &entry = m_sortedEntries.at(i);
        // Functions and procedures share the functions group. Any other type, a view for instance,
        // becomes a table row.
        if (entry.type == QLatin1String("function") || entry.type == QLatin1String("procedure"))
            functions.append(Row::function(entry.name, entry.schema, entry.type));
        else
            tables.append(Row::table(entry.name, entry.schema, entry.type));
    }
    // Equal rows leave the model untouched, so a refresh that brings nothing new does not disturb
    // expanded tables or an open rename editor. When rows do change, the rename is forgotten
    // first, so that beginRename does not later try to close an editor for a row of the old set.
    const bool changed = tables != m_model->tables() || functions != m_model->functions();
    if (changed) {
        m_renamingRow.reset();
        m_model->setRows(std::move(tables), std::move(functions));
    }

    // Done even when the rows are the same, because the loading state can change alone: an empty
    // list goes from no text to "No tables" when loading ends.
    updateEmptyState(searchText);
    if (!changed)
        return;
    // New rows do not bring back the group's open state, so it is restored from
    // m_functionsExpanded. This has to precede the selection sync, which skips a function whose
    // group is collapsed.
    if (m_functionsExpanded && !m_model->functions().isEmpty())
        m_outline->expand(m_model->indexOf(Row::functionsGroup()));
    syncSelectionWithSelectedTab();
    m_outline->hoverTracker()->resync();
}

void DatabaseListViewController::updateEmptyState(const QString &searchText)
{
    // The cases are tried in order: existing rows hide the label, then an active search explains
    // the empty list, then a failed load. "No tables" needs a ready connection that is not
    // loading, so while connecting or loading the label stays hidden. A search after a failed load
    // therefore reads "No results".
    const QString kind = isDocumentStore() ? tr("collections") : tr("tables");
    QString text;
    if (!m_model->tables().isEmpty() || !m_model->functions().isEmpty())
        text.clear();
    else if (!searchText.isEmpty())
        text = tr("No results");
    else if (m_collectionLoadFailed)
        text = tr("Unable to load ") + kind;
    else if (m_instance && m_instance->readiness().kind == ConnectionReadiness::Kind::ready
             && !m_instance->isLoadingCollections())
        text = tr("No ") + kind;
    m_emptyStateLabel->setText(text);
    m_emptyStateLabel->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        const int margin = 16;
        // A widget 240 wide gives a label of 240 - 32 = 208. The lower bound of 0 keeps a widget
        // narrower than both margins from producing a negative width.
        m_emptyStateLabel->setGeometry(margin, 12, std::max(0, width() - 2 * margin), m_emptyStateLabel->sizeHint().height());
        // The outline is a sibling covering the same area, so the label has to be lifted above it
        // to be seen.
        m_emptyStateLabel->raise();
    }
}

void DatabaseListViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the label, so its width has to be worked out again for the new size.
    updateEmptyState(m_viewModel ? m_viewModel->searchText() : QString());
}

// - Observation

void DatabaseListViewController::startObserving()
{
    if (!m_instance)
        return;
    // Two kinds of refresh are set up. Changes to the list, its loading flag or the search text
    // need the rows rebuilt; changes to the status, the generation or the connected database may
    // also call for a new load, so they set the readiness flag.
    ConnectionInstance *instance = m_instance;
    const auto refresh = [this] { scheduleRefresh(false); };
    const auto readiness = [this] { scheduleRefresh(true); };
    connect(instance, &ConnectionInstance::collectionsChanged, this, refresh);
    connect(instance, &ConnectionInstance::isLoadingCollectionsChanged, this, refresh);
    connect(instance, &ConnectionInstance::connectionStatusChanged, this, readiness);
    connect(instance, &ConnectionInstance::connectionGenerationChanged, this, readiness);
    connect(instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this, readiness);
    connect(instance, &ConnectionInstance::selectedTabChanged, this, &DatabaseListViewController::observeSelectedTab);
    if (m_viewModel)
        connect(m_viewModel, &SidebarViewModel::searchTextChanged, this, refresh);
    observeSelectedTab();
    // The connection may have become ready before these signals were connected, and then none of
    // them would start the first load.
    loadCollectionsIfReady();
}

void DatabaseListViewController::observeSelectedTab()
{
    // Connections to the previously selected tab are dropped first, so a later rename of that tab
    // no longer triggers a sync here. Name and schema are the two values watched because the sync
    // matches rows by exactly those.
    for (const QMetaObject::Connection &connection : std::as_const(m_selectedTabConnections))
        disconnect(connection);
    m_selectedTabConnections.clear();
    if (DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr) {
        m_selectedTabConnections.append(connect(tab, &DatabaseTab::nameChanged, this,
                                                &DatabaseListViewController::syncSelectionWithSelectedTab));
        m_selectedTabConnections.append(connect(tab, &DatabaseTab::databaseSchemaChanged, this,
                                                &DatabaseListViewController::syncSelectionWithSelectedTab));
    }
    syncSelectionWithSelectedTab();
}

void DatabaseListViewController::scheduleRefresh(bool readiness)
{
    // The flag is merged, not overwritten: a readiness change followed by a search keystroke
    // before the pass runs must still lead to the load check.
    m_readinessPending = m_readinessPending || readiness;
    m_refreshPass.schedule();
}

void DatabaseListViewController::runRefreshPass()
{
    // Taken and cleared at the start, so a readiness change signalled during this pass sets the
    // flag again and is not wiped at the end.
    const bool readinessChanged = std::exchange(m_readinessPending, false);
    const QString database = connectedDatabaseName();
    if (database != m_columnStatesDatabase) {
        // Column states describe the tables of one database.
        m_columnStatesDatabase = database;
        // Clearing the rows along with the states makes reloadRows compare against an empty model,
        // so a new database with the same table names still gets fresh rows. Column loads running
        // for the old database drop their results once m_columnStatesDatabase has changed.
        m_model->clearSchemaLoadStates();
        m_model->setRows({}, {});
    }
    if (readinessChanged)
        loadCollectionsIfReady();
    reloadRows();
}

// - Loading

void DatabaseListViewController::loadCollectionsIfReady()
{
    if (!m_instance)
        return;
    const ConnectionReadiness readiness = m_instance->readiness();
    const qint64 generation = m_instance->connectionGeneration();
    // Both values are stored even when the connection is not ready, so leaving ready and coming
    // back counts as a change. Two passes that see ready at generation 3 load once; ready, not
    // ready, then ready again at generation 3 loads twice.
    const bool same = m_lastReadiness == readiness && m_lastGeneration == generation;
    m_lastReadiness = readiness;
    m_lastGeneration = generation;
    if (readiness.kind != ConnectionReadiness::Kind::ready || same)
        return;
    // A newer load supersedes the running one: its end is ignored.
    runCollectionLoad(++m_collectionLoadAttempt);
}

// Loads the table list and keeps only whether it failed; the rows themselves are read from the
// instance's collections() by reloadRows. The caller has checked that the instance exists.
QCoro::Task<> DatabaseListViewController::runCollectionLoad(quint64 attempt)
{
    QPointer<DatabaseListViewController> self(this);
    QPointer<ConnectionInstance> instance = m_instance;
    bool failed = false;
    try {
        auto load = instance->loadCollections(instance->databaseService()->currentSchema());
        co_await std::move(load);
    } catch (const DatabaseError &error) {
        // Having no database selected is not treated as a failure, so the empty state does not
        // claim that the tables could not be loaded.
        failed = error.code != DatabaseError::Code::databaseNotSelected;
        qCDebug(lcTablesOutline).noquote() << "Table list failed:" << error.description();
    } catch (const std::exception &error) {
        failed = true;
        qCDebug(lcTablesOutline) << "Table list failed:" << error.what();
    }
    // The widget is checked before its counter is read. If attempt 1 ends after attempt 2 has
    // started, 1 no longer equals the counter and its outcome is dropped, so an old failure cannot
    // cover the newer load.
    if (!self || attempt != m_collectionLoadAttempt)
        co_return;
    m_collectionLoadFailed = failed;
    updateEmptyState(m_viewModel ? m_viewModel->searchText() : QString());
}

void DatabaseListViewController::loadColumnsIfNeeded(const Row &row)
{
    // A table that already has a recorded state is not fetched again, whatever that state is.
    if (row.kind() != Row::Kind::table || m_model->hasSchemaLoadState(row.tableKey()))
        return;
    // Set before the fetch starts, so collapsing and expanding the table while it runs does not
    // start a second one.
    m_model->setSchemaLoadState(row.tableKey(), SchemaLoadState::loading());
    runColumnLoad(row, m_columnStatesDatabase);
}

// The row and the database name are taken by value because the coroutine outlives the call that
// started it, and with it the caller's references. The name also records which database the
// columns belong to.
QCoro::Task<> DatabaseListViewController::runColumnLoad(Row row, QString database)
{
    QPointer<DatabaseListViewController> self(this);
    QPointer<ConnectionInstance> instance = m_instance;
    std::optional<SchemaLoadState> state;
    std::exception_ptr failure;
    try {
        auto fetch = instance->databaseService()->fetchTableSchema(row.name(), row.schema(), false);
        const DatabaseSchemaResult result = co_await std::move(fetch);
        state = SchemaLoadState::loaded(result.columns);
    } catch (...) {
        // The exception is held until after the check below, so a failure for a database no longer
        // shown is dropped just like a result, without an alert.
        failure = std::current_exception();
    }
    // A result for another database than the one now connected has no row to go to.
    if (!self || database != m_columnStatesDatabase)
        co_return;
    if (failure) {
        const QString message = describeException(failure);
        // Replaces the loading state, so the table's row does not go on showing a load that has
        // ended.
        m_model->setSchemaLoadState(row.tableKey(), SchemaLoadState::failed(message));
        WindowAlerts::presentError(this, tr("Column Load Error"), message);
        co_return;
    }
    m_model->setSchemaLoadState(row.tableKey(), *state);
}

// - Selection and expansion

void DatabaseListViewController::syncSelectionWithSelectedTab()
{
    // Finds the row whose name and schema both equal the tab's, looking at tables before
    // functions, and selects it. With no tab or no match the selection is cleared.
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    QItemSelectionModel *selection = m_outline->selectionModel();
    if (!tab) {
        selection->clearSelection();
        return;
    }
    QModelIndex match;
    for (const Row &row : m_model->tables())
        if (row.name() == tab->name() && row.schema() == tab->databaseSchema()) {
            match = m_model->indexOf(row);
            break;
        }
    if (!match.isValid()) {
        for (const Row &row : m_model->functions())
            if (row.name() == tab->name() && row.schema() == tab->databaseSchema()) {
                match = m_model->indexOf(row);
                // A function inside a collapsed group has no visible row: keep the selection.
                if (!m_outline->isExpanded(match.parent()))
                    return;
                break;
            }
    }
    if (!match.isValid()) {
        selection->clearSelection();
        return;
    }
    // The selection and the current index are set separately: the first highlights the row, and
    // NoUpdate then moves the keyboard position there without altering the selection. Neither
    // opens the table, since opening hangs on clicks and key activation.
    selection->select(match, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(match, QItemSelectionModel::NoUpdate);
    // The view moves only when the row is not fully visible, so a sync does not shift a list the
    // user is reading.
    const QRect rect = m_outline->visualRect(match);
    if (!m_outline->viewport()->rect().contains(rect))
        m_outline->scrollTo(match, QAbstractItemView::EnsureVisible);
}

void DatabaseListViewController::itemExpansionChanged(const QModelIndex &index, bool expanded)
{
    // Runs for expansion by click, by key and from code alike. A table loads its columns on
    // opening and needs nothing on closing, while the functions group records both, for reloadRows
    // to restore.
    const Row row = m_model->rowAt(index);
    if (row.kind() == Row::Kind::table && expanded)
        loadColumnsIfNeeded(row);
    else if (row.kind() == Row::Kind::functionsGroup)
        m_functionsExpanded = expanded;
}

void DatabaseListViewController::toggleTableExpansion(const QModelIndex &index)
{
    // The view answers with its expanded or collapsed signal, so the column load and the
    // remembered group state follow through itemExpansionChanged and need no call here.
    m_outline->setExpanded(index, !m_outline->isExpanded(index));
}

// - Clicks

void DatabaseListViewController::rowClicked(const QModelIndex &index, const QPoint &viewportPoint)
{
    if (!index.isValid())
        return;
    const Row row = m_model->rowAt(index);
    switch (row.kind()) {
    case Row::Kind::table: {
        // The zone is measured from the viewport's right edge. Were it 20 wide in a viewport of
        // 240, a click at x 220 or beyond would toggle the table and one at 219 would open it. A
        // table that cannot expand opens wherever it is clicked.
        const int rightEdge = m_outline->viewport()->width();
        if (m_model->canExpandTable(row) && viewportPoint.x() >= rightEdge - chevronZoneWidth)
            toggleTableExpansion(index);
        else
            openTable(row);
        break;
    }
    case Row::Kind::function:
        openFunction(row);
        break;
    case Row::Kind::functionsGroup:
        toggleTableExpansion(index);
        break;
    case Row::Kind::column:
    case Row::Kind::columnStatus:
        break;
    }
}

void DatabaseListViewController::rowActivated(const QModelIndex &index)
{
    // A key press has no position, so a table opens here without the chevron test that rowClicked
    // makes.
    const Row row = m_model->rowAt(index);
    switch (row.kind()) {
    case Row::Kind::table:
        openTable(row);
        break;
    case Row::Kind::function:
        openFunction(row);
        break;
    case Row::Kind::functionsGroup:
        toggleTableExpansion(index);
        break;
    default:
        break;
    }
}

void DatabaseListViewController::openTable(const Row &row)
{
    // The schema goes along with the name so that tables of the same name in different schemas
    // open separately.
    if (m_instance)
        m_instance->openTableTab(row.name(), std::nullopt, std::nullopt, row.schema());
}

void DatabaseListViewController::openFunction(const Row &row)
{
    // The row was built from a name, a schema and a type, so the oid has to come from the listed
    // entry. An entry without an oid, or one no longer listed, opens nothing.
    const std::optional<CollectionWrapper> entry = TableOperations::findEntry(m_instance, row.name(), row.schema());
    if (!entry || !entry->oid || !m_instance)
        return;
    // Only PostgreSQL routines have a definition to show; a failure opens nothing.
    [](QPointer<ConnectionInstance> instance, CollectionWrapper routine) -> QCoro::Task<> {
        // The lambda captures nothing because the lambda object is gone once this statement ends,
        // while the coroutine may still be waiting. What it needs is passed by value and so lives
        // in the coroutine's own frame.
        try {
            co_await TableOperations::openRoutine(instance, routine);
        } catch (const std::exception &error) {
            qCDebug(lcTablesOutline) << "Function definition failed:" << error.what();
        }
    }(m_instance, *entry);
}

// - Context menu

QMenu *DatabaseListViewController::makeContextMenu(const QModelIndex &index)
{
    // Null means no menu: for blank space, for the functions group and for a column's status line.
    if (!index.isValid())
        return nullptr;
    const Row row = m_model->rowAt(index);
    if (row.kind() == Row::Kind::columnStatus || row.kind() == Row::Kind::functionsGroup)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("OutlineContextMenu"));
    const QColor tint = SystemColors::current(SystemColor::label, this);
    // Builds one action bound to a command method. The row is stored in the action by value, so
    // the command acts on the row the menu was opened for even if a refresh replaces the rows
    // meanwhile.
    const auto add = [&](const QString &title, const QString &symbol, void (DatabaseListViewController::*command)(const Row &)) {
        QAction *action = menu->addAction(SymbolImage::icon(symbol, 14, tint), title);
        action->setData(QVariant::fromValue(row));
        connect(action, &QAction::triggered, this, [this, action, command] {
            const QVariant data = action->data();
            if (data.canConvert<Row>())
                (this->*command)(data.value<Row>());
        });
        return action;
    };
    switch (row.kind()) {
    case Row::Kind::table: {
        QAction *open = add(tr("Open in New Tab"), QStringLiteral("arrow.up.forward.square"), &DatabaseListViewController::openTable);
        const DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
        // Disabled for the table the selected tab already shows, matched by name and schema as in
        // syncSelectionWithSelectedTab.
        open->setEnabled(!(tab && tab->name() == row.name() && tab->databaseSchema() == row.schema()));
        menu->addSeparator();
        add(tr("Copy Name"), QStringLiteral("doc.on.clipboard"), &DatabaseListViewController::copyName);
        menu->addSeparator();
        add(tr("Rename"), QStringLiteral("square.and.pencil"), &DatabaseListViewController::beginRename);
        add(tr("Delete"), QStringLiteral("trash"), &DatabaseListViewController::confirmDelete);
        break;
    }
    case Row::Kind::column:
        add(tr("Copy Name"), QStringLiteral("doc.on.clipboard"), &DatabaseListViewController::copyName);
        menu->addSeparator();
        add(tr("Open Structure"), QStringLiteral("square.stack.3d.up"), &DatabaseListViewController::openStructure);
        break;
    case Row::Kind::function:
        add(tr("Open in Editor"), QStringLiteral("arrow.up.forward.square"), &DatabaseListViewController::openFunction);
        menu->addSeparator();
        add(tr("Copy Name"), QStringLiteral("doc.on.clipboard"), &DatabaseListViewController::copyName);
        menu->addSeparator();
        add(tr("Delete"), QStringLiteral("trash"), &DatabaseListViewController::confirmDelete);
        break;
    default:
        break;
    }
    return menu;
}

void DatabaseListViewController::copyName(const Row &row)
{
    const QString text = row.kind() == Row::Kind::columnStatus ? row.as<Row::ColumnStatus>()->title : row.name();
    // The group row has no name worth copying; returning before the clear keeps what the clipboard
    // holds.
    if (row.kind() == Row::Kind::functionsGroup)
        return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

void DatabaseListViewController::openStructure(const Row &row)
{
    // A column row knows its table just by key, so the table row is looked up among those now
    // shown. If the filter has since removed it, nothing opens.
    const auto *column = row.as<Row::Column>();
    if (!column || !m_instance)
        return;
    for (const Row &table : m_model->tables()) {
        if (table.tableKey() != column->tableKey)
            continue;
        openTable(table);
        // Read after openTable, because the mode is set on whichever tab is selected at that
        // point. The comparison avoids setting a mode the tab already has.
        if (DatabaseTab *tab = m_instance->selectedTab(); tab && tab->viewMode() != DatabaseTab::ViewMode::schema)
            tab->setViewMode(DatabaseTab::ViewMode::schema);
        return;
    }
}

// - Rename

void DatabaseListViewController::beginRename(const Row &row)
{
    if (row.kind() != Row::Kind::table)
        return;
    // One editor is open at a time, so an earlier one is taken down before the new index is looked
    // up.
    if (m_renamingRow)
        reloadEditedRow(*m_renamingRow);
    const QModelIndex index = m_model->indexOf(row);
    if (!index.isValid())
        return;
    m_renamingRow = row;
    const QString currentName = row.name();
    const std::optional<QString> schema = row.schema();
    QPointer<DatabaseListViewController> self(this);
    // The callbacks hold copies and a guarded pointer, not references, because they are called
    // long after this method has returned.
    auto *editor = new InlineRenameView(
        currentName,
        [self, row, currentName, schema](const QString &text) {
            if (self)
                self->commitRename(row, currentName, schema, text);
        },
        [self, row] {
            if (self)
                self->cancelRename(row);
        });
    // The view takes ownership of the editor and removes it when another widget, or null, is set
    // for the same index.
    m_outline->setIndexWidget(index, editor);
}

void DatabaseListViewController::commitRename(const Row &row, const QString &currentName,
                                              const std::optional<QString> &schema, const QString &editedText)
{
    m_renamingRow.reset();
    // Spaces around the name do not count: " users " typed for "users" trims to the current name,
    // so no request is sent and the row just returns to its normal look. An empty name is handled
    // as a cancel too.
    const QString newName = editedText.trimmed();
    if (newName.isEmpty() || newName == currentName) {
        reloadEditedRow(row);
        return;
    }
    runRename(schema, currentName, newName, row);
}

// Arguments are taken by value because the row passed in belongs to the editor's callback, which
// can be gone before the server answers.
QCoro::Task<> DatabaseListViewController::runRename(std::optional<QString> schema, QString currentName, QString newName,
                                                    Row row)
{
    QPointer<DatabaseListViewController> self(this);
    std::exception_ptr failure;
    try {
        co_await TableOperations::renameTable(m_instance, schema, currentName, newName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Success needs no step here, as the new name reaches the rows through the collections like
    // any other change. On failure the editor is removed and the old name shows again.
    if (failure) {
        WindowAlerts::presentError(this, tr("Rename Error"), describeException(failure));
        reloadEditedRow(row);
    }
}

void DatabaseListViewController::cancelRename(const Row &row)
{
    m_renamingRow.reset();
    reloadEditedRow(row);
}

void DatabaseListViewController::reloadEditedRow(const Row &row)
{
    // The row may have left the model through a search or a refresh; then there is no index to
    // restore and focus stays where it is.
    const QModelIndex index = m_model->indexOf(row);
    if (!index.isValid())
        return;
    if (m_outline->indexWidget(index))
        m_outline->setIndexWidget(index, nullptr);
    // The editor held the keyboard focus, so it is handed back to the outline for the arrow keys
    // to work on.
    m_outline->setFocus(Qt::OtherFocusReason);
    m_outline->update(index);
}

// - Delete

void DatabaseListViewController::confirmDelete(const Row &row)
{
    if (row.kind() != Row::Kind::table && row.kind() != Row::Kind::function)
        return;
    const QString title = TableOperations::deleteTitle(m_instance, row.kind() == Row::Kind::function);
    const QString message = tr("Are you sure you want to delete ") + QLatin1Char('"') + row.name() + QLatin1Char('"')
                            + tr("? This action cannot be undone.");
    // The answer comes in a callback, by which time the sidebar may have been closed, so the
    // widget is guarded and the row copied.
    QPointer<DatabaseListViewController> self(this);
    WindowAlerts::confirm(this, title, message, tr("Delete"), [self, row] {
        if (self)
            self->performDelete(row);
    });
}

QCoro::Task<> DatabaseListViewController::performDelete(Row row)
{
    QPointer<DatabaseListViewController> self(this);
    QPointer<ConnectionInstance> instance = m_instance;
    std::exception_ptr failure;
    try {
        if (row.kind() == Row::Kind::table) {
            co_await TableOperations::dropTable(instance, row.name(), row.schema());
        } else if (row.kind() == Row::Kind::function) {
            // The entry is looked up at the moment of deletion, since the row has no oid and the
            // list may have changed while the question was open. A missing function throws, so it
            // reaches the user through the same alert as a server error.
            const std::optional<CollectionWrapper> entry = TableOperations::findEntry(instance, row.name(), row.schema());
            if (!entry)
                throw DatabaseError(DatabaseError::Code::operationFailed, tr("The function is no longer listed."));
            co_await TableOperations::dropRoutine(instance, *entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is removed from the model here: after a successful drop the row goes when the
    // collections change and a refresh pass runs.
    if (self && failure)
        WindowAlerts::presentError(this, tr("Delete Error"), describeException(failure));
}
