/*
 * Makes and owns the view models of a notebook's chart, query and single-value blocks, and acts as
 * the host they call back. Each is made on first request and found again by block id. Saving and
 * block lookups go on to the document, while sessions come from m_sessions. A new query result
 * travels through queryResultDidChange to the view models whose config names that query.
 * refreshAll starts a run for each block of these kinds, and finishRefresh waits for the runs and
 * reports the outcome to the document.
 */
#include "services/notebook/NotebookBlockModels.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/UuidText.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/OwnedSleep.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"


#include <algorithm>

namespace {

ConnectionUriPreparer sessionPreparer(const ApplicationEnvironment &environment)
{
    ConnectionUriPreparer preparer(&DatabaseDriverFactory::makeDriver);
    preparer.setSSHTunnelService(environment.tunnelService);
    return preparer;
}

} // namespace

NotebookBlockModels::NotebookBlockModels(NotebookDocument &document, QObject *parent)
    : QObject(parent), m_document(document),
      m_sessions(*document.environment().keychain, sessionPreparer(document.environment()))
{
    // Ties the view models to the document's blocks: deleting a block there drops what is held for
    // it here. The document is used by reference throughout, so it has to outlive this object.
    connect(&document, &NotebookDocument::blockDeleted, this, &NotebookBlockModels::dropViewModels);
}

NotebookBlockModels::~NotebookBlockModels()
{
    // The view models go first, while everything they point at is still here.
    for (const auto &held : std::as_const(m_chartViewModels))
        delete held.viewModel;
    for (const auto &held : std::as_const(m_queryViewModels))
        delete held.viewModel;
    for (const auto &held : std::as_const(m_singleValueViewModels))
        delete held.viewModel;
    // Each entry shares ownership of its block, so clearing comes after the deletes; the view
    // models hold plain pointers to those blocks.
    m_chartViewModels.clear();
    m_queryViewModels.clear();
    m_singleValueViewModels.clear();
}

void NotebookBlockModels::setDriverFactory(ConnectionUriPreparer::DriverFactory factory)
{
    m_sessions.preparer().setDriverFactory(std::move(factory));
}

AnalyticsService *NotebookBlockModels::blockAnalytics() const
{
    return m_document.environment().analytics;
}

QList<std::shared_ptr<Connection>> NotebookBlockModels::blockConnections() const
{
    return m_document.connections();
}

void NotebookBlockModels::saveBlock(NotebookBlock &block)
{
    m_document.saveBlock(block);
}

void NotebookBlockModels::saveCachedResult(NotebookBlock &block)
{
    m_document.saveCachedResult(block);
}

std::shared_ptr<DriverSession> NotebookBlockModels::acquireSession(const std::shared_ptr<Connection> &connection,
                                                                   const QString &database)
{
    return m_sessions.acquire(connection, database);
}

QCoro::Task<BlockSessionLease> NotebookBlockModels::openBlockSession(std::shared_ptr<Connection> connection,
                                                                     QString databaseName)
{
    // The session is looked up before the next line moves the connection and name away. The local
    // pointer keeps it alive while connecting is awaited.
    const std::shared_ptr<DriverSession> session = acquireSession(connection, databaseName);
    auto connecting = session->connect(std::move(connection), std::move(databaseName));
    co_await std::move(connecting);
    // The driver is read only after connecting has ended. If connecting throws, no lease is made
    // and this call's share of the session is released.
    co_return BlockSessionLease{session, session->driver()};
}

namespace {

// Gives null for an id that is not held, and never adds an entry.
template <typename ViewModel>
ViewModel *viewModelOf(const QHash<QUuid, HeldBlockViewModel<ViewModel>> &held, const QUuid &blockId)
{
    const auto found = held.constFind(blockId);
    return found == held.cend() ? nullptr : found->viewModel;
}

// The view model goes on the next turn (one of its own calls may be on the stack), keeping the
// block it points at until then.
template <typename ViewModel>
void dispose(HeldBlockViewModel<ViewModel> held)
{
    // The empty lambda exists to own the block. Qt destroys it with the sender's connections, so
    // the block's last share here goes no earlier than the view model.
    QObject::connect(held.viewModel, &QObject::destroyed, [block = std::move(held.block)] { });
    held.viewModel->deleteLater();
}

} // namespace

ChartBlockViewModel *NotebookBlockModels::chartViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (ChartBlockViewModel *made = viewModelOf(m_chartViewModels, block->id()))
        return made;
    auto *made = new ChartBlockViewModel(block.get(), this, this);
    // The entry holds the shared pointer because the view model was given only a plain one. It is
    // stored before the signal, so a slot that looks the block up already finds the view model.
    m_chartViewModels.insert(block->id(), {block, made});
    emit chartViewModelsChanged();
    return made;
}

