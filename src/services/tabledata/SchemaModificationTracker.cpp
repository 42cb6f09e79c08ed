/*
 * Keeps the unsaved schema edits of one table in a column list, an index list and an optional
 * rename. A newly tracked column or index edit gets a fresh id and goes into both its pending list
 * and the history, from which undoLastModification takes the latest; deleting a pending addition
 * withdraws that addition instead. Lookups go by name or, for added columns, by ordinal position,
 * while removal after a save goes by id. The lists are changed first and changed() is emitted
 * afterwards, so listeners read the new state.
 */
#include "services/tabledata/SchemaModificationTracker.h"

#include <QHash>

#include <algorithm>

namespace {

// An entry without a name matches nothing, not even an empty wanted name.
bool named(const std::optional<QString> &name, const QString &wanted)
{
    return name && *name == wanted;
}

QString duplicatesMessage(const QString &prefix, const QStringList &names)
{
    // The names b, a, b, c, a are counted as a 2, b 2 and c 1, which gives the prefix followed by
    // "a, b". When no name repeats the result is an empty string, which validate takes as no
    // message.
    QHash<QString, int> counts;
    for (const QString &name : names)
        ++counts[name];
    QStringList duplicates;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 1)
            duplicates.append(it.key());
    if (duplicates.isEmpty())
        return {};
    // QHash has no fixed iteration order; sorting keeps the message the same from one call to the
    // next.
    duplicates.sort();
    return prefix + duplicates.join(QStringLiteral(", "));
}

} // namespace

void SchemaModificationTracker::setTableRename(const std::optional<TableRename> &rename)
{
    // Setting the same rename again stays silent, so listeners are not woken for nothing. An empty
    // value withdraws the rename. Renames do not enter the history, so undoLastModification does
    // not reach them.
    if (m_tableRename == rename)
        return;
    m_tableRename = rename;
    emit changed();
}

bool SchemaModificationTracker::hasModifications() const
{
    return !m_columnModifications.isEmpty() || !m_indexModifications.isEmpty() || m_tableRename;
}

int SchemaModificationTracker::modificationCount() const
{
    // Counts entries, not columns: a column that was edited and then dropped has two entries, and
    // with a rename beside them the result is 3.
    return int(m_columnModifications.size() + m_indexModifications.size()) + (m_tableRename ? 1 : 0);
}

QList<ColumnModification> SchemaModificationTracker::columnsOf(SchemaModificationType type) const
{
    // Entries come out in the order of the pending list, which is the order in which a save works
    // through one kind.
    QList<ColumnModification> entries;
    for (const ColumnModification &entry : m_columnModifications)
        if (entry.type == type)
            entries.append(entry);
    return entries;
}

QList<IndexModification> SchemaModificationTracker::indexesOf(SchemaModificationType type) const
{
    QList<IndexModification> entries;
    for (const IndexModification &entry : m_indexModifications)
        if (entry.type == type)
            entries.append(entry);
    return entries;
}

std::optional<ColumnModification> SchemaModificationTracker::columnModification(const QString &columnName) const
{
    // The first entry under the name wins, whatever its type. For a column that was edited and
    // then dropped this is the edit, so ask isColumnDropped to learn of the drop.
    for (const ColumnModification &entry : m_columnModifications)
        if (named(entry.columnName, columnName))
            return entry;
    return std::nullopt;
}

bool SchemaModificationTracker::isColumnDropped(const QString &columnName) const
{
    return std::any_of(m_columnModifications.cbegin(), m_columnModifications.cend(), [&](const ColumnModification &entry) {
        return entry.type == SchemaModificationType::dropColumn && named(entry.columnName, columnName);
    });
}

bool SchemaModificationTracker::isColumnAdded(const QString &columnName) const
{
    return std::any_of(m_columnModifications.cbegin(), m_columnModifications.cend(), [&](const ColumnModification &entry) {
        return entry.type == SchemaModificationType::addColumn && named(entry.columnName, columnName);
    });
}

std::optional<QString> SchemaModificationTracker::pendingAddition(std::optional<qint64> ordinalPosition) const
{
    // Two empty optionals compare equal, so without this check a missing position would match an
    // added column that has no position either.
    if (!ordinalPosition)
        return std::nullopt;
    for (const ColumnModification &entry : m_columnModifications)
        if (entry.type == SchemaModificationType::addColumn && entry.column
            && entry.column->ordinalPosition == ordinalPosition)
            return entry.columnName;
    return std::nullopt;
}

bool SchemaModificationTracker::isPendingAddition(std::optional<qint64> ordinalPosition) const
{
    // The same guard as in pendingAddition, for the same reason.
    if (!ordinalPosition)
        return false;
    return std::any_of(m_columnModifications.cbegin(), m_columnModifications.cend(), [&](const ColumnModification &entry) {
        return entry.type == SchemaModificationType::addColumn && entry.column
            && entry.column->ordinalPosition == ordinalPosition;
    });
}

