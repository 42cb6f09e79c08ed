/*
 * Exercises how windows are opened, grouped as tabs, switched, closed and driven by shortcuts,
 * using real window objects on top of the ShellTest fixture. Tests open windows through
 * WindowController's static functions and then look them up by TabType with windowsOf, or by
 * window pointer in ui.windows. A connection window depends on an instance, so openInstance
 * usually comes first. Content creation and disconnecting finish in the event loop, which is why
 * many checks wait or process events first. The shortcut tests also listen for the notification
 * that asks a window to switch its database.
 */
#include "support/ShellTestFixture.h"

#include "app/ConnectionNotFoundView.h"
#include "ui/kit/KeyShortcuts.h"
#include "app/WindowToolbar.h"
#include "app/WindowFrameRules.h"
#include "app/WindowTabGroup.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/NotebookViewController.h"
#include "ui/tabs/EmptyStateViewController.h"
#include "ui/tabs/TabBarView.h"
#include "model/DatabaseTab.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

using WindowRegistry = ShellTest;

// Reuse is shown in two ways: the home window by getting the same controller pointer twice, the
// notebook by counting the windows of its type after two calls.
TEST_F(WindowRegistry, ShowOrOpenReusesTheWindowOfEachTabType)
{
    WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
    ASSERT_NE(home->existingWindow(), nullptr);
    EXPECT_EQ(home->existingWindow()->windowTitle(), QStringLiteral("Home"));
    EXPECT_EQ(WindowController::showOrOpenHomeWindow(environment, interface), home);

    const QUuid notebook = QUuid::createUuid();
    WindowController::showOrOpenWindow(environment, interface, TabType::notebook(notebook));
    WindowController::showOrOpenWindow(environment, interface, TabType::notebook(notebook));
    ASSERT_EQ(windowsOf(TabType::notebook(notebook)).size(), 1);
    TitlebarTabsWindow *notebookWindow = windowsOf(TabType::notebook(notebook)).first();
    EXPECT_EQ(notebookWindow->windowTitle(), QStringLiteral("Notebook"));
    EXPECT_EQ(notebookWindow->tabGroup(), home->existingWindow()->tabGroup()) << "opens as a tab of the main window";
    EXPECT_EQ(notebookWindow->frame(), home->existingWindow()->frame());

    // A connection window needs its instance first.
    const QUuid missing = QUuid::createUuid();
    WindowController::showOrOpenWindow(environment, interface, TabType::connection(missing));
    // An id without an instance yields no window at all here, unlike a controller constructed
    // directly, which shows a placeholder (see AWindowWhoseInstanceIsGoneShowsThePlaceholder).
    EXPECT_TRUE(windowsOf(TabType::connection(missing)).isEmpty());
    ConnectionInstance *instance = openInstance(QStringLiteral("Orders DB"));
    WindowController::showOrOpenWindow(environment, interface, TabType::connection(instance->id()));
    ASSERT_EQ(windowsOf(TabType::connection(instance->id())).size(), 1);
    TitlebarTabsWindow *connectionWindow = windowsOf(TabType::connection(instance->id())).first();
    EXPECT_EQ(connectionWindow->windowTitle(), QStringLiteral("Orders DB"));
    EXPECT_TRUE(connectionWindow->isActive());
    EXPECT_NE(ui.windows.controllerFor(connectionWindow)->toolbar()->sidebarButton(), nullptr);

    // Bringing the home window back does not open another one.
    WindowController::showOrOpenWindow(environment, interface, TabType::home());
    EXPECT_EQ(windowsOf(TabType::home()).size(), 1);
    EXPECT_TRUE(home->existingWindow()->isActive());
    // The id is part of the type's identity: a notebook window is open, yet a fresh id matches
    // none.
    EXPECT_TRUE(windowsOf(TabType::notebook(QUuid::createUuid())).isEmpty());
}

