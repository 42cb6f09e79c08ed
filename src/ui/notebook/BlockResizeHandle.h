#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// The grip along a block's bottom edge (or, for dashboard cards, its right edge): dragging it
// reports per-event deltas, positive for taller (downward) or wider (rightward). A short bar
// fades in under the pointer and stays through a drag. Arrow keys resize too, 10 points a press.
class BlockResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum class Axis { height, width };

    explicit BlockResizeHandle(std::function<void(double)> onDrag, Axis axis = Axis::height, QWidget *parent = nullptr);

    // Told true when a drag starts and false when it ends.
    std::function<void(bool)> onDragStateChanged;

    Axis axis() const { return m_axis; }
    bool isDragging() const { return m_dragging; }
    double indicatorOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fadeTo(double opacity);
    double position(const QPointF &global) const;

    std::function<void(double)> m_onDrag;
    Axis m_axis;
    bool m_dragging = false;
    double m_last = 0;
    double m_opacity = 0;
    QVariantAnimation *m_fade;
};
