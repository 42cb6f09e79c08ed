/*
 * Maps the lists of tables and functions, plus a hash of column-loading states, to a two-level
 * tree. An index carries only a row number and its parent's position, and the row value is rebuilt
 * from the lists and the hash on each request. childCount, childRow and kindAt each read the
 * loading state, so they must agree on when a table shows columns and when it shows a single
 * status row. Views learn of changes through model resets or through row removal and insertion.
 */
#include "ui/sidebar/TablesOutlineModel.h"

#include "ui/kit/ColumnTypeSymbol.h"

#include <algorithm>

namespace {
// A child's internal id is its parent's top-level row plus one; top-level items carry 0.
quintptr childId(int parentRow)
{
    // The offset keeps the first table's children apart from top-level items: children of row 0
    // carry 1, children of row 2 carry 3.
    return quintptr(parentRow) + 1;
}
} // namespace

TablesOutlineModel::TablesOutlineModel(QObject *parent) : QAbstractItemModel(parent) { }

// Loading states are left alone, so a table that is still present after the reset shows its
// columns again by key.
void TablesOutlineModel::setRows(QList<Row> tables, QList<Row> functions)
{
    beginResetModel();
    m_tables = std::move(tables);
    m_functions = std::move(functions);
    endResetModel();
}

void TablesOutlineModel::setSchemaLoadState(const QString &key, const SchemaLoadState &state)
{
    // Several rows can share a key, for example an absent and an empty schema with the same name,
    // so all matches are updated.
    QList<int> rows;
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_tables.at(i).tableKey() == key)
            rows.append(i);
    // Counted before the new state is stored, because childCount reads the hash.
    QList<int> oldCounts;
    for (int row : rows)
        oldCounts.append(childCount(m_tables.at(row)));
    // Children go and come back, so views drop what they showed of the old state.
    for (int i = 0; i < rows.size(); ++i) {
        const QModelIndex parent = index(rows.at(i), 0);
        // A table has at least one child, so the range is never empty. Going from loading to three
        // loaded columns removes 0 to 0 and later inserts 0 to 2.
        beginRemoveRows(parent, 0, oldCounts.at(i) - 1);
        endRemoveRows();
    }
    m_schemaLoadStates.insert(key, state);
    for (int row : rows) {
        const QModelIndex parent = index(row, 0);
        const int count = childCount(m_tables.at(row));
        beginInsertRows(parent, 0, count - 1);
        endInsertRows();
    }
}

void TablesOutlineModel::clearSchemaLoadStates()
{
    // Every table falls back to the loading row at once, so a reset replaces the notices for
    // single rows.
    beginResetModel();
    m_schemaLoadStates.clear();
    endResetModel();
}

bool TablesOutlineModel::canExpandTable(const Row &row) const
{
    // A row in the table list can still carry the type of a function or procedure, and such a row
    // has no columns to open.
    return row.kind() == Row::Kind::table && !m_documentStore && row.type() != QLatin1String("function")
           && row.type() != QLatin1String("procedure");
}

Row TablesOutlineModel::topLevelRow(int row) const
{
    // The functions group sits directly after the last table: with 5 tables it is row 5. Larger
    // rows also give the group, so callers check the range.
    return row < m_tables.size() ? m_tables.at(row) : Row::functionsGroup();
}

int TablesOutlineModel::childCount(const Row &parent) const
{
    switch (parent.kind()) {
    case Row::Kind::table: {
        const auto state = m_schemaLoadStates.constFind(parent.tableKey());
        if (state != m_schemaLoadStates.constEnd() && state->kind() == SchemaLoadState::Kind::loaded
            && !state->columns().isEmpty())
            return int(state->columns().size());
        // A table that is loading, failed, loaded without columns or not yet requested shows one
        // status row.
        return 1;
    }
    case Row::Kind::functionsGroup:
        return int(m_functions.size());
    default:
        return 0;
    }
}

Row TablesOutlineModel::childRow(const Row &parent, int row) const
{
    if (parent.kind() == Row::Kind::functionsGroup)
        return m_functions.value(row);
    const QString key = parent.tableKey();
    const auto state = m_schemaLoadStates.constFind(key);
    // No stored state reads as loading, so a table opened before its request is recorded already
    // shows the right text.
    if (state == m_schemaLoadStates.constEnd() || state->kind() == SchemaLoadState::Kind::loading)
        return Row::columnStatus(key, tr("Loading columns"));
    if (state->kind() == SchemaLoadState::Kind::failed)
        return Row::columnStatus(key, tr("Unable to load columns"));
    if (state->columns().isEmpty())
        return Row::columnStatus(key, tr("No columns"));
    const DatabaseSchemaInfo &column = state->columns().at(row);
    return Row::column(key, column.columnName, column.formatType.isEmpty() ? column.dataType : column.formatType,
                       columnSymbolName(column));
}

