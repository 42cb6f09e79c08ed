/*
 * Builds a status menu with MenuBarController and checks its entries, what choosing them opens,
 * and what reaches the store and the analytics. The fixture gives the controller a recording host
 * in place of a real status item and keeps a pointer to it. Most tests save records or open
 * windows first, call rebuildMenu, and then read the menu through titles and recentMenu. The order
 * matters: the tests rebuild after changing the store or the windows, and fetch actions and
 * submenus again after a rebuild.
 */
#include "app/MenuBarController.h"
#include "support/ShellTestFixture.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "model/Connection.h"

#include <QMouseEvent>
#include <QWidgetAction>

namespace {

class MenuBar : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        auto recording = std::make_unique<RecordingStatusItemHost>();
        // The pointer is taken before the move, because the unique_ptr is empty once the
        // controller has it.
        host = recording.get();
        controller = std::make_unique<MenuBarController>(environment, interface, std::move(recording));
    }
    void TearDown() override
    {
        // The controller was built on the base fixture's environment and interface, so it goes
        // before the base takes those down. The host pointer must not be used after this.
        controller.reset();
        ShellTest::TearDown();
    }
    // Separators become "---", so comparing the list checks the grouping of the entries as well as
    // their order.
    QStringList titles(QMenu *menu) const
    {
        QStringList result;
        for (QAction *action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return result;
    }
    // Finds the submenu by its structure, as the first entry that has one, not by its title.
    // Returns null when no entry has a submenu, so tests that expect one assert on it or on its
    // entries.
    QMenu *recentMenu() const
    {
        for (QAction *action : controller->statusMenu()->actions())
            if (action->menu())
                return action->menu();
        return nullptr;
    }
    std::shared_ptr<Connection> saveAt(const QString &name, int minutesAgo, DatabaseType type = DatabaseType::postgres)
    {
        auto connection = std::make_shared<Connection>(type, QStringLiteral("postgresql://u@h:5432/") + name, name,
                                                       ConnectionColor::blue);
        connection->setLastOpenedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        store->save(Connection::storeModelName, connection->toStoreRecord());
        return connection;
    }

    // Not owned here: the recording host was moved into the controller and is valid only as long
    // as that lives.
    RecordingStatusItemHost *host = nullptr;
    std::unique_ptr<MenuBarController> controller;
};

TEST_F(MenuBar, FollowsShowInMenuBar)
{
    EXPECT_TRUE(host->shown);
    // The change must take effect inside set itself, as the next check runs without a turn of the
    // event loop.
    app.defaults->set(MenuBarController::showInMenuBarKey, false);
    EXPECT_FALSE(host->shown);
    // The item is hidden at this point, so seeing it shown again can only come from this value.
    app.defaults->set(MenuBarController::showInMenuBarKey, QStringLiteral("no"));
    EXPECT_TRUE(host->shown) << "a value that is no Boolean counts as true";
}

TEST_F(MenuBar, WithOnlyHomeWindowsThereAreNoWorkspaces)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    controller->rebuildMenu();
    // A Home window alone brings neither the "Workspaces" heading nor its separator, so the recent
    // submenu comes first.
    EXPECT_EQ(titles(controller->statusMenu()),
              (QStringList{QStringLiteral("Recent Connections"), QStringLiteral("---"), QStringLiteral("New Notebook"),
                           QStringLiteral("---"), QStringLiteral("Open Tavo"), QStringLiteral("Quit Tavo")}));
    ASSERT_NE(recentMenu(), nullptr);
    // An empty list still holds one entry, a disabled placeholder, so the count is 1 and not 0.
    ASSERT_EQ(recentMenu()->actions().size(), 1);
    EXPECT_EQ(recentMenu()->actions()[0]->text(), QStringLiteral("No recent connections"));
    EXPECT_FALSE(recentMenu()->actions()[0]->isEnabled());
}

