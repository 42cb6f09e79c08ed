/*
 * Turns index records into grid cells and passes edits on to the modification tracker. Reading
 * goes through cellState() and writing through commit(); both sort columns into text fields, type
 * and uniqueness with the help of textField(). Pending edits, additions and deletions are kept in
 * the tracker, not in the records, so a cell's look depends on both.
 */
#include "ui/schema/IndexTableModel.h"

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaGridRoles.h"

namespace {

// Gives nullopt for the number, type and unique columns, which the callers then handle themselves.
// A new text column has to be added here, or cellState() shows a row number in it and commit()
// refuses it.
std::optional<IndexFieldType> textField(int column)
{
    switch (column) {
    case IndexTableModel::name:
        return IndexFieldType::name;
    case IndexTableModel::columns:
        return IndexFieldType::columns;
    case IndexTableModel::condition:
        return IndexFieldType::condition;
    case IndexTableModel::include:
        return IndexFieldType::include;
    case IndexTableModel::comment:
        return IndexFieldType::comment;
    default:
        return std::nullopt;
    }
}

} // namespace

IndexTableModel::IndexTableModel(SchemaModificationTracker *tracker, DatabaseType databaseType, QObject *parent)
    : SchemaGridModel(tracker, columnCount, parent), m_typeOptions(indexTypeOptions(databaseType))
{
}

// Ignores case and keeps the order of the records. Columns are matched as joined text, so "id, n"
// finds an index on id and name. Condition, include and comment are not searched.
QList<DatabaseIndexInfo> IndexTableModel::filteredIndexes(const QList<DatabaseIndexInfo> &indexes, const QString &searchText)
{
    if (searchText.isEmpty())
        return indexes;
    QList<DatabaseIndexInfo> shown;
    for (const DatabaseIndexInfo &index : indexes)
        if (index.name.contains(searchText, Qt::CaseInsensitive)
            || index.columns.join(QStringLiteral(", ")).contains(searchText, Qt::CaseInsensitive)
            || rawValue(index.indexType).contains(searchText, Qt::CaseInsensitive))
            shown.append(index);
    return shown;
}

QList<DatabaseIndexInfo> IndexTableModel::filtered(const QList<DatabaseIndexInfo> &records, const QString &searchText) const
{
    return filteredIndexes(records, searchText);
}

SchemaCellState IndexTableModel::cellState(const DatabaseIndexInfo &record, int row, int column) const
{
    const SchemaModificationTracker *tracker = this->tracker();
    if (const auto field = textField(column))
        return indexTextCellState(record, *field, tracker);
    if (column == type)
        return indexTypeCellState(record, tracker);
    if (column == unique)
        return indexUniqueCellState(record, tracker);
    // What remains is the number column: row 0 shows "1". Dropped and added indexes are looked up
    // by name, and without a tracker both marks stay false.
    SchemaCellState state;
    state.text = QString::number(row + 1);
    state.isMarkedForDeletion = tracker && tracker->isIndexDropped(record.name);
    state.isNew = tracker && tracker->isIndexAdded(record.name);
    return state;
}

// False means that the column takes no edits, as with the number column. True means the value was
// handed on, not that it differed from the old one.
bool IndexTableModel::commit(const DatabaseIndexInfo &record, int column, const QVariant &value,
                             SchemaModificationTracker &tracker)
{
    if (const auto field = textField(column))
        commitIndexText(record, *field, value.toString(), &tracker);
    else if (column == type)
        commitIndexType(record, value.toString(), &tracker);
    else if (column == unique)
        commitIndexUnique(record, value.toBool(), &tracker);
    else
        return false;
    return true;
}

QVariant IndexTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The titles must stay in the order of the Column enum, since the section number is the list
    // index. value() gives an empty string for a section out of range instead of asserting.
    static const QStringList titles{QStringLiteral("#"),         QStringLiteral("Name"),    QStringLiteral("Type"),
                                    QStringLiteral("Columns"),   QStringLiteral("Unique"),  QStringLiteral("Condition"),
                                    QStringLiteral("Include"),   QStringLiteral("Comment")};
    if (role == Qt::DisplayRole)
        return titles.value(section);
    // Converted to int because the view reads this role from the QVariant as a number.
    if (role == Qt::TextAlignmentRole)
        return section == number || section == unique ? int(Qt::AlignHCenter | Qt::AlignVCenter)
                                                      : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
