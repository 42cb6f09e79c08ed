/*
 * Drives real windows through tab groups and the window list, and checks two helpers, one for
 * window switching keys and one for shortening menu titles. The window tests build an
 * InterfaceState on a NotificationCenter, make windows with its list, add them to a group and show
 * it. Closing leaves the deletion to deferred events, which the tests send themselves while the
 * state that the windows were built with is still alive.
 */
#include "ui/kit/KeyShortcuts.h"
#include "app/InterfaceState.h"
#include "platform/NotificationCenter.h"
#include "app/MenuTitleFitting.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowList.h"
#include "app/WindowTabGroup.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The window gets a bare widget as its content and is in no group until the caller adds it. The
// tests never delete it directly; they close it or its group.
TitlebarTabsWindow *makeWindow(WindowList &windows, const QString &title)
{
    auto *window = new TitlebarTabsWindow(windows, new QWidget);
    window->setWindowTitle(title);
    return window;
}

TEST(WindowTabGroup, WindowsShareOneFrameAndInsertAfterTheReceiver)
{
    // Declared before the InterfaceState that is built on it, since locals are destroyed in
    // reverse order and this one therefore goes last.
    NotificationCenter notifications;
    InterfaceState ui{notifications};
    auto *group = new WindowTabGroup(ui.environment());
    TitlebarTabsWindow *a = makeWindow(ui.windows, QStringLiteral("A"));
    TitlebarTabsWindow *b = makeWindow(ui.windows, QStringLiteral("B"));
    TitlebarTabsWindow *c = makeWindow(ui.windows, QStringLiteral("C"));
    group->addWindow(a);
    group->addWindow(b);
    // The second argument names the window to insert after, so c lands between a and b although b
    // was added earlier.
    group->addWindow(c, a);
    group->show();
    EXPECT_EQ(group->windows(), (QList<TitlebarTabsWindow *>{a, c, b}));
    EXPECT_EQ(group->strip()->count(), 3);
    EXPECT_EQ(group->strip()->tabText(1), QStringLiteral("C"));
    EXPECT_TRUE(group->strip()->isVisible());
    // Setting the frame through one window moves the whole group, which is why a reports the same
    // frame.
    b->setFrame(QRect(40, 50, 1000, 700));
    EXPECT_EQ(a->frame(), b->frame());
    EXPECT_EQ(c->tabbedWindows(), group->windows());

    c->setWindowTitle(QStringLiteral("C2"));
    EXPECT_EQ(group->strip()->tabText(1), QStringLiteral("C2"));
    // A title too long for its tab is cut at its end and reads whole in its tooltip.
    EXPECT_EQ(group->strip()->elideMode(), Qt::ElideRight);
    EXPECT_EQ(group->strip()->tabToolTip(1), QStringLiteral("C2"));
    group->closeAllWindows();
    // The windows go before this test's window list does.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowTabGroup, TearOffMovesTheWindowIntoANewGroup)
{
    NotificationCenter notifications;
    InterfaceState ui{notifications};
    auto *group = new WindowTabGroup(ui.environment());
    TitlebarTabsWindow *a = makeWindow(ui.windows, QStringLiteral("A"));
    TitlebarTabsWindow *b = makeWindow(ui.windows, QStringLiteral("B"));
    group->addWindow(a);
    group->addWindow(b);
    group->resize(900, 650);
    group->show();
    // The torn group starts with the size of the old one and has b as its active window; the old
    // group, down to one window, hides its strip.
    WindowTabGroup *torn = group->tearOff(b);
    ASSERT_NE(torn, group);
    EXPECT_EQ(torn->windows(), QList<TitlebarTabsWindow *>{b});
    EXPECT_EQ(group->windows(), QList<TitlebarTabsWindow *>{a});
    EXPECT_EQ(b->tabGroup(), torn);
    EXPECT_EQ(torn->size(), group->size());
    EXPECT_FALSE(group->strip()->isVisible()) << "a single window shows no strip";
    EXPECT_TRUE(b->isActive());
    // The two groups are independent by now, so each has to be closed.
    torn->closeAllWindows();
    group->closeAllWindows();
    // The windows go before this test's window list does.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowTabGroup, ClosingTheLastWindowClosesTheGroup)
{
    NotificationCenter notifications;
    InterfaceState ui{notifications};
    // A QPointer turns null when its object is destroyed, which lets the last check see the
    // deletion without touching a dangling pointer.
    QPointer<WindowTabGroup> group = new WindowTabGroup(ui.environment());
    TitlebarTabsWindow *a = makeWindow(ui.windows, QStringLiteral("A"));
    bool willClose = false;
    a->onWillClose = [&] { willClose = true; };
    group->addWindow(a);
    group->show();
    a->performClose();
    EXPECT_TRUE(willClose);
    // The window leaves the list during performClose, before its deferred deletion has run.
    EXPECT_FALSE(ui.windows.windows().contains(a));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(group.isNull());
}

TEST(WindowList, OrderedWindowsAreFrontToBack)
{
    NotificationCenter notifications;
    InterfaceState ui{notifications};
    auto *group = new WindowTabGroup(ui.environment());
    TitlebarTabsWindow *a = makeWindow(ui.windows, QStringLiteral("A"));
    TitlebarTabsWindow *b = makeWindow(ui.windows, QStringLiteral("B"));
    group->addWindow(a);
    group->addWindow(b);
    group->show();
    // The order of these two calls decides the result: b is activated last, so it is listed first.
    a->raiseAndActivate();
    b->raiseAndActivate();
    auto ordered = ui.windows.orderedWindows();
    // An assertion, not an expectation, because the next lines index into the list.
    ASSERT_GE(ordered.size(), 2);
    EXPECT_EQ(ordered[0], b);
    EXPECT_EQ(ordered[1], a);
    EXPECT_EQ(ui.windows.activeWindow(), b);
    EXPECT_EQ(group->currentWindow(), b);
    EXPECT_LT(a->windowNumber(), b->windowNumber());
    group->closeAllWindows();
    // The windows go before this test's window list does.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(KeyShortcuts, WindowSwitchNeedsExactlyCtrlAlt)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        std::optional<int> index;
    };
    // The digits 1 to 9 map to the indexes 0 to 8, and 0 maps to none. The keypad flag is ignored,
    // but an added Shift or Meta, or a missing Alt, rules the shortcut out.
    const Case cases[] = {
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_1, 0},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_9, 8},
        {Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, Qt::Key_3, 2},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_0, std::nullopt},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_1, std::nullopt},
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_1, std::nullopt},
        {Qt::ControlModifier, Qt::Key_1, std::nullopt},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_K, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyShortcuts::windowSwitchIndex(c.modifiers, QString(), c.key), c.index) << c.key;
}

TEST(MenuTitleFitting, CutsTheMiddle)
{
    // Every character counts as one unit wide, so the widths below are character counts and need
    // no font.
    const auto measure = [](const QString &text) { return qreal(text.size()); };
    EXPECT_EQ(MenuTitleFitting::fit(QStringLiteral("short"), 10, measure), QStringLiteral("short"));
    // The title has 24 characters and 11 fit. The ellipsis takes one, which leaves ten for the
    // start and the end of the title.
    const QString fitted = MenuTitleFitting::fit(QStringLiteral("production-database-main"), 11, measure);
    EXPECT_EQ(fitted.size(), 11);
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("produ")));
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("main")));
    EXPECT_TRUE(fitted.contains(QStringLiteral("\u2026")));
    // Even the ellipsis is wider than 0.5, yet it is returned rather than an empty title.
    EXPECT_EQ(MenuTitleFitting::fit(QStringLiteral("abcdef"), 0.5, measure), QStringLiteral("\u2026"));
}

} // namespace