TEST_F(MenuBar, OpenConnectionsAreWorkspacesAndLeaveTheRecentList)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    // The index is also the age in minutes: db0 was opened just now, db9 nine minutes ago.
    for (int i = 0; i < 10; ++i)
        saveAt(QStringLiteral("db%1").arg(i), i);
    // db0 is the newest; open it in a window.
    ConnectionInstance *instance = nullptr;
    // The instance is built from the stored record, found by name. Its release hands the object to
    // the shared_ptr, while records that do not match are freed at the end of their turn.
    for (const StoreRecord &record : store->fetchAll(Connection::storeModelName)) {
        auto connection = Connection::fromStoreRecord(record);
        if (connection->name() == QLatin1String("db0"))
            instance = createInstance(std::shared_ptr<Connection>(connection.release()));
    }
    ASSERT_NE(instance, nullptr);
    WindowController::openWindowTab(environment, interface, TabType::connection(instance->id()), instance);
    controller->rebuildMenu();
    const QStringList top = titles(controller->statusMenu());
    // Guards the fixed indexes below, which would otherwise read past the end of a shorter menu.
    ASSERT_GE(top.size(), 3);
    EXPECT_EQ(top[0], QStringLiteral("Workspaces"));
    EXPECT_EQ(top[1], QStringLiteral("db0"));
    // The action's text holds only the title; the second line travels beside it as a dynamic
    // property.
    EXPECT_EQ(controller->statusMenu()->actions()[1]->property("secondLine").toString(),
              QStringLiteral("postgresql://u@h:5432/db0"));
    EXPECT_EQ(top[2], QStringLiteral("---"));
    // The limit of eight applies before open connections are taken out. The eight newest are db0
    // to db7; db0 is open and drops out, and db8 does not move up to fill the gap, which leaves
    // seven.
    QStringList recent = titles(recentMenu());
    EXPECT_EQ(recent, (QStringList{QStringLiteral("db1"), QStringLiteral("db2"), QStringLiteral("db3"), QStringLiteral("db4"),
                                   QStringLiteral("db5"), QStringLiteral("db6"), QStringLiteral("db7")}))
        << "eight newest, less the open one";
}

// None of these connections has a URL, so each shows another source for the line: the hostname as
// an ID for convex, the environment for the staged one, and the name of the database type when
// neither was set. The function is static and needs no menu.
TEST_F(MenuBar, SecondLinesFollowTheirRules)
{
    Connection convex(DatabaseType::convex, std::nullopt, QStringLiteral("c"), ConnectionColor::blue);
    convex.setHostname(QStringLiteral("happy-otter-123"));
    EXPECT_EQ(MenuBarController::secondLine(app.keychain, convex), QStringLiteral("ID: happy-otter-123"));
    Connection staged(DatabaseType::mysql, std::nullopt, QStringLiteral("m"), ConnectionColor::blue,
                      ConnectionEnvironment::staging);
    EXPECT_EQ(MenuBarController::secondLine(app.keychain, staged), QStringLiteral("Staging"));
    Connection bare(DatabaseType::mongodb, std::nullopt, QStringLiteral("m"), ConnectionColor::blue);
    EXPECT_EQ(MenuBarController::secondLine(app.keychain, bare), QStringLiteral("MongoDB"));
}

TEST_F(MenuBar, ChoosingARecentConnectionOpensItOnce)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    // Opening the Home window may leave events of its own, so the list is emptied to make the
    // checks below speak of the menu choice alone.
    app.analytics.clearEvents();
    saveAt(QStringLiteral("only"), 5);
    controller->rebuildMenu();
    // The placeholder of an empty list would also count as one entry; it is the instance created
    // by the trigger that proves this was the saved connection.
    ASSERT_EQ(recentMenu()->actions().size(), 1);
    recentMenu()->actions()[0]->trigger();
    ASSERT_EQ(app.connectionService.connectionInstances().size(), 1);
    ConnectionInstance *instance = app.connectionService.connectionInstances().first();
    EXPECT_EQ(windowsOf(TabType::connection(instance->id())).size(), 1);
    const auto events = app.analytics.events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, QStringLiteral("connection_opened"));
    EXPECT_EQ(events.last().properties.value(QStringLiteral("is_first_connection")).toBool(), true);

    // From the menu again: the open window comes forward, no second instance.
    controller->rebuildMenu();
    // The connection now has a window, so it has moved out of the submenu to index 1 of the status
    // menu, right below the "Workspaces" heading.
    controller->statusMenu()->actions()[1]->trigger();
    EXPECT_EQ(app.connectionService.connectionInstances().size(), 1);
    EXPECT_EQ(windowsOf(TabType::connection(instance->id())).size(), 1);
}

