/*
 * Hosts the content of one table tab: a data grid, a schema view or a definition view, with an
 * optional filter bar above and the floating bar on top. Signals from the data source do not
 * change the view directly; they schedule numbered passes, and runLoop() does the work of each.
 * m_coordinator exists only while the grid is shown, and many methods use it as the test for that
 * mode. Showing the widget starts loading and installs the key filter; hiding it cancels both.
 * Reloads read the filter and sort order stored in the data source, so these are set before a
 * reload is asked for.
 */
#include "ui/tablecontent/TableContentViewController.h"

#include "ui/tablecontent/FloatingBarContainer.h"
#include "ui/kit/FloatingPlacement.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/KeyShortcuts.h"
#include "ui/kit/WindowReader.h"
#include "model/AppNotification.h"
#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/OpenSteps.h"
#include "ui/grid/FilterBar.h"
#include "ui/schema/DefinitionModeView.h"
#include "ui/schema/SchemaModeView.h"
#include "ui/grid/DataGridController.h"
#include "platform/CoalescedCall.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace {
// The values are indexes into m_loopPasses, and loopCount must stay last because the constructor
// creates one pass for each value below it.
enum Loop { readinessLoop, dataLoop, viewModeLoop, highlightsLoop, filterInputsLoop, errorsLoop, loopCount };
} // namespace

