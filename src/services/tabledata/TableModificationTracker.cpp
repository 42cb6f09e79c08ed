/*
 * Keeps the unsaved edits of a table and carries them along as the shown page changes. Edits of
 * rows on the page sit in a hash under their row index, edits of rows elsewhere in a list with
 * index -1, found by record id; new rows take the indexes after the page. Cell edits and row
 * inserts also append to one of two histories, from which undo takes the newer entry. setPage and
 * removeNewRows renumber entries and histories together, so an index means the same row in both.
 * Serials let removeSavedRows tell a saved entry from a later one.
 */
#include "services/tabledata/TableModificationTracker.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// A random (version 4) id for a history entry. Nothing reads it, so the fast generator does;
// the system one costs a system call per entry, and pasting records one entry per row.
QUuid historyEntryID()
{
    QRandomGenerator *random = QRandomGenerator::global();
    const quint32 high = random->generate();
    const quint32 middle = random->generate();
    const quint64 low = random->generate64();
    // The masks set the bits that mark a version 4 id and leave the others random: low bits 0xabcd
    // of middle become 0x4bcd, and a top byte 0xff of low becomes 0xbf.
    return QUuid(high, ushort(middle >> 16), ushort((middle & 0x0fff) | 0x4000), uchar(((low >> 56) & 0x3f) | 0x80),
                 uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16),
                 uchar(low >> 8), uchar(low));
}

} // namespace

bool RowModification::hasChangedCell() const
{
    return std::any_of(cellModifications.cbegin(), cellModifications.cend(),
                       [](const CellModification &cell) { return cell.isChanged(); });
}

// The pointer leads into the row's own cell map, so it must not be used after a cell is inserted
// or removed.
const CellModification *RowModification::cell(const QString &column) const
{
    const auto found = cellModifications.constFind(column);
    return found == cellModifications.cend() ? nullptr : &found.value();
}

TableModificationTracker::TableModificationTracker(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// Hands out the interface pointer only while the object pointer kept beside it is set, so callers
// need to test just this result for null.
TableModificationUndoDelegate *TableModificationTracker::undoDelegate() const
{
    return m_undoDelegateObject ? m_undoDelegate : nullptr;
}

RowUndoDelegate *TableModificationTracker::rowUndoDelegate() const
{
    return m_rowUndoDelegateObject ? m_rowUndoDelegate : nullptr;
}

QDateTime TableModificationTracker::now() const
{
    return m_clock();
}

// A null value becomes nullopt and not an empty text, so the two stay different when a pending
// cell is compared with a fresh one.
CellText TableModificationTracker::cellText(const std::optional<DatabaseValue> &value)
{
    if (isNullValue(value))
        return std::nullopt;
    return value->description();
}

// the page

void TableModificationTracker::setPage(const QList<std::optional<DatabaseRecordID>> &recordIDs)
{
    // An identity met twice names no single row.
    QHash<DatabaseRecordID, int> indexByID;
    // With the same id at rows 2 and 5, both rows lose their identity here. An edit that carries
    // this id then goes off the page instead of landing on one of the two by chance.
    QSet<DatabaseRecordID> duplicates;
    for (int i = 0; i < recordIDs.size(); ++i) {
        if (!recordIDs[i])
            continue;
        if (indexByID.contains(*recordIDs[i]))
            duplicates.insert(*recordIDs[i]);
        else
            indexByID.insert(*recordIDs[i], i);
    }
    QList<std::optional<DatabaseRecordID>> usable = recordIDs;
    for (auto &id : usable)
        if (id && duplicates.contains(*id))
            id.reset();
    for (const DatabaseRecordID &id : duplicates)
        indexByID.remove(id);

    // The old page's size must be read before m_pageRowCount is overwritten below, since it
    // decides which old indexes belonged to new rows.
    const bool hadPage = m_pageRowCount.has_value();
    const int oldCount = m_pageRowCount.value_or(0);
    const int newCount = int(usable.size());
    // New rows keep their distance from the end of the page: with 3 old rows and 10 new ones, the
    // new row at index 4 moves to 10 + (4 - 3) = 11. Before any page was set the old index itself
    // is the distance, so index 2 becomes 12. Other rows follow their id, and -1 means the new
    // page does not show them.
    const auto newIndex = [&](int oldIndex, bool isNewRow, const std::optional<DatabaseRecordID> &id) {
        if (isNewRow && (!hadPage || oldIndex >= oldCount))
            return newCount + qMax(0, oldIndex - (hadPage ? oldCount : 0));
        if (id) {
            const auto found = indexByID.constFind(*id);
            if (found != indexByID.cend())
                return found.value();
        }
        return -1;
    };

    // Entries parked by an earlier page join in, so an edit returns to its row when that row is
    // shown again. Both containers are emptied before anything is put back, because one entry's
    // new index may be the old key of another.
    QList<RowModification> entries = m_rowModifications.values();
    entries.append(m_offPageModifications);
    m_rowModifications.clear();
    m_offPageModifications.clear();
    m_pageRowCount = newCount;
    m_pageRecordIDs = usable;
    for (RowModification &modification : entries) {
        moveRowIndex(modification, newIndex(modification.rowIndex, modification.isNewRow, modification.recordID));
        if (modification.rowIndex >= 0)
            m_rowModifications.insert(modification.rowIndex, std::move(modification));
        else
            m_offPageModifications.append(std::move(modification));
    }
    // Cell history has no new-row flag, so the old page size tells: an index at or after it was a
    // new row. Without this move undo would change whichever row now stands at the old index.
    for (ModificationHistoryEntry &historyEntry : m_modificationHistory) {
        const bool wasNewRow = hadPage && historyEntry.rowIndex >= oldCount;
        historyEntry.rowIndex = newIndex(historyEntry.rowIndex, wasNewRow, historyEntry.recordID);
    }
    // Row history records inserts, so its entries move as new rows and need no id.
    for (RowHistoryEntry &historyEntry : m_rowHistory)
        historyEntry.rowIndex = newIndex(historyEntry.rowIndex, true, std::nullopt);
    emit changed();
}

std::optional<DatabaseRecordID> TableModificationTracker::pageRecordID(int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= m_pageRecordIDs.size())
        return std::nullopt;
    return m_pageRecordIDs[rowIndex];
}