std::optional<IndexModification> SchemaModificationTracker::indexModification(const QString &indexName) const
{
    for (const IndexModification &entry : m_indexModifications)
        if (named(entry.indexName, indexName))
            return entry;
    return std::nullopt;
}

bool SchemaModificationTracker::isIndexDropped(const QString &indexName) const
{
    return std::any_of(m_indexModifications.cbegin(), m_indexModifications.cend(), [&](const IndexModification &entry) {
        return entry.type == SchemaModificationType::dropIndex && named(entry.indexName, indexName);
    });
}

bool SchemaModificationTracker::isIndexAdded(const QString &indexName) const
{
    return std::any_of(m_indexModifications.cbegin(), m_indexModifications.cend(), [&](const IndexModification &entry) {
        return entry.type == SchemaModificationType::createIndex && named(entry.indexName, indexName);
    });
}

ColumnModification SchemaModificationTracker::makeColumnEntry(SchemaModificationType type,
                                                              const std::optional<DatabaseSchemaInfo> &column,
                                                              const std::optional<DatabaseSchemaInfo> &original,
                                                              const QString &name) const
{
    // The values follow the field order of ColumnModification. Each call makes a new id, so two
    // edits of the same column are different entries to undo and removeApplied.
    return ColumnModification{QUuid::createUuid(), type, QDateTime::currentDateTimeUtc(), column, original, name};
}

IndexModification SchemaModificationTracker::makeIndexEntry(SchemaModificationType type,
                                                            const std::optional<DatabaseIndexInfo> &index,
                                                            const std::optional<DatabaseIndexInfo> &original,
                                                            const QString &name) const
{
    return IndexModification{QUuid::createUuid(), type, QDateTime::currentDateTimeUtc(), index, original, name};
}

