#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class NotificationCenter;
class DatabaseTab;

// The content view of a table tab; its table content is built the first time it is shown.
class LazyTableTabContainer : public QWidget {
    Q_OBJECT
public:
    // mount builds the tab's content inside the container, once, on the main-loop turn after the
    // first show.
    using Mount = std::function<void(DatabaseTab *tab, QWidget *container)>;
    LazyTableTabContainer(DatabaseTab *tab, Mount mount, NotificationCenter &notifications);
    DatabaseTab *tab() const { return m_tab; }
    bool hasMounted() const { return m_hasMounted; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationCenter &m_notifications;
    QPointer<DatabaseTab> m_tab;
    Mount m_mount;
    bool m_hasMounted = false;
};
