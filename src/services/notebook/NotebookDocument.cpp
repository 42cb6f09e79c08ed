/*
 * Holds one notebook's records in memory, applies edits to them and writes them through the record
 * writer. load() fills the document, and later edits follow one path: change the records or the
 * list, announce it, renumber, rebuild the dashboard list where it is affected, then save. Records
 * report their own changes by signal, and the handlers connected here mark them in the writer, so
 * save() needs no argument. While m_renumbering is set, those handlers mark a block as merely
 * reordered. The position in the block list is the truth for notebook order; the stored sort
 * numbers are rewritten from it after inserts, moves and deletions.
 */
#include "services/notebook/NotebookDocument.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionStore.h"

#include <QHash>
#include <QScopedValueRollback>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNotebookData, "tavo.notebook", QtInfoMsg)

namespace {

// Compares pointers in order, not contents: an edited block is still the same record, while two
// swapped blocks make the lists differ.
bool sameRecords(const NotebookDocument::Blocks &a, const NotebookDocument::Blocks &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

// Freshly read connections are new objects, so unequal pointers fall back to comparing identity
// and stored content. Order counts too.
bool sameConnections(const NotebookDocument::Connections &a, const NotebookDocument::Connections &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const auto &x, const auto &y) {
               return x == y || (x && y && x->isSameRecord(*y) && x->toStoreRecord() == y->toStoreRecord());
           });
}

