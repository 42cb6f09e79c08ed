/*
 * Opens real pop-ups over an active window and reads back what the accessibility tree says about
 * them. One test checks which open pop-ups become direct children of the application, the other
 * which menu item has the focus as a menu opens. The application's interface is read after
 * ApplicationAccessible is installed for the suite. Each test gets a fresh window, menu and
 * submenu, waits for a pop-up to show or hide before reading the tree, and closes whatever is left
 * open at the end.
 */
#include "support/ShowActive.h"
#include "support/WaitUntil.h"
#include "ui/kit/ApplicationAccessible.h"
#include "ui/kit/MenuPopup.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>

namespace {

QAccessibleInterface *applicationReading()
{
    return QAccessible::queryAccessibleInterface(qApp);
}

// The objects a screen reader finds under the application, in its order.
QList<QObject *> applicationChildren()
{
    // A child without an interface is kept as a null entry, so a position in this list equals the
    // child index. The comparison with indexOfChild below relies on that.
    QList<QObject *> objects;
    QAccessibleInterface *application = applicationReading();
    for (int index = 0; index < application->childCount(); ++index)
        objects.append(application->child(index) ? application->child(index)->object() : nullptr);
    return objects;
}

class PopupsForScreenReaders : public testing::Test {
protected:
    static void SetUpTestSuite() { ApplicationAccessible::install(); }
    void SetUp() override
    {
        window.resize(400, 300);
        showActive(&window);
        menu = new QMenu(&window);
        menu->setAccessibleName(QStringLiteral("Commands"));
        // The disabled "Open" and the separator come first, so the first enabled item is "Edit" at
        // the third place. "Copy" is the checkable one, which keeps "the checked item" and "the
        // first enabled item" apart.
        menu->addAction(QStringLiteral("Open"))->setEnabled(false);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Edit"));
        QAction *copy = menu->addAction(QStringLiteral("Copy"));
        copy->setCheckable(true);
        submenu = menu->addMenu(QStringLiteral("More"));
        submenu->addAction(QStringLiteral("Deeper"));
    }
    void TearDown() override { closePopups(); }

    // Visibility is tested again for each widget, because closing one menu can already have hidden
    // another in the list.
    static void closePopups()
    {
        for (QWidget *open : QApplication::topLevelWidgets())
            if (open->windowType() == Qt::Popup && open->isVisible())
                open->close();
    }

    // Looks only at the menu's own actions, so "Deeper" in the submenu is not found. An unknown
    // text gives null, which the caller must not dereference.
    QAction *item(const QString &text) const
    {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QWidget window;
    // Both menus are owned through the window: it is the parent of the menu, which in turn owns
    // the submenu.
    QMenu *menu = nullptr;
    QMenu *submenu = nullptr;
};

// An open pop-up is a window of the application, as its windows are; one Qt places under an
// item (a submenu) stays only there, and a closed one is gone.
TEST_F(PopupsForScreenReaders, OpenPopupsAreTheApplicationsOwnWindowsWhileOpen)
{
    // The popup flag makes the frame a top-level window although it has a parent. The parent still
    // owns it.
    auto *popover = new QFrame(&window, Qt::Popup);
    popover->setWindowTitle(QStringLiteral("Create Table"));
    popover->resize(120, 80);
    const struct {
        const char *what;
        std::function<void()> open;
        QWidget *popup;
        bool listed;
    } cases[] = {
        {"a popover", [&] { popover->move(window.mapToGlobal(QPoint(10, 10))); popover->show(); }, popover, true},
        {"a menu", [&] { menu->popup(window.mapToGlobal(QPoint(20, 20))); }, menu, true},
        {"a submenu", [&] {
             // The menu has to be open first, so that the submenu is read while its parent menu is
             // showing.
             menu->popup(window.mapToGlobal(QPoint(20, 20)));
             submenu->popup(window.mapToGlobal(QPoint(200, 20)));
         }, submenu, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(waitUntil([&] { return c.popup->isVisible(); }, 3000));
        const QList<QObject *> children = applicationChildren();
        EXPECT_TRUE(children.contains(&window)) << "the window stays where it was";
        EXPECT_EQ(children.contains(c.popup), c.listed);
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(c.popup);
        if (c.listed) {
            // The lookup must agree in both directions: child(i) gives the pop-up and indexOfChild
            // gives the same i.
            EXPECT_EQ(applicationReading()->indexOfChild(reading), children.indexOf(c.popup));
            EXPECT_EQ(reading->parent()->role(), QAccessible::Application);
        }
        // For the submenu indexOfChild must be negative, so it is missing from the lookup as well
        // as from the list.
        EXPECT_EQ(applicationReading()->indexOfChild(reading) >= 0, c.listed);
        c.popup->close();
        ASSERT_TRUE(waitUntil([&] { return !c.popup->isVisible(); }, 3000));
        EXPECT_FALSE(applicationChildren().contains(c.popup)) << "a closed pop-up leaves the tree";
        // Closing the submenu need not close the menu it was opened from, so the rest is closed
        // before the next round.
        closePopups();
    }
    // No accessible name was set on the popover, so its name comes from the window title.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(popover)->text(QAccessible::Name), "Create Table");
}

// A menu opens with the item a screen reader hears first active: a picker's on its checked item,
// one asked for from the keyboard on its first enabled item, one from a click on none.
TEST_F(PopupsForScreenReaders, AMenuOpensOnTheItemItsOpeningAsksFor)
{
    const struct {
        const char *what;
        // Only whether this is null matters: "Copy" is the item that gets checked or unchecked. A
        // null active text below means no item may have the focus.
        const char *checked;
        std::function<QAction *(QMenu *)> current;
        const char *active;
    } cases[] = {
        {"a picker", "Copy", pickerItem, "Copy"},
        {"a picker with nothing checked", nullptr, pickerItem, "Edit"},
        {"from the keyboard", "Copy", firstItem, "Edit"},
        {"from a click", "Copy", [](QMenu *) -> QAction * { return nullptr; }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The same menu serves each round, so the check mark is set or cleared every time. With it
        // cleared, pickerItem falls back to "Edit", the first enabled item.
        item(QStringLiteral("Copy"))->setChecked(c.checked != nullptr);
        popUpMenu(menu, window.mapToGlobal(QPoint(20, 20)), c.current(menu));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 3000));
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(menu);
        ASSERT_EQ(reading->role(), QAccessible::PopupMenu);
        EXPECT_EQ(reading->text(QAccessible::Name), "Commands");
        // Collects each focused item instead of stopping at the first, so two items with the focus
        // would fail too.
        QStringList focused;
        for (int index = 0; index < reading->childCount(); ++index)
            if (reading->child(index)->state().focused)
                focused << reading->child(index)->text(QAccessible::Name);
        EXPECT_EQ(focused, c.active ? QStringList{QString::fromLatin1(c.active)} : QStringList());
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 3000));
    }
}

} // namespace