// With a page of 10 rows, index 9 is a page row and index 10 the first new one. Until a page is
// set no index counts as new, which is why entries carry their own isNewRow flag as well.
bool TableModificationTracker::isNewRowIndex(int rowIndex) const
{
    return m_pageRowCount && rowIndex >= *m_pageRowCount;
}

// The id stored in a pending entry wins over the page's. A new row without an entry gets no id, as
// it has no record yet.
TableModificationTracker::RowLocation TableModificationTracker::locationOf(int rowIndex) const
{
    if (const RowModification *found = rowModification(rowIndex))
        return {rowIndex, found->recordID};
    return {rowIndex, isNewRowIndex(rowIndex) ? std::nullopt : pageRecordID(rowIndex)};
}

RowModification *TableModificationTracker::entry(const RowLocation &location)
{
    // as_const selects the const overload below; without it this method would call itself.
    return const_cast<RowModification *>(std::as_const(*this).entry(location));
}

// An index of 0 or more looks only among the page's entries, a negative one only in the off-page
// list by id.
const RowModification *TableModificationTracker::entry(const RowLocation &location) const
{
    if (location.rowIndex >= 0)
        return rowModification(location.rowIndex);
    // This test matters because two empty ids compare equal: without it a location that has no id
    // would match the first parked entry that has none either.
    if (!location.recordID)
        return nullptr;
    for (const RowModification &modification : m_offPageModifications)
        if (modification.recordID == location.recordID)
            return &modification;
    return nullptr;
}

RowModification TableModificationTracker::makeEntry(const RowLocation &location, RowModificationType type)
{
    RowModification modification;
    modification.rowIndex = location.rowIndex;
    modification.type = type;
    modification.recordID = location.recordID;
    modification.isNewRow = isNewRowIndex(location.rowIndex);
    // Serials are handed out once and not reused, so an entry that is removed and made again for
    // the same row differs from the first one. removeSavedRows relies on that.
    modification.serial = m_nextSerial++;
    return modification;
}

