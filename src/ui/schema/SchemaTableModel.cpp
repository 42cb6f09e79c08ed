/*
 * Turns column records and the tracker's pending changes into grid cells, and cell edits back into
 * tracker entries. The overrides here answer the base model: cellState for what a cell shows,
 * commit for an edit, trackDeletion for a removal. Both cellState and commit branch by column and
 * pass the text, type and null columns to shared rule functions. The records arrive const and
 * aren't altered here.
 */
#include "ui/schema/SchemaTableModel.h"

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/CellPlaceholder.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaGridRoles.h"

namespace {

const QString nullPlaceholder = cellPlaceholderTexts(CellPlaceholder::null).drawn;

// Names the record field behind a text column; an empty result tells cellState and commit to try
// the other column kinds.
std::optional<SchemaFieldType> textField(int column)
{
    switch (column) {
    case SchemaTableModel::name:
        return SchemaFieldType::name;
    case SchemaTableModel::defaultValue:
        return SchemaFieldType::defaultValue;
    default:
        return std::nullopt;
    }
}

} // namespace

SchemaTableModel::SchemaTableModel(SchemaModificationTracker *tracker, DatabaseType databaseType, QObject *parent)
    : SchemaGridModel(tracker, columnCount, parent), m_typeOptions(schemaTypeOptions(databaseType))
{
}

// Keeps the order of the columns and matches name or data type, ignoring case: "INT" finds a
// column named "point" as well as one of type "integer".
QList<DatabaseSchemaInfo> SchemaTableModel::filteredColumns(const QList<DatabaseSchemaInfo> &columns, const QString &searchText)
{
    if (searchText.isEmpty())
        return columns;
    QList<DatabaseSchemaInfo> shown;
    for (const DatabaseSchemaInfo &column : columns)
        if (column.columnName.contains(searchText, Qt::CaseInsensitive) || column.dataType.contains(searchText, Qt::CaseInsensitive))
            shown.append(column);
    return shown;
}

// With schema "sales", table "orders" and columns "id" and "region" this gives "sales.orders(id)".
// A missing or empty schema or column part is left out, and no referenced table gives an empty
// text.
QString SchemaTableModel::foreignKeyText(const ConstraintInfo &constraint)
{
    if (!constraint.referencedTable)
        return {};
    QString text = *constraint.referencedTable;
    if (constraint.referencedSchema && !constraint.referencedSchema->isEmpty())
        text = *constraint.referencedSchema + QLatin1Char('.') + text;
    if (constraint.referencedColumns && !constraint.referencedColumns->isEmpty() && !constraint.referencedColumns->first().isEmpty())
        text += QLatin1Char('(') + constraint.referencedColumns->first() + QLatin1Char(')');
    return text;
}

QList<DatabaseSchemaInfo> SchemaTableModel::filtered(const QList<DatabaseSchemaInfo> &records, const QString &searchText) const
{
    return filteredColumns(records, searchText);
}

bool SchemaTableModel::isEditableColumn(int column) const
{
    return column != number && column != constraints;
}

void SchemaTableModel::trackDeletion(SchemaModificationTracker &tracker, const DatabaseSchemaInfo &record)
{
    tracker.trackColumnDeletion(record);
}

SchemaCellState SchemaTableModel::cellState(const DatabaseSchemaInfo &record, int row, int column) const
{
    const SchemaModificationTracker *tracker = this->tracker();
    if (const auto field = textField(column))
        return schemaTextCellState(record, *field, tracker);
    if (column == type)
        return schemaTypeCellState(record, tracker);
    if (column == nullable)
        return schemaNullableCellState(record, tracker);
    // "#" and Constraints carry no mark of a pending addition, only of a pending drop.
    SchemaCellState state;
    state.isMarkedForDeletion = tracker && tracker->isColumnDropped(record.columnName);
    if (column == number) {
        state.text = QString::number(row + 1);
    } else {
        state.placeholder = nullPlaceholder;
        // A column with several foreign keys shows the first; with none, no text is set here and
        // the cell has just the placeholder.
        if (const QList<ConstraintInfo> foreignKeys = record.foreignKeyConstraints(); !foreignKeys.isEmpty())
            state.text = foreignKeyText(foreignKeys.first());
    }
    return state;
}

Qt::Alignment SchemaTableModel::alignment(int column) const
{
    return column == number ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

// Returns false for "#" and Constraints, with nothing recorded. True means the value was handed to
// the matching rule function, not that it changed anything.
bool SchemaTableModel::commit(const DatabaseSchemaInfo &record, int column, const QVariant &value,
                              SchemaModificationTracker &tracker)
{
    if (const auto field = textField(column))
        commitSchemaText(record, *field, value.toString(), &tracker);
    else if (column == type)
        commitSchemaType(record, value.toString(), &tracker);
    else if (column == nullable)
        commitSchemaNullable(record, value.toBool(), &tracker);
    else
        return false;
    return true;
}

QVariant SchemaTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const QStringList titles{QStringLiteral("#"),       QStringLiteral("Name"), QStringLiteral("Type"),
                                    QStringLiteral("Default"), QStringLiteral("Null"), QStringLiteral("Constraints")};
    // A section outside the six titles gives an empty string instead of an out-of-range access.
    if (role == Qt::DisplayRole)
        return titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return section == number || section == nullable ? int(Qt::AlignHCenter | Qt::AlignVCenter)
                                                        : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
