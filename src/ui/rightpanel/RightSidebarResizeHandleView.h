#pragma once

#include <QWidget>

#include <functional>

// The 6-pixel drag handle on the right sidebar's leading edge: it reports every pointer move of a
// drag at once, and the end of the drag. It draws a centred 2-pixel separator bar only while
// hovered or dragged.
class RightSidebarResizeHandleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 6;

    explicit RightSidebarResizeHandleView(QWidget *parent = nullptr);

    // The pointer's horizontal move since the previous event, positive to the right.
    std::function<void(double)> onDrag;
    std::function<void()> onDragEnd;

    bool isDragging() const { return m_isDragging; }
    bool isHovering() const { return m_isHovering; }
    // Where the bar is drawn while it shows.
    static QRectF barRect(const QSizeF &size);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isDragging = false;
    bool m_isHovering = false;
    double m_lastX = 0;
};
