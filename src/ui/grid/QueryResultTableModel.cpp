/*
 * Presents the coordinator's rows and columns to Qt's views and holds no data of its own, so each
 * answer reflects the coordinator's state at that moment. Rows from totalCount upwards are
 * padding: they count as rows but carry no data.
 */
#include "ui/grid/QueryResultTableModel.h"

#include "ui/grid/DataGridController.h"
#include "ui/grid/EnumCellView.h"
#include "ui/grid/TableDisplayCellView.h"

QueryResultTableModel::QueryResultTableModel(DataGridController *coordinator)
    : QAbstractTableModel(coordinator), m_coordinator(coordinator)
{
}

int QueryResultTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    if (parent.isValid())
        return 0;
    return m_coordinator->totalCount() + (m_coordinator->showPaddingRows() ? DataGridController::paddingRowCount : 0);
}

int QueryResultTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_coordinator->columnIdentifiers().size());
}

QVariant QueryResultTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_coordinator->totalCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_coordinator->displayPreview(index.row(), m_coordinator->columnIdentifiers().value(index.column()));
    case Qt::AccessibleTextRole:
        return spokenText(index.row(), index.column());
    default:
        return {};
    }
}

QString QueryResultTableModel::spokenText(int row, int column) const
{
    if (m_coordinator->isEnumColumn(m_coordinator->columnIdentifiers().value(column))) {
        // The cell view is a temporary that is never shown: the coordinator fills it as it would
        // for painting, and the spoken words come from the same state. A cell that cannot be
        // configured gives an empty string.
        EnumCellView cell;
        return m_coordinator->configureEnumCell(row, column, cell) ? cell.spokenTitle() : QString();
    }
    TableDisplayCellView cell;
    return m_coordinator->configureDisplayCell(row, column, cell) ? cell.spokenText() : QString();
}

QVariant QueryResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return m_coordinator->columnIdentifiers().value(section);
}

Qt::ItemFlags QueryResultTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_coordinator->totalCount())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
