/*
 * Works out a popup's place from plain rectangles, then applies it to real widgets.
 */
#include "ui/notebook/blocks/PopoverPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint PopoverPlacement::beside(const QRect &anchorGlobal, QSize popup, const QRect &screenArea, int popupMargin)
{
    QPoint origin(anchorGlobal.right() + 1 + gap, anchorGlobal.top() - popupMargin);
    if (screenArea.isEmpty())
        return origin;
    if (origin.x() + popup.width() > screenArea.right())
        origin.setX(anchorGlobal.left() - popup.width() - gap);
    // With a screen top of 0, a bottom of 800 and a popup 300 high, y stays within 0 to 500; a
    // popup taller than the area starts at its top.
    origin.setY(std::clamp(origin.y(), screenArea.top(), std::max(screenArea.top(), screenArea.bottom() - popup.height())));
    return origin;
}

void PopoverPlacement::popUpBeside(QWidget *popup, QWidget *anchor, int popupMargin)
{
    // Must come first, since the placement depends on the popup's final size.
    popup->adjustSize();
    if (anchor) {
        const QScreen *screen = anchor->screen();
        popup->move(beside(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()), popup->size(),
                           screen ? screen->availableGeometry() : QRect(), popupMargin));
    }
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
}
