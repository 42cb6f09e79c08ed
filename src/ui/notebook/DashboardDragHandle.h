#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

// The grip a card is dragged by. One press-drag-release becomes four callbacks, with global
// positions; the press grabs the mouse, so the drag is followed wherever the pointer goes. Another
// button, a wheel turn, a gesture or the grip leaving the screen cancels the drag exactly once.
class DashboardDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit DashboardDragHandle(QWidget *parent = nullptr);
    ~DashboardDragHandle() override;

    std::function<void(QPointF)> onDragBegan;
    std::function<void(QPointF)> onDragMoved;
    std::function<void(QPointF)> onDragEnded;
    std::function<void()> onDragCancelled;

    bool isDragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Leaves the dragging state: filter removed, cursor restored. False when no drag ran.
    bool finishDrag();

    bool m_dragging = false;
};
