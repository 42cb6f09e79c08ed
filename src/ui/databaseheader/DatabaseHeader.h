#pragma once

#include <QPointer>
#include <QWidget>

class ConnectionInstance;
class QLabel;
class SidebarChromeButton;
class SidebarCollectionLoadCoordinator;
class SidebarViewModel;

// The database line of the sidebar's controls row: the connected database and schema, and the
// refresh button, which stops a running table-list load instead of starting another.
class DatabaseHeader : public QWidget {
    Q_OBJECT
public:
    DatabaseHeader(ConnectionInstance *instance, SidebarViewModel *viewModel, SidebarCollectionLoadCoordinator *collectionLoader,
                   QWidget *parent = nullptr);

    QLabel *databaseLabel() const { return m_database; }
    SidebarChromeButton *refreshButton() const { return m_refresh; }
    void refresh();

private:
    void update();

    QPointer<ConnectionInstance> m_instance;
    QPointer<SidebarCollectionLoadCoordinator> m_collectionLoader;
    QLabel *m_database;
    SidebarChromeButton *m_refresh;
};
