#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

// Reports whether the pointer is over it.
class QuickLookHoverTrackingView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(bool)> onHoverChange;
    bool isHovered() const { return m_isHovered; }
    void refreshHoverState();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    bool m_isHovered = false;
};

// The grip at the editor's bottom-right corner: an arc of dots shown on hover; dragging it asks
// for a new content size (the controller clamps it). It sits above the text, so its corner
// resizes rather than selects.
class QuickLookResizeHandleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleSize = 28;

    explicit QuickLookResizeHandleView(QWidget *parent = nullptr);

    std::function<QSizeF()> currentSize;
    std::function<void()> onResizeStart;
    std::function<void(qreal, qreal)> onResize;
    std::function<void()> onResizeEnd;
    std::function<void(bool)> onDragStateChange;
    std::function<void(bool)> onHoverChange;
    qreal verticalResizeDirection = 1; // y grows downwards here: dragging down makes it taller
    bool isDragging() const { return m_dragStart.has_value(); }
    bool isGripVisible() const { return m_isGripVisible; }
    void setGripVisible(bool visible);
    qreal visualInset = 8;

    void beginResizeDrag(const QPointF &globalPosition);
    void continueResizeDrag(const QPointF &globalPosition);
    void endResizeDrag();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<QPointF> m_dragStart;
    QSizeF m_dragStartSize;
    bool m_isGripVisible = false;
};
