#include "ui/agent/PanelHoverView.h"

#include "ui/kit/HoverTracking.h"

PanelHoverView::PanelHoverView(QWidget *parent) : QWidget(parent)
{
    updateHoverTrackingArea(*this);
}

void PanelHoverView::syncHoverState()
{
    setHovering(acceptsHover() && updateHoverTrackingArea(*this));
}

void PanelHoverView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    hoverChanged();
}

void PanelHoverView::enterEvent(QEnterEvent *)
{
    if (acceptsHover())
        setHovering(true);
}

void PanelHoverView::leaveEvent(QEvent *)
{
    setHovering(false);
}

void PanelHoverView::showEvent(QShowEvent *)
{
    syncHoverState();
}