// Finds the entry or creates an empty update for it, also for a row off the page as long as its id
// is known. Returns null when neither is possible, so callers must check. The pointer holds only
// until the next insert or removal in the container it leads into.
RowModification *TableModificationTracker::ensureEntry(const RowLocation &location)
{
    if (RowModification *found = entry(location))
        return found;
    // A new row exists only through its insert.
    if (isNewRowIndex(location.rowIndex))
        return nullptr;
    if (location.rowIndex >= 0)
        return &*m_rowModifications.insert(location.rowIndex, makeEntry(location, RowModificationType::update));
    if (!location.recordID)
        return nullptr;
    m_offPageModifications.append(makeEntry(location, RowModificationType::update));
    return &m_offPageModifications.last();
}

void TableModificationTracker::removeEntry(const RowLocation &location)
{
    if (location.rowIndex >= 0) {
        m_rowModifications.remove(location.rowIndex);
        return;
    }
    // Without an id nothing is removed; comparing empty ids would take out every parked entry that
    // lacks one.
    if (location.recordID)
        m_offPageModifications.removeIf(
            [&](const RowModification &modification) { return modification.recordID == location.recordID; });
}

// The pointers lead into both containers, so callers may change entries through them but must not
// add or remove any until they are done with the list.
QList<RowModification *> TableModificationTracker::allEntries()
{
    QList<RowModification *> entries;
    entries.reserve(m_rowModifications.size() + m_offPageModifications.size());
    for (RowModification &modification : m_rowModifications)
        entries.append(&modification);
    for (RowModification &modification : m_offPageModifications)
        entries.append(&modification);
    return entries;
}

// Each cell repeats the index of its row, so both are changed together. The hash key is not
// touched: the caller has to insert the entry again under the new index.
void TableModificationTracker::moveRowIndex(RowModification &modification, int rowIndex)
{
    modification.rowIndex = rowIndex;
    for (CellModification &cell : modification.cellModifications)
        cell.rowIndex = rowIndex;
}

// queries

const RowModification *TableModificationTracker::rowModification(int rowIndex) const
{
    const auto found = m_rowModifications.constFind(rowIndex);
    return found == m_rowModifications.cend() ? nullptr : &found.value();
}

const CellModification *TableModificationTracker::cellModification(int rowIndex, const QString &columnName) const
{
    const RowModification *modification = rowModification(rowIndex);
    return modification ? modification->cell(columnName) : nullptr;
}

bool TableModificationTracker::isRowDeleted(int rowIndex) const
{
    const RowModification *modification = rowModification(rowIndex);
    return modification && modification->type == RowModificationType::delete_;
}

bool TableModificationTracker::isRowInserted(int rowIndex) const
{
    const RowModification *modification = rowModification(rowIndex);
    return modification && modification->type == RowModificationType::insert;
}

namespace {

// A deletion counts here only if the row also has a changed cell, unlike in hasPendingWork.
// Inserts are named on their own because their cells start with equal original and new values.
bool isCounted(const RowModification &modification)
{
    return modification.type == RowModificationType::insert || modification.hasChangedCell();
}

// An update entry can be left with no changed cell, for example after a deletion mark is taken
// back, and such an entry is no work to save.
bool hasPendingWork(const RowModification &modification)
{
    return modification.type != RowModificationType::update || modification.hasChangedCell();
}

} // namespace

int TableModificationTracker::modifiedRowCount() const
{
    const auto count = std::count_if(m_rowModifications.cbegin(), m_rowModifications.cend(), isCounted)
        + std::count_if(m_offPageModifications.cbegin(), m_offPageModifications.cend(), isCounted);
    return int(count);
}

// Returns copies, so a save can go on reading them while the tracker changes, and later hand them
// to removeSavedRows. Page rows come in the hash's order, not by index, with the off-page rows
// after them.
QList<RowModification> TableModificationTracker::modifiedRows() const
{
    QList<RowModification> rows;
    for (const RowModification &modification : m_rowModifications)
        if (hasPendingWork(modification))
            rows.append(modification);
    for (const RowModification &modification : m_offPageModifications)
        if (hasPendingWork(modification))
            rows.append(modification);
    return rows;
}

