#pragma once

#include "model/QueryResult.h"

#include <QWidget>

class TableCoordinator;
class QTableView;

// One result set of the query editor as a read-only grid: no sorting, editing or row callbacks.
class SQLResultGrid : public QWidget {
    Q_OBJECT
public:
    explicit SQLResultGrid(const QueryResult &result, QWidget *parent = nullptr);
    ~SQLResultGrid() override;
    QTableView *tableView() const;

private:
    TableCoordinator *m_coordinator;
};
