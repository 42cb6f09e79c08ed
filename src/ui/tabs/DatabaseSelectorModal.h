#pragma once

#include "model/DatabaseDriver.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class DatabaseService;
class QLabel;
class QListWidget;
class QPushButton;

// The sheet that lists a server's databases. It only calls its callbacks and never closes itself.
class DatabaseSelectorModal : public QWidget {
    Q_OBJECT
public:
    DatabaseSelectorModal(DatabaseService *databaseService, DatabaseType databaseType, QWidget *parent = nullptr);

    std::function<void(const DatabaseWrapper &)> onSelection;
    std::function<void()> onCreateNew;
    std::function<void()> onCancel;

    QListWidget *list() const { return m_list; }
    bool isLoading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    void chooseCurrent();

private:
    QCoro::Task<> load();

    QPointer<DatabaseService> m_databaseService;
    QList<DatabaseWrapper> m_databases;
    QListWidget *m_list;
    QLabel *m_status;
    bool m_loading = true;
    QString m_loadError;
};