QueryBlockViewModel *NotebookBlockModels::queryViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (QueryBlockViewModel *made = viewModelOf(m_queryViewModels, block->id()))
        return made;
    // Follows the same order as chartViewModel: make, store, then announce.
    auto *made = new QueryBlockViewModel(block.get(), this, this);
    m_queryViewModels.insert(block->id(), {block, made});
    emit queryViewModelsChanged();
    return made;
}

SingleValueBlockViewModel *NotebookBlockModels::singleValueViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (SingleValueBlockViewModel *made = viewModelOf(m_singleValueViewModels, block->id()))
        return made;
    auto *made = new SingleValueBlockViewModel(block.get(), this, this);
    m_singleValueViewModels.insert(block->id(), {block, made});
    emit singleValueViewModelsChanged();
    return made;
}

ChartBlockViewModel *NotebookBlockModels::existingChartViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_chartViewModels, blockId);
}

QueryBlockViewModel *NotebookBlockModels::existingQueryViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_queryViewModels, blockId);
}

SingleValueBlockViewModel *NotebookBlockModels::existingSingleValueViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_singleValueViewModels, blockId);
}

void NotebookBlockModels::dropViewModels(const QUuid &blockId)
{
    // All three maps are tried, since only the id is known. take() removes the entry before the
    // signal, so listeners no longer find it; an id that is not held gives an entry with a null
    // view model and is passed over.
    if (const auto held = m_chartViewModels.take(blockId); held.viewModel) {
        dispose(held);
        emit chartViewModelsChanged();
    }
    if (const auto held = m_queryViewModels.take(blockId); held.viewModel) {
        dispose(held);
        emit queryViewModelsChanged();
    }
    if (const auto held = m_singleValueViewModels.take(blockId); held.viewModel) {
        dispose(held);
        emit singleValueViewModelsChanged();
    }
}

// Lists sources in the order of the document's blocks. A query counts only if its view model
// exists, has a result and has a non-empty output name; cached results are not looked at.
QList<NotebookBlockModels::QueryDataSource> NotebookBlockModels::queryDataSources() const
{
    QList<QueryDataSource> sources;
    for (const std::shared_ptr<NotebookBlock> &block : m_document.blocks()) {
        const QueryBlockViewModel *model = existingQueryViewModel(block->id());
        if (model && model->queryResult() && model->config() && !model->config()->outputName.isEmpty())
            sources.append({block->id(), model->config()->outputName, *model->queryResult()});
    }
    return sources;
}

std::optional<QueryResult> NotebookBlockModels::sourceQueryResult(const QUuid &queryBlockId) const
{
    // A view model without a result does not end the search: the block's cached data is tried
    // next. The lookup does not create a view model.
    if (const QueryBlockViewModel *model = existingQueryViewModel(queryBlockId); model && model->queryResult())
        return model->queryResult();
    const std::shared_ptr<NotebookBlock> block = m_document.block(queryBlockId);
    if (!block || block->blockType() != NotebookBlockKind::query)
        return std::nullopt;
    if (const std::optional<CachedQueryData> cached = block->cachedQueryData())
        return cached->toQueryResult();
    return std::nullopt;
}

QCoro::Task<QueryBlockViewModel *> NotebookBlockModels::runSourceQuery(QUuid blockId)
{
    const std::shared_ptr<NotebookBlock> block = m_document.block(blockId);
    if (!block || block->blockType() != NotebookBlockKind::query)
        co_return nullptr;
    // Makes the view model if the block has none yet. The guarded pointer matters because the
    // block may be deleted during the wait; the caller then gets null, just as for an unknown id.
    const QPointer<QueryBlockViewModel> model = queryViewModel(block);
    if (model->config() && !model->config()->connectionKeychainId.isEmpty()) {
        auto refreshing = model->refresh();
        co_await std::move(refreshing);
    } else {
        auto running = model->executeQuery();
        co_await std::move(running);
    }
    co_return model.data();
}

