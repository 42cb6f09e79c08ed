#pragma once

class QAction;
class QMenu;
class QPoint;

// Pops a menu up at a global position with `current` as its active item, as an arrow key would make
// it, so a screen reader reads that item as the menu opens. With none the menu waits for the pointer
// or the keys, as Qt's context menus do for a click.
void popUpMenu(QMenu *menu, const QPoint &at, QAction *current);
// The item a picker's menu opens on: its checked item, else its first enabled one.
QAction *pickerItem(const QMenu *menu);
// The first enabled item: where a menu asked for from the keyboard opens.
QAction *firstItem(const QMenu *menu);
