#pragma once

#include <QPointer>
#include <QWidget>

class ConnectionInstance;
class QLabel;

// The "Open Quickly" start page of a connection without document tabs. The searchable list of
// tables comes with the tab bar's own work.
class EmptyStateViewController : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateViewController(ConnectionInstance *instance, QWidget *parent = nullptr);
    // Drops the page's key handling and observers before it is discarded.
    void tearDown();
    bool isTornDown() const { return m_tornDown; }

private:
    void applyColors();
    QPointer<ConnectionInstance> m_instance;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    bool m_tornDown = false;
};