void NotebookBlockModels::queryResultDidChange(const QUuid &queryBlockId, const QueryResult &result)
{
    // The configs are compared as text, so the id has to be written in the same upper-case form to
    // match.
    const QString key = upperCaseUuidText(queryBlockId);
    // The receivers are collected before any is called, because handling a result may change the
    // map being walked. The guarded pointers turn null for a view model deleted by an earlier
    // call.
    QList<QPointer<ChartBlockViewModel>> charts;
    for (const HeldBlockViewModel<ChartBlockViewModel> &held : std::as_const(m_chartViewModels)) {
        const std::optional<ChartBlockConfig> &config = held.viewModel->config();
        if (config && config->sourceQueryBlockId == key)
            charts.append(held.viewModel);
    }
    // The config is tested again, as an earlier receiver may have changed it since the list was
    // made.
    for (const QPointer<ChartBlockViewModel> &model : std::as_const(charts))
        if (model && model->config())
            model->applySourceQueryResult(result, *model->config());
    QList<QPointer<SingleValueBlockViewModel>> fed;
    for (const HeldBlockViewModel<SingleValueBlockViewModel> &held : std::as_const(m_singleValueViewModels)) {
        const std::optional<SingleValueBlockConfig> &config = held.viewModel->config();
        if (config && config->sourceQueryBlockId == key)
            fed.append(held.viewModel);
    }
    for (const QPointer<SingleValueBlockViewModel> &model : std::as_const(fed))
        if (model)
            model->applySourceQueryResult(result);
}

namespace {

// A run whose own answer is not used: every block's outcome is read when the pass ends.
QCoro::Task<void> ended(QCoro::Task<bool> run)
{
    co_await std::move(run);
}

} // namespace

// Makes the missing view models as it goes. Charts and single values come before the queries
// because queryResultDidChange reaches only view models that already exist, so a query that
// answers at once still finds the blocks it feeds.
void NotebookBlockModels::refreshAll()
{
    const QList<std::shared_ptr<NotebookBlock>> blocks = m_document.blocks();
    std::vector<QCoro::Task<void>> runs;
    // Read once every run has ended: a block fed by a query block is reloaded when that query ran.
    std::vector<std::function<bool()>> failed;
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        if (block->blockType() != NotebookBlockKind::chart)
            continue;
        const QPointer<ChartBlockViewModel> model = chartViewModel(block);
        // A QCoro task starts running when it is called, so the runs overlap; the list only keeps
        // them to be awaited later.
        runs.push_back(ended(model->reload()));
        // A view model that is gone by the time of the check counts as no failure.
        failed.push_back([model] { return model && (model->chartError() || model->connectionError()); });
    }
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        if (block->blockType() != NotebookBlockKind::singleValue)
            continue;
        const QPointer<SingleValueBlockViewModel> model = singleValueViewModel(block);
        runs.push_back(model->reload());
        failed.push_back([model] { return model && (model->singleValueError() || model->connectionError()); });
    }
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        if (block->blockType() != NotebookBlockKind::query)
            continue;
        const QPointer<QueryBlockViewModel> model = queryViewModel(block);
        runs.push_back(model->refresh());
        failed.push_back([model] { return model && (model->queryError() || model->connectionError()); });
    }
    finishRefresh(this, std::move(runs), std::move(failed));
}

// Takes its arguments by value because it outlives the call to refreshAll, and holds the object
// through a guarded pointer because it may outlive that too.
QCoro::Task<void> NotebookBlockModels::finishRefresh(QPointer<NotebookBlockModels> self,
                                                     std::vector<QCoro::Task<void>> runs,
                                                     std::vector<std::function<bool()>> failed)
{
    // Never within the call that started the pass, even when no block had to wait.
    auto nextTurn = sleepUnlessGone(self, std::chrono::milliseconds(0));
    if (!co_await std::move(nextTurn))
        co_return; // the runs go on alone
    // Awaiting one after another does not put the runs in sequence, as they are already going; the
    // loop ends when the slowest has.
    for (QCoro::Task<void> &run : runs)
        co_await std::move(run);
    // The object may have been deleted during any of the waits above.
    if (!self)
        co_return;
    // Counts blocks, not errors: a block with both a query and a connection error adds 1. Two
    // failing blocks out of five give 2, and the refresh is recorded as unsuccessful.
    const int failures = int(std::count_if(failed.cbegin(), failed.cend(), [](const auto &check) { return check(); }));
    self->m_document.recordRefresh(failures == 0);
    // The count is announced only when it differs from the last pass, while refreshEnded follows
    // every pass that gets this far.
    if (self->m_lastRefreshFailureCount != failures) {
        self->m_lastRefreshFailureCount = failures;
        emit self->lastRefreshFailureCountChanged();
    }
    emit self->refreshEnded();
}

// Acts only on view models that already exist and creates none. A query block is also run again,
// while a chart applies its config and a single value reloads from its block.
void NotebookBlockModels::reloadBlockView(const QUuid &blockId)
{
    if (ChartBlockViewModel *model = existingChartViewModel(blockId))
        model->applyConfig();
    if (QueryBlockViewModel *model = existingQueryViewModel(blockId))
        model->reloadConfigAndRun();
    if (SingleValueBlockViewModel *model = existingSingleValueViewModel(blockId))
        model->reloadFromBlock();
}