// The result tells the caller whether to emit its change signal.
template <typename Value>
bool assign(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

NotebookDocument::NotebookDocument(const QUuid &notebookId, const ApplicationEnvironment &environment, QObject *parent)
    : QObject(parent), m_notebookId(notebookId), m_environment(environment), m_writer(environment.objectStore)
{
}

// Calls the writer directly instead of save(), so no signal is emitted during destruction; a
// failure can only be logged.
NotebookDocument::~NotebookDocument()
{
    if (const std::optional<QString> failure = m_writer.write())
        qCWarning(lcNotebookData) << "Could not save the notebook as it closed:" << *failure;
}

void NotebookDocument::load()
{
    std::shared_ptr<Notebook> notebook;
    Blocks fetched;
    // The two reads fail separately: when only the blocks are unreadable, the notebook still gets
    // its title and status, with an empty block list.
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
    // The record and connections go in before the blocks, so a listener to blocksChanged already
    // finds both.
    setNotebook(std::move(notebook));
    loadConnections();

    // Blocks already held win over their freshly read twins, which keeps unsaved edits and the
    // pointers others hold. With A and B held and A, B and C read, the result is the old A and B
    // plus the new C, and only C is passed to remember.
    QHash<QUuid, std::shared_ptr<NotebookBlock>> held;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        held.insert(block->id(), block);
    for (std::shared_ptr<NotebookBlock> &block : fetched) {
        if (const std::shared_ptr<NotebookBlock> kept = held.value(block->id()))
            block = kept;
        else
            m_writer.remember(*block);
    }
    setBlocks(std::move(fetched));

    // A single block at 0 is already numbered correctly, hence the minimum of two. One position
    // other than 0 is enough to leave the numbering alone. This must follow setBlocks, which
    // connects the handlers that mark the new numbers for saving.
    const bool unnumbered = m_blocks.size() >= 2 && std::all_of(m_blocks.cbegin(), m_blocks.cend(), [](const auto &block) {
                                return block->dashboardSortOrder() == 0;
                            });
    if (unnumbered) {
        for (qsizetype i = 0; i < m_blocks.size(); ++i)
            m_blocks[i]->setDashboardSortOrder(i);
        save();
    }
    refreshDashboardBlocks();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookOpened(int(m_blocks.size()), isPublished());
}

void NotebookDocument::loadConnections()
{
    Connections connections;
    if (ObjectStore *store = modelContainer()) {
        try {
            connections = ConnectionStore(*store).all();
        } catch (const ObjectStoreError &error) {
            qCWarning(lcNotebookData) << "Could not read the saved connections:" << error.reason();
        }
    }
    std::stable_sort(connections.begin(), connections.end(),
                     [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
    // Has to be worked out before the move below replaces the old list.
    const bool changed = !sameConnections(m_connections, connections);
    // Fresh records carry what other windows saved since; the list only signals a real change.
    m_connections = std::move(connections);
    if (changed)
        emit connectionsChanged();
}

void NotebookDocument::setNotebook(std::shared_ptr<Notebook> notebook)
{
    if (m_notebook == notebook)
        return;
    // Removes the lambda as well as the forwarded signals, because the lambda is connected with
    // this as its context.
    if (m_notebook)
        QObject::disconnect(m_notebook.get(), nullptr, this, nullptr);
    m_notebook = std::move(notebook);
    if (Notebook *record = m_notebook.get()) {
        // The lambda is stored in the record's own connection, so capturing a shared_ptr would
        // make the record keep itself alive. Locking the weak pointer gives the writer a real
        // owner to hold.
        const std::weak_ptr<Notebook> watched = m_notebook;
        connect(record, &Notebook::changed, this, [this, watched] {
            if (const std::shared_ptr<Notebook> changed = watched.lock())
                m_writer.markChanged(changed);
        });
        connect(record, &Notebook::titleChanged, this, &NotebookDocument::titleChanged);
        connect(record, &Notebook::descriptionTextChanged, this, &NotebookDocument::notebookDescriptionChanged);
        connect(record, &Notebook::statusChanged, this, &NotebookDocument::statusChanged);
        connect(record, &Notebook::isPublishedChanged, this, &NotebookDocument::isPublishedChanged);
        connect(record, &Notebook::lastRefreshedAtChanged, this, &NotebookDocument::lastRefreshedAtChanged);
    }
    // The field getters read through m_notebook, so replacing the record can change what each of
    // them returns.
    emit notebookChanged();
    emit titleChanged();
    emit notebookDescriptionChanged();
    emit statusChanged();
    emit isPublishedChanged();
    emit lastRefreshedAtChanged();
}

void NotebookDocument::setBlocks(Blocks blocks)
{
    if (sameRecords(m_blocks, blocks))
        return;
    // Blocks that stay in the list are disconnected too; otherwise adopt would connect them a
    // second time and each change would be marked twice.
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        QObject::disconnect(block.get(), nullptr, this, nullptr);
    m_blocks = std::move(blocks);
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        adopt(block);
    emit blocksChanged();
}

// setBlocks calls this for listed blocks, makeBlock for a new one before it joins the list.
void NotebookDocument::adopt(const std::shared_ptr<NotebookBlock> &block)
{
    const std::weak_ptr<NotebookBlock> watched = block;
    connect(block.get(), &NotebookBlock::changed, this, [this, watched] {
        const std::shared_ptr<NotebookBlock> changed = watched.lock();
        if (!changed)
            return;
        // The handler runs inside the setter that caused it, so the flag still tells whether a
        // renumbering loop is at work.
        if (m_renumbering)
            m_writer.markOrderChanged(changed);
        else
            m_writer.markChanged(changed);
    });
}

QString NotebookDocument::title() const
{
    return m_notebook ? m_notebook->title() : Notebook::defaultTitle;
}

QString NotebookDocument::notebookDescription() const
{
    return m_notebook ? m_notebook->descriptionText() : QString();
}

NotebookStatus NotebookDocument::status() const
{
    return m_notebook ? m_notebook->status() : NotebookStatus::exploratory;
}

bool NotebookDocument::isPublished() const
{
    return m_notebook && m_notebook->isPublished();
}

std::optional<QDateTime> NotebookDocument::lastRefreshedAt() const
{
    return m_notebook ? m_notebook->lastRefreshedAt() : std::nullopt;
}

// The four update methods work alike: the value and the time stamp are set first and save() comes
// last, so one write covers both.
void NotebookDocument::updateTitle(const QString &title)
{
    if (m_notebook) {
        m_notebook->setTitle(title);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDocument::updateDescription(const QString &description)
{
    if (m_notebook) {
        m_notebook->setDescriptionText(description);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDocument::updateStatus(NotebookStatus status)
{
    if (m_notebook) {
        m_notebook->setStatus(status);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

void NotebookDocument::setPublished(bool published)
{
    if (m_notebook) {
        m_notebook->setIsPublished(published);
        m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    }
    save();
}

// True means there was a record to publish, not that the write succeeded; saveFailure tells that.
bool NotebookDocument::publish()
{
    if (!m_notebook)
        return false;
    setPublished(true);
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookPublished(int(m_blocks.size()));
    return true;
}

void NotebookDocument::recordRefresh(bool everyBlockSucceeded)
{
    if (everyBlockSucceeded && m_notebook)
        m_notebook->setLastRefreshedAt(QDateTime::currentDateTimeUtc());
    // Runs after a failed refresh as well, so changes the blocks marked meanwhile are written.
    save();
}

void NotebookDocument::save()
{
    const std::optional<QString> failure = m_writer.write();
    if (failure)
        qCWarning(lcNotebookData) << "Could not save the notebook; its changes are kept for the next save:" << *failure;
    // Two failures in a row with the same text signal once; the first success after them signals
    // again, with no reason set.
    if (assign(m_saveFailure, failure))
        emit saveFailureChanged();
}

// Needs a notebook record, which the callers check, and leaves putting the block into m_blocks to
// them.
std::shared_ptr<NotebookBlock> NotebookDocument::makeBlock(NotebookBlockKind kind, qint64 sortOrder)
{
    auto block = std::make_shared<NotebookBlock>(m_notebook->id(), kind, sortOrder);
    // Counted while the new block is not yet listed, so it lands at the end of the dashboard.
    block->setDashboardSortOrder(nextDashboardSortOrder());
    switch (kind) {
    case NotebookBlockKind::chart:
        break;
    case NotebookBlockKind::text:
        block->setBlockHeight(140);
        break;
    case NotebookBlockKind::singleValue:
        block->setBlockHeight(120);
        block->setBlockWidthFraction(0.25);
        break;
    case NotebookBlockKind::query:
        block->setBlockHeight(380);
        break;
    }
    // The setters above ran before the block was watched, so it is marked by hand below. Later
    // edits, such as those in duplicateBlock, are marked through the signal.
    adopt(block);
    m_writer.markChanged(block);
    return block;
}

// Matches by id, so another object with the same id finds the held record; null gives -1.
qsizetype NotebookDocument::indexOf(const std::shared_ptr<NotebookBlock> &block) const
{
    return block ? indexOf(block->id()) : -1;
}

qsizetype NotebookDocument::indexOf(const QUuid &blockId) const
{
    const auto found = std::find_if(m_blocks.cbegin(), m_blocks.cend(),
                                    [&blockId](const auto &candidate) { return candidate->id() == blockId; });
    return found == m_blocks.cend() ? -1 : found - m_blocks.cbegin();
}

std::shared_ptr<NotebookBlock> NotebookDocument::block(const QUuid &blockId) const
{
    const qsizetype index = indexOf(blockId);
    return index < 0 ? nullptr : m_blocks[index];
}

// Hidden blocks count too, so their numbers are not handed out again: 0, 3 and 1 give 4.
qint64 NotebookDocument::nextDashboardSortOrder() const
{
    if (m_blocks.isEmpty())
        return 0;
    qint64 largest = m_blocks.first()->dashboardSortOrder();
    for (const std::shared_ptr<NotebookBlock> &block : m_blocks)
        largest = std::max(largest, block->dashboardSortOrder());
    return largest + 1;
}

// Call after m_blocks has its new order. The rollback restores the flag on leaving the method.
void NotebookDocument::normalizeSortOrders()
{
    const QScopedValueRollback renumbering(m_renumbering, true);
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        m_blocks[i]->setSortOrder(i);
}

// Numbers only the visible blocks, so refreshDashboardBlocks must have run first. Hidden blocks
// keep their old numbers.
void NotebookDocument::normalizeDashboardSortOrders()
{
    const QScopedValueRollback renumbering(m_renumbering, true);
    for (qsizetype i = 0; i < m_cachedDashboardBlocks.size(); ++i)
        m_cachedDashboardBlocks[i]->setDashboardSortOrder(i);
}

void NotebookDocument::addBlock(NotebookBlockKind kind, const QString &source)
{
    if (!m_notebook)
        return;
    // Starting at -1 gives the first block 0. Taking the largest number rather than the count
    // keeps the new block last even with gaps: 0, 1 and 5 give 6.
    qint64 largest = -1;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        largest = std::max(largest, block->sortOrder());
    m_blocks.append(makeBlock(kind, largest + 1));
    // Copied before the signals, since a listener may change the list.
    const QUuid added = m_blocks.last()->id();
    emit blocksChanged();
    emit blockAdded(added, source);
    refreshDashboardBlocks();
    // Saving after the signals lets changes that listeners make to the new block go into the same
    // write.
    save();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookBlockCreated(kind, source);
}

void NotebookDocument::insertBlock(NotebookBlockKind kind, qsizetype index, const QString &source)
{
    if (!m_notebook)
        return;
    // An index equal to the size is valid and appends.
    if (index < 0 || index > m_blocks.size()) {
        qCWarning(lcNotebookData) << "A block was to be inserted at" << index << "of" << m_blocks.size()
                                  << "blocks; nothing was inserted";
        return;
    }
    // The new block briefly shares its number with the one it pushes down: inserting at 1 into 0,
    // 1, 2 gives 0, 1, 1, 2, which normalizeSortOrders turns into 0, 1, 2, 3.
    m_blocks.insert(index, makeBlock(kind, index));
    const QUuid added = m_blocks[index]->id();
    emit blocksChanged();
    emit blockAdded(added, source);
    normalizeSortOrders();
    refreshDashboardBlocks();
    save();
    if (m_environment.analytics)
        m_environment.analytics->trackNotebookBlockCreated(kind, source);
}

void NotebookDocument::duplicateBlock(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0 || !m_notebook)
        return;
    // Holds its own reference because the insert can move the list's storage and the original is
    // read again at the end.
    const std::shared_ptr<NotebookBlock> original = m_blocks[i];
    const std::shared_ptr<NotebookBlock> copy = makeBlock(original->blockType(), i + 1);
    copy->setConfigJSON(original->configJSON());
    copy->setBlockHeight(original->blockHeight());
    copy->setBlockWidthFraction(original->blockWidthFraction());
    copy->setDashboardInline(original->dashboardInline());
    // The copy starts its own row in the notebook, whatever the original did; blockAdded is not
    // emitted for it.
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

void NotebookDocument::deleteBlock(const std::shared_ptr<NotebookBlock> &block)
{
    if (!block)
        return;
    // The argument may refer to an entry of m_blocks that removeIf destroys, so everything after
    // the removal uses the copied id.
    const QUuid id = block->id();
    const qsizetype i = indexOf(block);
    if (i >= 0 && i + 1 < m_blocks.size()) {
        // A block that started a row hands the row's start to the block after it.
        const std::shared_ptr<NotebookBlock> &deleted = m_blocks[i];
        const std::shared_ptr<NotebookBlock> &next = m_blocks[i + 1];
        // Say A and B start rows and C is inline after B. Without this, deleting B would pull C
        // into A's row.
        if (!deleted->notebookInline() && next->notebookInline())
            next->setNotebookInline(false);
        if (!deleted->dashboardInline() && next->dashboardInline())
            next->setDashboardInline(false);
    }
    // The block is still listed here, so listeners can look it up by id.
    emit blockDeleted(id);
    m_writer.markRemoved(id);
    const qsizetype removed = m_blocks.removeIf([&id, this](const std::shared_ptr<NotebookBlock> &candidate) {
        if (candidate->id() != id)
            return false;
        // Others may still own the block; disconnecting keeps their later changes from marking a
        // removed record.
        QObject::disconnect(candidate.get(), nullptr, this, nullptr);
        return true;
    });
    if (removed > 0)
        emit blocksChanged();
    normalizeSortOrders();
    // The refresh drops the block from the dashboard list first, then the numbering closes the
    // gap: 0, 2 becomes 0, 1.
    refreshDashboardBlocks();
    normalizeDashboardSortOrders();
    save();
}

void NotebookDocument::moveBlockUp(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i <= 0)
        return;
    const std::shared_ptr<NotebookBlock> moved = m_blocks[i];
    // A row's start that moves away hands the start to its follower. Take A, B inline, C, D
    // inline, and move C up: D becomes a start here, the swap gives A, C, B, D, and the check
    // after it makes B a start, so B does not join C's row.
    if (!moved->notebookInline() && i + 1 < m_blocks.size() && m_blocks[i + 1]->notebookInline())
        m_blocks[i + 1]->setNotebookInline(false);
    m_blocks.swapItemsAt(i, i - 1);
    emit blocksChanged();
    // After the swap, index i holds the block that was above.
    const std::shared_ptr<NotebookBlock> &previous = m_blocks[i];
    if (previous->notebookInline() && !moved->notebookInline())
        previous->setNotebookInline(false);
    normalizeSortOrders();
    save();
}

void NotebookDocument::moveBlockDown(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0 || i + 1 >= m_blocks.size())
        return;
    const std::shared_ptr<NotebookBlock> moved = m_blocks[i];
    if (!moved->notebookInline() && m_blocks[i + 1]->notebookInline())
        m_blocks[i + 1]->setNotebookInline(false);
    m_blocks.swapItemsAt(i, i + 1);
    emit blocksChanged();
    // The moved block starts a row in every case. Moving A down in A, B inline, C makes B a start,
    // then gives B, A, C, each on its own row.
    moved->setNotebookInline(false);
    normalizeSortOrders();
    save();
}

namespace {

// Moves the element at from to the insertion position to (counted before it is taken out);
// false when the positions are out of range or the same.
bool moveWithin(NotebookDocument::Blocks &list, qsizetype from, qsizetype to)
{
    if (from < 0 || to < 0 || from == to || from >= list.size() || to > list.size())
        return false;
    const std::shared_ptr<NotebookBlock> taken = list.takeAt(from);
    // Taking the element out shifts later positions down by one. In A, B, C, D, moving 0 to 3
    // inserts at 2 and gives B, C, A, D; moving 3 to 1 inserts at 1 and gives A, D, B, C. A target
    // of from + 1 restores the old order and still returns true.
    const qsizetype destination = std::min(from < to ? to - 1 : to, list.size());
    list.insert(destination, taken);
    return true;
}

} // namespace

void NotebookDocument::moveBlock(qsizetype from, qsizetype to)
{
    if (!moveWithin(m_blocks, from, to))
        return;
    emit blocksChanged();
    normalizeSortOrders();
    save();
}

void NotebookDocument::moveDashboardBlock(qsizetype from, qsizetype to)
{
    // Works on a copy and lets refreshDashboardBlocks rebuild the cached list from the new
    // numbers. Reordering the cached list directly would leave that method no difference to see,
    // and so no signal. Positions count visible blocks only.
    Blocks order = m_cachedDashboardBlocks;
    if (!moveWithin(order, from, to))
        return;
    {
        // The scope ends before the refresh, so edits its listeners make are marked as full
        // changes.
        const QScopedValueRollback renumbering(m_renumbering, true);
        for (qsizetype i = 0; i < order.size(); ++i)
            order[i]->setDashboardSortOrder(i);
    }
    refreshDashboardBlocks();
    save();
}

void NotebookDocument::toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block)
{
    const qsizetype i = indexOf(block);
    if (i < 0)
        return;
    const std::shared_ptr<NotebookBlock> &held = m_blocks[i];
    // The dashboard number is untouched, so a block shown again is sorted back by the number it
    // had.
    held->setIsHiddenInDashboard(!held->isHiddenInDashboard());
    held->setUpdatedAt(QDateTime::currentDateTimeUtc());
    refreshDashboardBlocks();
    save();
}

void NotebookDocument::saveBlock(const std::shared_ptr<NotebookBlock> &block)
{
    stampAndSave(indexOf(block));
}

void NotebookDocument::saveBlock(const NotebookBlock &block)
{
    stampAndSave(indexOf(block.id()));
}

void NotebookDocument::stampAndSave(qsizetype index)
{
    if (index < 0)
        return;
    // Stamps the held record; the savers pass only an index found by id.
    m_blocks[index]->setUpdatedAt(QDateTime::currentDateTimeUtc());
    save();
}

void NotebookDocument::saveCachedResult(const NotebookBlock &block)
{
    const qsizetype index = indexOf(block.id());
    if (index < 0)
        return;
    // No setter is called here, so the record is marked directly.
    m_writer.markChanged(m_blocks[index]);
    save();
}

void NotebookDocument::refreshDashboardBlocks()
{
    Blocks shown;
    for (const std::shared_ptr<NotebookBlock> &block : std::as_const(m_blocks))
        if (!block->isHiddenInDashboard())
            shown.append(block);
    // With A at 2, B at 0, C hidden and D at 2, the result is B, A, D.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return a->dashboardSortOrder() < b->dashboardSortOrder(); });
    if (sameRecords(m_cachedDashboardBlocks, shown))
        return;
    m_cachedDashboardBlocks = std::move(shown);
    emit cachedDashboardBlocksChanged();
}
