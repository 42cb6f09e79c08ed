/*
 * Switches on Qt's hover events, then compares the live cursor position with the view.
 */
#include "ui/kit/HoverTracking.h"

#include <QCursor>
#include <QWidget>

bool updateHoverTrackingArea(QWidget &view)
{
    view.setAttribute(Qt::WA_Hover, true);
    if (!view.isVisible())
        return false;
    return view.rect().contains(view.mapFromGlobal(QCursor::pos()));
}
