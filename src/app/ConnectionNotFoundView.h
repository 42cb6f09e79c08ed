#pragma once

#include <QWidget>

class NotificationCenter;
class QLabel;

// Shown by a connection window whose connection instance is gone.
class ConnectionNotFoundView : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionNotFoundView(NotificationCenter &notifications, QWidget *parent = nullptr);

private:
    NotificationCenter &m_notifications;
    void applyColors();
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};
