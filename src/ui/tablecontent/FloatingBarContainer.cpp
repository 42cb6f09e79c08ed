/*
 * Connects one tab's action bar to its data source in both directions. The constructor fills the
 * bar's callbacks, which turn into reloads, new rows, discards and saves, and signals of the data
 * source, the tab and the schema tracker lead back to refreshState(), which reads the whole state
 * afresh and pushes it into the bar. The tab's view mode decides whether pending work means row
 * edits or schema edits. Saves run as a coroutine in runSave(), framed by a processing flag that
 * the commit methods check first.
 */
#include "ui/tablecontent/FloatingBarContainer.h"

#include "services/OpenSteps.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "services/tabledata/TableDataSource.h"
#include "model/DatabaseTab.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QAbstractItemView>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

FloatingBarContainer::FloatingBarContainer(TableDataSource *dataController, DatabaseTab *tab, DatabaseType databaseType,
                                           NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_dataController(dataController), m_tab(tab)
{
    setObjectName(QStringLiteral("FloatingBarContainer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new FloatingActionBar(notifications, this);
    layout->addWidget(m_bar);
    m_bar->tabID = tab->id();
    m_bar->tableName = tab->name();
    m_bar->databaseType = databaseType;
    m_bar->setModificationTracker(dataController->modificationTracker());
    // The callbacks hold weak pointers, since the tab or the data source may be destroyed while
    // the bar still exists. Without a tab the bar is told it is in content mode.
    QPointer<DatabaseTab> weakTab(tab);
    m_bar->viewMode = [weakTab] { return weakTab ? weakTab->viewMode() : DatabaseTab::ViewMode::content; };
    m_bar->setViewMode = [weakTab](DatabaseTab::ViewMode mode) {
        if (weakTab)
            weakTab->setViewMode(mode);
    };
    QPointer<TableDataSource> data(dataController);
    // A refresh stays on the bar's page and keeps the active filter, whereas onLoadDocuments below
    // goes back to page 1 with the query it is given.
    m_bar->onRefresh = [data](int page, int pageSize, bool includeSchema) {
        if (data)
            data->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                     .force = true,
                                                     .includeSchema = includeSchema,
                                                     .page = page,
                                                     .pageSize = pageSize,
                                                     .filter = data->currentActiveFilter()});
    };
    m_bar->onLoadDocuments = [data](const std::optional<QString> &query) {
        if (data)
            data->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                     .force = true,
                                                     .includeSchema = false,
                                                     .page = 1,
                                                     .pageSize = TableDataSource::defaultPageSize,
                                                     .filter = query});
    };
    m_bar->onCommitModifications = [this] { commitModifications(); };
    m_bar->onCommitSchemaModifications = [this] { commitSchemaModifications(); };
    m_bar->onNewRecord = [data] {
        if (data)
            data->addRow();
    };
    m_bar->onDiscardChanges = [data, weakTab] {
        if (!data)
            return;
        // In schema mode the bar stands for the pending schema edits.
        if (weakTab && weakTab->viewMode() == DatabaseTab::ViewMode::schema)
            data->schemaModificationTracker()->clearAll();
        else
            data->discardChanges();
    };
    // These three signals share one signature, so a loop can connect them all to the same slot.
    for (auto signal : {&TableDataSource::dataChanged, &TableDataSource::pageInfoChanged, &TableDataSource::processingChanged})
        connect(dataController, signal, this, &FloatingBarContainer::refreshState);
    connect(tab, &DatabaseTab::viewModeChanged, this, &FloatingBarContainer::refreshState);
    connect(dataController->schemaModificationTracker(), &SchemaModificationTracker::changed, this,
            &FloatingBarContainer::refreshState);
    connect(tab, &DatabaseTab::nameChanged, this, [this] {
        if (m_tab)
            m_bar->tableName = m_tab->name();
    });
    // The signals report only later changes, so the state that exists now is pushed once by hand.
    refreshState();
}

void FloatingBarContainer::refreshState()
{
    if (!m_dataController)
        return;
    const TableDataSource::PageInfo page = m_dataController->pageInfo();
    const bool schema = m_tab && m_tab->viewMode() == DatabaseTab::ViewMode::schema;
    // The bar shows one count, for the mode in view: with 3 row edits and 1 schema edit pending it
    // gets 1 in schema mode and 3 in the others.
    const int pending = schema ? m_dataController->schemaModificationTracker()->modificationCount()
                               : m_dataController->pendingChangeCount();
    const std::optional<DatabaseSchemaResult> relation = m_dataController->cachedSchema();
    // While no schema is cached the relation counts as writable.
    m_bar->setRowsReadOnly(relation && relation->isReadOnly);
    // A save of either kind marks the bar as busy, whichever mode is shown.
    m_bar->setState(page.page, page.rowCount, pending,
                    m_dataController->isProcessingUpdates() || m_dataController->isProcessingSchemaUpdates(),
                    m_dataController->isLoading(), page.isCounting);
}

void FloatingBarContainer::playEntrance()
{
    auto *effect = new QGraphicsOpacityEffect(this);
    // The opacity is 0 before the effect is attached, so the bar is not painted at full strength
    // ahead of the fade.
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(180);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // Removing the effect also deletes it, and the bar is painted directly again instead of
        // through an offscreen image.
        setGraphicsEffect(nullptr);
        OpenSteps::mark("floating bar faded in");
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingBarContainer::commitModifications()
{
    // A second commit while the save runs would write the same edits twice.
    if (!m_dataController || m_dataController->isProcessingUpdates())
        return;
    // The returned task is dropped on purpose: a QCoro task starts running at the call and needs
    // no owner to finish.
    runSave(false);
}

// Checks the flag of schema saves only, so a running row save does not hold this one back.
void FloatingBarContainer::commitSchemaModifications()
{
    if (!m_dataController || m_dataController->isProcessingSchemaUpdates())
        return;
    runSave(true);
}

// Callers must have checked that m_dataController is set. The processing flag goes up before the
// first suspension, so a second commit already meets it when this call returns.
QCoro::Task<> FloatingBarContainer::runSave(bool schema)
{
    // After the await this widget may be gone, so from there on the code uses only this local
    // pointer and the schema argument, both kept in the coroutine's frame.
    QPointer<TableDataSource> data = m_dataController;
    // An open cell editor commits its text into the pending edits before they are listed. A grid
    // with no editor open holds no text of its own: it keeps the focus, and the keys stay on it.
    if (QWidget *window = this->window(); window && window->focusWidget()
                                          && !qobject_cast<QAbstractItemView *>(window->focusWidget()))
        window->focusWidget()->clearFocus();
    if (schema)
        data->setProcessingSchemaUpdates(true);
    else
        data->setProcessingUpdates(true);
    // Bound to a name before the await: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<> save = schema ? data->saveSchemaModifications() : data->saveModifications();
    co_await std::move(save);
    if (!data)
        co_return;
    if (schema)
        data->setProcessingSchemaUpdates(false);
    else
        data->setProcessingUpdates(false);
}
