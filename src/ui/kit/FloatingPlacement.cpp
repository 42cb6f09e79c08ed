/*
 * Watches the floating widget through an event filter and, on a layout request or show, passes its
 * current size hint to the stored rule.
 */
#include "ui/kit/FloatingPlacement.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

FloatingPlacement::FloatingPlacement(QWidget *floating, FrameRule frame)
    : QObject(floating), m_floating(floating), m_frame(std::move(frame))
{
    floating->installEventFilter(this);
}

void FloatingPlacement::place()
{
    m_floating->setGeometry(m_frame(m_floating->sizeHint()));
}

QRect FloatingPlacement::bottomCentred(const QSize &sizeHint, const QRect &area, int bottomPadding)
{
    // Only the width is limited: a 300 by 40 hint in a 200 by 100 area at the origin, with padding
    // 10, gives x 0, y 50, 200 by 40.
    const int width = std::min(sizeHint.width(), area.width());
    return QRect(area.x() + (area.width() - width) / 2, area.y() + area.height() - bottomPadding - sizeHint.height(),
                 width, sizeHint.height());
}

bool FloatingPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // A layout asks for a new size with LayoutRequest: the hint it reads is already the new one.
    if (watched == m_floating && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        place();
    return QObject::eventFilter(watched, event);
}
