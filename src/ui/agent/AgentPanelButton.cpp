/*
 * Sets press firing at construction and refreshes hover after the base class's show handling.
 */
#include "ui/agent/AgentPanelButton.h"

AgentPanelButton::AgentPanelButton(QWidget *parent) : PaintedButton(parent)
{
    setFiresOnPress(true);
}

void AgentPanelButton::showEvent(QShowEvent *event)
{
    PaintedButton::showEvent(event);
    refreshHoverState();
}
