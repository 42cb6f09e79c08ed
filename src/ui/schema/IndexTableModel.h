/*
 * Describes the indexes grid to the generic grid model: its columns, how each is edited and where
 * changes go. The base class supplies the shared grid behaviour, and the overrides here add what
 * is specific to indexes.
 */
#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/schema/SchemaGridModel.h"

// The indexes grid's cells: "#" read-only (green for a pending creation), Name, Columns,
// Condition, Include and Comment text cells, Type a choice of index types, Unique a checkbox.
class IndexTableModel : public SchemaGridModel<DatabaseIndexInfo> {
    Q_OBJECT
public:
    // The order is the column order of the grid and has to match the titles in headerData().
    // columnCount must stay last: counting from 0 it comes out as 8, which the constructor passes
    // to the base class.
    enum Column { number, name, type, columns, unique, condition, include, comment, columnCount };

    IndexTableModel(SchemaModificationTracker *tracker, DatabaseType databaseType, QObject *parent = nullptr);

    // Static, so the search can be used without a model; filtered() forwards to it.
    static QList<DatabaseIndexInfo> filteredIndexes(const QList<DatabaseIndexInfo> &indexes, const QString &searchText);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    QList<DatabaseIndexInfo> filtered(const QList<DatabaseIndexInfo> &records, const QString &searchText) const override;
    bool isEditableColumn(int column) const override { return column != number; }
    SchemaCellState cellState(const DatabaseIndexInfo &record, int row, int column) const override;
    bool isCheckboxColumn(int column) const override { return column == unique; }
    Qt::Alignment alignment(int column) const override
    {
        return column == number ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    }
    // An invalid QVariant tells that a column has no list of choices.
    QVariant options(int column) const override { return column == type ? QVariant(m_typeOptions) : QVariant(); }
    bool commit(const DatabaseIndexInfo &record, int column, const QVariant &value, SchemaModificationTracker &tracker) override;
    // Records the deletion in the tracker and removes nothing from the model itself, so the row
    // can stay visible and be marked through isIndexDropped().
    void trackDeletion(SchemaModificationTracker &tracker, const DatabaseIndexInfo &record) override
    {
        tracker.trackIndexDeletion(record);
    }

private:
    // Filled once from the database type in the constructor, so a model serves one type for its
    // whole life.
    QStringList m_typeOptions;
};