void SchemaModificationTracker::trackColumnAddition(const DatabaseSchemaInfo &column)
{
    // An addition has no original, and its lookup key is the new column's own name. A name that is
    // already pending is accepted here; validate reports it later.
    const ColumnModification entry = makeColumnEntry(SchemaModificationType::addColumn, column, std::nullopt, column.columnName);
    m_columnModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::updateColumnAddition(const QString &columnName, const DatabaseSchemaInfo &column)
{
    for (ColumnModification &entry : m_columnModifications) {
        if (entry.type == SchemaModificationType::addColumn && named(entry.columnName, columnName)) {
            // Overwriting the slot keeps the addition's place in the list. The entry gets a new id
            // and is from now on found under the new name: after new_column becomes email,
            // isColumnAdded is true for email and false for new_column. If no addition matches,
            // nothing changes and no signal is sent.
            entry = makeColumnEntry(SchemaModificationType::addColumn, column, std::nullopt, column.columnName);
            emit changed();
            return;
        }
    }
}

void SchemaModificationTracker::trackColumnModification(const DatabaseSchemaInfo &previous, const DatabaseSchemaInfo &modified)
{
    // Removes what is pending under the old name whatever its type, a drop included, so that the
    // new modification stands alone for this column.
    m_columnModifications.removeIf(
        [&](const ColumnModification &entry) { return named(entry.columnName, previous.columnName); });
    // The key is the name before the edit, because the database knows the column by that name
    // until the save; applyOn passes it to modifyColumn.
    const ColumnModification entry =
        makeColumnEntry(SchemaModificationType::modifyColumn, modified, previous, previous.columnName);
    m_columnModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::trackColumnDeletion(const DatabaseSchemaInfo &column)
{
    for (qsizetype i = 0; i < m_columnModifications.size(); ++i) {
        const ColumnModification &entry = m_columnModifications[i];
        // A column that is only pending does not exist in the database, so deleting it withdraws
        // the addition and records no drop. Adding new_column and then deleting it leaves no entry
        // for it.
        if (entry.type == SchemaModificationType::addColumn && named(entry.columnName, column.columnName)) {
            // takeAt removes the element that the entry reference points to, so the loop must not
            // go on after it.
            m_modificationHistory.append(m_columnModifications.takeAt(i));
            emit changed();
            return;
        }
    }
    // An earlier modification of the column stays in the list beside the drop; applyOn passes over
    // it while the drop is pending.
    const ColumnModification entry = makeColumnEntry(SchemaModificationType::dropColumn, std::nullopt, column, column.columnName);
    m_columnModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::removeColumnModification(const QString &columnName)
{
    // Takes out entries of all types under this name, and signals only if there was one. The
    // history is left as it is.
    if (m_columnModifications.removeIf([&](const ColumnModification &entry) { return named(entry.columnName, columnName); }) > 0)
        emit changed();
}

void SchemaModificationTracker::trackIndexAddition(const DatabaseIndexInfo &index)
{
    const IndexModification entry = makeIndexEntry(SchemaModificationType::createIndex, index, std::nullopt, index.name);
    m_indexModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::updateIndexAddition(const QString &indexName, const DatabaseIndexInfo &index)
{
    for (IndexModification &entry : m_indexModifications) {
        if (entry.type == SchemaModificationType::createIndex && named(entry.indexName, indexName)) {
            // Works like updateColumnAddition: same place in the list, new id, and the new index
            // name as the key.
            entry = makeIndexEntry(SchemaModificationType::createIndex, index, std::nullopt, index.name);
            emit changed();
            return;
        }
    }
}

void SchemaModificationTracker::trackIndexModification(const DatabaseIndexInfo &previous, const DatabaseIndexInfo &modified)
{
    // Narrower than trackColumnModification: only an earlier modification is replaced, while a
    // pending creation or drop under the same name stays.
    m_indexModifications.removeIf([&](const IndexModification &entry) {
        return entry.type == SchemaModificationType::modifyIndex && named(entry.indexName, previous.name);
    });
    const IndexModification entry = makeIndexEntry(SchemaModificationType::modifyIndex, modified, previous, previous.name);
    m_indexModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::trackIndexDeletion(const DatabaseIndexInfo &index)
{
    for (qsizetype i = 0; i < m_indexModifications.size(); ++i) {
        const IndexModification &entry = m_indexModifications[i];
        // An index that is only pending is withdrawn, as trackColumnDeletion does for a column, so
        // no DROP is issued for it.
        if (entry.type == SchemaModificationType::createIndex && named(entry.indexName, index.name)) {
            m_modificationHistory.append(m_indexModifications.takeAt(i));
            emit changed();
            return;
        }
    }
    // A drop carries the name alone; both index and originalIndex are empty, so code that handles
    // drops has to read indexName.
    const IndexModification entry = makeIndexEntry(SchemaModificationType::dropIndex, std::nullopt, std::nullopt, index.name);
    m_indexModifications.append(entry);
    m_modificationHistory.append(entry);
    emit changed();
}

void SchemaModificationTracker::removeIndexModification(const QString &indexName)
{
    if (m_indexModifications.removeIf([&](const IndexModification &entry) { return named(entry.indexName, indexName); }) > 0)
        emit changed();
}

void SchemaModificationTracker::trackTableRename(const QString &oldName, const QString &newName)
{
    // A later rename replaces the earlier one instead of chaining to it. Renaming to the table's
    // present name still counts as a pending edit here, but applyOn issues no statement for it.
    setTableRename(TableRename{oldName, newName});
}

bool SchemaModificationTracker::undoLastModification()
{
    if (m_modificationHistory.isEmpty())
        return false;
    const HistoryEntry last = m_modificationHistory.takeLast();
    // The match is by id, so other entries under the same name stay. The entry may already have
    // left the list, for instance through removeColumnModification; then nothing is removed and
    // the result is false, though the history is one shorter and changed() is still sent.
    const qsizetype removed = std::holds_alternative<ColumnModification>(last)
        ? m_columnModifications.removeIf(
              [&](const ColumnModification &entry) { return entry.id == std::get<ColumnModification>(last).id; })
        : m_indexModifications.removeIf(
              [&](const IndexModification &entry) { return entry.id == std::get<IndexModification>(last).id; });
    emit changed();
    return removed > 0;
}

void SchemaModificationTracker::clearAll()
{
    // The history goes with the lists, so nothing from before this call can be undone afterwards.
    m_columnModifications.clear();
    m_indexModifications.clear();
    m_tableRename.reset();
    m_modificationHistory.clear();
    emit changed();
}

void SchemaModificationTracker::removeApplied(const QList<QUuid> &columnIDs, const QList<QUuid> &indexIDs, bool renameApplied)
{
    // Ids that are not pending are ignored. Entries outside the two id lists keep their order and
    // remain for the next save.
    m_columnModifications.removeIf([&](const ColumnModification &entry) { return columnIDs.contains(entry.id); });
    m_indexModifications.removeIf([&](const IndexModification &entry) { return indexIDs.contains(entry.id); });
    if (renameApplied)
        m_tableRename.reset();
    emit changed();
}

QStringList SchemaModificationTracker::validate() const
{
    // Additions are compared only with each other, not with the loaded columns or indexes. The
    // comparison is exact, so Id and id are not duplicates.
    QStringList columnNames, indexNames;
    for (const ColumnModification &entry : pendingColumnAdditions())
        if (entry.column)
            columnNames.append(entry.column->columnName);
    for (const IndexModification &entry : pendingIndexCreations())
        if (entry.index)
            indexNames.append(entry.index->name);
    QStringList messages;
    if (const QString message = duplicatesMessage(QStringLiteral("Duplicate column names: "), columnNames); !message.isEmpty())
        messages.append(message);
    if (const QString message = duplicatesMessage(QStringLiteral("Duplicate index names: "), indexNames); !message.isEmpty())
        messages.append(message);
    return messages;
}
