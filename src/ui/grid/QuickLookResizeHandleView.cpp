/*
 * Supplies two pointer-driven widgets: one turns enter and leave events into a hover flag, the
 * other draws the resize grip and turns a mouse drag into size requests. The grip resizes nothing
 * itself: it reports through std::function members, and its owner applies the size. A drag runs
 * from press through moves to release, and m_dragStart holds a value for just that time.
 */
#include "ui/grid/QuickLookResizeHandleView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

void QuickLookHoverTrackingView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void QuickLookHoverTrackingView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void QuickLookHoverTrackingView::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    if (onHoverChange)
        onHoverChange(hovered);
}

// Asks for the cursor position directly, for moments when no enter or leave event has told the
// widget where the pointer is. A hidden widget counts as not hovered.
void QuickLookHoverTrackingView::refreshHoverState()
{
    setHovered(isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
}

QuickLookResizeHandleView::QuickLookResizeHandleView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QuickLookResizeHandleView"));
    setFixedSize(handleSize, handleSize);
    setCursor(Qt::SizeFDiagCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QuickLookResizeHandleView::setGripVisible(bool visible)
{
    if (visible == m_isGripVisible)
        return;
    m_isGripVisible = visible;
    update();
}

void QuickLookResizeHandleView::beginResizeDrag(const QPointF &globalPosition)
{
    // Set before the callbacks run, so a receiver that asks isDragging() already gets true.
    m_dragStart = globalPosition;
    m_dragStartSize = currentSize ? currentSize() : QSizeF();
    update();
    if (onDragStateChange)
        onDragStateChange(true);
    if (onResizeStart)
        onResizeStart();
}

// Measures from the press, not from the previous move, so clamping by the receiver builds up no
// drift. From 450 by 150, a pointer 30 right and 20 down of the press asks for 480 by 170. Global
// positions are needed because the handle itself moves during the drag.
void QuickLookResizeHandleView::continueResizeDrag(const QPointF &globalPosition)
{
    if (!m_dragStart)
        return;
    const qreal width = m_dragStartSize.width() + (globalPosition.x() - m_dragStart->x());
    const qreal height = m_dragStartSize.height() + (globalPosition.y() - m_dragStart->y()) * verticalResizeDirection;
    if (onResize)
        onResize(width, height);
}

void QuickLookResizeHandleView::endResizeDrag()
{
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    update();
    if (onDragStateChange)
        onDragStateChange(false);
    if (onResizeEnd)
        onResizeEnd();
    // The pointer may be let go outside the handle, so the owner's hover flag is cleared here too.
    if (!rect().contains(mapFromGlobal(QCursor::pos())) && onHoverChange)
        onHoverChange(false);
}

void QuickLookResizeHandleView::paintEvent(QPaintEvent *)
{
    if (!m_isGripVisible && !isDragging())
        return;
    // 21 dots on a quarter arc that follows the editor's rounded corner.
    const qreal cornerRadius = 10;
    const qreal dotDiameter = 2.75;
    const qreal r = qMax<qreal>(cornerRadius - 2, 3);
    const QPointF centre(width() - visualInset - cornerRadius, height() - visualInset - cornerRadius);
    const qreal k = isDragging() ? 0.45 : 1.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::color(NamedTint::gray, AppearanceService::isDarkFor(this)), 0.76));
    const qreal start = qDegreesToRadians(12.0);
    const qreal end = qDegreesToRadians(72.0);
    for (int i = 0; i <= 20; ++i) {
        const qreal t = i / 20.0;
        const qreal a = start + (end - start) * t;
        const QPointF dot(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        const qreal w = std::sin((1 - t) * M_PI / 2);
        // At rest k is 1 and each dot has radius 1.375. In a drag the dots taper: the last keeps
        // 1.375, while the first would shrink to about 0.62 and is held at 0.8.
        const qreal radius = qMax(dotDiameter * (1 - w * w * (1 - k)) * 0.5, 0.8);
        painter.drawEllipse(dot, radius, radius);
    }
}

void QuickLookResizeHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        beginResizeDrag(event->globalPosition());
    event->accept();
}

void QuickLookResizeHandleView::mouseMoveEvent(QMouseEvent *event)
{
    continueResizeDrag(event->globalPosition());
    event->accept();
}

void QuickLookResizeHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    endResizeDrag();
    event->accept();
}

void QuickLookResizeHandleView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (onHoverChange)
        onHoverChange(true);
}

void QuickLookResizeHandleView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onHoverChange)
        onHoverChange(false);
}
