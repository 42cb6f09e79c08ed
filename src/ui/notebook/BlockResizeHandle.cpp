/*
 * Turns mouse moves and arrow keys into size deltas along one axis, and fades a small bar in and
 * out. Both kinds of input follow the same sequence: onDragStateChanged(true), then m_onDrag, then
 * onDragStateChanged(false). Hover, drag and keyboard focus can each keep the bar visible, so the
 * leave and focus-out handlers check the other two before they fade it.
 */
#include "ui/notebook/BlockResizeHandle.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

BlockResizeHandle::BlockResizeHandle(std::function<void(double)> onDrag, Axis axis, QWidget *parent)
    : QWidget(parent), m_onDrag(std::move(onDrag)), m_axis(axis), m_fade(new QVariantAnimation(this))
{
    setCursor(axis == Axis::height ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(this, QAccessible::Slider);
    setAccessibleName(axis == Axis::height ? tr("Resize height") : tr("Resize width"));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

void BlockResizeHandle::fadeTo(double opacity)
{
    // The new fade starts from the current opacity, so turning back halfway doesn't make the bar
    // jump. Stopping first also keeps an old fade from overwriting a value set directly below.
    m_fade->stop();
    m_fade->setDuration(InterfaceEnvironment::motionDuration(this, 150, 0));
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    if (m_fade->duration() == 0 || !isVisible()) {
        m_opacity = opacity;
        update();
        return;
    }
    m_fade->start();
}

double BlockResizeHandle::position(const QPointF &global) const
{
    // Global coordinates stay steady when the resize moves the handle itself; local ones would
    // shift with it and distort the deltas.
    return m_axis == Axis::height ? global.y() : global.x();
}

void BlockResizeHandle::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::current(SystemColor::separator, this));
    const QSizeF bar = m_axis == Axis::height ? QSizeF(32, 3) : QSizeF(3, 32);
    QRectF indicator(QPointF(), bar);
    indicator.moveCenter(QRectF(rect()).center());
    painter.drawRoundedRect(indicator, 1.5, 1.5);
}

void BlockResizeHandle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    fadeTo(1);
}

void BlockResizeHandle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_dragging && !hasFocus())
        fadeTo(0);
}

void BlockResizeHandle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_last = position(event->globalPosition());
    m_dragging = true;
    if (onDragStateChanged)
        onDragStateChanged(true);
}

void BlockResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging)
        return;
    // Screen y grows downward, so a downward move is already a positive (taller) delta.
    const double now = position(event->globalPosition());
    const double delta = now - m_last;
    // Each delta counts from the previous event, not from the press: positions 100, 104 and 110
    // report 4 and 6. An owner has to add them up.
    m_last = now;
    if (m_onDrag)
        m_onDrag(delta);
}

void BlockResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Releasing another button leaves the drag running.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (onDragStateChanged)
        onDragStateChanged(false);
    // leaveEvent holds the fade back during a drag, so a release outside the handle makes up for
    // it here.
    if (!rect().contains(event->position().toPoint()))
        fadeTo(0);
}

void BlockResizeHandle::keyPressEvent(QKeyEvent *event)
{
    // Down and Up also work across the width, the keys a screen reader's slider actions send.
    const bool grow = event->key() == Qt::Key_Down || (m_axis == Axis::width && event->key() == Qt::Key_Right);
    const bool shrink = event->key() == Qt::Key_Up || (m_axis == Axis::width && event->key() == Qt::Key_Left);
    // Left and Right on a height handle count as neither, so they go to the base class like other
    // keys.
    if (!grow && !shrink) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key press is a whole drag of its own, so the owner saves after each one.
    if (onDragStateChanged)
        onDragStateChanged(true);
    if (m_onDrag)
        m_onDrag(grow ? 10 : -10);
    if (onDragStateChanged)
        onDragStateChanged(false);
}

void BlockResizeHandle::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    fadeTo(1);
}

void BlockResizeHandle::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!m_dragging && !underMouse())
        fadeTo(0);
}
