#pragma once

#include <QAccessibleApplication>

// The application as a screen reader reads it: Qt's reading, whose children are the program's
// windows, with each pop-up that is open now (a menu, a popover) among them, so a pop-up is a window
// of its own in the tree as the menu bar's menus are under their bar. A pop-up that Qt already places
// under another object (a submenu, a menu bar's menu) stays there only.
class ApplicationAccessible : public QAccessibleApplication {
public:
    // Makes this the application's reading; call once the application object exists.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QList<QAccessibleInterface *> openPopups() const;
};