int TableModificationTracker::pendingRowCount() const
{
    return int(std::count_if(m_rowModifications.cbegin(), m_rowModifications.cend(), hasPendingWork)
               + std::count_if(m_offPageModifications.cbegin(), m_offPageModifications.cend(), hasPendingWork));
}

int TableModificationTracker::deletedRowCount() const
{
    const auto isDeleted = [](const RowModification &modification) {
        return modification.type == RowModificationType::delete_;
    };
    return int(std::count_if(m_rowModifications.cbegin(), m_rowModifications.cend(), isDeleted)
               + std::count_if(m_offPageModifications.cbegin(), m_offPageModifications.cend(), isDeleted));
}

bool TableModificationTracker::hasChanges() const
{
    return std::any_of(m_rowModifications.cbegin(), m_rowModifications.cend(), hasPendingWork)
        || std::any_of(m_offPageModifications.cbegin(), m_offPageModifications.cend(), hasPendingWork);
}

QList<RowModification> TableModificationTracker::newRows() const
{
    QList<RowModification> rows;
    // The walk stops at the first index without an entry, so a gap would hide the new rows behind
    // it. removeNewRows closes gaps for this reason.
    if (m_pageRowCount) {
        // New rows follow the page one after another.
        for (int index = *m_pageRowCount;; ++index) {
            const RowModification *modification = rowModification(index);
            if (!modification)
                break;
            rows.append(*modification);
        }
        return rows;
    }
    // With no page there is no starting index, so the flag picks the rows, and they are sorted
    // because the hash has no order of its own.
    for (const RowModification &modification : m_rowModifications)
        if (modification.isNewRow)
            rows.append(modification);
    std::sort(rows.begin(), rows.end(),
              [](const RowModification &a, const RowModification &b) { return a.rowIndex < b.rowIndex; });
    return rows;
}

// changes

void TableModificationTracker::trackRowInsert(int rowIndex, const ColumnMap<CellText> &values)
{
    trackRowInserts(rowIndex, {values});
}

void TableModificationTracker::trackRowInserts(int firstRowIndex, const QList<ColumnMap<CellText>> &rows)
{
    if (rows.isEmpty())
        return;
    // All rows of a batch share one time and one pair of signals, but each has its own history
    // entry. After pasting three rows, three undos remove them from the last to the first.
    const QDateTime timestamp = now();
    m_rowHistory.reserve(m_rowHistory.size() + rows.size());
    m_rowModifications.reserve(m_rowModifications.size() + rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const int rowIndex = firstRowIndex + i;
        // The caller chooses the first index; an entry already there would be replaced. When a
        // page is set, the batch has to start right after the page and its existing new rows.
        RowModification modification = makeEntry({rowIndex, std::nullopt}, RowModificationType::insert);
        // Set by hand because makeEntry derives the flag from the page size and leaves it false
        // while no page is set.
        modification.isNewRow = true;
        modification.cellModifications.reserve(rows[i].size());
        // Original and new value start equal, so a later edit of the cell can be undone back to
        // the inserted value.
        for (const auto &[column, value] : rows[i])
            modification.cellModifications.insert(column, CellModification{rowIndex, column, value, value, {}});
        m_rowModifications.insert(rowIndex, std::move(modification));
        m_rowHistory.append(RowHistoryEntry{historyEntryID(), timestamp, rowIndex, RowModificationType::insert, rows[i]});
    }
    emit changed();
    emit newRowsChanged();
}

// Forgets a row's entry. When a page is set, a new row goes through removeNewRows so that the rows
// behind it close up; any other entry is dropped with its index left as it was.
void TableModificationTracker::removeRowModification(int rowIndex)
{
    const RowModification *modification = rowModification(rowIndex);
    if (!modification)
        return;
    if (modification->isNewRow && m_pageRowCount) {
        removeNewRows({rowIndex});
        return;
    }
    // Read before the removal, which leaves the pointer dangling.
    const bool wasNewRow = modification->isNewRow;
    m_rowModifications.remove(rowIndex);
    emit changed();
    if (wasNewRow)
        emit newRowsChanged();
}