TEST_F(WindowRegistry, SwitchingFollowsTheFrontToBackOrder)
{
    // The delegate's keys switch between the delegate's windows.
    AppDelegate delegate(UserDefaults::standard(), storeDir.filePath(QStringLiteral("other.store")),
                         std::make_shared<InMemoryKeychainBackend>());
    // Windows must be opened with the delegate's own environment and interface. Those opened with
    // the fixture's would be entered in another WindowList, and the shortcut would not find them.
    const ApplicationEnvironment &shared = delegate.environment();
    const InterfaceEnvironment &shell = delegate.interface();
    const WindowList &windows = delegate.interfaceState().windows;
    WindowController *home = WindowController::showOrOpenHomeWindow(shared, shell);
    // Returns whether the delegate took the key; false means the key is left for others.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        return delegate.handleWindowShortcut(QKeyEvent(QEvent::KeyPress, key, modifiers));
    };
    WindowController *a = WindowController::openWindowTab(shared, shell, TabType::notebook(QUuid::createUuid()), nullptr);
    // The digit is a position counted from 1, so with the home window and one notebook open there
    // is no third window to go to.
    EXPECT_FALSE(press(Qt::Key_3, Qt::ControlModifier | Qt::AltModifier)) << "two windows";
    WindowController *b = WindowController::openWindowTab(shared, shell, TabType::notebook(QUuid::createUuid()), nullptr);
    const auto ordered = WindowController::orderedMainWindows(windows);
    ASSERT_EQ(ordered.size(), 3);
    // Opened as home, a, b, the windows are ordered b, a, home.
    EXPECT_EQ(ordered[0], b->existingWindow()) << "the last one opened is in front";
    EXPECT_TRUE(press(Qt::Key_3, Qt::ControlModifier | Qt::AltModifier));
    // Key 3 means index 2, the home window. The list was copied before the switch, so its index
    // still refers to the old order even though activating a window changes what is in front.
    EXPECT_TRUE(ordered[2]->isActive());
    // An added Shift makes it a different shortcut, and 0 names no window because positions begin
    // at 1.
    EXPECT_FALSE(press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_0, Qt::ControlModifier | Qt::AltModifier));
    // Positions outside the list, above or below, are refused with false and must not be used as
    // an index.
    EXPECT_FALSE(WindowController::switchToWindow(windows, 9));
    EXPECT_FALSE(WindowController::switchToWindow(windows, -1));
    Q_UNUSED(home);
    Q_UNUSED(a);
}

TEST_F(WindowRegistry, TearingOffKeepsTheRegistryAndGivesANewGroup)
{
    WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
    WindowController *notebook = WindowController::openWindowTab(environment, interface,
                                                                 TabType::notebook(QUuid::createUuid()), nullptr);
    WindowTabGroup *group = home->existingWindow()->tabGroup();
    ASSERT_EQ(group->windows().size(), 2);
    // Tearing off moves the window into a group of its own and returns that group, while the home
    // window stays in the old one.
    WindowTabGroup *torn = group->tearOff(notebook->existingWindow());
    EXPECT_NE(torn, group);
    // The registry goes by window and not by group, so the controller is still found after the
    // move.
    EXPECT_EQ(ui.windows.controllerFor(notebook->existingWindow()), notebook);
    EXPECT_EQ(notebook->existingWindow()->tabbedWindows().size(), 1);
    // A new tab now joins the active window's group: the torn-off one.
    WindowController *third = WindowController::openWindowTab(environment, interface,
                                                              TabType::notebook(QUuid::createUuid()), nullptr);
    EXPECT_EQ(third->existingWindow()->tabGroup(), torn);
}

