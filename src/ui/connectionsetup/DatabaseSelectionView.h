#pragma once

#include "model/DatabaseType.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class IconButton;
class UserDefaults;

// The first page of a new connection: the kinds to connect to, grouped under "Database" and
// "Platforms", and the Docker discovery switch ("containerSyncEnabled").
class DatabaseSelectionView : public QWidget {
    Q_OBJECT
public:
    DatabaseSelectionView(UserDefaults *defaults, QWidget *parent = nullptr);

    // The kinds offered, in their groups' order (Supabase is never offered).
    static QList<std::pair<QString, QList<DatabaseType>>> kindGroups();
    static QString iconAsset(DatabaseType type);

    std::function<void(DatabaseType)> onSelect;
    std::function<void()> onDismiss;

    QCheckBox *dockerToggle() const { return m_docker; }
    IconButton *closeButton() const { return m_close; }

private:
    UserDefaults *m_defaults;
    QCheckBox *m_docker = nullptr;
    IconButton *m_close;
};
