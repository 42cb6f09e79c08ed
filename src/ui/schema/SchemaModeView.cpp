#include "ui/schema/SchemaModeView.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

SchemaModeView::SchemaModeView(const std::optional<DatabaseSchemaResult> &schema,
                               const std::optional<QList<DatabaseIndexInfo>> &indexes, const QString &tableName,
                               const std::optional<QString> &schemaName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SchemaModeView"));
    Q_UNUSED(tableName);
    Q_UNUSED(schemaName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_columns = new QTableWidget(splitter);
    m_columns->setColumnCount(4);
    m_columns->setHorizontalHeaderLabels({tr("Column"), tr("Type"), tr("Nullable"), tr("Default")});
    m_columns->horizontalHeader()->setStretchLastSection(true);
    m_columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (schema) {
        m_columns->setRowCount(int(schema->columns.size()));
        for (int i = 0; i < schema->columns.size(); ++i) {
            const DatabaseSchemaInfo &column = schema->columns[i];
            m_columns->setItem(i, 0, new QTableWidgetItem(column.columnName));
            m_columns->setItem(i, 1, new QTableWidgetItem(column.dataType));
            m_columns->setItem(i, 2, new QTableWidgetItem(column.isNullable));
            m_columns->setItem(i, 3, new QTableWidgetItem(column.columnDefault.value_or(QString())));
        }
    }
    m_indexes = new QTableWidget(splitter);
    m_indexes->setColumnCount(2);
    m_indexes->setHorizontalHeaderLabels({tr("Index"), tr("Columns")});
    m_indexes->horizontalHeader()->setStretchLastSection(true);
    m_indexes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (indexes) {
        m_indexes->setRowCount(int(indexes->size()));
        for (int i = 0; i < indexes->size(); ++i) {
            m_indexes->setItem(i, 0, new QTableWidgetItem(indexes->at(i).name));
            m_indexes->setItem(i, 1, new QTableWidgetItem(indexes->at(i).columns.join(QStringLiteral(", "))));
        }
    }
    splitter->setStretchFactor(0, 6);
    splitter->setStretchFactor(1, 4);
    layout->addWidget(splitter);
}
