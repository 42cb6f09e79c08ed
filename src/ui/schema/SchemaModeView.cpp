#include "ui/schema/SchemaModeView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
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

QString DefinitionModeView::definitionFor(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName)
{
    QStringList lines;
    lines << QStringLiteral("CREATE TABLE %1 (").arg(tableName);
    if (schema) {
        QStringList columns;
        for (const DatabaseSchemaInfo &column : schema->columns) {
            QString line = QStringLiteral("    %1 %2").arg(column.columnName, column.dataType);
            if (column.isNullable == QLatin1String("NO"))
                line += QStringLiteral(" NOT NULL");
            if (column.columnDefault)
                line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
            columns << line;
        }
        lines << columns.join(QStringLiteral(",\n"));
    }
    lines << QStringLiteral(");");
    return lines.join(QLatin1Char('\n'));
}

DefinitionModeView::DefinitionModeView(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DefinitionModeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    m_text->setPlainText(definitionFor(schema, tableName));
    layout->addWidget(m_text);
}

QString DefinitionModeView::definitionText() const
{
    return m_text->toPlainText();
}
