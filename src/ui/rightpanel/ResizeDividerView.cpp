/*
 * Turns a left-button drag into a stream of horizontal distances for onDrag. Mouse moves only add
 * to m_pendingDelta; a timer that runs from press to release hands over the sum and clears it. The
 * release stops the timer and flushes once more, so the distances delivered add up to the whole
 * drag.
 */
#include "ui/rightpanel/ResizeDividerView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/RightSidebarResizeHandleView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

ResizeDividerView::ResizeDividerView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResizeDividerView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SizeHorCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(frameIntervalMs);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, &ResizeDividerView::flushPendingDelta);
}

bool ResizeDividerView::isFrameTimerRunning() const
{
    return m_frameTimer->isActive();
}

void ResizeDividerView::flushPendingDelta()
{
    // The sum is cleared before the callback runs, so a nested call cannot deliver it twice. Moves
    // of 3, 4 and -2 within one frame arrive as a single 5, and moves that cancel out are not
    // reported.
    const double total = m_pendingDelta;
    m_pendingDelta = 0;
    if (total == 0)
        return;
    if (onDrag)
        onDrag(total);
}

void ResizeDividerView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    update();
}

void ResizeDividerView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The bar stays while a drag runs; the release decides.
    if (!m_isDragging)
        m_isHovering = false;
    update();
}

void ResizeDividerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_isDragging = true;
    // Window coordinates are used because the divider may itself move as its owner resizes, which
    // would shift positions measured inside it.
    m_lastX = event->scenePosition().x();
    m_frameTimer->start();
    update();
}

void ResizeDividerView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDragging)
        return QWidget::mouseMoveEvent(event);
    const double x = event->scenePosition().x();
    m_pendingDelta += x - m_lastX;
    m_lastX = x;
}

void ResizeDividerView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button leaves the drag running.
    if (!m_isDragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_isDragging = false;
    m_frameTimer->stop();
    // What moved since the last frame still arrives.
    flushPendingDelta();
    // leaveEvent() keeps the hover flag during a drag, so a release outside has to clear it here.
    if (!rect().contains(event->position().toPoint()))
        m_isHovering = false;
    update();
}

void ResizeDividerView::paintEvent(QPaintEvent *)
{
    if (!m_isHovering && !m_isDragging)
        return;
    QPainter painter(this);
    painter.fillRect(RightSidebarResizeHandleView::barRect(size()),
                     SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
}
