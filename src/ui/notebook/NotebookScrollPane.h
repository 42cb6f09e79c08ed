#pragma once

#include <QScrollArea>

#include <functional>

class NotificationCenter;
class QVBoxLayout;

// A notebook's scrolling content with its header on top, starting below the floating toolbar.
// It reports its vertical offset (never below 0) and holds its layout while the tab's charts are
// frozen for its own window.
class NotebookScrollPane : public QScrollArea {
    Q_OBJECT
public:
    NotebookScrollPane(QWidget *headerView, NotificationCenter &notifications, QWidget *parent = nullptr);

    QScrollArea *scrollView() { return this; }
    // The room left at the top for the toolbar.
    void setTopInset(int height);
    int topInset() const;
    bool isLayoutFrozen() const { return m_layoutFrozen; }
    // The content under the header.
    QVBoxLayout *bodyLayout() const { return m_body; }

    std::function<void(double)> onScrollOffsetChanged;

private:
    QWidget *m_spacer;
    QVBoxLayout *m_body;
    bool m_layoutFrozen = false;
};
