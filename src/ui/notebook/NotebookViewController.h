#pragma once

#include <QWidget>

class NotificationCenter;
class NotebookDataController;
class QLabel;

// The root view of a notebook window; its header, toolbar and blocks come with the notebook's own work.
class NotebookViewController : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the data controller.
    explicit NotebookViewController(NotebookDataController *dataController, NotificationCenter &notifications,
                                    QWidget *parent = nullptr);
    NotebookDataController *dataController() const { return m_dataController; }

private:
    NotificationCenter &m_notifications;
    void applyColors();
    NotebookDataController *m_dataController;
    QLabel *m_title = nullptr;
};
