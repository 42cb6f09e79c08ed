/*
 * Holds one open notebook in memory and keeps it in step with the object store. Edits go to shared
 * Notebook and NotebookBlock records, whose changed signals mark them in m_writer, and save()
 * writes what is marked. m_blocks is the notebook's order; the dashboard's list is derived from it
 * by refreshDashboardBlocks(), which has to follow a change of membership, visibility or dashboard
 * number. View models are made on demand per block id, and a new query result reaches the charts
 * and single values fed by it through queryResultDidChange().
 */
#include "services/NotebookDataController.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/Connection.h"
#include "model/UuidText.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionStore.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QHash>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNotebookData, "tavo.notebook", QtInfoMsg)

namespace {

// Returns a finished preparer, so the constructor's initializer list can give m_sessions one that
// already has the tunnel service.
ConnectionUriPreparer sessionPreparer(const ApplicationEnvironment &environment)
{
    ConnectionUriPreparer preparer(&DatabaseDriverFactory::makeDriver);
    preparer.setSSHTunnelService(environment.tunnelService);
    return preparer;
}

// Compares pointers, not contents: the lists match only when they hold the same objects in the
// same order, and an edit inside a block is no difference. The size test comes first because this
// form of std::equal would read past the end of a shorter b.
bool sameRecords(const NotebookDataController::Blocks &a, const NotebookDataController::Blocks &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

// Two distinct objects also match when they are the same record with equal stored fields, because
// loadConnections() replaces the objects on each call.
bool sameConnections(const NotebookDataController::Connections &a, const NotebookDataController::Connections &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const auto &x, const auto &y) {
               return x == y || (x && y && x->isSameRecord(*y) && x->toStoreRecord() == y->toStoreRecord());
           });
}

// Weaker than sameConnections(): stored fields are not compared. An absent list matches only
// another absent one, so nullopt and an empty list differ.
bool sameIdentities(const std::optional<NotebookDataController::Connections> &a,
                    const std::optional<NotebookDataController::Connections> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->size() == b->size() && std::equal(a->cbegin(), a->cend(), b->cbegin(), [](const auto &x, const auto &y) {
               return x == y || (x && y && x->isSameRecord(*y));
           });
}

