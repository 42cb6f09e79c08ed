/*
 * A widget that paints a panel background and keeps one child page centred in it, at most 500
 * points wide; tearDown hides the widget at once, then passes the call on to the page.
 */
#pragma once

#include <QWidget>

class NotificationCenter;
class ConnectionInstance;
class EmptyStateViewController;

// The rounded panel around the "Open Quickly" page of a connection without tabs.
class EmptyDocumentStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyDocumentStateView(ConnectionInstance *instance, NotificationCenter &notifications,
                                    QWidget *parent = nullptr);
    EmptyStateViewController *emptyStateViewController() const { return m_emptyState; }
    void tearDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    NotificationCenter &m_notifications;
    EmptyStateViewController *m_emptyState = nullptr;
};
