/*
 * A flat, editable table model that joins the cell rules to Qt's delegates. Reading a cell works
 * out its state from the row's record and the tracker at that moment; writing one commits to the
 * tracker and leaves the row alone. The tracker's changed signal then makes views read the cells
 * again, which closes the loop. The tracker is borrowed and must outlive the model's use of it.
 */
#pragma once

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaGridRoles.h"

#include <QAbstractTableModel>

// A small columns grid for the cell delegates: Name, Default, Type, Nullable, every cell derived
// from the rows and the tracker through the cell rules, as the real grid does.
class SchemaCellTestModel : public QAbstractTableModel {
public:
    // The enumerators are the model's column numbers, so their order is the grid's order and
    // gridColumns has to equal their count.
    enum Column { name, defaultValue, type, nullable };
    static constexpr int gridColumns = 4;

    SchemaCellTestModel(QList<DatabaseSchemaInfo> rows, SchemaModificationTracker *tracker)
        : m_rows(std::move(rows)), m_tracker(tracker)
    {
        // Announces the whole grid as changed, since the signal's handler doesn't look at which
        // record was touched. The model is the context object, so the connection ends with it.
        connect(tracker, &SchemaModificationTracker::changed, this,
                [this] { emit dataChanged(index(0, 0), index(rowCount() - 1, gridColumns - 1)); });
    }

    // A valid parent gets 0 rows and 0 columns, as Qt expects of a table without children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : gridColumns; }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const DatabaseSchemaInfo &column = m_rows[index.row()];
        const SchemaCellState state = stateOf(column, index.column());
        switch (role) {
        case Qt::DisplayRole:
        // The editor gets the same text as the display, so it opens with a pending edit and not
        // with the loaded value.
        case Qt::EditRole:
            return state.text;
        case SchemaGridRole::Placeholder:
            return state.placeholder;
        case SchemaGridRole::IsModified:
            return state.isModified;
        case SchemaGridRole::IsNew:
            return state.isNew;
        case SchemaGridRole::IsMarkedForDeletion:
            return state.isMarkedForDeletion;
        case SchemaGridRole::IsLastColumn:
            return index.column() == gridColumns - 1;
        case SchemaGridRole::IsFillerRow:
            return false;
        case SchemaGridRole::Options:
            return schemaTypeOptions(DatabaseType::postgres);
        case SchemaGridRole::Checked:
            return state.checked;
        default:
            return {};
        }
    }

    // Hands the commit the record as it was loaded and emits nothing itself: repainting relies on
    // the tracker's signal. Roles other than EditRole are refused. The result is true even when
    // the commit recorded nothing, for example a value typed back unchanged.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const DatabaseSchemaInfo &column = m_rows[index.row()];
        switch (index.column()) {
        case Column::name:
            commitSchemaText(column, SchemaFieldType::name, value.toString(), m_tracker);
            break;
        case Column::defaultValue:
            commitSchemaText(column, SchemaFieldType::defaultValue, value.toString(), m_tracker);
            break;
        case Column::type:
            commitSchemaType(column, value.toString(), m_tracker);
            break;
        case Column::nullable:
            commitSchemaNullable(column, value.toBool(), m_tracker);
            break;
        }
        return true;
    }

private:
    SchemaCellState stateOf(const DatabaseSchemaInfo &column, int gridColumn) const
    {
        switch (gridColumn) {
        case Column::name:
            return schemaTextCellState(column, SchemaFieldType::name, m_tracker);
        case Column::defaultValue:
            return schemaTextCellState(column, SchemaFieldType::defaultValue, m_tracker);
        case Column::type:
            return schemaTypeCellState(column, m_tracker);
        // The nullable column, the one left over from the cases above.
        default:
            return schemaNullableCellState(column, m_tracker);
        }
    }

    // Stays as constructed; pending changes live in the tracker alone.
    QList<DatabaseSchemaInfo> m_rows;
    SchemaModificationTracker *m_tracker;
};

// One type text serves as both dataType and formatType. The remaining fields keep the struct's
// defaults, and a test sets what it needs on the result.
inline DatabaseSchemaInfo testColumn(qint64 position, const QString &name, const QString &type)
{
    DatabaseSchemaInfo column;
    column.ordinalPosition = position;
    column.columnName = name;
    column.dataType = column.formatType = type;
    return column;
}
