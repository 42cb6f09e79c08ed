#include "ui/kit/PassthroughScrollView.h"

#include <QWheelEvent>

PassthroughScrollView::PassthroughScrollView(QWidget *parent) : QScrollArea(parent)
{
    // Not a stop of its own: Tab goes straight to the view it holds.
    setFocusPolicy(Qt::NoFocus);
}

void PassthroughScrollView::wheelEvent(QWheelEvent *event)
{
    const QWidget *content = widget();
    const bool overflows = content && content->height() > viewport()->height() + 1;
    if (m_scrollingEnabled && overflows) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Ignored events travel on to the parent widget.
    event->ignore();
}
