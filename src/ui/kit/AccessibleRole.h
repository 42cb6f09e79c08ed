#pragma once

#include <QAccessible>

class QWidget;

// Announces a control the kit draws itself as the standard control it acts as (a combo box, a
// slider), where no Qt control class stands behind it. Its actions are its keys: a press is Space,
// a slider's increase and decrease are Up and Down. Call it before anything reads the widget.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