// Returns true only when the value really changed. Setters emit on that answer, after the field
// holds the new value, so a handler reads the new state and setting the same value again stays
// silent.
template <typename Value>
bool assign(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// Reads nothing from the store; load() does that. The keychain is dereferenced here, so the
// environment must have one. m_agentBlocks points back at this object with a deleter that does
// nothing, because letting go of that handle must not delete the controller.
NotebookDataController::NotebookDataController(const QUuid &notebookId, const ApplicationEnvironment &environment,
                                               QObject *parent)
    : AgentNotebookData(parent), m_notebookId(notebookId), m_environment(environment),
      m_writer(environment.objectStore), m_sessions(*environment.keychain, sessionPreparer(environment)),
      m_agentBlocks(static_cast<AgentNotebookBlocks *>(this), [](AgentNotebookBlocks *) { })
{
}

NotebookDataController::~NotebookDataController()
{
    // The controller gives up its own hold on the handle before anything reachable through it is
    // torn down.
    m_agentBlocks.reset();
    // The view models go first, while everything they point at is still here.
    for (const auto &held : std::as_const(m_chartViewModels))
        delete held.viewModel;
    for (const auto &held : std::as_const(m_queryViewModels))
        delete held.viewModel;
    for (const auto &held : std::as_const(m_singleValueViewModels))
        delete held.viewModel;
    // The entries also hold the blocks, so clearing them after the deletes keeps each block alive
    // as long as the view model that points at it.
    m_chartViewModels.clear();
    m_queryViewModels.clear();
    m_singleValueViewModels.clear();
    // Written last, so a change marked while the view models were being destroyed is still saved.
    // A failure can only be logged, as save() and its signal are of no use to an object that is
    // going away.
    if (const std::optional<QString> failure = m_writer.write())
        qCWarning(lcNotebookData) << "Could not save the notebook as it closed:" << *failure;
}

// Takes the place of the factory that sessionPreparer() put in.
void NotebookDataController::setDriverFactory(ConnectionUriPreparer::DriverFactory factory)
{
    m_sessions.preparer().setDriverFactory(std::move(factory));
}

// Reads the notebook, the connections and the blocks. Each read catches its own error, so a
// notebook whose blocks cannot be read still gets its title and connections. It can run again on a
// loaded notebook: records already held win over fetched copies of themselves.
void NotebookDataController::load()
{
    std::shared_ptr<Notebook> notebook;
    Blocks fetched;
    if (ObjectStore *store = modelContainer()) {
        try {
            notebook = NotebookStore(*store).notebook(m_notebookId);
        } catch (const ObjectStoreError &error) {
            qCWarning(lcNotebookData) << "Could not read the notebook:" << error.reason();
        }
        try {
            fetched = NotebookStore(*store).blocks(m_notebookId);
        } catch (const ObjectStoreError &error) {
            qCWarning(lcNotebookData) << "Could not read the notebook's blocks:" << error.reason();
        }
    }
    // A record already held stays the one object its views and unsaved changes use.
    if (notebook && m_notebook && notebook->isSameRecord(*m_notebook))
        notebook = m_notebook;
    setNotebook(std::move(notebook));
    loadConnections();

    QHash<QUuid, std::shared_ptr<NotebookBlock>> held;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        held.insert(block->id(), block);
    // The store decides which blocks there are and in what order, while a block already held keeps
    // its object and its unsaved fields. With A and B held and B and C fetched, the result is the
    // held B and the new C; only C is passed to remember().
    for (std::shared_ptr<NotebookBlock> &block : fetched) {
        if (const std::shared_ptr<NotebookBlock> kept = held.value(block->id()))
            block = kept;
        else
            m_writer.remember(*block);
    }
    setBlocks(std::move(fetched));

    // When two or more blocks all have dashboard number 0, the numbers say nothing about order, so
    // each block takes its notebook position: three blocks become 0, 1, 2. A lone block at 0 is
    // already right, and the size test also keeps out the empty list, for which all_of is true.
    // This comes after setBlocks(), whose connections mark the new numbers for the save.
    const bool unnumbered = m_blocks.size() >= 2 && std::all_of(m_blocks.cbegin(), m_blocks.cend(), [](const auto &block) {
                                return block->dashboardSortOrder() == 0;
                            });
    if (unnumbered) {
        for (qsizetype i = 0; i < m_blocks.size(); ++i)
            m_blocks[i]->setDashboardSortOrder(i);
        save();
    }
    refreshDashboardBlocks();
    // A published notebook opens on its dashboard. For an unpublished one the view mode is left as
    // it is.
    if (isPublished()) {
        setViewMode(NotebookViewMode::dashboard);
        setViewingPublished(true);
    }
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookOpened(int(m_blocks.size()), isPublished());
}

void NotebookDataController::loadConnections()
{
    Connections connections;
    if (ObjectStore *store = modelContainer()) {
        try {
            connections = ConnectionStore(*store).all();
        } catch (const ObjectStoreError &error) {
            qCWarning(lcNotebookData) << "Could not read the saved connections:" << error.reason();
        }
    }
    // The most recently opened come first; the sort is stable, so connections with equal times
    // keep the store's order.
    std::stable_sort(connections.begin(), connections.end(),
                     [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
    // Compared before the move below, which overwrites the old list and empties the new one.
    const bool changed = !sameConnections(m_connections, connections);
    // Fresh records carry what other windows saved since; the list only signals a real change.
    m_connections = std::move(connections);
    if (changed)
        emit connectionsChanged();
}

// Swaps the record and moves the signal connections to it. The getters read through m_notebook, so
// a swap can change all of their answers at once and each property's signal is sent.
void NotebookDataController::setNotebook(std::shared_ptr<Notebook> notebook)
{
    // A reload that kept the held record ends here, without signals and without connecting a
    // second time.
    if (m_notebook == notebook)
        return;
    // Something else may keep the old record alive; still connected, its later edits would go on
    // marking it for this controller's writer.
    if (m_notebook)
        QObject::disconnect(m_notebook.get(), nullptr, this, nullptr);
    m_notebook = std::move(notebook);
    if (Notebook *record = m_notebook.get()) {
        // The writer wants a shared pointer, which the signal does not carry. Capturing a strong
        // one in a connection of the record itself would keep the record alive through its own
        // connection.
        const std::weak_ptr<Notebook> watched = m_notebook;
        connect(record, &Notebook::changed, this, [this, watched] {
            if (const std::shared_ptr<Notebook> changed = watched.lock())
                m_writer.markChanged(changed);
        });
        connect(record, &Notebook::titleChanged, this, &NotebookDataController::titleChanged);
        connect(record, &Notebook::descriptionTextChanged, this, &NotebookDataController::notebookDescriptionChanged);
        connect(record, &Notebook::statusChanged, this, &NotebookDataController::statusChanged);
        connect(record, &Notebook::isPublishedChanged, this, &NotebookDataController::isPublishedChanged);
        connect(record, &Notebook::lastRefreshedAtChanged, this, &NotebookDataController::lastRefreshedAtChanged);
    }
    emit notebookChanged();
    emit titleChanged();
    emit notebookDescriptionChanged();
    emit statusChanged();
    emit isPublishedChanged();
    emit lastRefreshedAtChanged();
}

void NotebookDataController::setBlocks(Blocks blocks)
{
    if (sameRecords(m_blocks, blocks))
        return;
    // Every old block is disconnected before the new list is adopted, so a block found in both
    // lists ends with one connection, not two.
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        QObject::disconnect(block.get(), nullptr, this, nullptr);
    m_blocks = std::move(blocks);
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        adopt(block);
    emit blocksChanged();
}

// Has to run once for a block that joins m_blocks: setBlocks() does it for loaded blocks and
// makeBlock() for new ones. Without it an edit would not be marked, and save() would pass it over.
void NotebookDataController::adopt(const std::shared_ptr<NotebookBlock> &block)
{
    const std::weak_ptr<NotebookBlock> watched = block;
    connect(block.get(), &NotebookBlock::changed, this, [this, watched] {
        if (const std::shared_ptr<NotebookBlock> changed = watched.lock())
            m_writer.markChanged(changed);
    });
}

// Without a notebook the getters answer with defaults: the default title, an empty description,
// exploratory status, not published and no refresh time.
QString NotebookDataController::title() const
{
    return m_notebook ? m_notebook->title() : Notebook::defaultTitle;
}

QString NotebookDataController::notebookDescription() const
{
    return m_notebook ? m_notebook->descriptionText() : QString();
}

NotebookStatus NotebookDataController::status() const
{
    return m_notebook ? m_notebook->status() : NotebookStatus::exploratory;
}

bool NotebookDataController::isPublished() const
{
    return m_notebook && m_notebook->isPublished();
}

std::optional<QDateTime> NotebookDataController::lastRefreshedAt() const
{
    return m_notebook ? m_notebook->lastRefreshedAt() : std::nullopt;
}

// The setters change the record, its changed signal marks it, and save() writes it. save() runs
// even without a notebook, because it also writes block changes still waiting from an earlier
// failure. The other updaters of notebook fields work the same way.
void NotebookDataController::updateTitle(const QString &title)
{
    if (m_notebook) {
        m_notebook->setTitle(title);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDataController::updateDescription(const QString &description)
{
    if (m_notebook) {
        m_notebook->setDescriptionText(description);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDataController::updateStatus(NotebookStatus status)
{
    if (m_notebook) {
        m_notebook->setStatus(status);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDataController::setPublished(bool published)
{
    if (m_notebook) {
        m_notebook->setIsPublished(published);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

// Beyond setPublished(), this turns to the published view, closes the sidebar and reports the
// number of blocks, hidden ones included.
void NotebookDataController::publish()
{
    if (!m_notebook)
        return;
    setPublished(true);
    setViewingPublished(true);
    setRightSidebarVisible(false);
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookPublished(int(m_blocks.size()));
}

// Writes whatever is marked at this moment, not just the caller's own change. The last failure is
// kept as text: the same failure twice signals once, and a later success puts nullopt in its
// place, which signals again.
void NotebookDataController::save()
{
    const std::optional<QString> failure = m_writer.write();
    if (failure)
        qCWarning(lcNotebookData) << "Could not save the notebook; its changes are kept for the next save:" << *failure;
    if (assign(m_saveFailure, failure))
        emit saveFailureChanged();
}

// Needs m_notebook, which the callers check first. The block comes back connected and marked for
// writing but not yet in m_blocks; the caller inserts it and refreshes the dashboard list.
std::shared_ptr<NotebookBlock> NotebookDataController::makeBlock(NotebookBlockKind kind, qint64 sortOrder)
{
    auto block = std::make_shared<NotebookBlock>(m_notebook->id(), kind, sortOrder);
    // Puts the new block last on the dashboard, wherever it goes in the notebook.
    block->setDashboardSortOrder(nextDashboardSortOrder());
    switch (kind) {
    case NotebookBlockKind::chart:
        // A chart keeps the size that NotebookBlock gives a new block.
        break;
    case NotebookBlockKind::text:
        block->setBlockHeight(140);
        break;
    case NotebookBlockKind::singleValue:
        block->setBlockHeight(120);
        // A quarter of the full width, so four single values add up to 1.
        block->setBlockWidthFraction(0.25);
        break;
    case NotebookBlockKind::query:
        block->setBlockHeight(380);
        break;
    }
    adopt(block);
    // The setters above ran before adopt() connected the block, so their signals marked nothing
    // and the new block is marked by hand.
    m_writer.markChanged(block);
    return block;
}

// Searches by id, not by pointer, so another object for the same record still finds the held
// block. Callers then work on m_blocks at that index. Null and unknown blocks give -1.
qsizetype NotebookDataController::indexOf(const std::shared_ptr<NotebookBlock> &block) const
{
    return block ? indexOf(block->id()) : -1;
}

qsizetype NotebookDataController::indexOf(const QUuid &blockId) const
{
    const auto found = std::find_if(m_blocks.cbegin(), m_blocks.cend(),
                                    [&blockId](const auto &candidate) { return candidate->id() == blockId; });
    return found == m_blocks.cend() ? -1 : found - m_blocks.cbegin();
}

// One more than the largest number in use: 0, 1 and 5 give 6. It goes through m_blocks, so the
// numbers of hidden blocks count too.
qint64 NotebookDataController::nextDashboardSortOrder() const
{
    if (m_blocks.isEmpty())
        return 0;
    qint64 largest = m_blocks.first()->dashboardSortOrder();
    for (const std::shared_ptr<NotebookBlock> &block : m_blocks)
        largest = std::max(largest, block->dashboardSortOrder());
    return largest + 1;
}

// Makes each sortOrder equal to the block's position, 0 to n-1. To be called once m_blocks has its
// final order, and before save().
void NotebookDataController::normalizeSortOrders()
{
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        m_blocks[i]->setSortOrder(i);
}

// Renumbers only the shown blocks, and hidden ones keep the number they had.
// refreshDashboardBlocks() has to run first, or a block just added would be left out and one just
// deleted would still take a number.
void NotebookDataController::normalizeDashboardSortOrders()
{
    for (qsizetype i = 0; i < m_cachedDashboardBlocks.size(); ++i)
        m_cachedDashboardBlocks[i]->setDashboardSortOrder(i);
}

void NotebookDataController::addBlock(NotebookBlockKind kind, const QString &source)
{
    if (!m_notebook)
        return;
    // Starting at -1 gives the first block of an empty notebook order 0; with 0, 1 and 4 present
    // the new one gets 5. Appending leaves the other numbers in order, so nothing is renumbered.
    qint64 largest = -1;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        largest = std::max(largest, block->sortOrder());
    m_blocks.append(makeBlock(kind, largest + 1));
    emit blocksChanged();
    refreshDashboardBlocks();
    save();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookBlockCreated(kind, source);
}

void NotebookDataController::insertBlock(NotebookBlockKind kind, qsizetype index, const QString &source)
{
    if (!m_notebook)
        return;
    // An index equal to the size is allowed and appends.
    if (index < 0 || index > m_blocks.size()) {
        qCWarning(lcNotebookData) << "A block was to be inserted at" << index << "of" << m_blocks.size()
                                  << "blocks; nothing was inserted";
        return;
    }
    m_blocks.insert(index, makeBlock(kind, index));
    emit blocksChanged();
    // The new block shares its number with the one it pushed down until this runs: inserting X at
    // 1 into A, B, C gives 0, 1, 1, 2 and then 0, 1, 2, 3.
    normalizeSortOrders();
    refreshDashboardBlocks();
    save();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookBlockCreated(kind, source);
}

// The copy goes right after the original in the notebook but last on the dashboard, because
// makeBlock() gave it the next dashboard number.
void NotebookDataController::duplicateBlock(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0 || !m_notebook)
        return;
    // Held by value, because the insertion below can move the list's storage and leave a reference
    // into it dangling.
    const std::shared_ptr<NotebookBlock> original = m_blocks[i];
    const std::shared_ptr<NotebookBlock> copy = makeBlock(original->blockType(), i + 1);
    // Set by set, the config, size and dashboard inline flag are carried over; a cached query
    // result is not.
    copy->setConfigJSON(original->configJSON());
    copy->setBlockHeight(original->blockHeight());
    copy->setBlockWidthFraction(original->blockWidthFraction());
    copy->setDashboardInline(original->dashboardInline());
    // The copy starts a row of its own in the notebook, even when the original sits inside one.
    copy->setNotebookInline(false);
    m_blocks.insert(i + 1, copy);
    emit blocksChanged();
    normalizeSortOrders();
    refreshDashboardBlocks();
    normalizeDashboardSortOrders();
    save();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookBlockCreated(original->blockType(), QStringLiteral("duplicate"));
}

void NotebookDataController::deleteBlock(const std::shared_ptr<NotebookBlock> &block)
{
    if (!block)
        return;
    // Copied up front: the argument may refer to an element of m_blocks itself, which removeIf()
    // overwrites.
    const QUuid id = block->id();
    const qsizetype i = indexOf(block);
    // With A starting a row and B inline after it, deleting A would let B slip into the row above,
    // so B becomes a row's start. The last block and one not in the list have no follower to care
    // for.
    if (i >= 0 && i + 1 < m_blocks.size()) {
        // A block that started a row hands the row's start to the block after it.
        const std::shared_ptr<NotebookBlock> &deleted = m_blocks[i];
        const std::shared_ptr<NotebookBlock> &next = m_blocks[i + 1];
        if (!deleted->notebookInline() && next->notebookInline())
            next->setNotebookInline(false);
        if (!deleted->dashboardInline() && next->dashboardInline())
            next->setDashboardInline(false);
    }
    // The view models are only scheduled for deletion, and dispose() keeps the block alive for
    // them, so the list can let go of it below.
    dropViewModels(id);
    m_writer.markRemoved(id);
    const qsizetype removed = m_blocks.removeIf([&id, this](const std::shared_ptr<NotebookBlock> &candidate) {
        if (candidate->id() != id)
            return false;
        // The block may live on until its view model is gone; still connected, a late change would
        // mark it for writing again after markRemoved().
        QObject::disconnect(candidate.get(), nullptr, this, nullptr);
        return true;
    });
    if (removed > 0)
        emit blocksChanged();
    normalizeSortOrders();
    refreshDashboardBlocks();
    normalizeDashboardSortOrders();
    save();
}

void NotebookDataController::moveBlockUp(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    // Stops for the first block as well as for an unknown one, whose index is -1.
    if (i <= 0)
        return;
    const std::shared_ptr<NotebookBlock> moved = m_blocks[i];
    // When the moved block started a row, its inline follower would join the row of the block that
    // changes places with it, so the follower starts a row instead.
    if (!moved->notebookInline() && i + 1 < m_blocks.size() && m_blocks[i + 1]->notebookInline())
        m_blocks[i + 1]->setNotebookInline(false);
    m_blocks.swapItemsAt(i, i - 1);
    emit blocksChanged();
    // After the swap, index i holds the block that used to be above. If it was inline it would now
    // join the moved block's row, so it starts its own: rows [A B] [C], with C moved up, become
    // [A] [C] [B].
    const std::shared_ptr<NotebookBlock> &previous = m_blocks[i];
    if (previous->notebookInline() && !moved->notebookInline())
        previous->setNotebookInline(false);
    normalizeSortOrders();
    save();
}

void NotebookDataController::moveBlockDown(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0 || i + 1 >= m_blocks.size())
        return;
    const std::shared_ptr<NotebookBlock> moved = m_blocks[i];
    // The next block takes over as the row's start before the two change places.
    if (!moved->notebookInline() && m_blocks[i + 1]->notebookInline())
        m_blocks[i + 1]->setNotebookInline(false);
    m_blocks.swapItemsAt(i, i + 1);
    emit blocksChanged();
    // The moved block starts a row in its new place, and inline blocks after it join that row: [A
    // B C], with A moved down, becomes [B] [A C].
    moved->setNotebookInline(false);
    normalizeSortOrders();
    save();
}

namespace {

// Moves the element at from to the insertion position to (counted before it is taken out);
// false when the positions are out of range or the same.
bool moveWithin(NotebookDataController::Blocks &list, qsizetype from, qsizetype to)
{
    if (from < 0 || to < 0 || from == to || from >= list.size() || to > list.size())
        return false;
    const std::shared_ptr<NotebookBlock> taken = list.takeAt(from);
    // Taking the element out shifts the later positions down by one. In A B C D, moving 0 to 3
    // inserts at 2 and gives B C A D, while moving 3 to 1 inserts at 1 and gives A D B C.
    const qsizetype destination = std::min(from < to ? to - 1 : to, list.size());
    list.insert(destination, taken);
    return true;
}

} // namespace

// Positions are those of m_blocks. Unlike the one-step moves, this leaves the inline flags alone.
void NotebookDataController::moveBlock(qsizetype from, qsizetype to)
{
    if (!moveWithin(m_blocks, from, to))
        return;
    emit blocksChanged();
    normalizeSortOrders();
    save();
}

// Positions count shown blocks only, and the notebook's own order is not touched.
void NotebookDataController::moveDashboardBlock(qsizetype from, qsizetype to)
{
    // Works on a copy, because refreshDashboardBlocks() signals only when its fresh list differs
    // from the cached one; reordering the cached list in place would silence that signal.
    Blocks order = m_cachedDashboardBlocks;
    if (!moveWithin(order, from, to))
        return;
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i]->setDashboardSortOrder(i);
    refreshDashboardBlocks();
    save();
}

// A hidden block keeps its dashboard number, and that number decides where it is sorted in when
// shown again.
void NotebookDataController::toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0)
        return;
    const std::shared_ptr<NotebookBlock> &held = m_blocks[i];
    held->setIsHiddenInDashboard(!held->isHiddenInDashboard());
    held->setUpdatedAt(QDateTime::currentDateTimeUtc());
    refreshDashboardBlocks();
    save();
}

// Saves the held block with the same id. If the argument is another object for that record, its
// fields are not copied over.
void NotebookDataController::saveBlock(const std::shared_ptr<NotebookBlock> &block)
{
    stampAndSave(indexOf(block));
}

void NotebookDataController::saveBlock(NotebookBlock &block)
{
    stampAndSave(indexOf(block.id()));
}

// Takes the result of indexOf(), so -1 for a block no longer in the list saves nothing.
void NotebookDataController::stampAndSave(qsizetype index)
{
    if (index < 0)
        return;
    m_blocks[index]->setUpdatedAt(QDateTime::currentDateTimeUtc());
    save();
}

// Leaves updatedAt alone, unlike stampAndSave(), so a new result does not count as an edit. The
// block is marked by hand, so the write does not depend on its changed signal.
void NotebookDataController::saveCachedResult(NotebookBlock &block)
{
    const qsizetype index = indexOf(block.id());
    if (index < 0)
        return;
    m_writer.markChanged(m_blocks[index]);
    save();
}

void NotebookDataController::refreshDashboardBlocks()
{
    Blocks shown;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        if (!block->isHiddenInDashboard())
            shown.append(block);
    // The sort is stable, so blocks with equal dashboard numbers stay in notebook order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return a->dashboardSortOrder() < b->dashboardSortOrder(); });
    // The same objects in the same order mean no signal, which lets callers refresh freely after
    // an edit.
    if (sameRecords(m_cachedDashboardBlocks, shown))
        return;
    m_cachedDashboardBlocks = std::move(shown);
    emit cachedDashboardBlocksChanged();
}

std::shared_ptr<DriverSession> NotebookDataController::acquireSession(const std::shared_ptr<Connection> &connection,
                                                                      const QString &database)
{
    return m_sessions.acquire(connection, database);
}

// Takes its arguments by value, since they must outlive the caller's expression while the connect
// is awaited. An exception from connect() reaches whoever awaits this task, and no lease is made.
QCoro::Task<BlockSessionLease> NotebookDataController::openBlockSession(std::shared_ptr<Connection> connection,
                                                                         QString databaseName)
{
    // Has to come before the connect below, which moves both arguments away.
    const std::shared_ptr<DriverSession> session = acquireSession(connection, databaseName);
    auto connecting = session->connect(std::move(connection), std::move(databaseName));
    co_await std::move(connecting);
    // The driver is asked for only once the connect has finished.
    co_return BlockSessionLease{session, session->driver()};
}

namespace {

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
    // The block is captured by the connection itself and is released when the connection goes with
    // the view model.
    QObject::connect(held.viewModel, &QObject::destroyed, [block = std::move(held.block)] { });
    held.viewModel->deleteLater();
}

} // namespace

// One view model per block id, made on first request; the block must not be null. The entry holds
// the block too, because the view model gets only a raw pointer. It is inserted before the signal,
// so a handler that asks for it finds this one and does not make a second. The query and single
// value versions follow the same rules.
ChartBlockViewModel *NotebookDataController::chartViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (ChartBlockViewModel *made = viewModelOf(m_chartViewModels, block->id()))
        return made;
    auto *made = new ChartBlockViewModel(block.get(), this, this);
    m_chartViewModels.insert(block->id(), {block, made});
    emit chartViewModelsChanged();
    return made;
}

QueryBlockViewModel *NotebookDataController::queryViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (QueryBlockViewModel *made = viewModelOf(m_queryViewModels, block->id()))
        return made;
    auto *made = new QueryBlockViewModel(block.get(), this, this);
    m_queryViewModels.insert(block->id(), {block, made});
    emit queryViewModelsChanged();
    return made;
}

SingleValueBlockViewModel *NotebookDataController::singleValueViewModel(const std::shared_ptr<NotebookBlock> &block)
{
    if (SingleValueBlockViewModel *made = viewModelOf(m_singleValueViewModels, block->id()))
        return made;
    auto *made = new SingleValueBlockViewModel(block.get(), this, this);
    m_singleValueViewModels.insert(block->id(), {block, made});
    emit singleValueViewModelsChanged();
    return made;
}

// The existing lookups never make a view model and answer null when there is none, so const
// readers can use them.
ChartBlockViewModel *NotebookDataController::existingChartViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_chartViewModels, blockId);
}

QueryBlockViewModel *NotebookDataController::existingQueryViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_queryViewModels, blockId);
}

