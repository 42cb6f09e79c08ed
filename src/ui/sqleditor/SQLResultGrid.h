#pragma once

#include "model/QueryResult.h"

#include <QWidget>

class NotificationCenter;
class TableListViewController;
class QTableView;

// One result set of the query editor in the data grid, read-only: no sorting, editing or row callbacks.
class SQLResultGrid : public QWidget {
    Q_OBJECT
public:
    explicit SQLResultGrid(const QueryResult &result, NotificationCenter &notifications, QWidget *parent = nullptr);
    ~SQLResultGrid() override;
    QTableView *tableView() const;

private:
    TableListViewController *m_list;
};
