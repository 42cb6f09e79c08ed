/*
 * Builds the menu tree whose items call the delegate's slots, and supplies the table that pairs
 * some item titles with symbol names. The titles link the two: each is also the item's object
 * name.
 */
#include "app/MainMenu.h"

#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {
// An empty shortcut, the default, leaves the item without one.
QAction *addItem(QMenu *menu, AppDelegate &delegate, const QString &title, void (AppDelegate::*action)(),
                 const QKeySequence &shortcut = {})
{
    QAction *item = menu->addAction(title);
    item->setObjectName(title);
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
        // Also from the settings and about windows.
        item->setShortcutContext(Qt::ApplicationShortcut);
    }
    // The delegate is asked after the name and shortcut are set, so it can tell the items apart.
    // This happens once, while building; a later change of state has to be applied by other code.
    item->setEnabled(delegate.validateMenuItem(item));
    QObject::connect(item, &QAction::triggered, &delegate, action);
    return item;
}
} // namespace

// addMenu makes each submenu a child of the root, so the returned pointer owns the whole tree.
std::unique_ptr<QMenu> MainMenu::build(AppDelegate &delegate)
{
    auto root = std::make_unique<QMenu>(QStringLiteral("Main Menu"));

    QMenu *application = root->addMenu(QStringLiteral("Tavo"));
    addItem(application, delegate, QStringLiteral("About Tavo"), &AppDelegate::showAboutPanel);
    application->addSeparator();
    addItem(application, delegate, QStringLiteral("Settings\u2026"), &AppDelegate::showSettings,
            QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addItem(application, delegate, QStringLiteral("Check for Updates\u2026"), &AppDelegate::checkForUpdates);
    application->addSeparator();
    addItem(application, delegate, QStringLiteral("Quit Tavo"), &AppDelegate::terminate,
            QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *view = root->addMenu(QStringLiteral("View"));
    addItem(view, delegate, QStringLiteral("Toggle Sidebar"), &AppDelegate::toggleSidebar,
            QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    addItem(view, delegate, QStringLiteral("Toggle Row Details"), &AppDelegate::toggleRightSidebar,
            QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    // On macOS Qt maps CTRL to Command and META to Control, which makes this Control+Command+F.
    addItem(view, delegate, QStringLiteral("Enter Full Screen"), &AppDelegate::toggleFullScreen,
            QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F));
    return root;
}

QList<QPair<QString, QString>> MainMenu::symbolTable()
{
    // The titles repeat the strings used in build, so a renamed item must be changed in both
    // places.
    return {
        {QStringLiteral("Check for Updates\u2026"), QStringLiteral("arrow.triangle.2.circlepath")},
        {QStringLiteral("Settings\u2026"), QStringLiteral("gearshape.fill")},
        {QStringLiteral("Toggle Row Details"), QStringLiteral("sidebar.right")},
    };
}