// Removes new rows in one pass and moves the later ones up, in the entries and in both histories.
// Taking out 5 and 7 turns 6 into 5 and 8 into 6. The indexes given must all be those from before
// the call, so removing several rows one by one with old indexes would hit the wrong ones.
void TableModificationTracker::removeNewRows(const QSet<int> &rowIndexes)
{
    if (rowIndexes.isEmpty())
        return;
    QList<int> removed(rowIndexes.cbegin(), rowIndexes.cend());
    std::sort(removed.begin(), removed.end());
    // How far an index moves up: the number of removed rows before it.
    const auto shifted = [&](int rowIndex) {
        return rowIndex - int(std::lower_bound(removed.cbegin(), removed.cend(), rowIndex) - removed.cbegin());
    };
    const int firstRemoved = removed.first();
    // Later entries are collected first and put back after the loop, since an insert would disturb
    // the iteration and could overwrite a row not yet moved.
    QList<RowModification> later;
    for (auto it = m_rowModifications.begin(); it != m_rowModifications.end();) {
        if (it.key() < firstRemoved) {
            ++it;
            continue;
        }
        if (!rowIndexes.contains(it.key()))
            later.append(std::move(it.value()));
        it = m_rowModifications.erase(it);
    }
    for (RowModification &modification : later) {
        moveRowIndex(modification, shifted(modification.rowIndex));
        m_rowModifications.insert(modification.rowIndex, std::move(modification));
    }
    // The removed rows' history goes with them, so no undo brings back part of a row that is gone.
    m_modificationHistory.removeIf(
        [&](const ModificationHistoryEntry &historyEntry) { return rowIndexes.contains(historyEntry.rowIndex); });
    m_rowHistory.removeIf([&](const RowHistoryEntry &historyEntry) { return rowIndexes.contains(historyEntry.rowIndex); });
    // Runs after the removed rows' history is gone, as those entries are matched by their old
    // index. Off-page entries at -1 lie below firstRemoved and stay as they are.
    for (ModificationHistoryEntry &historyEntry : m_modificationHistory)
        if (historyEntry.rowIndex > firstRemoved)
            historyEntry.rowIndex = shifted(historyEntry.rowIndex);
    for (RowHistoryEntry &historyEntry : m_rowHistory)
        if (historyEntry.rowIndex > firstRemoved)
            historyEntry.rowIndex = shifted(historyEntry.rowIndex);
    emit changed();
    emit newRowsChanged();
}

// Toggles the mark: a second call on a deleted row takes the deletion back, to an insert for a new
// row and to an update for a page row. The cell edits stay in the entry throughout, so they show
// again once the mark is gone.
void TableModificationTracker::trackRowDeletion(int rowIndex)
{
    const auto found = m_rowModifications.find(rowIndex);
    if (found != m_rowModifications.end()) {
        RowModification *modification = &found.value();
        if (modification->type == RowModificationType::delete_)
            modification->type = modification->isNewRow ? RowModificationType::insert : RowModificationType::update;
        else
            modification->type = RowModificationType::delete_;
    } else {
        // A new row without an entry does not exist, so there is nothing to mark.
        if (isNewRowIndex(rowIndex))
            return;
        m_rowModifications.insert(rowIndex, makeEntry(locationOf(rowIndex), RowModificationType::delete_));
    }
    emit changed();
}

// Only writes history. The pending cell is changed by the caller, which must copy or use the old
// values before it does so.
void TableModificationTracker::recordCellChange(const RowLocation &location, const QString &columnName,
                                                const CellText &previousValue, const CellText &newValue,
                                                const QString &dataType)
{
    m_modificationHistory.append(ModificationHistoryEntry{historyEntryID(), now(), location.rowIndex, columnName,
                                                          previousValue, newValue, dataType, location.recordID});
}

// Drops an update entry once none of its cells differs from the original. Inserts and deletions
// stay, because they are work even without a changed cell.
void TableModificationTracker::prune(const RowLocation &location)
{
    const RowModification *modification = entry(location);
    if (modification && modification->type == RowModificationType::update && !modification->hasChangedCell())
        removeEntry(location);
}