TEST_F(WindowRegistry, SavedAndLegacyFramesAreRestoredAndFitted)
{
    UserDefaults &defaults = *app.defaults;
    // The string holds origin and then size: x 40, y 60, width 300, height 700. It has to be
    // stored before the first home window opens, since that is when it is read.
    defaults.set(WindowController::legacyFrameKey, QStringLiteral("{{40, 60}, {300, 700}}"));
    WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
    const QRect frame = home->existingWindow()->frame();
    EXPECT_EQ(frame.width(), WindowFrameRules::minimumWidth) << "raised to the minimum";
    EXPECT_FALSE(defaults.contains(WindowController::legacyFrameKey)) << "the legacy key is used once";
    // What is saved under the current key is the fitted frame, so the width read back is the
    // minimum and not the 300 of the legacy string.
    EXPECT_EQ(WindowFrameRules::parseFrameString(defaults.stringValue(WindowController::frameAutosaveName)), frame);
}

// Adds a listener to the shell fixture that records which window each request to switch the
// database was posted for, in order of arrival.
class Shortcuts : public ShellTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the listener is attached and removed
        // while the base's set-up is in place.
        ShellTest::SetUp();
        // The lambda captures this without a context object, so Qt does not tie the connection to
        // the fixture's lifetime. The handle is kept to disconnect it in TearDown.
        observer = QObject::connect(&app.notifications, &NotificationCenter::notified,
                                    [this](const QString &name, const QVariantMap &info) {
                                        // Other notifications are ignored, so the size of
                                        // switchPosts counts switch requests alone. An object that
                                        // is not a QObject would be recorded as nullptr.
                                        if (name == AppNotification::switchDatabaseShortcut)
                                            switchPosts.append(info.value(AppNotification::Key::object).value<QObject *>());
                                    });
    }
    void TearDown() override
    {
        QObject::disconnect(observer);
        ShellTest::TearDown();
    }
    static QKeyEvent key(int key, Qt::KeyboardModifiers modifiers) { return QKeyEvent(QEvent::KeyPress, key, modifiers); }

    QMetaObject::Connection observer;
    QList<QObject *> switchPosts;
};

TEST_F(Shortcuts, CtrlKSwitchesDatabaseOnlyWhereItMeansSo)
{
    WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = openInstance(QStringLiteral("Shop"));
    WindowController *connection = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(instance->id()), instance);
    // A selected table tab is a state in which Ctrl+K is accepted; an SQL editor tab would make
    // the controller pass the key on.
    instance->openTableTab(QStringLiteral("orders"));
    ASSERT_NE(instance->selectedTab(), nullptr);

    EXPECT_TRUE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier)));
    ASSERT_EQ(switchPosts.size(), 1);
    EXPECT_EQ(switchPosts[0], connection->existingWindow());
    // The keypad flag is masked out before the modifiers are compared. This is the second post and
    // also the last: the size of 2 checked further down proves that none of the refusals in
    // between posted anything.
    EXPECT_TRUE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier | Qt::KeypadModifier)))
        << "other state flags do not count";

    EXPECT_FALSE(home->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier))) << "home window";
    // Ctrl must be there and Alt must not: a further real modifier or a different one leaves the
    // key unhandled.
    EXPECT_FALSE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(connection->handleShortcutKey(key(Qt::Key_K, Qt::MetaModifier)));

    // The sidebar header answered with its menu; it goes before the focus moves.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();

    // While a text field has the focus, or an SQL editor tab is selected, the key passes on.
    auto *field = new QLineEdit(connection->existingWindow());
    // A widget gets the focus when it is visible and its window is active, so showing and
    // activating come before setFocus, and processEvents lets the change arrive. The assertion on
    // focusWidget matters because without real focus the refusal below would prove nothing about
    // text fields.
    field->show();
    connection->existingWindow()->tabGroup()->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(connection->isTextInputActive());
    EXPECT_FALSE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier)));
    // With the field gone, it can no longer be the reason for the next refusal, which leaves the
    // SQL editor tab to explain it.
    delete field;
    instance->openQueryEditorTab();
    ASSERT_EQ(instance->selectedTab()->type(), DatabaseTab::TabType::sqlEditor);
    EXPECT_FALSE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier)));
    EXPECT_EQ(switchPosts.size(), 2);

    // Ctrl+Shift+K brings the home window forward from anywhere.
    EXPECT_TRUE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier)));
    // The SQL editor tab is still selected here, so the Shift variant works in a state where plain
    // Ctrl+K was just passed on.
    EXPECT_TRUE(home->existingWindow()->isActive());
}

