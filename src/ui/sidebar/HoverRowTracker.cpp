#include "ui/sidebar/HoverRowTracker.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

HoverRowTracker::HoverRowTracker(QAbstractItemView *view) : QObject(view), m_view(view)
{
    globalPointer = [] { return QCursor::pos(); };
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &HoverRowTracker::resync);
}

bool HoverRowTracker::isHovered(const QModelIndex &index) const
{
    return m_hovered.isValid() && index.isValid() && m_hovered.row() == index.row()
           && m_hovered.parent() == index.parent();
}

void HoverRowTracker::resync()
{
    if (!m_view || !m_view->window()->isVisible()) {
        clear();
        return;
    }
    QWidget *viewport = m_view->viewport();
    const QPoint at = viewport->mapFromGlobal(globalPointer());
    setHovered(viewport->rect().contains(at) ? m_view->indexAt(at) : QModelIndex());
}

void HoverRowTracker::clear()
{
    setHovered(QModelIndex());
}

bool HoverRowTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            setHovered(m_view->viewport()->rect().contains(at) ? m_view->indexAt(at) : QModelIndex());
            break;
        }
        case QEvent::Enter:
            resync();
            break;
        case QEvent::Leave:
            clear();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverRowTracker::setHovered(const QModelIndex &index)
{
    const QModelIndex row = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
    if (row == QModelIndex(m_hovered))
        return;
    const QModelIndex previous = m_hovered;
    m_hovered = row;
    repaintRow(previous);
    repaintRow(row);
    emit hoveredIndexChanged(previous, row);
}

void HoverRowTracker::repaintRow(const QModelIndex &index)
{
    if (!m_view || !index.isValid())
        return;
    QRect rect = m_view->visualRect(index);
    rect.setLeft(0);
    rect.setRight(m_view->viewport()->width());
    m_view->viewport()->update(rect);
}
