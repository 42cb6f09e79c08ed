#include "ui/grid/GridPendingEdits.h"

namespace {

std::optional<QString> textOf(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    const std::optional<DatabaseValue> converted = DatabaseValue::fromAny(value);
    if (!converted)
        return value.toString();
    if (converted->isNull())
        return std::nullopt;
    return converted->description();
}

} // namespace

GridPendingEdits::GridPendingEdits(TableModificationTracker *tracker) : m_tracker(tracker)
{
    if (tracker)
        m_trackerChanged = QObject::connect(tracker, &TableModificationTracker::changed, [this] { m_indexDirty = true; });
}

GridPendingEdits::~GridPendingEdits()
{
    QObject::disconnect(m_trackerChanged);
}

void GridPendingEdits::rebuildIndex() const
{
    m_indexDirty = false;
    m_updateIndex.clear();
    m_deletedIndex.clear();
    if (!m_tracker)
        return;
    const QList<TableModificationTracker::PendingUpdate> &updates = m_tracker->pendingUpdates();
    for (qsizetype i = 0; i < updates.size(); ++i)
        m_updateIndex.insert(updates[i].id, i);
    for (const DatabaseRecordID &id : m_tracker->pendingDeletions())
        m_deletedIndex.insert(id);
}

const TableModificationTracker::PendingUpdate *GridPendingEdits::pendingUpdate(const DatabaseRecordID &id) const
{
    if (m_indexDirty)
        rebuildIndex();
    const auto found = m_updateIndex.constFind(id);
    return found == m_updateIndex.cend() ? nullptr : &m_tracker->pendingUpdates()[*found];
}

bool GridPendingEdits::isDeleted(const DatabaseRecordID &id) const
{
    if (m_indexDirty)
        rebuildIndex();
    return m_deletedIndex.contains(id);
}

void GridPendingEdits::setPage(const std::optional<QueryResult> *result, const std::optional<DatabaseSchemaResult> *schema)
{
    m_result = result;
    m_schema = schema;
    pageChanged();
}

void GridPendingEdits::pageChanged()
{
    m_keyColumn.reset();
    if (!m_schema || !*m_schema)
        return;
    QStringList keys;
    for (const DatabaseSchemaInfo &column : (*m_schema)->columns)
        if (!column.primaryKeyConstraints().isEmpty())
            keys.append(column.columnName);
    if (keys.size() == 1)
        m_keyColumn = keys.first();
}

int GridPendingEdits::storedRowCount() const
{
    if (!m_result || !*m_result)
        return 0;
    const int inserted = m_tracker ? int(m_tracker->insertedRows().size()) : 0;
    return qMax(0, int((*m_result)->rowCount()) - inserted);
}

std::optional<DatabaseRecordID> GridPendingEdits::recordID(int row) const
{
    if (!m_result || !*m_result || row < 0 || row >= storedRowCount())
        return std::nullopt;
    const QueryResult &result = **m_result;
    // The table's single-column key names a row exactly; otherwise the usual guess.
    if (m_keyColumn) {
        const std::optional<DatabaseValue> value = result.value(row, result.storedColumnIndex(*m_keyColumn));
        if (value && !value->isNull())
            return DatabaseRecordID{*m_keyColumn, *value};
    }
    return DatabaseRecordID::forRow(row, result);
}

QString GridPendingEdits::loadedText(int row, const QString &column) const
{
    if (!m_result || !*m_result)
        return {};
    const std::optional<QueryRowInfo> cell = (*m_result)->cell(row, column);
    return cell && cell->value() ? cell->value()->description() : QString();
}

std::optional<RowModificationType> GridPendingEdits::rowType(int row) const
{
    if (!m_tracker || row < 0)
        return std::nullopt;
    const int stored = storedRowCount();
    if (row >= stored)
        return row - stored < m_tracker->insertedRows().size() ? std::optional(RowModificationType::insert) : std::nullopt;
    const std::optional<DatabaseRecordID> id = recordID(row);
    if (!id)
        return std::nullopt;
    if (isDeleted(*id))
        return RowModificationType::deletion;
    return pendingUpdate(*id) ? std::optional(RowModificationType::update) : std::nullopt;
}

std::optional<PendingCell> GridPendingEdits::cell(int row, const QString &column) const
{
    if (!m_tracker || row < 0)
        return std::nullopt;
    const int stored = storedRowCount();
    if (row >= stored) {
        const int inserted = row - stored;
        if (inserted >= m_tracker->insertedRows().size())
            return std::nullopt;
        const QVariant *value = m_tracker->insertedRows()[inserted].find(column);
        if (!value)
            return std::nullopt;
        return PendingCell{QString(), textOf(*value)};
    }
    const std::optional<DatabaseRecordID> id = recordID(row);
    if (!id)
        return std::nullopt;
    const TableModificationTracker::PendingUpdate *update = pendingUpdate(*id);
    const QVariant *value = update ? update->changes.find(column) : nullptr;
    if (!value)
        return std::nullopt;
    return PendingCell{loadedText(row, column), textOf(*value)};
}

void GridPendingEdits::trackCellModification(int row, const QString &column, const std::optional<QString> &newValue,
                                             const QString &originalValue, const QString &dataType)
{
    Q_UNUSED(originalValue);
    Q_UNUSED(dataType);
    if (!m_tracker || row < 0)
        return;
    const QVariant value = newValue ? QVariant(*newValue) : QVariant();
    const int stored = storedRowCount();
    if (row >= stored) {
        m_tracker->setInsertedValue(row - stored, column, value);
        return;
    }
    if (const std::optional<DatabaseRecordID> id = recordID(row))
        m_tracker->trackCellUpdate(*id, column, value);
}

void GridPendingEdits::resetCell(int row, const QString &column)
{
    if (!m_tracker || row < 0)
        return;
    const int stored = storedRowCount();
    if (row >= stored)
        return;
    if (const std::optional<DatabaseRecordID> id = recordID(row))
        m_tracker->removeCellUpdate(*id, column);
}

void GridPendingEdits::trackRowDeletion(int row)
{
    if (!m_tracker || row < 0 || row >= storedRowCount())
        return;
    const std::optional<DatabaseRecordID> id = recordID(row);
    if (!id)
        return;
    if (m_tracker->isRowDeleted(*id))
        m_tracker->removeDeletion(*id);
    else
        m_tracker->trackRowDeletion(*id);
}

bool GridPendingEdits::undo()
{
    // The tab's tracker keeps no undo history yet.
    return false;
}