void TableModificationTracker::trackCellModification(int rowIndex, const QString &columnName, const CellText &newValue,
                                                     const CellText &originalValue, const QString &dataType)
{
    // A new row's place without its row holds nothing to edit.
    if (isNewRowIndex(rowIndex) && !rowModification(rowIndex))
        return;
    const RowLocation location = locationOf(rowIndex);
    const CellModification *pending = cellModification(rowIndex, columnName);
    // An edit of a pending cell records the step from the pending value, not from the original:
    // after a, b, c the history holds a to b and b to c, so each undo goes back one step.
    // Recording the same value again adds no entry. This must come before ensureEntry and the
    // insert below, which may move the memory pending points to.
    if (pending) {
        if (pending->newValue != newValue)
            recordCellChange(location, columnName, pending->newValue, newValue, dataType);
    } else {
        recordCellChange(location, columnName, originalValue, newValue, dataType);
    }
    if (RowModification *modification = ensureEntry(location)) {
        modification->cellModifications.insert(
            columnName, CellModification{modification->rowIndex, columnName, originalValue, newValue, dataType});
        // Typing the original value back leaves no changed cell, so the row stops being pending
        // here.
        prune(location);
    }
    emit changed();
}

void TableModificationTracker::resetCell(int rowIndex, const QString &columnName)
{
    const RowLocation location = locationOf(rowIndex);
    RowModification *modification = entry(location);
    if (!modification)
        return;
    if (const CellModification *cell = modification->cell(columnName)) {
        // The reset is recorded as a step of its own, so undo can bring the edit back. It comes
        // before the removal because it reads from the cell.
        recordCellChange(location, columnName, cell->newValue, cell->originalValue, cell->dataType);
        modification->cellModifications.remove(columnName);
    }
    prune(location);
    emit changed();
}

void TableModificationTracker::clearModifications(const QList<RowModificationType> &kinds)
{
    const QSet<RowModificationType> set(kinds.cbegin(), kinds.cend());
    if (set.isEmpty())
        return;
    // Removals are gathered and done after the loop, because the pointers from allEntries would
    // not survive them. New rows are kept apart, as taking them out moves the indexes of others.
    QSet<int> removedNewRows;
    QList<RowLocation> removed;
    for (RowModification *modification : allEntries()) {
        const RowLocation location{modification->rowIndex, modification->recordID};
        if (modification->isNewRow) {
            // A new row goes with the inserts, marked deleted or not; clearing deletions unmarks it.
            if (set.contains(RowModificationType::insert))
                removedNewRows.insert(modification->rowIndex);
            else if (modification->type == RowModificationType::delete_ && set.contains(RowModificationType::delete_))
                modification->type = RowModificationType::insert;
            continue;
        }
        if (!set.contains(modification->type))
            continue;
        switch (modification->type) {
        // Clearing an edit leaves a history step from the new value to the original, so undo can
        // restore the cell after the clear.
        case RowModificationType::update:
            for (const CellModification &cell : std::as_const(modification->cellModifications))
                if (cell.isChanged())
                    recordCellChange(location, cell.columnName, cell.newValue, cell.originalValue, cell.dataType);
            removed.append(location);
            break;
        case RowModificationType::insert:
            removed.append(location);
            break;
        // Only the deletion is cleared: a row that was edited before it was marked goes back to an
        // update with its edits.
        case RowModificationType::delete_:
            if (modification->cellModifications.isEmpty())
                removed.append(location);
            else
                modification->type = RowModificationType::update;
            break;
        }
    }
    // Comes before removeNewRows, though page rows lie below the new ones and keep their index
    // either way; the early return after that call would skip it.
    for (const RowLocation &location : removed)
        removeEntry(location);
    if (!removedNewRows.isEmpty() && m_pageRowCount) {
        removeNewRows(removedNewRows);
        return;
    }
    for (int rowIndex : removedNewRows)
        m_rowModifications.remove(rowIndex);
    emit changed();
    if (!removedNewRows.isEmpty())
        emit newRowsChanged();
}

