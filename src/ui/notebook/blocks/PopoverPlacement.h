#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a card's popover opens: right of the control that opened it, or left of it where the
// screen ends, and never above or below the screen's free area.
class PopoverPlacement {
public:
    // The popup's top-left for an anchor at this place on the screen; popupMargin is the popup's
    // own shadow margin, kept level with the anchor's top.
    static QPoint beside(const QRect &anchorGlobal, QSize popup, const QRect &screenArea, int popupMargin);
    // Sizes the popup to its content, places it beside the anchor, shows it and gives it the keyboard.
    static void popUpBeside(QWidget *popup, QWidget *anchor, int popupMargin);

    static constexpr int gap = 4;
};
