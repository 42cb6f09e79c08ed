/*
 * Fires the view on press and refreshes its hover state whenever it is shown.
 */
#include "ui/agent/PanelHoverView.h"

PanelHoverView::PanelHoverView(QWidget *parent) : PaintedButton(parent)
{
    setFiresOnPress(true);
}

void PanelHoverView::showEvent(QShowEvent *event)
{
    PaintedButton::showEvent(event);
    refreshHoverState();
}