// Drops a pending cell when the newly read page already shows its value: a pending 5 is done once
// the row reads 5, while any other fresh value leaves it pending. Only entries of the shown page
// are looked at, and no history is written.
void TableModificationTracker::reconcileWithUpdatedRows(const QHash<int, QSet<QString>> &changedColumns,
                                                        const QueryResult &rows)
{
    bool changedAny = false;
    for (auto it = changedColumns.cbegin(); it != changedColumns.cend(); ++it) {
        const auto found = m_rowModifications.find(it.key());
        if (found == m_rowModifications.end())
            continue;
        RowModification &modification = found.value();
        bool removedCell = false;
        for (const QString &column : it.value()) {
            const CellModification *cell = modification.cell(column);
            if (!cell || !cell->isChanged())
                continue;
            // A row or cell the new rows lack says nothing about the pending value.
            const std::optional<QueryRowInfo> fresh =
                it.key() < rows.rowCount() ? rows.cell(it.key(), column) : std::nullopt;
            if (!fresh || cellText(fresh->value()) != cell->newValue)
                continue;
            modification.cellModifications.remove(column);
            removedCell = true;
        }
        if (!removedCell)
            continue;
        changedAny = true;
        // Erasing is possible here because the loop runs over changedColumns and not over the hash
        // being changed.
        if (modification.type == RowModificationType::update && !modification.hasChangedCell())
            m_rowModifications.erase(found);
    }
    if (changedAny)
        emit changed();
}

void TableModificationTracker::removeSavedRows(const QList<RowModification> &saved)
{
    if (saved.isEmpty())
        return;
    // New rows have no record id and may have moved while the save ran, so they are found by
    // serial. One that was removed meanwhile is not in the map and is skipped.
    QHash<quint64, int> newRowIndexBySerial;
    for (const RowModification &modification : std::as_const(m_rowModifications))
        if (modification.isNewRow)
            newRowIndexBySerial.insert(modification.serial, modification.rowIndex);
    QSet<int> savedNewRows;
    for (const RowModification &written : saved) {
        if (written.isNewRow) {
            const auto found = newRowIndexBySerial.constFind(written.serial);
            if (found != newRowIndexBySerial.cend())
                savedNewRows.insert(found.value());
            continue;
        }
        // Where the row was when the save read it, unless a new page moved it since.
        RowLocation location{written.rowIndex, written.recordID};
        // The old index is trusted only if the serial there agrees. Otherwise the id gives the
        // row's place on the current page, and when indexOf yields -1, entry searches the off-page
        // list.
        const RowModification *atIndex = written.rowIndex >= 0 ? rowModification(written.rowIndex) : nullptr;
        if (!atIndex || atIndex->serial != written.serial)
            location.rowIndex = written.recordID ? int(m_pageRecordIDs.indexOf(written.recordID)) : -1;
        RowModification *modification = entry(location);
        // A row whose entry was dropped and made again during the save has another serial, so its
        // newer edit stays pending.
        if (!modification || modification->serial != written.serial)
            continue;
        if (written.type == RowModificationType::delete_) {
            removeEntry(location);
            continue;
        }
        // A cell edited again while the save ran stays pending with its newer value.
        for (const CellModification &cell : written.cellModifications) {
            const CellModification *current = modification->cell(cell.columnName);
            if (current && current->newValue == cell.newValue)
                modification->cellModifications.remove(cell.columnName);
        }
        // A row marked deleted while its cells were being saved has another type by now and keeps
        // its entry.
        if (modification->type == RowModificationType::update && !modification->hasChangedCell())
            removeEntry(location);
    }
    // Done once for all saved new rows, after the loop, because each removal would shift the
    // indexes collected for the others.
    if (!savedNewRows.isEmpty() && m_pageRowCount) {
        removeNewRows(savedNewRows);
        return;
    }
    for (int rowIndex : savedNewRows)
        m_rowModifications.remove(rowIndex);
    emit changed();
    if (!savedNewRows.isEmpty())
        emit newRowsChanged();
}

// undo

bool TableModificationTracker::undo()
{
    if (m_modificationHistory.isEmpty() && m_rowHistory.isEmpty())
        return false;
    // Equal timestamps go to the row change.
    const bool takeRow = !m_rowHistory.isEmpty()
        && (m_modificationHistory.isEmpty() || m_rowHistory.last().timestamp >= m_modificationHistory.last().timestamp);
    if (takeRow)
        return undoRowChange(m_rowHistory.takeLast());
    // The entry leaves the history before it is undone, so originalCellValue sees only the steps
    // before it.
    return undoCellChange(m_modificationHistory.takeLast());
}

