#pragma once

#include "model/SchemaTypes.h"

#include <QWidget>

#include <optional>

class QTableWidget;

// The schema editor of a table tab: its columns and indexes. Editing into pending modifications
// comes with the schema editors' own work.
class SchemaModeView : public QWidget {
    Q_OBJECT
public:
    SchemaModeView(const std::optional<DatabaseSchemaResult> &schema, const std::optional<QList<DatabaseIndexInfo>> &indexes,
                   const QString &tableName, const std::optional<QString> &schemaName, QWidget *parent = nullptr);
    QTableWidget *columnsTable() const { return m_columns; }
    QTableWidget *indexesTable() const { return m_indexes; }
    static constexpr double splitRatio = 0.6;

private:
    QTableWidget *m_columns = nullptr;
    QTableWidget *m_indexes = nullptr;
};
