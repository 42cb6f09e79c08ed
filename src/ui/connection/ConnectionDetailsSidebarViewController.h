#pragma once

#include "ui/kit/ViewEnvironment.h"

#include <QWidget>

class QLabel;

// The sidebar of a connection window. Its outline of databases, tables and collections comes with
// the sidebar's own work; here it names the connection.
class ConnectionDetailsSidebarViewController : public QWidget {
    Q_OBJECT
public:
    ConnectionDetailsSidebarViewController(const ViewEnvironment &environment, const QString &connectionName,
                                           QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }

private:
    void applyColors();

    ViewEnvironment m_environment;
    QLabel *m_title = nullptr;
    QLabel *m_placeholder = nullptr;
};
