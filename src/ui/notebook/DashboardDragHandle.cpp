/*
 * Turns a left press, its moves and its release into drag callbacks, and draws the grip. While
 * m_dragging is set, an application-wide event filter and an override cursor are in place.
 * Release, hiding and cancelling input all end the drag through finishDrag, which returns true
 * just once per drag, so only the first of them reports an end.
 */
#include "ui/notebook/DashboardDragHandle.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

DashboardDragHandle::DashboardDragHandle(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    // A grip for the mouse; the block menu moves a block by keyboard.
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(tr("Drag to reorder"));
    setFocusPolicy(Qt::NoFocus);
}

// A grip destroyed in mid-drag still has to restore the cursor, which would otherwise stay changed
// for the whole application. No callback runs here.
DashboardDragHandle::~DashboardDragHandle() { finishDrag(); }

void DashboardDragHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = std::min(width(), height());
    if (side <= 0)
        return;
    const QPixmap grip = SymbolImage::pixmap(QStringLiteral("line.3.horizontal"), side,
                                             SystemColors::current(SystemColor::tertiaryLabel, this), devicePixelRatioF());
    painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), grip);
}

void DashboardDragHandle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Override cursors stack, so a second press during a drag would push one that the single
    // restore in finishDrag doesn't remove.
    if (m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Wheel turns and gestures go to other widgets; the application filter sees them all.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    if (onDragBegan)
        onDragBegan(event->globalPosition());
}

void DashboardDragHandle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_dragging && (event->buttons() & Qt::LeftButton) && onDragMoved)
        onDragMoved(event->globalPosition());
}

void DashboardDragHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The button is tested first, so releasing another one doesn't end the drag. When onDragEnded
    // runs, isDragging is already false.
    if (event->button() != Qt::LeftButton || !finishDrag())
        return;
    if (onDragEnded)
        onDragEnded(event->globalPosition());
}

void DashboardDragHandle::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (finishDrag() && onDragCancelled)
        onDragCancelled();
}

bool DashboardDragHandle::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragging) {
        bool cancels = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            cancels = static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton;
            break;
        case QEvent::Wheel:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
            cancels = true;
            break;
        default:
            break;
        }
        // The event still reaches its own target: the click clicks, the wheel scrolls.
        if (cancels && finishDrag() && onDragCancelled)
            onDragCancelled();
    }
    return QObject::eventFilter(watched, event);
}

bool DashboardDragHandle::finishDrag()
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    // Undoes the two application-wide changes made in mousePressEvent; the check of m_dragging
    // above keeps them paired.
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    return true;
}
