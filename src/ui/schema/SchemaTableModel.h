#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/schema/SchemaGridModel.h"

// The columns grid's cells: "#" and Constraints read-only, Name and Default text cells, Type a
// choice of the engine's types, Null a checkbox.
class SchemaTableModel : public SchemaGridModel<DatabaseSchemaInfo> {
    Q_OBJECT
public:
    enum Column { number, name, type, defaultValue, nullable, constraints, columnCount };

    SchemaTableModel(SchemaModificationTracker *tracker, DatabaseType databaseType, QObject *parent = nullptr);

    static QList<DatabaseSchemaInfo> filteredColumns(const QList<DatabaseSchemaInfo> &columns, const QString &searchText);
    // "schema.table(column)" of a foreign key: only the first referenced column is shown.
    static QString foreignKeyText(const ConstraintInfo &constraint);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    QList<DatabaseSchemaInfo> filtered(const QList<DatabaseSchemaInfo> &records, const QString &searchText) const override;
    bool isEditableColumn(int column) const override;
    SchemaCellState cellState(const DatabaseSchemaInfo &record, int row, int column) const override;
    bool isCheckboxColumn(int column) const override { return column == nullable; }
    Qt::Alignment alignment(int column) const override;
    QVariant options(int column) const override { return column == type ? QVariant(m_typeOptions) : QVariant(); }
    bool commit(const DatabaseSchemaInfo &record, int column, const QVariant &value, SchemaModificationTracker &tracker) override;
    void trackDeletion(SchemaModificationTracker &tracker, const DatabaseSchemaInfo &record) override;

private:
    QStringList m_typeOptions;
};