SingleValueBlockViewModel *NotebookDataController::existingSingleValueViewModel(const QUuid &blockId) const
{
    return viewModelOf(m_singleValueViewModels, blockId);
}

void NotebookDataController::dropViewModels(const QUuid &blockId)
{
    // take() gives an empty entry for an unknown id, and its null view model skips the branch. The
    // entry has left the hash before the signal, so handlers no longer find it.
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

// Lists results in notebook order. A block counts only if it has a view model with a result and a
// config with a non-empty outputName; cached results are not used here.
QList<NotebookDataController::QueryDataSource> NotebookDataController::queryDataSources() const
{
    QList<QueryDataSource> sources;
    for (const std::shared_ptr<NotebookBlock> &block : m_blocks) {
        const QueryBlockViewModel *model = existingQueryViewModel(block->id());
        if (model && model->queryResult() && model->config() && !model->config()->outputName.isEmpty())
            sources.append({block->id(), model->config()->outputName, *model->queryResult()});
    }
    return sources;
}

// A view model's own result wins. Without one, the result cached on the block is used, so a
// dependent block can be fed before the query has run in this session.
std::optional<QueryResult> NotebookDataController::sourceQueryResult(const QUuid &queryBlockId) const
{
    if (const QueryBlockViewModel *model = existingQueryViewModel(queryBlockId); model && model->queryResult())
        return model->queryResult();
    for (const std::shared_ptr<NotebookBlock> &block : m_blocks) {
        // The type is checked too: the id of a block that is not a query gives nullopt.
        if (block->id() != queryBlockId || block->blockType() != NotebookBlockKind::query)
            continue;
        if (const std::optional<CachedQueryData> cached = block->cachedQueryData())
            return cached->toQueryResult();
        return std::nullopt;
    }
    return std::nullopt;
}

// Answers null when there is no such query block, and also when its view model was destroyed while
// the query ran.
QCoro::Task<QueryBlockViewModel *> NotebookDataController::runSourceQuery(QUuid blockId)
{
    const auto found = std::find_if(m_blocks.cbegin(), m_blocks.cend(), [&blockId](const auto &block) {
        return block->id() == blockId && block->blockType() == NotebookBlockKind::query;
    });
    if (found == m_blocks.cend())
        co_return nullptr;
    // The block can be deleted during the await, and the QPointer then turns null where a plain
    // pointer would dangle.
    const QPointer<QueryBlockViewModel> model = queryViewModel(*found);
    if (model->config() && !model->config()->connectionKeychainId.isEmpty()) {
        auto refreshing = model->refresh();
        co_await std::move(refreshing);
    } else {
        auto running = model->executeQuery();
        co_await std::move(running);
    }
    co_return model.data();
}

void NotebookDataController::queryResultDidChange(const QUuid &queryBlockId)
{
    // The id is compared as text with the one in the configs, so it has to be in the same
    // upper-case form to match.
    const QString key = upperCaseUuidText(queryBlockId);
    // The charts are collected first and called afterwards, because a call that made or dropped a
    // view model would change the hash while it is being walked. One destroyed by an earlier call
    // is skipped through its QPointer.
    QList<QPointer<ChartBlockViewModel>> charts;
    for (const HeldBlockViewModel<ChartBlockViewModel> &held : std::as_const(m_chartViewModels)) {
        const std::optional<ChartBlockConfig> &config = held.viewModel->config();
        if (config && config->sourceQueryBlockId == key)
            charts.append(held.viewModel);
    }
    // The config is checked again, as an earlier call in this loop may have changed it.
    for (const QPointer<ChartBlockViewModel> &model : std::as_const(charts))
        if (model && model->config())
            model->applySourceQueryResult(queryBlockId, *model->config());
    QList<QPointer<SingleValueBlockViewModel>> fed;
    for (const HeldBlockViewModel<SingleValueBlockViewModel> &held : std::as_const(m_singleValueViewModels)) {
        const std::optional<SingleValueBlockConfig> &config = held.viewModel->config();
        if (config && config->sourceQueryBlockId == key)
            fed.append(held.viewModel);
    }
    for (const QPointer<SingleValueBlockViewModel> &model : std::as_const(fed))
        if (model)
            model->loadSingleValue();
}

namespace {

// A run whose own answer is not used: every block's outcome is read when the pass ends.
QCoro::Task<void> ended(QCoro::Task<bool> run)
{
    co_await std::move(run);
}

} // namespace

// Starts a run for each chart, single value and query block and returns without waiting. A QCoro
// task begins when it is called, so the runs overlap, and finishRefresh() collects them.
void NotebookDataController::refreshAll()
{
    setRefreshing(true);
    // A copy, so the loops keep a steady list even if a signal handler changes m_blocks while view
    // models are being made.
    const Blocks blocks = m_blocks;
    std::vector<QCoro::Task<void>> runs;
    // Read once every run has ended: a block fed by a query block is reloaded when that query ran.
    std::vector<std::function<bool()>> failed;
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        if (block->blockType() != NotebookBlockKind::chart)
            continue;
        // Makes the view model if there is none yet, so blocks that were not on show are refreshed
        // too.
        const QPointer<ChartBlockViewModel> model = chartViewModel(block);
        // Wrapped in ended() because a chart's reload answers a bool, while the list holds tasks
        // without a result.
        runs.push_back(ended(model->reload()));
        // A view model destroyed during the pass counts as not failed.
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
    // The returned task is dropped, but its coroutine runs on and owns the runs and checks, which
    // are passed by value.
    finishRefresh(this, std::move(runs), std::move(failed));
}

QCoro::Task<void> NotebookDataController::finishRefresh(QPointer<NotebookDataController> self,
                                                        std::vector<QCoro::Task<void>> runs,
                                                        std::vector<std::function<bool()>> failed)
{
    // Never within the call that started the pass, even when no block had to wait.
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(nextTurn);
    // All runs are already under way, so awaiting them one after another lasts about as long as
    // the slowest, not as long as their sum.
    for (QCoro::Task<void> &run : runs)
        co_await std::move(run);
    // The controller may have been closed during the awaits, so nothing of it is touched before
    // this test.
    if (!self)
        co_return;
    // Counts blocks, not errors: a block with both a query error and a connection error adds one.
    const int failures = int(std::count_if(failed.cbegin(), failed.cend(), [](const auto &check) { return check(); }));
    // The time moves only when no block failed; one failure among ten keeps the old time.
    if (failures == 0 && self->m_notebook)
        self->m_notebook->setLastRefreshedAt(QDateTime::currentDateTimeUtc());
    self->save();
    if (assign(self->m_lastRefreshFailureCount, failures))
        emit self->lastRefreshFailureCountChanged();
    // Cleared last, so whoever waits for the flag finds the refresh time and the failure count
    // already settled.
    self->setRefreshing(false);
}

// Uses only view models that exist and makes none, so a block without one is left alone.
void NotebookDataController::reloadBlockView(const QUuid &blockId)
{
    if (ChartBlockViewModel *model = existingChartViewModel(blockId))
        model->applyConfig();
    if (QueryBlockViewModel *model = existingQueryViewModel(blockId))
        model->reloadConfigAndRun();
    if (SingleValueBlockViewModel *model = existingSingleValueViewModel(blockId))
        model->reloadFromBlock();
}

// This setter and those below change state in memory only: nothing is marked for the writer, so
// these values are not saved with the notebook.
void NotebookDataController::setViewMode(NotebookViewMode mode)
{
    if (assign(m_viewMode, mode))
        emit viewModeChanged();
}

void NotebookDataController::setRightSidebarVisible(bool visible)
{
    if (assign(m_rightSidebarVisible, visible))
        emit isRightSidebarVisibleChanged();
}

// The same text set twice in a row signals once; it signals again only if another value, such as
// nullopt, was set in between.
void NotebookDataController::setPendingAgentMessage(const std::optional<QString> &message)
{
    if (assign(m_pendingAgentMessage, message))
        emit pendingAgentMessageChanged();
}

void NotebookDataController::setPendingAgentConnections(const std::optional<Connections> &connections)
{
    // The same connections in fresh objects are no change, and the objects already held then stay.
    if (sameIdentities(m_pendingAgentConnections, connections))
        return;
    m_pendingAgentConnections = connections;
    emit pendingAgentConnectionsChanged();
}

void NotebookDataController::setScrolled(bool scrolled)
{
    if (assign(m_scrolled, scrolled))
        emit isScrolledChanged();
}

void NotebookDataController::setPublishPreviewing(bool previewing)
{
    if (assign(m_publishPreviewing, previewing))
        emit isPublishPreviewingChanged();
}

void NotebookDataController::setViewingPublished(bool viewing)
{
    if (assign(m_viewingPublished, viewing))
        emit isViewingPublishedChanged();
}

// Raised by refreshAll() and lowered by finishRefresh() at the end of the pass.
void NotebookDataController::setRefreshing(bool refreshing)
{
    if (assign(m_refreshing, refreshing))
        emit isRefreshingChanged();
}

void NotebookDataController::setAgentStreaming(bool streaming)
{
    if (assign(m_agentStreaming, streaming))
        emit isAgentStreamingChanged();
}