// With a home window present the shortcut brings it forward; here none was opened, so it has to
// create one.
TEST_F(Shortcuts, CtrlShiftKOpensAHomeWindowWhenThereIsNone)
{
    ConnectionInstance *instance = openInstance(QStringLiteral("Solo"));
    WindowController *connection = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(instance->id()), instance);
    // Guards the premise: if the fixture already had a home window, the count of 1 below would say
    // nothing about creating it.
    ASSERT_TRUE(windowsOf(TabType::home()).isEmpty());
    EXPECT_TRUE(connection->handleShortcutKey(key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(windowsOf(TabType::home()).size(), 1);
}

TEST_F(Shortcuts, CtrlWClosesAConnectionWithoutTabs)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *withTabs = openInstance(QStringLiteral("Busy"));
    WindowController *busy = WindowController::openWindowTab(environment, interface,
                                                             TabType::connection(withTabs->id()), withTabs);
    withTabs->openQueryEditorTab();
    // False means nothing was closed and the caller goes on with its normal handling, here because
    // one editor tab is open.
    EXPECT_FALSE(busy->closeConnectionIfNoTabs()) << "left to the window's own handling";

    ConnectionInstance *idle = openInstance(QStringLiteral("Idle"));
    // The id is copied while the instance exists. Closing removes the instance, so the checks
    // afterwards look it up by id and leave the pointer alone.
    const QUuid idleId = idle->id();
    WindowController *idleWindow = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(idleId), idle);
    EXPECT_TRUE(idleWindow->existingWindow()->onCloseShortcut());
    // Two separate results are awaited: the service drops the instance, and its window leaves the
    // registry.
    EXPECT_TRUE(waitUntil([&] { return app.connectionService.findInstanceById(idleId) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return windowsOf(TabType::connection(idleId)).isEmpty(); }));
    EXPECT_FALSE(windowsOf(TabType::connection(withTabs->id())).isEmpty());
}

// Searches the group's own actions by key sequence rather than by text, so relabelling the action
// does not matter. Gives nullptr when no action has Ctrl+W, which callers assert against before
// triggering.
QAction *closeShortcutOf(WindowTabGroup *group)
{
    for (QAction *action : group->actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W))
            return action;
    return nullptr;
}

// Ctrl+W through the group's close action: the strip closes the selected tab first; only a
// connection without tabs closes.
TEST_F(Shortcuts, CtrlWClosesTheSelectedTabBeforeTheConnection)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = openInstance(QStringLiteral("Tabs"));
    const QUuid id = instance->id();
    WindowController *controller = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(id), instance);
    instance->openQueryEditorTab();
    instance->openQueryEditorTab();
    // The strip that handles the close is part of the content, which may appear only after the
    // event loop has run, so triggering must wait for it.
    ASSERT_TRUE(waitUntil([&] { return controller->existingWindow()->findChild<TabBarView *>() != nullptr; }));
    WindowTabGroup *group = controller->existingWindow()->tabGroup();
    QAction *close = closeShortcutOf(group);
    ASSERT_NE(close, nullptr);
    // Two editor tabs are open, so three triggers are needed: 2 tabs become 1, then 0, and the
    // third closes the connection itself.
    close->trigger();
    EXPECT_EQ(instance->tabs().size(), 1);
    close->trigger();
    EXPECT_TRUE(instance->tabs().isEmpty());
    EXPECT_NE(app.connectionService.findInstanceById(id), nullptr) << "the connection stays while it had a tab";
    // Lets work left over from closing the last tab run before the third trigger, which relies on
    // the connection having no tabs.
    QApplication::processEvents();
    close->trigger();
    EXPECT_TRUE(waitUntil([&] { return app.connectionService.findInstanceById(id) == nullptr; }));
}

