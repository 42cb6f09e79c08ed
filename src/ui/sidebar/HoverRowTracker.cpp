/*
 * Keeps the one row of an item view that lies under the pointer and has it repainted when it
 * changes. Events on the viewport reach eventFilter and scrolling reaches resync; both paths end
 * in setHovered, which updates the stored index, repaints and emits the signal. isHovered compares
 * against that stored index, so a delegate can ask it while painting.
 */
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
    // Compares row and parent but not the column, so a cell in column 2 counts as hovered although
    // the stored index sits in column 0.
    return m_hovered.isValid() && index.isValid() && m_hovered.row() == index.row()
           && m_hovered.parent() == index.parent();
}

QAbstractItemView *HoverRowTracker::view() const
{
    return qobject_cast<QAbstractItemView *>(m_view.data());
}

void HoverRowTracker::resync()
{
    QAbstractItemView *const itemView = view();
    if (!itemView || !itemView->window()->isVisible()) {
        clear();
        return;
    }
    QWidget *viewport = itemView->viewport();
    const QPoint at = viewport->mapFromGlobal(globalPointer());
    setHovered(viewport->rect().contains(at) ? itemView->indexAt(at) : QModelIndex());
}

void HoverRowTracker::clear()
{
    setHovered(QModelIndex());
}

bool HoverRowTracker::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *const itemView = view();
    if (itemView && watched == itemView->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            setHovered(itemView->viewport()->rect().contains(at) ? itemView->indexAt(at) : QModelIndex());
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
    // Reduced to column 0, so a move from column 0 to column 1 of the same row ends at the check
    // below, with no repaint and no signal.
    const QModelIndex row = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
    if (row == QModelIndex(m_hovered))
        return;
    const QModelIndex previous = m_hovered;
    // Stored before the repaints and the signal, so a slot that calls isHovered already gets the
    // new row.
    m_hovered = row;
    repaintRow(previous);
    repaintRow(row);
    emit hoveredIndexChanged(previous, row);
}

void HoverRowTracker::repaintRow(const QModelIndex &index)
{
    QAbstractItemView *const itemView = view();
    if (!itemView || !index.isValid())
        return;
    QRect rect = itemView->visualRect(index);
    // visualRect covers a single cell; the repaint is widened to the whole row.
    rect.setLeft(0);
    rect.setRight(itemView->viewport()->width());
    itemView->viewport()->update(rect);
}
