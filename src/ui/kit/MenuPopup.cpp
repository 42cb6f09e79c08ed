/*
 * Opens menus and chooses the action they start on; both pickers scan in menu order and return
 * null when nothing is usable, which popUpMenu() takes as no active item.
 */
#include "ui/kit/MenuPopup.h"

#include <QMenu>

void popUpMenu(QMenu *menu, const QPoint &at, QAction *current)
{
    menu->popup(at);
    // Only a shown menu tells a screen reader which item is active.
    if (current)
        menu->setActiveAction(current);
}

QAction *firstItem(const QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->isVisible())
            return action;
    return nullptr;
}

QAction *pickerItem(const QMenu *menu)
{
    // A checked item that is disabled or hidden is passed over.
    for (QAction *action : menu->actions())
        if (action->isChecked() && action->isEnabled() && action->isVisible())
            return action;
    return firstItem(menu);
}
