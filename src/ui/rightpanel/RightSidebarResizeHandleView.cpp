/*
 * Turns mouse events on a narrow strip into horizontal distances for onDrag and a closing
 * onDragEnd. A left press starts the drag, each move reports the step since the last one through
 * m_lastX, and the left release ends it. The hover and drag flags together decide whether the bar
 * is painted, so each change of them asks for a repaint.
 */
#include "ui/rightpanel/RightSidebarResizeHandleView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

RightSidebarResizeHandleView::RightSidebarResizeHandleView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RightSidebarResizeHandleView"));
    setFixedWidth(handleWidth);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
}

QRectF RightSidebarResizeHandleView::barRect(const QSizeF &size)
{
    // With the handle's width of 6 the bar starts at (6 - 2) / 2 = 2 and covers 2 to 4.
    return QRectF((size.width() - 2) / 2, 0, 2, size.height());
}

void RightSidebarResizeHandleView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    update();
}

void RightSidebarResizeHandleView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    update();
}

void RightSidebarResizeHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_isDragging = true;
    m_lastX = event->scenePosition().x();
    update();
}

void RightSidebarResizeHandleView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDragging)
        return QWidget::mouseMoveEvent(event);
    // Window coordinates: the handle itself moves while the sidebar widens.
    const double x = event->scenePosition().x();
    const double distance = x - m_lastX;
    // Stored before the callback, so each step is counted once.
    m_lastX = x;
    if (onDrag)
        onDrag(distance);
}

void RightSidebarResizeHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_isDragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_isDragging = false;
    // Worked out from the release point, as the pointer may have left the handle during the drag.
    m_isHovering = rect().contains(event->position().toPoint());
    update();
    if (onDragEnd)
        onDragEnd();
}

void RightSidebarResizeHandleView::paintEvent(QPaintEvent *)
{
    if (!m_isHovering && !m_isDragging)
        return;
    QPainter painter(this);
    painter.fillRect(barRect(size()), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
}
