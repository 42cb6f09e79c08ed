#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class NotificationCenter;
class DatabaseTab;
class FloatingActionBar;
class TableDataSource;

// Binds a tab's floating bar to the tab and its table data and turns the bar's callbacks into
// data operations. A commit while a save of the same kind runs starts no second save. Its host
// places it (centred, bottomPadding above the content's bottom) whenever its size hint changes.
class FloatingBarContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int bottomPadding = 6;

    FloatingBarContainer(TableDataSource *dataController, DatabaseTab *tab, DatabaseType databaseType,
                         NotificationCenter &notifications, QWidget *parent = nullptr);

    FloatingActionBar *bar() const { return m_bar; }
    void playEntrance();

    void commitModifications();
    void commitSchemaModifications();

private:
    void refreshState();
    QCoro::Task<> runSave(bool schema);

    QPointer<TableDataSource> m_dataController;
    QPointer<DatabaseTab> m_tab;
    FloatingActionBar *m_bar = nullptr;
};
