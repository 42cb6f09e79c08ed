#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class AppDelegate;
class QMenu;

// The application's main menu, built in code: an application menu ("About Tavo", "Settings…",
// "Check for Updates…", "Quit Tavo") and a View menu ("Toggle Sidebar", "Toggle Row Details",
// "Enter Full Screen"),
// whose items send the delegate's actions. The root's items carry the submenus, one per menu of
// a frame's menu bar.
class MainMenu {
public:
    static std::unique_ptr<QMenu> build(AppDelegate &delegate);

    // Menu item title to symbol name; titles compared exactly ("…" is U+2026).
    static QList<QPair<QString, QString>> symbolTable();
};