QString TablesOutlineModel::columnSymbolName(const DatabaseSchemaInfo &column)
{
    const auto has = [&column](ConstraintType type) {
        return std::any_of(column.constraints.begin(), column.constraints.end(),
                           [type](const ConstraintInfo &constraint) { return constraint.type == type; });
    };
    // The primary key is tested first, so a column that is both primary and foreign key gets the
    // key symbol.
    if (has(ConstraintType::primaryKey))
        return QStringLiteral("key.fill");
    if (has(ConstraintType::foreignKey))
        return QStringLiteral("link");
    return columnTypeSymbolName(column.formatType.isEmpty() ? column.dataType : column.formatType).symbolName;
}

Row TablesOutlineModel::rowAt(const QModelIndex &index) const
{
    // The invisible root has no row of its own and answers as the functions group, as it does in
    // kindAt.
    if (!index.isValid())
        return Row::functionsGroup();
    if (isTopLevel(index))
        return topLevelRow(index.row());
    return childRow(topLevelRow(int(index.internalId() - 1)), index.row());
}

Row::Kind TablesOutlineModel::kindAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return Row::Kind::functionsGroup;
    if (isTopLevel(index))
        return index.row() < m_tables.size() ? Row::Kind::table : Row::Kind::functionsGroup;
    // Undoes childId: id 3 belongs to the table at row 2. A parent past the tables can only be the
    // functions group.
    const int parent = int(index.internalId() - 1);
    if (parent >= m_tables.size())
        return Row::Kind::function;
    const auto state = m_schemaLoadStates.constFind(m_tables.at(parent).tableKey());
    const bool columns = state != m_schemaLoadStates.constEnd() && state->kind() == SchemaLoadState::Kind::loaded
                         && !state->columns().isEmpty();
    return columns ? Row::Kind::column : Row::Kind::columnStatus;
}

QModelIndex TablesOutlineModel::indexOf(const Row &row) const
{
    switch (row.kind()) {
    case Row::Kind::table: {
        // Compares name, schema and type, so a table whose type changed is not found.
        const qsizetype at = m_tables.indexOf(row);
        return at < 0 ? QModelIndex() : index(int(at), 0);
    }
    case Row::Kind::functionsGroup:
        return m_functions.isEmpty() ? QModelIndex() : index(int(m_tables.size()), 0);
    case Row::Kind::function: {
        const qsizetype at = m_functions.indexOf(row);
        return at < 0 ? QModelIndex() : index(int(at), 0, index(int(m_tables.size()), 0));
    }
    case Row::Kind::column:
    case Row::Kind::columnStatus:
        for (int t = 0; t < m_tables.size(); ++t) {
            if (m_tables.at(t).tableKey() != row.tableKey())
                continue;
            const QModelIndex parent = index(t, 0);
            // Rebuilds each child and compares it whole. A row kept from an earlier state, such as
            // a loading row after the columns arrived, gives an invalid index. With duplicate keys
            // the first match wins.
            for (int c = 0; c < childCount(m_tables.at(t)); ++c)
                if (childRow(m_tables.at(t), c) == row)
                    return index(c, 0, parent);
        }
        return {};
    }
    return {};
}

QModelIndex TablesOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // Children have none of their own, so the tree stops at two levels.
    if (!isTopLevel(parent) || row >= childCount(topLevelRow(parent.row())))
        return {};
    return createIndex(row, 0, childId(parent.row()));
}

QModelIndex TablesOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || isTopLevel(child))
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TablesOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_tables.size()) + (m_functions.isEmpty() ? 0 : 1);
    if (!isTopLevel(parent) || parent.column() != 0)
        return 0;
    return childCount(topLevelRow(parent.row()));
}

int TablesOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TablesOutlineModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    if (!isTopLevel(parent))
        return false;
    // Decided without looking at the loading state, so a table can be opened before its columns
    // are there. The group exists only when there are functions, so it always has children.
    return parent.row() >= m_tables.size() || canExpandTable(m_tables.at(parent.row()));
}

QVariant TablesOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Kind and expandability are answered before rowAt, which spares building a row for them.
    if (role == RowKindRole)
        return int(kindAt(index));
    if (role == ExpandableRole)
        return hasChildren(index);
    const Row row = rowAt(index);
    switch (role) {
    case Qt::DisplayRole:
        if (const auto *status = row.as<Row::ColumnStatus>())
            return status->title;
        if (row.kind() == Row::Kind::functionsGroup)
            return tr("Functions");
        return row.name();
    case RowRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}

Qt::ItemFlags TablesOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Row::Kind kind = kindAt(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Columns, status rows and the group stay enabled but cannot be selected.
    if (kind == Row::Kind::table || kind == Row::Kind::function)
        flags |= Qt::ItemIsSelectable;
    return flags;
}
