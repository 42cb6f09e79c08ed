/*
 * Wraps a content widget in a popup frame, places it beside its trigger and reports once when it
 * goes away. The frame deletes itself on close, together with the content that its layout has
 * taken in, so callers must not keep plain pointers to either.
 */
#include "ui/sidebar/SidebarPopover.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SidebarPopover::SidebarPopover(QWidget *content, QWidget *trigger, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_content(content), m_trigger(trigger)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // A screen reader reads a popover as a window of its own, by its content's title.
    setWindowTitle(content->windowTitle());
    auto *layout = new QVBoxLayout(this);
    // Leaves one pixel around the content for the border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
}

void SidebarPopover::showRelativeTo(Edge edge)
{
    // The size has to be settled first, since the lower placement centres by width(). A popover
    // 200 wide under a trigger at x 100, 40 wide, lands at 119 - 100 = 19.
    adjustSize();
    if (m_trigger) {
        const QRect bounds(m_trigger->mapToGlobal(QPoint(0, 0)), m_trigger->size());
        const QPoint at = edge == Edge::right ? QPoint(bounds.right() + 8, bounds.top())
                                              : QPoint(bounds.center().x() - width() / 2, bounds.bottom() + 6);
        move(at);
    }
    show();
    m_content->setFocus(Qt::PopupFocusReason);
}

void SidebarPopover::mousePressEvent(QMouseEvent *event)
{
    // The press that closes the popover on its own trigger is not handed on to the trigger.
    if (!rect().contains(event->position().toPoint()) && m_trigger
        && QRect(m_trigger->mapToGlobal(QPoint(0, 0)), m_trigger->size()).contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}

void SidebarPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // The callback is emptied before it runs, so a second hide, or one caused by the callback
    // itself, does not notify again.
    if (auto notify = std::exchange(onWillClose, nullptr))
        notify();
}

void SidebarPopover::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 1));
    painter.setBrush(SystemColors::color(SystemColor::windowBackground, dark));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
