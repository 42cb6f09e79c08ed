#pragma once

#include "model/DatabaseType.h"

#include <QList>
#include <QWidget>

#include <functional>

class StyledButton;

// What the workspace list shows while there is nothing at all: overlapping logo tiles of the
// kinds one can connect to, a title, one sentence and a "New Connection" button.
class WorkspaceEmptyState : public QWidget {
    Q_OBJECT
public:
    // PostgreSQL, MySQL, SQLite, MongoDB, Convex: the first tile lies on top.
    static QList<DatabaseType> defaultSupportedTypes();

    explicit WorkspaceEmptyState(QWidget *parent = nullptr);

    std::function<void()> onCreateConnection;
    StyledButton *newConnectionButton() const { return m_button; }

private:
    StyledButton *m_button = nullptr;
};
