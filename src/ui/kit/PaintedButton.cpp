/*
 * Draws a button in two layers, the look and then the focus ring, and keeps one hover state from
 * two inputs: the pointer and the forced hover. Whatever changes an input ends in updateHover(),
 * which hands the result to the virtual setHovering(). Clicks come from a press, from Return, or
 * from the base class.
 */
#include "ui/kit/PaintedButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal focusRingRadius = 6;

} // namespace

PaintedButton::PaintedButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

void PaintedButton::paintFocusRing(QPainter &painter, const QPainterPath &ring, bool dark)
{
    // An empty path is how a look declines the ring.
    if (ring.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 2));
    painter.drawPath(ring);
    painter.restore();
}

void PaintedButton::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    // Whatever paintButton() leaves on the painter, such as a lowered opacity or a clip, must not
    // reach the focus ring.
    painter.save();
    paintButton(painter, dark);
    painter.restore();
    if (hasFocus())
        paintFocusRing(painter, focusRingPath(), dark);
}

QPainterPath PaintedButton::focusRingPath() const
{
    QPainterPath path;
    // The ring's pen is 2 wide and centred on this path, so an inset of 1 keeps the whole stroke
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), focusRingRadius, focusRingRadius);
    return path;
}

void PaintedButton::setForceHover(bool forceHover)
{
    if (forceHover == m_forceHover)
        return;
    m_forceHover = forceHover;
    updateHover();
}

void PaintedButton::refreshHoverState()
{
    m_pointerOver = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    updateHover();
}

void PaintedButton::updateHover()
{
    setHovering((m_pointerOver && acceptsHover()) || m_forceHover);
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_pointerOver = true;
    updateHover();
}

void PaintedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_pointerOver = false;
    updateHover();
}

void PaintedButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    // No leave event comes to a button that is hidden under the pointer.
    m_pointerOver = false;
    updateHover();
}

void PaintedButton::setHovering(bool hovering)
{
    // updateHover() calls this even when the outcome is the same; the test spares the repaint.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void PaintedButton::mousePressEvent(QMouseEvent *event)
{
    // The base class never sees this press, so the button is not left down. click() itself does
    // nothing on a disabled button.
    if (m_firesOnPress && event->button() == Qt::LeftButton) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void PaintedButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The press has fired already.
    if (m_firesOnPress && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the base class's (press, then click on release); Return clicks at once. With a
    // modifier Return is some command's, not the button's.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The keypad's Enter carries KeypadModifier, which is masked out above so that it counts as
    // plain. Skipping auto-repeat makes a held key click once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && !event->isAutoRepeat() && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
