#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"

#include <QWidget>

class NotificationCenter;
class IndexTableModel;
class QStackedLayout;
class SchemaGridTableView;
class SchemaModificationTracker;

// The indexes grid of schema mode: "#", Name, Type, Columns, Unique, Condition, Include and
// Comment of every index the host hands over, narrowed by the search text; "No indexes" when the
// table has none. Refresh and add requests go to the schema mode view of the same tab; adding an
// index never starts an edit.
class IndexTableView : public QWidget {
    Q_OBJECT
public:
    IndexTableView(SchemaModificationTracker *tracker, DatabaseType type, NotificationCenter &notifications,
                   QWidget *parent = nullptr);

    void setIndexes(const QList<DatabaseIndexInfo> &indexes);
    void setSearchText(const QString &searchText);

    SchemaGridTableView *tableView() const { return m_table; }
    IndexTableModel *model() const { return m_model; }
    bool showsPlaceholder() const;

signals:
    void refreshRequested();
    void addIndexRequested();

public slots:
    void reloadData();

private:
    void updatePlaceholder();

    IndexTableModel *m_model = nullptr;
    SchemaGridTableView *m_table = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
};