// Ctrl+W in a notebook closes its page whether it edits, previews or shows the published version;
// the other pages of the frame stay.
TEST_F(Shortcuts, CtrlWClosesANotebookPageInEveryMode)
{
    enum class Mode { editing, previewing, published };
    for (Mode mode : {Mode::editing, Mode::previewing, Mode::published}) {
        // Names the pass in a failure message by the enum's number: 0 editing, 1 previewing, 2
        // published.
        SCOPED_TRACE(int(mode));
        WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
        // A new id for each pass means the emptiness check concerns this pass's notebook. The home
        // window is reused instead, so its count has to stay 1 through all three.
        const TabType type = TabType::notebook(QUuid::createUuid());
        WindowController *notebook = WindowController::openWindowTab(environment, interface, type, nullptr);
        ASSERT_TRUE(waitUntil([&] { return notebook->existingWindow()->findChild<NotebookViewController *>() != nullptr; }));
        NotebookTabModels *data = notebook->existingWindow()->findChild<NotebookViewController *>()->models();
        // The mode is spread over two flags. Previewing sets the first and clears the second,
        // published does the reverse, and editing is both of them false.
        data->tabState().setPublishPreviewing(mode == Mode::previewing);
        data->tabState().setViewingPublished(mode == Mode::published);
        WindowTabGroup *group = notebook->existingWindow()->tabGroup();
        ASSERT_EQ(group, home->existingWindow()->tabGroup());
        // The home window shares this group, so the notebook is made the current one to be the
        // page that Ctrl+W closes.
        group->setCurrentWindow(notebook->existingWindow());
        QAction *close = closeShortcutOf(group);
        ASSERT_NE(close, nullptr);
        close->trigger();
        EXPECT_TRUE(waitUntil([&] { return windowsOf(type).isEmpty(); }));
        EXPECT_EQ(windowsOf(TabType::home()).size(), 1);
    }
}

// Ctrl+K in the start page's focused search field: the page posts it, once, with its window.
TEST_F(Shortcuts, CtrlKInTheOpenQuicklyFieldSwitchesTheDatabase)
{
    ConnectionInstance *instance = openInstance(QStringLiteral("Start"));
    WindowController *controller = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(instance->id()), instance);
    controller->existingWindow()->tabGroup()->activateWindow();
    // The search field can take real focus only in an active window, so the group is made the
    // active window and the wait below confirms it before setFocus.
    QApplication::setActiveWindow(controller->existingWindow()->tabGroup());
    ASSERT_TRUE(waitUntil([&] { return controller->existingWindow()->findChild<EmptyStateViewController *>() != nullptr; }));
    auto *page = controller->existingWindow()->findChild<EmptyStateViewController *>();
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->window()->isActiveWindow(); }));
    page->searchField()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    // Sends the key straight to the field and returns once it is handled, so the posts can be
    // counted at once. The key takes the widget's own path here; the test does not call
    // handleShortcutKey.
    QApplication::sendEvent(page->searchField(), &press);
    // Exactly one post is required: a page and a window controller that both answered the same key
    // would give two.
    ASSERT_EQ(switchPosts.size(), 1);
    EXPECT_EQ(switchPosts[0], controller->existingWindow());
}