// A press and release where the pointer is, delivered as the window system does: to the widget
// under the pointer, passed up while nobody takes it.
void clickAt(QMenu *menu, QPoint position)
{
    // An entry may be drawn by a widget of its own, which then gets the event first. Where no
    // child lies under the point, the menu itself is the target and the local position equals the
    // given one.
    QWidget *target = menu->childAt(position);
    if (!target)
        target = menu;
    const QPoint local = target->mapFrom(menu, position);
    const QPoint global = menu->mapToGlobal(position);
    // Qt reports in buttons() what is held after the event, so the press carries the left button
    // and the release carries none. sendEvent delivers at once and leaves ownership with the
    // caller, so an event on the stack will do.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

TEST_F(MenuBar, AMouseClickOpensASavedConnection)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    saveAt(QStringLiteral("clicked"), 1);
    controller->rebuildMenu();
    QMenu *recent = recentMenu();
    ASSERT_NE(recent, nullptr);
    // popup returns at once, where exec would block the test until the menu closed. The wait lets
    // the menu be laid out before the entry's geometry is read.
    recent->popup(QPoint(200, 200));
    ASSERT_TRUE(waitUntil([&] { return recent->isVisible(); }));
    ASSERT_EQ(recent->actions().size(), 1);
    clickAt(recent, recent->actionGeometry(recent->actions()[0]).center());
    // Lets work that the click has queued run before the results are checked.
    QApplication::processEvents();
    ASSERT_EQ(app.connectionService.connectionInstances().size(), 1);
    EXPECT_EQ(app.connectionService.connectionInstances().first()->connection()->name(), QStringLiteral("clicked"));
    EXPECT_FALSE(recent->isVisible()) << "the menu closes as after any choice";
}

TEST_F(MenuBar, ANotebookThatFailsToSaveOpensNoWindow)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    QStringList failures;
    // Records the alert in place of showing it. Title and message are joined by a colon, so the
    // single expected string below covers both.
    environment.presentAlert = [&](QWidget *, const QString &title, const QString &message) {
        failures << title + QStringLiteral(": ") + message;
        return true;
    };
    // A store that holds no notebooks refuses the save.
    ObjectStore connectionsOnly(storeDir.filePath(QStringLiteral("other.store")), {Connection::storeModel()});
    // Creation is redirected to the limited store; its refusal comes back through the error
    // pointer and ends up in the alert's text.
    environment.createNotebook = [&connectionsOnly](QString *error) {
        return NotebookStore::createUntitled(connectionsOnly, error);
    };
    // The Home window is already counted here, so the comparison shows that the failed creation
    // added nothing.
    const int before = int(ui.windows.windows().size());
    controller->createNotebook();
    EXPECT_EQ(failures, QStringList{QStringLiteral("Could not create the notebook: Unknown model 'Notebook'")});
    EXPECT_EQ(ui.windows.windows().size(), before);
}

TEST_F(MenuBar, NewNotebookIsStoredOpenedAndListedWithItsStatus)
{
    WindowController::showOrOpenHomeWindow(environment, interface);
    app.analytics.clearEvents();
    controller->rebuildMenu();
    // Found by its text, because its position shifts when the menu gains a workspace section.
    QAction *newNotebook = nullptr;
    for (QAction *action : controller->statusMenu()->actions())
        if (action->text() == QLatin1String("New Notebook"))
            newNotebook = action;
    ASSERT_NE(newNotebook, nullptr);
    ASSERT_TRUE(newNotebook->isEnabled());
    // The notebook is stored and its window opened before trigger returns, as the checks below do
    // not wait.
    newNotebook->trigger();

    const QList<StoreRecord> records = store->fetchAll(Notebook::storeModelName);
    ASSERT_EQ(records.size(), 1);
    const std::shared_ptr<Notebook> stored = NotebookStore(*store).notebook(records[0].value("id").toUuid());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->title(), QStringLiteral("Untitled Notebook"));
    // QString treats null and empty as equal, so either form passes.
    EXPECT_EQ(stored->descriptionText(), QString());
    EXPECT_EQ(stored->status(), NotebookStatus::exploratory);
    const auto windows = windowsOf(TabType::notebook(stored->id()));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Untitled Notebook"));
    const auto events = app.analytics.events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, QStringLiteral("notebook_created"));
    EXPECT_EQ(events.last().properties.value(QStringLiteral("source")).toString(), QStringLiteral("menu_bar"));

    // These edits touch only the object in memory; the menu can show them after the save and the
    // rebuild below.
    stored->setTitle(QStringLiteral("Revenue"));
    stored->setStatus(NotebookStatus::inProgress);
    NotebookStore(*store).save(*stored);
    // Read back from the store, so the later comparison starts from the stamp as it was saved.
    const QDateTime savedAt = NotebookStore(*store).notebook(stored->id())->updatedAt();
    controller->rebuildMenu();
    const QList<QAction *> actions = controller->statusMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Workspaces"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Revenue"));
    EXPECT_EQ(actions[1]->property("secondLine").toString(), QStringLiteral("Notebook · In Progress"));

    // Once the clock has passed the saved stamp, a new stamp is later.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > savedAt; }));
    actions[1]->trigger();
    EXPECT_GT(NotebookStore(*store).notebook(stored->id())->updatedAt(), savedAt) << "opening stamps updatedAt";
    EXPECT_EQ(windowsOf(TabType::notebook(stored->id())).size(), 1) << "the open window comes forward";
}

} // namespace
