/*
 * Wires a table view, its model and one delegate per kind of cell into the grid of columns.
 * Records and search text go down to the model; refresh and add requests go up as signals, while
 * delete requests go straight to the model. Delegates and model share the same tracker, so a
 * reload notification only has to rebuild cells and needs no new records.
 */
#include "ui/schema/SchemaTableView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/schema/SchemaCheckboxCellDelegate.h"
#include "ui/schema/SchemaDeletableCellDelegate.h"
#include "ui/schema/SchemaDropdownCellDelegate.h"
#include "ui/schema/SchemaEditableCellDelegate.h"
#include "ui/schema/SchemaGridTableView.h"
#include "ui/schema/SchemaTableModel.h"

#include <QTimer>
#include <QVBoxLayout>

SchemaTableView::SchemaTableView(SchemaModificationTracker *tracker, DatabaseType type,
                                 NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SchemaTableView"));
    m_model = new SchemaTableModel(tracker, type, this);
    m_table = new SchemaGridTableView(QStringLiteral("Add Column"), notifications, this);
    m_table->setModel(m_model);
    m_table->textColumns = {SchemaTableModel::name, SchemaTableModel::defaultValue};
    m_table->setColumnWidthRange(SchemaTableModel::number, 40, 40, 60);
    m_table->setColumnWidthRange(SchemaTableModel::name, 200, 100);
    m_table->setColumnWidthRange(SchemaTableModel::type, 150, 100);
    m_table->setColumnWidthRange(SchemaTableModel::defaultValue, 150, 100);
    m_table->setColumnWidthRange(SchemaTableModel::nullable, 50, 50);
    m_table->setColumnWidthRange(SchemaTableModel::constraints, 250, 100);

    // setItemDelegateForColumn doesn't take ownership, so the table is made the parent of each
    // delegate. The read-only and text delegates serve two columns each.
    auto *readOnly = new SchemaDeletableCellDelegate(m_table);
    auto *text = new SchemaEditableCellDelegate(tracker, notifications, m_table);
    m_table->setItemDelegateForColumn(SchemaTableModel::number, readOnly);
    m_table->setItemDelegateForColumn(SchemaTableModel::name, text);
    m_table->setItemDelegateForColumn(SchemaTableModel::type, new SchemaDropdownCellDelegate(tracker, m_table));
    m_table->setItemDelegateForColumn(SchemaTableModel::defaultValue, text);
    m_table->setItemDelegateForColumn(SchemaTableModel::nullable, new SchemaCheckboxCellDelegate(tracker, m_table));
    m_table->setItemDelegateForColumn(SchemaTableModel::constraints, readOnly);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_table, &SchemaGridTableView::refreshRequested, this, &SchemaTableView::refreshRequested);
    connect(m_table, &SchemaGridTableView::addRequested, this, &SchemaTableView::addColumnRequested);
    connect(m_table, &SchemaGridTableView::deleteRequested, m_model, &SchemaTableModel::deleteRows);
    // The row-stripe setting and the appearance reach every grid; nothing here starts an edit.
    notifications.observe(this, AppNotification::tableReloadData, [this](const QVariantMap &) { reloadData(); });
}

void SchemaTableView::setColumns(const QList<DatabaseSchemaInfo> &columns)
{
    m_model->setRecords(columns);
}

void SchemaTableView::setSearchText(const QString &searchText)
{
    m_model->setSearchText(searchText);
}

// Refreshes the model's cells first, then repaints the viewport, so drawing that isn't tied to
// cell data, such as row stripes, is renewed too.
void SchemaTableView::reloadData()
{
    m_model->refreshCells();
    m_table->viewport()->update();
}

void SchemaTableView::editNameOfLastRow()
{
    // Filler rows follow the real ones, so they are taken off the count: three records give a last
    // index of 2, and no records give -1, which ends the call.
    const int last = m_model->rowCount() - SchemaTableModel::fillerRowCount - 1;
    if (last < 0)
        return;
    m_table->scrollTo(m_model->index(last, SchemaTableModel::name));
    m_table->selectRowAlone(last);
    // One turn later, once the host's reload has settled.
    QTimer::singleShot(0, this, [this] {
        // The row is computed again because the rows may have changed in the meantime; if none are
        // left, no editor opens.
        const int row = m_model->rowCount() - SchemaTableModel::fillerRowCount - 1;
        if (row >= 0)
            m_table->editCell(row, SchemaTableModel::name);
    });
}
