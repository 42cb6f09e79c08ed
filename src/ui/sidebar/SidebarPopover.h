#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

// A transient popover: a popup frame beside its trigger that closes on a click outside or
// Escape. A press on the trigger closes it without reaching the trigger, so the trigger does not
// open it again. It takes its content's window title as its own.
class SidebarPopover : public QFrame {
    Q_OBJECT
public:
    enum class Edge { right, below };

    SidebarPopover(QWidget *content, QWidget *trigger, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Shows the popover against the trigger's bounds on that edge.
    void showRelativeTo(Edge edge);
    std::function<void()> onWillClose;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    QPointer<QWidget> m_trigger;
};