// Closing the last window of a connection ends the connection too, while closing a home window
// leaves open connections alone.
TEST_F(WindowRegistry, ClosingAConnectionsLastWindowDisconnectsIt)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = openInstance(QStringLiteral("Warehouse"));
    const QUuid id = instance->id();
    WindowController *controller = WindowController::openWindowTab(environment, interface,
                                                                   TabType::connection(id), instance);
    TitlebarTabsWindow *window = controller->existingWindow();
    // The tab manager is entered once the content is shown, so pending events have to run before
    // it can be looked up.
    QApplication::processEvents();
    EXPECT_NE(ui.windows.tabManagerFor(window), nullptr) << "entered when the content was shown";
    window->performClose();
    // Both registry entries are gone as soon as performClose returns, whereas the disconnect below
    // is awaited. The window pointer serves purely as a lookup key from here on.
    EXPECT_EQ(ui.windows.controllerFor(window), nullptr);
    EXPECT_EQ(ui.windows.tabManagerFor(window), nullptr);
    EXPECT_TRUE(waitUntil([&] { return app.connectionService.findInstanceById(id) == nullptr; }));

    // Closing a home window touches no connection.
    ConnectionInstance *other = openInstance(QStringLiteral("Other"));
    WindowController::openWindowTab(environment, interface, TabType::connection(other->id()), other);
    windowsOf(TabType::home()).first()->performClose();
    // Gives a disconnect that was queued by the close the chance to happen, so that finding the
    // instance afterwards means something.
    QApplication::processEvents();
    EXPECT_NE(app.connectionService.findInstanceById(other->id()), nullptr);
}

TEST_F(WindowRegistry, AWindowWhoseInstanceIsGoneShowsThePlaceholder)
{
    // Constructed directly with an id that no instance has, because showOrOpenWindow opens nothing
    // for such an id. With no instance to take a name from, the title is the plain "Connection".
    auto *controller = new WindowController(environment, interface, TabType::connection(QUuid::createUuid()), nullptr);
    controller->showWindow();
    ASSERT_NE(controller->existingWindow(), nullptr);
    EXPECT_EQ(controller->existingWindow()->windowTitle(), QStringLiteral("Connection"));
    EXPECT_NE(controller->existingWindow()->findChild<ConnectionNotFoundView *>(), nullptr);
}

} // namespace

namespace {

// Three kinds of window give three item lists: none for home, the sidebar item for a connection,
// and an additional environment item when the database type is convex.
TEST_F(WindowRegistry, ToolbarItemsFollowTheWindowsKind)
{
    WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
    EXPECT_TRUE(home->toolbarItemIdentifiers().isEmpty());
    ConnectionInstance *postgres = openInstance(QStringLiteral("PG"));
    WindowController *pg = WindowController::openWindowTab(environment, interface,
                                                           TabType::connection(postgres->id()), postgres);
    EXPECT_EQ(pg->toolbarItemIdentifiers(), QStringList{QStringLiteral("CollapseSidebarItem")});
    // The button is absent rather than hidden for this database type, so code using
    // environmentButton() must expect nullptr.
    EXPECT_EQ(pg->toolbar()->environmentButton(), nullptr);
    ConnectionInstance *convex = openInstance(QStringLiteral("Cvx"), DatabaseType::convex);
    WindowController *cv = WindowController::openWindowTab(environment, interface,
                                                           TabType::connection(convex->id()), convex);
    EXPECT_EQ(cv->toolbarItemIdentifiers(),
              (QStringList{QStringLiteral("CollapseSidebarItem"), QStringLiteral("EnvironmentMenuItem")}));
    // From here on this local name hides the fixture's environment, so windows have to be opened
    // above this line.
    QToolButton *environment = cv->toolbar()->environmentButton();
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->text(), QStringLiteral("Select Environment"));
    ASSERT_NE(environment->menu(), nullptr);
    QStringList texts;
    // Separators and entries without text are left out, so the list holds just the labels a user
    // can read.
    for (QAction *action : environment->menu()->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
            texts << action->text();
    // With no environments to offer, the menu still says so in an entry and keeps Refresh
    // available, rather than being empty.
    EXPECT_TRUE(texts.contains(QStringLiteral("No environments available")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Refresh")));
}

} // namespace
