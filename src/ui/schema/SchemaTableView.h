#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"

#include <QWidget>

class NotificationCenter;
class SchemaGridTableView;
class SchemaModificationTracker;
class SchemaTableModel;

// The columns grid of schema mode: "#", Name, Type, Default, Null and Constraints of every column
// the host hands over, narrowed by the search text. Its cells record edits in the tab's tracker;
// refresh and add requests go to the schema mode view of the same tab.
class SchemaTableView : public QWidget {
    Q_OBJECT
public:
    SchemaTableView(SchemaModificationTracker *tracker, DatabaseType type, NotificationCenter &notifications,
                    QWidget *parent = nullptr);

    void setColumns(const QList<DatabaseSchemaInfo> &columns);
    void setSearchText(const QString &searchText);

    SchemaGridTableView *tableView() const { return m_table; }
    SchemaTableModel *model() const { return m_model; }

signals:
    void refreshRequested();
    void addColumnRequested();

public slots:
    // Rebuilds every visible cell from the rows and the tracker.
    void reloadData();
    // After an add: selects the last real row, scrolls to it and edits its Name one turn later.
    void editNameOfLastRow();

private:
    SchemaTableModel *m_model = nullptr;
    SchemaGridTableView *m_table = nullptr;
};
