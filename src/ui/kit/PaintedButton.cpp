#include "ui/kit/PaintedButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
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
    painter.save();
    paintButton(painter, dark);
    painter.restore();
    if (hasFocus())
        paintFocusRing(painter, focusRingPath(), dark);
}

QPainterPath PaintedButton::focusRingPath() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), focusRingRadius, focusRingRadius);
    return path;
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void PaintedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void PaintedButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the base class's (press, then click on release); Return clicks at once. With a
    // modifier Return is some command's, not the button's.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && !event->isAutoRepeat() && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