TableContentViewController::TableContentViewController(DatabaseTab *tab, TableDataSource *dataController,
                                                       Context context, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_dataController(dataController), m_context(std::move(context))
{
    setObjectName(QStringLiteral("TableContentViewController"));
    // The passes must exist before startObservationLoops() connects the signals, since schedule()
    // indexes this list. The content area likewise comes before installContent(), which parents
    // the first view to it.
    for (int loop = 0; loop < loopCount; ++loop)
        m_loopPasses.push_back(std::make_unique<CoalescedCall>([this, loop] { runLoop(loop); }));
    m_contentArea = new QWidget(this);
    m_contentArea->setObjectName(QStringLiteral("TableContentArea"));
    installContent();
    registerNotificationObservers();
    addPageShortcuts();
    startObservationLoops();
    updateFilterBar();
    // Does nothing when the tab opens in schema or definition mode, as no grid exists then.
    syncGrid();
    OpenSteps::mark("table content built");
}

TableContentViewController::~TableContentViewController()
{
    // The data source can outlive this view, so it is told to stop the work that was started for
    // it.
    if (m_dataController) {
        m_dataController->cancelLoading();
        m_dataController->cancelRealtimeSubscription();
    }
    ++m_filterLayoutGeneration;
    if (m_monitorInstalled)
        qApp->removeEventFilter(this);
    m_coordinator.reset();
}

// Returns the loaded page, or the cached documents in any other state, so a reload or a failure
// need not empty the grid.
std::optional<QueryResult> TableContentViewController::shownResult() const
{
    const TableListViewState state = m_dataController->viewState();
    if (state.kind == TableListViewState::Kind::loaded)
        return state.result;
    return m_dataController->cachedDocuments();
}

// Collects what determines which rows a page holds. syncGrid() compares it with the terms shown
// last to tell a new page from a refresh of the same one.
TableContentViewController::PageTerms TableContentViewController::pageTerms() const
{
    const TableDataSource::PageInfo page = m_dataController->pageInfo();
    return {m_dataController->currentActiveFilter(), m_dataController->sortColumn(), m_dataController->sortAscending(),
            page.page, page.pageSize};
}

void TableContentViewController::installContent()
{
    if (m_filterBarView)
        m_filterBarView->raise();
    showCurrentViewMode();
}

void TableContentViewController::showCurrentViewMode()
{
    switch (m_tab->viewMode()) {
    case DatabaseTab::ViewMode::content:
        buildGrid();
        break;
    case DatabaseTab::ViewMode::schema:
        showSchemaMode();
        break;
    case DatabaseTab::ViewMode::definition:
        showDefinitionMode();
        break;
    }
    // The view just built took the content area's present size; this pass also lays out the filter
    // bar and puts the floating bar back on top.
    layoutContent();
}

void TableContentViewController::focusShownContent()
{
    // The view that had the focus is gone: the keys go to the one shown now, not where Qt passed
    // them on (the window's tab strip).
    if (!isVisible() || !m_currentContentView)
        return;
    if (m_coordinator) {
        m_coordinator->tableView()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Schema and definition modes have no single main widget, so the first child that Tab can
    // reach, is enabled and is not hidden inside the view gets the focus. The order is that of the
    // widget tree, not the tab chain.
    const QList<QWidget *> inside = m_currentContentView->findChildren<QWidget *>();
    const auto takesFocus = std::find_if(inside.begin(), inside.end(), [this](const QWidget *widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(m_currentContentView);
    });
    if (takesFocus != inside.end())
        (*takesFocus)->setFocus(Qt::OtherFocusReason);
}

void TableContentViewController::registerNotificationObservers()
{
    m_context.environment.application->notifications->observe(
        this, QStringLiteral("markRowAsDeleted"), [this](const QVariantMap &info) {
            const QVariant row = info.value(QStringLiteral("rowIndex"));
            const QVariant table = info.value(AppNotification::Key::tableName);
            // The types must match exactly: a row index sent as text or as a 64-bit number is
            // ignored, not converted.
            if (row.typeId() != QMetaType::Int || table.typeId() != QMetaType::QString)
                return;
            const int index = row.toInt();
            const QString name = table.toString();
            QPointer<TableDataSource> data = m_dataController;
            // The deletion is put off to the next turn of the event loop, after the notification
            // has been delivered. Passing this as context drops it if the view is destroyed first,
            // and the weak pointer covers the data source.
            QTimer::singleShot(0, this, [data, index, name] {
                if (data)
                    data->markRowsDeleted(index, name);
            });
        });
    m_context.environment.application->notifications->observe(
        this, AppNotification::didRequestPaste, [this](const QVariantMap &info) {
            // A request names the grid it is meant for, so of several open tabs only the one
            // owning that grid inserts rows. In the other view modes there is no grid and the
            // request is ignored.
            if (!m_coordinator || m_coordinator->isReadOnly()
                || info.value(AppNotification::Key::tableView).value<QObject *>() != m_coordinator->tableView())
                return;
            QTimer::singleShot(0, this, [this] {
                if (m_dataController)
                    m_dataController->insertRows();
            });
        });
    m_context.environment.application->notifications->observe(
        this, AppNotification::toggleFilterBuilder, [this](const QVariantMap &info) {
            if (m_filterBarView)
                return; // the bar answers it itself
            const QVariant id = info.value(AppNotification::Key::tabID);
            // The notification reaches every open tab's observer, so the identifier selects the
            // one that is meant.
            if (!m_tab || !id.canConvert<QUuid>() || id.value<QUuid>() != m_tab->id())
                return;
            // The bar is created on first use. show() comes after layoutContent() because the
            // layout hides a bar whose height is 0.
            makeFilterBar();
            layoutContent();
            m_filterBarView->show();
        });
}

void TableContentViewController::addPageShortcuts()
{
    // Only with the focus in this tab; its text fields keep the keys for their word moves.
    for (const bool next : {false, true}) {
        auto *page = new QShortcut(QKeySequence(Qt::CTRL | (next ? Qt::Key_Right : Qt::Key_Left)), this, nullptr,
                                   nullptr, Qt::WidgetWithChildrenShortcut);
        connect(page, &QShortcut::activated, this, [this, next] {
            if (!m_floatingBar)
                return;
            // The shortcut clicks the bar's own button, so keys and mouse obey one rule: where the
            // button is hidden or disabled, as it may be on the first page, the key does nothing.
            IconButton *button = next ? m_floatingBar->bar()->nextPageButton() : m_floatingBar->bar()->previousPageButton();
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

void TableContentViewController::startObservationLoops()
{
    TableDataSource *data = m_dataController;
    // New data can bring a new schema, and the filter bar takes its column list from there, so
    // both passes are needed.
    connect(data, &TableDataSource::dataChanged, this, [this] {
        schedule(dataLoop);
        schedule(filterInputsLoop);
    });
    connect(data, &TableDataSource::filterInputsChanged, this, [this] { schedule(filterInputsLoop); });
    connect(data, &TableDataSource::highlightsChanged, this, [this] { schedule(highlightsLoop); });
    connect(data, &TableDataSource::errorsChanged, this, [this] { schedule(errorsLoop); });
    connect(m_tab, &DatabaseTab::viewModeChanged, this, [this] { schedule(viewModeLoop); });
    // A tab that now points to another name or schema may need a load, so the readiness pass runs
    // as well as the one for the filter bar.
    for (auto signal : {&DatabaseTab::nameChanged, &DatabaseTab::databaseSchemaChanged})
        connect(m_tab, signal, this, [this] {
            schedule(readinessLoop);
            schedule(filterInputsLoop);
        });
    // A saved rename moves the tab to the table's new name; schema mode follows it.
    connect(m_tab, &DatabaseTab::nameChanged, this, [this] {
        if (SchemaModeView *view = schemaModeView())
            view->setTableName(m_tab->name());
    });
}

// The argument must be one of the Loop values below loopCount; the index is not checked.
void TableContentViewController::schedule(int loop)
{
    m_loopPasses[loop]->schedule();
}

// Only schedules a pass. The pass asks isConnectionReady again when it runs, so a connection lost
// in the meantime starts no load.
void TableContentViewController::connectionReadinessChanged()
{
    schedule(readinessLoop);
}

void TableContentViewController::runLoop(int loop)
{
    // A pass runs later than the signal that asked for it, so the tab or the data source may have
    // gone by then.
    if (!m_dataController || !m_tab)
        return;
    switch (loop) {
    case readinessLoop:
        // A hidden tab loads nothing, and a missing readiness callback counts as not ready.
        // onShown() applies the same rule through loadRule(), so a pass skipped here is made up
        // for when the tab is shown.
        if (m_hasAppeared && m_context.isConnectionReady && m_context.isConnectionReady()) {
            m_dataController->applyFilters();
            updateFilterBar();
            // A load that is already running is left alone unless the tab forces a fetch.
            if (!m_dataController->isLoading() || m_tab->forceFetch())
                m_dataController->reload(TableDataSource::LoadIfNeeded{});
        }
        break;
    // Definition mode takes the syncGrid() branch too, which returns at once when there is no
    // grid.
    case dataLoop:
        // Schema mode keeps its view (and an open cell editor) and follows the cached lists.
        if (m_tab->viewMode() == DatabaseTab::ViewMode::schema)
            followCachedSchema();
        else
            syncGrid();
        break;
    // The swap comes first, because focusShownContent() looks for its target in the new view.
    case viewModeLoop:
        showCurrentViewMode();
        focusShownContent();
        break;
    case highlightsLoop:
        if (m_coordinator)
            m_coordinator->updateHighlights(m_dataController->updatedFields(), m_dataController->updatedRows());
        break;
    case filterInputsLoop:
        updateFilterBar();
        break;
    case errorsLoop:
        showErrors();
        break;
    }
}

// The height the bar reported itself wins over the estimate, which is made from the builder's
// state and the number of conditions and serves until a report arrives.
qreal TableContentViewController::filterBarHeight() const
{
    if (!m_filterBarView)
        return 0;
    if (m_measuredFilterBarHeight)
        return *m_measuredFilterBarHeight;
    return FilterBar::heightFor(m_filterBarView->showFilterBuilder(),
                                int(m_filterBarView->conditions.size()));
}

// Stacks the filter bar above the content. In a view 700 px high, a bar height of 44.2 becomes 45
// and the content gets y = 45 and 655 px. A bar taller than the view leaves the content a height
// of 0, not a negative one.
void TableContentViewController::layoutContent()
{
    const int w = width();
    const int h = height();
    int barHeight = 0;
    if (m_filterBarView) {
        barHeight = int(std::ceil(filterBarHeight()));
        m_filterBarView->setGeometry(0, 0, w, barHeight);
        m_filterBarView->setVisible(barHeight > 0);
    }
    const QRect area(0, barHeight, w, qMax(h - barHeight, 0));
    m_contentArea->setGeometry(area);
    if (m_currentContentView)
        m_currentContentView->setGeometry(m_contentArea->rect());
    if (m_floatingBar) {
        // The placement reads the content area's geometry, so it must follow the setGeometry()
        // call above. Raising the bar each time keeps it over the filter bar, which is raised when
        // it is made.
        m_floatingBarPlacement->place();
        m_floatingBar->raise();
    }
}

void TableContentViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

// Qt can send show events more than once, for example when a minimized window is restored. The
// flag pairs one onShown() with one onHidden().
void TableContentViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_hasAppeared)
        onShown();
}

void TableContentViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_hasAppeared)
        onHidden();
}

void TableContentViewController::onShown()
{
    OpenSteps::mark("table content shown");
    // Must be set before loadRule(), which does nothing while the view counts as hidden.
    m_hasAppeared = true;
    scheduleFilterLayout(true);
    loadRule();
    if (!m_monitorInstalled) {
        // A filter on the application sees the events of every widget, so it stays installed only
        // while this tab is shown.
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
    QPointer<TableContentViewController> self(this);
    // Building the floating bar waits for the next turn of the event loop, so it does not hold up
    // the first show. On later shows the call finds the bar in place and returns.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->mountFloatingBar();
    });
    // A failure that came while the tab was off screen is shown now.
    if (m_dataController && (m_dataController->showingErrorAlert() || m_dataController->showingViewStateError()))
        schedule(errorsLoop);
}

void TableContentViewController::onHidden()
{
    // With the flag cleared, a readiness pass that is still scheduled loads nothing for the hidden
    // tab, and presentAlert() keeps failures pending.
    m_hasAppeared = false;
    ++m_filterLayoutGeneration;
    if (m_dataController) {
        m_dataController->cancelLoading();
        m_dataController->cancelRealtimeSubscription();
    }
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
}

// Does at once what the readiness pass does later. If the connection is not ready yet nothing
// happens here, and connectionReadinessChanged() brings the load about afterwards.
void TableContentViewController::loadRule()
{
    if (!m_hasAppeared || !m_context.isConnectionReady || !m_context.isConnectionReady())
        return;
    // The filters are applied before the filter bar is updated and before the reload, so the bar
    // reads the conditions as they stand after that step.
    m_dataController->applyFilters();
    updateFilterBar();
    if (!m_dataController->isLoading() || m_tab->forceFetch())
        m_dataController->reload(TableDataSource::LoadIfNeeded{});
}

bool TableContentViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key press, so the widget with the focus does not receive it as
    // well.
    if (event->type() == QEvent::KeyPress && handleViewModeShortcut(*static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TableContentViewController::handleViewModeShortcut(const QKeyEvent &event)
{
    // Each shown tab in each window has its own filter on the application. These checks leave the
    // key to the visible tab of the active window; a missing callback turns the shortcut off.
    if (!isVisible() || !m_context.isActiveWindow || !m_context.isActiveWindow(WindowReader::windowOf(this)))
        return false;
    if (KeyShortcuts::significant(event.modifiers()) != Qt::ControlModifier
        || KeyShortcuts::letter(event.text(), event.key()) != QLatin1String("e"))
        return false;
    toggleViewMode();
    return true;
}

void TableContentViewController::toggleViewMode()
{
    if (!m_tab)
        return;
    // From definition mode the first toggle leads to schema and the next to content, so toggling
    // does not come back to definition. The view itself is swapped by the pass that
    // viewModeChanged schedules.
    m_tab->setViewMode(m_tab->viewMode() == DatabaseTab::ViewMode::schema ? DatabaseTab::ViewMode::content
                                                                          : DatabaseTab::ViewMode::schema);
}

void TableContentViewController::syncGrid()
{
    if (!m_coordinator || !m_dataController)
        return;
    // Handed over before updateData(), so the grid knows of the request when it takes the rows.
    // Only true is passed on; a false leaves the grid's own flag as it is.
    if (m_dataController->needsToSelectLastRow())
        m_coordinator->needsToSelectLastRow = true;
    m_coordinator->currentTab = m_tab;
    m_coordinator->updateData(shownResult(), m_dataController->cachedSchema());
    m_coordinator->updateHighlights(m_dataController->updatedFields(), m_dataController->updatedRows());
    // The scroll position is reset only when other rows are wanted. Going from page 1 to page 2
    // changes the terms and shows the first row, while refreshing page 2 keeps the user's place.
    // Until the load is done the grid may still hold the old rows, so the terms are not compared
    // then.
    if (m_dataController->viewState().kind == TableListViewState::Kind::loaded) {
        const PageTerms terms = pageTerms();
        if (terms != m_shownPageTerms) {
            m_shownPageTerms = terms;
            m_coordinator->showFirstRow();
        }
    }
    m_dataController->presentViewStateError();
}

void TableContentViewController::onSort(const QString &column, bool ascending)
{
    if (!m_dataController)
        return;
    // An empty column name means that sorting is off. Column and direction are stored before the
    // reload because PageReload carries no sort order of its own.
    m_dataController->setSortColumn(column.isEmpty() ? std::nullopt : std::optional<QString>(column));
    m_dataController->setSortAscending(ascending);
    if (const ApplicationEnvironment *application = m_context.environment.application)
        application->analytics->trackSortApplied(m_context.databaseType);
    // Sorting changes which rows fall on every page, so the table starts again at page 1. The
    // active filter is kept.
    m_dataController->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                         .force = true,
                                                         .includeSchema = false,
                                                         .page = 1,
                                                         .pageSize = TableDataSource::defaultPageSize,
                                                         .filter = m_dataController->currentActiveFilter()});
}

void TableContentViewController::buildGrid()
{
    // deleteLater() keeps the old view alive until control is back in the event loop, in case one
    // of its handlers is still running.
    if (m_currentContentView)
        m_currentContentView->deleteLater();
    // The callbacks belong to the grid controller, so each of them checks that this view still
    // exists before using it.
    QPointer<TableContentViewController> self(this);
    DataGridController::Callbacks callbacks;
    callbacks.onSort = [self](const QString &column, bool ascending) {
        if (self)
            self->onSort(column, ascending);
    };
    callbacks.onDeleteNewRow = [self](int row) {
        if (self && self->m_dataController) {
            self->m_dataController->deleteNewRecord(row);
            // Clears the request to select the last row, which syncGrid() would otherwise pass to
            // the grid again after the new record is gone.
            self->m_dataController->setNeedsToSelectLastRow(false);
        }
    };
    callbacks.onForeignKeyNavigation = [self](const QString &table, const QString &column, const QString &value) {
        if (self && self->m_context.openTableTab && self->m_tab)
            self->m_context.openTableTab(table, column, value, self->m_tab->databaseSchema());
    };
    callbacks.onRowSelected = [self](const std::optional<QueryRowMap> &row) {
        if (self && self->m_tab)
            self->m_tab->setSelectedRowData(row);
    };
    callbacks.onUndoRowInsert = [self](int row) {
        if (self && self->m_dataController)
            self->m_dataController->undoRowInsert(row);
    };
    callbacks.onSaveChanges = [self] {
        // Saving goes through the bar's container, whose check stops a second save while one runs.
        // Before the bar is mounted the request does nothing.
        if (self && self->m_floatingBar)
            self->m_floatingBar->commitModifications();
    };
    DataGridController::Options options;
    // The floating bar holds this same tracker, so edits made in the grid are the ones it can
    // drop.
    options.modificationTracker = m_dataController->modificationTracker();
    options.highlightedFields = m_dataController->updatedFields();
    options.highlightedRows = m_dataController->updatedRows();
    options.showPaddingRows = true;
    options.databaseType = m_context.databaseType;
    options.userDefaults = m_context.environment.application ? m_context.environment.application->userDefaults : nullptr;
    if (const InterfaceEnvironment *interface = m_context.environment.interface) {
        options.columnState = interface->gridColumns;
        options.quickLook = interface->quickLook;
    }
    // The new controller is fully built before the assignment destroys the previous one.
    m_coordinator = std::make_unique<DataGridController>(
        shownResult(), m_dataController->cachedSchema(), m_tab->name(), m_context.cacheNamespace.value_or(QString()),
        callbacks, m_tab, std::move(options), *m_context.environment.application->notifications);
    m_coordinator->setupScrollView();
    m_coordinator->setupTableView();
    QWidget *container = m_coordinator->containerView();
    container->setParent(m_contentArea);
    container->setGeometry(m_contentArea->rect());
    // Qt does not show a child added to a parent that is already visible, so the container has to
    // be shown explicitly.
    container->show();
    m_currentContentView = container;
}

void TableContentViewController::showSchemaMode()
{
    ConnectionInstance *instance = m_context.environment.instance;
    // Schema and indexes may still be missing at this point; followCachedSchema() hands them over
    // when the data changes. Edits go into the data source's schema tracker, the one whose changes
    // the floating bar counts and discards.
    hostModeView(new SchemaModeView(m_dataController->cachedSchema(), m_dataController->cachedIndexes(), m_tab->name(),
                                    m_tab->databaseSchema(), m_dataController->schemaModificationTracker(),
                                    instance ? instance->databaseService() : nullptr, m_context.databaseType,
                                    *m_context.environment.application->notifications));
    // The indexes are read the first time schema mode shows; the view takes them when they arrive.
    m_dataController->fetchIndexes(false);
}

// The cast doubles as a test of the mode: it gives null while the grid or the definition view is
// shown, or no view at all.
SchemaModeView *TableContentViewController::schemaModeView() const
{
    return qobject_cast<SchemaModeView *>(m_currentContentView.data());
}

void TableContentViewController::followCachedSchema()
{
    SchemaModeView *view = schemaModeView();
    // The data pass can run before the view mode pass, while another view is still in place. The
    // schema view is then built here.
    if (!view) {
        showSchemaMode();
        layoutContent();
        return;
    }
    view->setSchema(m_dataController->cachedSchema());
    view->setIndexes(m_dataController->cachedIndexes());
}

void TableContentViewController::showDefinitionMode()
{
    hostModeView(new DefinitionModeView(m_dataController->cachedSchema(), m_tab->name(),
                                        *m_context.environment.application->notifications));
}

// Takes over the view by making it a child of the content area. Resetting m_coordinator tells the
// other methods that there is no grid, so highlights, paste requests and syncGrid() skip their
// work.
void TableContentViewController::hostModeView(QWidget *view)
{
    if (m_currentContentView)
        m_currentContentView->deleteLater();
    m_coordinator.reset();
    view->setParent(m_contentArea);
    view->setGeometry(m_contentArea->rect());
    view->show();
    m_currentContentView = view;
}

// Creates and configures the bar but gives it no geometry, so callers follow with layoutContent().
// A second call does nothing.
void TableContentViewController::makeFilterBar()
{
    if (m_filterBarView)
        return;
    m_filterBarView =
        new FilterBar(*m_context.environment.application->notifications, this,
                      m_context.environment.application ? m_context.environment.application->userDefaults : nullptr);
    configureFilterBar();
    m_filterBarView->raise();
}

// Runs when the bar is created and again whenever its inputs change. Setting the callbacks anew
// replaces them with equal ones; the update() at the end carries the columns and conditions that
// may have changed.
void TableContentViewController::configureFilterBar()
{
    FilterBar *bar = m_filterBarView;
    bar->tabID = m_tab->id();
    QPointer<TableContentViewController> self(this);
    bar->onConditionsChange = [self](const QList<FilterCondition> &conditions) {
        if (self && self->m_dataController)
            self->m_dataController->setFilterConditions(conditions);
    };
    bar->generateFilterQuery = [self](const QList<FilterCondition> &conditions) -> std::optional<QString> {
        // An empty string means there is no filter text, while the nullopt further down means the
        // text could not be built.
        if (!self || !self->m_context.filterText || !self->m_tab || !self->m_dataController)
            return QString();
        const std::optional<DatabaseSchemaResult> schema = self->m_dataController->cachedSchema();
        try {
            return self->m_context.filterText(conditions, self->m_tab->name(), self->m_tab->databaseSchema(),
                                              schema ? schema->columns : QList<DatabaseSchemaInfo>());
        } catch (const DatabaseError &error) {
            // The rows shown stay those of the filter applied before.
            self->m_dataController->presentError(error.description());
            return std::nullopt;
        }
    };
    bar->onApplyFilter = [self](const QString &text) {
        if (!self || !self->m_dataController)
            return;
        // Stored before the reload because sorting, refreshing and pageTerms() read the active
        // filter from the data source. Empty text becomes nullopt, which removes the filter.
        self->m_dataController->setCurrentActiveFilter(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        if (const ApplicationEnvironment *application = self->m_context.environment.application; application && !text.isEmpty())
            application->analytics->trackFilterApplied(self->m_context.databaseType);
        // Filtering goes back to page 1, since the old page may no longer exist: 40 matches at 300
        // rows a page leave nothing for page 5.
        self->m_dataController->reload(
            TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                        .force = true,
                                        .includeSchema = false,
                                        .page = 1,
                                        .pageSize = TableDataSource::defaultPageSize,
                                        .filter = text.isEmpty() ? std::nullopt : std::optional<QString>(text)});
    };
    bar->onLayoutInvalidated = [self] {
        if (self)
            self->scheduleFilterLayout(false);
    };
    bar->onHeightChanged = [self](qreal height) {
        if (self)
            self->filterHeightChanged(height);
    };
    // Only a convex table without a cached schema gets its columns from the rows shown. Everywhere
    // else the list stays empty and the bar relies on the schema.
    QList<QueryColumnInfo> fallback;
    const auto schema = m_dataController->cachedSchema();
    if (m_context.databaseType == DatabaseType::convex && !schema) {
        if (const auto result = shownResult())
            fallback = result->columns();
    }
    bar->update(schema ? schema->columns : QList<DatabaseSchemaInfo>(), fallback, m_dataController->filterConditions());
}

void TableContentViewController::updateFilterBar()
{
    if (!m_dataController || !m_tab)
        return;
    // The bar is not built until a condition is active; an empty list has none, so nothing is
    // made. Once built it stays and is only configured again. makeFilterBar() has configured a new
    // one already, hence the return.
    if (!m_filterBarView) {
        const QList<FilterCondition> conditions = m_dataController->filterConditions();
        if (std::none_of(conditions.begin(), conditions.end(), FilterBar::isActive))
            return;
        makeFilterBar();
        layoutContent();
        return;
    }
    configureFilterBar();
}

void TableContentViewController::filterHeightChanged(qreal reported)
{
    // Rounded up so the bar's last line is not cut off: 43.2 becomes 44. Negative reports count as
    // 0.
    const qreal h = qMax<qreal>(0, std::ceil(reported));
    // A height of 0 discards the measurement, after which filterBarHeight() uses its estimate
    // again. Without a measurement there is nothing to discard and no layout is needed.
    if (h == 0) {
        if (!m_measuredFilterBarHeight)
            return;
        m_measuredFilterBarHeight.reset();
        layoutContent();
        return;
    }
    // Both values are whole numbers after rounding, so this catches equal heights. It also ends
    // the cycle in which a layout makes the bar report the same height again.
    if (m_measuredFilterBarHeight && std::abs(*m_measuredFilterBarHeight - h) < 0.5)
        return;
    m_measuredFilterBarHeight = h;
    layoutContent();
}

// Lays out at once, so callers see the new geometry on return. With settle it does so again after
// 250 ms to pick up heights that have changed since; onShown() asks for that, the bar's own
// invalidations do not.
void TableContentViewController::scheduleFilterLayout(bool settle)
{
    const quint64 generation = ++m_filterLayoutGeneration;
    layoutContent();
    m_filterLayoutPass.schedule();
    QPointer<TableContentViewController> self(this);
    if (settle)
        QTimer::singleShot(250, this, [self, generation] {
            // A newer request cuts the wait short; its own passes run anyway.
            if (self)
                self->layoutContent();
            Q_UNUSED(generation);
        });
}

void TableContentViewController::showErrors()
{
    if (!m_dataController)
        return;
    // Each flag is lowered only when its alert was really presented. Otherwise it stays set, and
    // onShown() schedules this pass again. The two failures are independent, so one pass can
    // present both.
    if (m_dataController->showingErrorAlert() && m_dataController->currentError()) {
        const QString title = m_dataController->currentErrorOnlyWarns() ? tr("Saved with Warnings") : tr("Operation Failed");
        if (presentAlert(title, *m_dataController->currentError()))
            m_dataController->setShowingErrorAlert(false);
    }
    if (m_dataController->showingViewStateError()) {
        if (presentAlert(tr("Error"), m_dataController->viewStateErrorMessage()))
            m_dataController->setShowingViewStateError(false);
    }
}

bool TableContentViewController::presentAlert(const QString &title, const QString &message)
{
    // Off screen the failure stays pending and is shown when the tab is shown again.
    QWidget *window = WindowReader::windowOf(this);
    if (!window || !m_hasAppeared || !isVisible())
        return false;
    const ApplicationEnvironment *application = m_context.environment.application;
    // Without an application or an alert handler the result is false, which leaves the failure
    // pending just as being off screen does.
    return application && application->presentAlert && application->presentAlert(window, title, message);
}

// Builds the bar once and keeps it through later hides and shows. It runs from a timer, so the
// data source and the tab are checked again here.
void TableContentViewController::mountFloatingBar()
{
    if (m_floatingBar || !m_dataController || !m_tab)
        return;
    m_floatingBar = new FloatingBarContainer(m_dataController, m_tab, m_context.databaseType,
                                             *m_context.environment.application->notifications, this);
    m_floatingBarPlacement = new FloatingPlacement(m_floatingBar, [this](const QSize &sizeHint) {
        // Measured against the content area, not the whole view, so the bar is centred below the
        // filter bar and stays bottomPadding above the content's lower edge.
        return FloatingPlacement::bottomCentred(sizeHint, m_contentArea->geometry(), FloatingBarContainer::bottomPadding);
    });
    m_floatingBar->bar()->instance = m_context.environment.instance;
    // "New Field" adds the column in this tab's schema mode, which then edits its name.
    QPointer<TableContentViewController> self(this);
    // The schema view is looked up at the time of the click, because it is rebuilt at each switch
    // of mode. In the other modes the lookup gives null and nothing happens.
    m_floatingBar->bar()->onNewField = [self] {
        if (SchemaModeView *view = self ? self->schemaModeView() : nullptr)
            view->addNewColumn();
    };
    m_floatingBar->show();
    // The bar gets its place before the fade starts, so it appears where it belongs. All of this
    // happens within one turn of the event loop.
    layoutContent();
    m_floatingBar->playEntrance();
    OpenSteps::mark("floating bar mounted");
}
