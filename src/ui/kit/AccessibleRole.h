#pragma once

#include <QAccessible>

class QWidget;

// Announces a control the kit draws itself as the standard control it acts as (a combo box, a
// slider, a tab), or a named region as a group, where no Qt control class stands behind it. A
// control's actions are its keys: a press is Space, a slider's increase and decrease are Down and Up.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// Tells whether a disclosure the kit draws (a section title with its chevron) stands open: the
// widget reads as expandable, and as expanded or collapsed. Sets its role to a button when it has none.
void setAccessibleExpanded(QWidget *widget, bool expanded);
