/*
 * Turns a press and drag on a thin bar into a stream of vertical deltas for a callback. A press
 * records the pointer's position and installs an application-wide event filter; each move reports
 * the distance since the last one. Every way a drag can end goes through endDrag, which clears the
 * flag and removes the filter, so the filter is installed only while a drag is under way.
 */
#include "ui/notebook/query/QuerySplitterView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

QuerySplitterView::QuerySplitterView(std::function<void(double)> onDrag, QWidget *parent)
    : QWidget(parent), m_onDrag(std::move(onDrag))
{
    setCursor(Qt::SizeVerCursor);
    setAccessibleName(tr("Resize editor"));
}

QuerySplitterView::~QuerySplitterView()
{
    // The application must not keep a filter pointing at a destroyed bar.
    endDrag();
}

void QuerySplitterView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_lastY = event->scenePosition().y();
    m_isDragging = true;
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void QuerySplitterView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDragging)
        return;
    // Window coordinates are used because the callback may move the bar itself, which would shift
    // positions measured from the bar. Going from y 300 to 290 reports +10.
    const double y = event->scenePosition().y();
    // Window y grows downward; the callback hears upward movement as positive.
    const double delta = m_lastY - y;
    m_lastY = y;
    if (m_onDrag && delta != 0)
        m_onDrag(delta);
}

void QuerySplitterView::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (m_isDragging)
        endDrag();
}

void QuerySplitterView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int y = height() / 2;
    painter.fillRect(QRect(0, y, width(), 1), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
}

void QuerySplitterView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_isDragging)
        endDrag();
}

bool QuerySplitterView::event(QEvent *event)
{
    // Leaving the window (reparented away or the window going) ends a drag under way.
    if (event->type() == QEvent::ParentAboutToChange && m_isDragging)
        endDrag();
    return QWidget::event(event);
}

bool QuerySplitterView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_isDragging) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // A release delivered to the bar itself is left to mouseReleaseEvent.
            if (watched != this && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                endDrag();
            break;
        case QEvent::Wheel:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
            endDrag();
            break;
        default:
            break;
        }
    }
    // The event still reaches its own target.
    return false;
}

// May be called with no drag under way, as the destructor does; it then changes nothing.
void QuerySplitterView::endDrag()
{
    m_isDragging = false;
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}
