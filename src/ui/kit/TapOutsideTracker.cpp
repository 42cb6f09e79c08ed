/*
 * Installs a filter on the application object, narrows the events it sees to left or right presses
 * in the view's own window, and runs the action when the press lies outside the view's rectangle.
 */
#include "ui/kit/TapOutsideTracker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TapOutsideTracker::TapOutsideTracker(QWidget *view, std::function<void()> action)
    : QObject(view), m_view(view), m_action(std::move(action))
{
    qApp->installEventFilter(this);
}

bool TapOutsideTracker::eventFilter(QObject *watched, QEvent *event)
{
    // The QPointer reads null once the view is destroyed, so this test also guards the calls on it
    // below.
    if (event->type() != QEvent::MouseButtonPress || !m_view || !m_view->isVisible())
        return false;
    auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    if (press->timestamp() == m_lastPressTimestamp && press->globalPosition() == m_lastPressPosition)
        return false;
    // Same window only: the press's target widget, or the window it arrived at.
    QWidget *target = nullptr;
    if (watched->isWidgetType())
        target = static_cast<QWidget *>(watched)->window();
    else if (auto *window = qobject_cast<QWindow *>(watched))
        target = m_view->window()->windowHandle() == window ? m_view->window() : nullptr;
    if (!target || target != m_view->window())
        return false;
    // Recorded before the action runs, and for presses inside the view too, so further deliveries
    // of this press stop at the comparison above.
    m_lastPressTimestamp = press->timestamp();
    m_lastPressPosition = press->globalPosition();
    const QPointF local = m_view->mapFromGlobal(press->globalPosition());
    if (!QRectF(m_view->rect()).contains(local) && m_action)
        m_action();
    return false;
}