// The entry was taken out of the list, so it keeps its index while removeNewRows renumbers what is
// left, and the delegate is told the index the row had.
bool TableModificationTracker::undoRowChange(const RowHistoryEntry &historyEntry)
{
    if (historyEntry.type == RowModificationType::update)
        return false;
    const RowModification *modification = rowModification(historyEntry.rowIndex);
    if (modification && modification->isNewRow && m_pageRowCount)
        removeNewRows({historyEntry.rowIndex});
    else if (modification) {
        const bool wasNewRow = modification->isNewRow;
        m_rowModifications.remove(historyEntry.rowIndex);
        emit changed();
        if (wasNewRow)
            emit newRowsChanged();
    }
    // The delegate sees the row already forgotten.
    if (RowUndoDelegate *delegate = rowUndoDelegate()) {
        if (historyEntry.type == RowModificationType::insert)
            delegate->didUndoRowInsert(historyEntry.rowIndex);
        else
            delegate->didUndoRowDelete(historyEntry.rowIndex);
    }
    return true;
}

// Page rows match by index alone. Off the page, where each index is -1, the id has to decide, and
// an entry without one matches nothing.
bool TableModificationTracker::historyMatches(const ModificationHistoryEntry &historyEntry, const RowLocation &location)
{
    if (location.rowIndex >= 0)
        return historyEntry.rowIndex == location.rowIndex;
    return location.recordID && historyEntry.rowIndex < 0 && historyEntry.recordID == location.recordID;
}

CellText TableModificationTracker::originalCellValue(const RowLocation &location, const QString &columnName) const
{
    const ModificationHistoryEntry *earliest = nullptr;
    for (const ModificationHistoryEntry &historyEntry : m_modificationHistory) {
        if (historyEntry.columnName != columnName || !historyMatches(historyEntry, location))
            continue;
        // The strict comparison keeps the first of several steps with equal times, which is the
        // older one because steps are appended in order.
        if (!earliest || historyEntry.timestamp < earliest->timestamp)
            earliest = &historyEntry;
    }
    if (earliest)
        return earliest->previousValue;
    // With no earlier step left in the history, the pending cell still knows what it started from.
    if (const RowModification *modification = entry(location))
        if (const CellModification *cell = modification->cell(columnName))
            return cell->originalValue;
    return QString();
}

bool TableModificationTracker::undoCellChange(const ModificationHistoryEntry &historyEntry)
{
    const RowLocation location{historyEntry.rowIndex, historyEntry.recordID};
    const CellText original = originalCellValue(location, historyEntry.columnName);
    // After a to b to c, the first undo finds b different from the original a and stores b as the
    // pending value. The second finds a equal to the original, so the cell no longer needs a
    // pending change.
    if (historyEntry.previousValue != original) {
        // The row may have no entry any more, for example after clearModifications, so ensureEntry
        // makes one again where it can.
        if (RowModification *modification = ensureEntry(location))
            modification->cellModifications.insert(
                historyEntry.columnName, CellModification{modification->rowIndex, historyEntry.columnName, original,
                                                          historyEntry.previousValue, historyEntry.dataType});
    } else if (RowModification *modification = entry(location)) {
        if (modification->isNewRow) {
            // A new row keeps its value and stays until its insert is undone.
            if (auto cell = modification->cellModifications.find(historyEntry.columnName);
                cell != modification->cellModifications.end())
                cell->newValue = cell->originalValue;
        } else {
            modification->cellModifications.remove(historyEntry.columnName);
            if (!modification->hasChangedCell())
                removeEntry(location);
        }
    }
    emit changed();
    // A row off the page has no index to report, so its undo changes the entry without telling the
    // delegate.
    if (TableModificationUndoDelegate *delegate = undoDelegate(); delegate && historyEntry.rowIndex >= 0)
        delegate->didUndoCellModification(historyEntry.rowIndex, historyEntry.columnName, historyEntry.previousValue);
    return true;
}
