#pragma once

#include "ui/kit/ViewEnvironment.h"

#include <QWidget>

class ObjectStore;
class QLabel;
class QListWidget;

// The home screen: a heading and the saved connections, newest first. The workspace list,
// search, sorting and recents come with the home screen's own work.
class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }
    QListWidget *connectionList() const { return m_list; }
    void reload();

private:
    ObjectStore *modelContainer() const;
    void applyColors();

    ViewEnvironment m_environment;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QListWidget *m_list = nullptr;
};
