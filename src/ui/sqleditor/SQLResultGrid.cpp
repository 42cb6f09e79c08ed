#include "ui/sqleditor/SQLResultGrid.h"

#include "ui/grid/TableCoordinator.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

SQLResultGrid::SQLResultGrid(const QueryResult &result, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SQLResultGrid"));
    m_coordinator = new TableCoordinator(result, std::nullopt, QStringLiteral("SQL Query Result"),
                                         QUuid::createUuid().toString(QUuid::WithoutBraces), {}, nullptr, this);
    m_coordinator->setupScrollView();
    m_coordinator->setupTableView();
    QTableView *table = m_coordinator->tableView();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSortIndicatorShown(false);
    table->horizontalHeader()->setSectionsClickable(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_coordinator->containerView());
}

SQLResultGrid::~SQLResultGrid() = default;

QTableView *SQLResultGrid::tableView() const
{
    return m_coordinator->tableView();
}
