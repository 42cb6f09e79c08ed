/*
 * Collects unsaved edits in three separate lists: updates and deletions keyed by record id,
 * insertions by position. Each record has at most one update entry, into which its cell edits are
 * merged, and at most one deletion. The changed signal follows real removals and each recorded
 * edit, even one that repeats the same value.
 */
#include "services/TableModificationTracker.h"

void TableModificationTracker::trackCellUpdate(const DatabaseRecordID &id, const QString &column, const QVariant &value)
{
    // A second edit of the same column replaces the first value, so only the latest one is kept.
    for (PendingUpdate &update : m_updates) {
        if (update.id == id) {
            update.changes.insert(column, value);
            emit changed();
            return;
        }
    }
    PendingUpdate update{id, {}};
    update.changes.insert(column, value);
    m_updates.append(std::move(update));
    emit changed();
}

void TableModificationTracker::trackRowDeletion(const DatabaseRecordID &id)
{
    if (m_deletions.contains(id))
        return;
    m_deletions.append(id);
    emit changed();
}

void TableModificationTracker::removeUpdate(const DatabaseRecordID &id)
{
    const auto removed = m_updates.removeIf([&](const PendingUpdate &update) { return update.id == id; });
    if (removed > 0)
        emit changed();
}

void TableModificationTracker::removeCellUpdate(const DatabaseRecordID &id, const QString &column)
{
    for (qsizetype i = 0; i < m_updates.size(); ++i) {
        if (m_updates[i].id != id || !m_updates[i].changes.contains(column))
            continue;
        m_updates[i].changes.remove(column);
        // An entry without changes would still count as one pending update in changeCount.
        // Removing it inside the loop is fine because the method returns before the index is used
        // again.
        if (m_updates[i].changes.isEmpty())
            m_updates.removeAt(i);
        emit changed();
        return;
    }
}

void TableModificationTracker::removeDeletion(const DatabaseRecordID &id)
{
    if (m_deletions.removeAll(id) > 0)
        emit changed();
}

int TableModificationTracker::trackRowInsertion(const ColumnMap<QVariant> &values)
{
    m_insertions.append(values);
    emit changed();
    return int(m_insertions.size()) - 1;
}

void TableModificationTracker::setInsertedValue(int insertedIndex, const QString &column, const QVariant &value)
{
    if (insertedIndex < 0 || insertedIndex >= m_insertions.size())
        return;
    m_insertions[insertedIndex].insert(column, value);
    emit changed();
}

bool TableModificationTracker::removeInsertedRow(int insertedIndex)
{
    if (insertedIndex < 0 || insertedIndex >= m_insertions.size())
        return false;
    // Later new rows move down by one: after removing position 0 of three, the former position 1
    // is 0. Positions obtained earlier from trackRowInsertion must be adjusted.
    m_insertions.removeAt(insertedIndex);
    emit changed();
    return true;
}

int TableModificationTracker::changeCount() const
{
    // An update of a row that is also deleted is dropped at save time and not counted.
    int updates = 0;
    // With updates of rows A and B, a deletion of B and one new row, the result is 1 + 1 + 1 = 3.
    for (const PendingUpdate &update : m_updates)
        updates += m_deletions.contains(update.id) ? 0 : 1;
    return updates + int(m_deletions.size()) + int(m_insertions.size());
}

void TableModificationTracker::clear()
{
    if (m_updates.isEmpty() && m_deletions.isEmpty() && m_insertions.isEmpty())
        return;
    m_updates.clear();
    m_deletions.clear();
    m_insertions.clear();
    emit changed();
}
