#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/schema/SchemaGridModel.h"

// The indexes grid's cells: "#" read-only (green for a pending creation), Name, Columns,
// Condition, Include and Comment text cells, Type a choice of index types, Unique a checkbox.
class IndexTableModel : public SchemaGridModel<DatabaseIndexInfo> {
    Q_OBJECT
public:
    enum Column { number, name, type, columns, unique, condition, include, comment, columnCount };

    IndexTableModel(SchemaModificationTracker *tracker, DatabaseType databaseType, QObject *parent = nullptr);

    static QList<DatabaseIndexInfo> filteredIndexes(const QList<DatabaseIndexInfo> &indexes, const QString &searchText);

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QList<DatabaseIndexInfo> filtered(const QList<DatabaseIndexInfo> &records, const QString &searchText) const override;
    bool isEditableColumn(int column) const override { return column != number; }
    QVariant recordData(const DatabaseIndexInfo &record, int row, int column, int role) const override;
    bool commit(const DatabaseIndexInfo &record, int column, const QVariant &value, SchemaModificationTracker &tracker) override;
    void trackDeletion(SchemaModificationTracker &tracker, const DatabaseIndexInfo &record) override
    {
        tracker.trackIndexDeletion(record);
    }

private:
    DatabaseType m_databaseType;
};
