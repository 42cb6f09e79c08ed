#include "ui/grid/TableCoordinator.h"

#include "model/DatabaseTab.h"
#include "ui/kit/SystemColors.h"

#include <QHeaderView>
#include <QVBoxLayout>

void QueryResultTableModel::setResult(const std::optional<QueryResult> &result)
{
    beginResetModel();
    m_result = result;
    endResetModel();
}

void QueryResultTableModel::setHighlights(const QSet<QString> &fields, const QSet<int> &rows)
{
    m_highlightedFields = fields;
    m_highlightedRows = rows;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

int QueryResultTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_result ? 0 : int(m_result->rowCount());
}

int QueryResultTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_result ? 0 : int(m_result->columns().size());
}

QVariant QueryResultTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_result || !index.isValid())
        return {};
    // The columns are the store's first columns, in the same order.
    const qsizetype columnIndex = index.column();
    if (role == Qt::DisplayRole) {
        const std::optional<DatabaseValue> value = m_result->value(index.row(), columnIndex);
        return value ? value->description() : QStringLiteral("NULL");
    }
    if (role == Qt::ForegroundRole) {
        if (!m_result->value(index.row(), columnIndex))
            return SystemColors::current(SystemColor::tertiaryLabel);
    }
    const QString column = m_result->columns().value(index.column()).name;
    if (role == Qt::BackgroundRole && (m_highlightedRows.contains(index.row()) || m_highlightedFields.contains(column))) {
        QColor highlight = SystemColors::current(SystemColor::systemGreen);
        highlight.setAlphaF(0.18);
        return highlight;
    }
    return {};
}

QVariant QueryResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_result)
        return {};
    if (orientation == Qt::Horizontal)
        return m_result->columns().value(section).name;
    return section + 1;
}

TableCoordinator::TableCoordinator(const std::optional<QueryResult> &result,
                                   const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                   const QString &cacheNamespace, Callbacks callbacks, DatabaseTab *tab, QObject *parent)
    : QObject(parent), currentTab(tab), m_tableName(tableName), m_cacheNamespace(cacheNamespace),
      m_callbacks(std::move(callbacks)), m_schema(schema)
{
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("TableCoordinatorContainer"));
    m_model = new QueryResultTableModel(this);
    m_model->setResult(result);
}

TableCoordinator::~TableCoordinator()
{
    // The container belongs to the content area once placed; a grid not yet placed goes with us.
    if (m_container && !m_container->parent())
        delete m_container;
}

void TableCoordinator::setupScrollView()
{
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QTableView(m_container);
    m_tableView->setObjectName(QStringLiteral("CustomTableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_tableView);
}

void TableCoordinator::setupTableView()
{
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->verticalHeader()->setDefaultSectionSize(24);
    m_tableView->horizontalHeader()->setSectionsClickable(true);
    m_tableView->horizontalHeader()->setSortIndicatorShown(true);
    m_tableView->horizontalHeader()->setHighlightSections(false);
    connect(m_tableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (m_callbacks.onSort && m_model->result())
                    m_callbacks.onSort(m_model->result()->columns().value(section).name, order == Qt::AscendingOrder);
            });
    connect(m_tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_callbacks.onRowSelected)
                    return;
                if (!current.isValid() || !m_model->result() || current.row() >= m_model->result()->rowCount()) {
                    m_callbacks.onRowSelected(std::nullopt);
                    return;
                }
                m_callbacks.onRowSelected(m_model->result()->rows().at(current.row()));
            });
}

void TableCoordinator::updateData(const std::optional<QueryResult> &result,
                                  const std::optional<DatabaseSchemaResult> &schema)
{
    m_schema = schema;
    m_model->setResult(result);
    if (needsToSelectLastRow && m_tableView && m_model->rowCount() > 0) {
        m_tableView->selectRow(m_model->rowCount() - 1);
        needsToSelectLastRow = false;
    }
}

void TableCoordinator::updateHighlights(const QSet<QString> &fields, const QSet<int> &rows)
{
    if (fields == m_highlightedFields && rows == m_highlightedRows)
        return;
    m_highlightedFields = fields;
    m_highlightedRows = rows;
    m_model->setHighlights(fields, rows);
}
