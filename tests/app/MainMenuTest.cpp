/*
 * Launches the application's delegate on a temporary settings file and an in-memory keyring, then
 * drives it through its main menu. The tests check the menu bar of each frame, where the commands
 * go, the windows and messages they open, and the analytics session registered after launch. What
 * a launch should see, such as stored settings, keyring entries or a changed menu resource, has to
 * be in place before launch() is called. Notifications posted from then on are collected in one
 * list, which the tests clear before the step they look at. The test of the menu symbols needs no
 * launch and works on a menu of its own.
 */
#include "app/MainMenu.h"
#include "support/RenderFolder.h"
#include "support/ShellTestFixture.h"
#include "app/UpdaterManager.h"
#include "app/WindowTabGroup.h"
#include "model/AppNotification.h"
#include "model/WorkOSUser.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/account/WorkOSAuthService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/settings/SettingsWindowController.h"
#include "services/ApplicationEnvironment.h"

#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>

namespace {

class MainMenuTest : public ShellTest {
protected:
    // Each test gets a fresh fixture and so a new folder, which means that no setting carries over
    // from one test to the next.
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.json")));
    }
    // About windows are found by their title, since the fixture keeps no pointer to them. The
    // delegate outlives the base class's teardown and is dropped here, before the members go,
    // because its notifications are still written to the list declared after it.
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->windowTitle() == QStringLiteral("About Tavo"))
                widget->close();
        ShellTest::TearDown();
        delegate.reset();
    }
    void launch()
    {
        delegate = std::make_unique<AppDelegate>(*defaults, dir.filePath(QStringLiteral("doc.tavo/default.store")),
                                                 keychainBackend);
        // Connected before launching finishes, so notifications posted during the launch are
        // recorded as well. The observer is the context object, which ends the connection when it
        // is destroyed.
        QObject::connect(delegate->environment().notifications, &NotificationCenter::notified, &observer,
                         [this](const QString &name, const QVariantMap &info) {
                             posted.append({name, info});
                         });
        // Runs between construction and launch, the one point where a test can change the delegate
        // before its menu is built.
        if (configure)
            configure(*delegate);
        delegate->applicationDidFinishLaunching(std::make_unique<RecordingStatusItemHost>());
    }
    // The windows of the launched application.
    QList<TitlebarTabsWindow *> windowsOf(const TabType &type) const
    {
        // The qualified name is needed because this overload hides the one of the base class.
        return ShellTest::windowsOf(delegate->interfaceState().windows, type);
    }
    // Keeps the order of arrival and any repeats, so a test can count how often a name was posted.
    QList<QString> postedNames() const
    {
        QList<QString> names;
        for (const auto &[name, info] : posted)
            names.append(name);
        return names;
    }
    // Separators become "---", so one list comparison covers the order of the items and their
    // grouping.
    static QStringList titles(QMenu *menu)
    {
        QStringList result;
        for (QAction *action : menu->actions())
            result.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return result;
    }
    // Searches exactly one level down: the top menus themselves and nested submenus are not
    // matched. Null means no such title, and most callers use the result directly, so a missing
    // item ends the test run.
    static QAction *item(QMenu *mainMenu, const QString &title)
    {
        for (QAction *top : mainMenu->actions())
            if (QMenu *submenu = top->menu())
                for (QAction *action : submenu->actions())
                    if (action->text() == title)
                        return action;
        return nullptr;
    }
    // Counts visible windows only, so closed ones that still exist do not matter.
    static int aboutWindowCount()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("About Tavo"))
                ++count;
        return count;
    }
    // Activation comes from the window system some time after the request, so the result is known
    // only after a wait. False means it never arrived.
    static bool activate(QWidget *window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        return waitUntil([window] { return QApplication::activeWindow() == window; });
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    // Left empty by tests that launch the delegate as it is.
    std::function<void(AppDelegate &)> configure;
    // Shared with the delegate, so tokens written here before a launch are the ones it reads.
    std::shared_ptr<InMemoryKeychainBackend> keychainBackend = std::make_shared<InMemoryKeychainBackend>();
    QObject observer;
    // Grows over the whole test, across several launches too, until a test clears it.
    QList<QPair<QString, QVariantMap>> posted;
};

TEST_F(MainMenuTest, EveryFrameCarriesTheApplicationMenusOverSharedActions)
{
    launch();
    QMenu *mainMenu = delegate->mainMenu();
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_EQ(titles(mainMenu), (QStringList{QStringLiteral("Tavo"), QStringLiteral("View")}));
    EXPECT_EQ(titles(mainMenu->actions()[0]->menu()),
              (QStringList{QStringLiteral("About Tavo"), QStringLiteral("---"), QStringLiteral("Settings\u2026"),
                           QStringLiteral("Check for Updates\u2026"), QStringLiteral("---"), QStringLiteral("Quit Tavo")}));
    EXPECT_EQ(titles(mainMenu->actions()[1]->menu()),
              (QStringList{QStringLiteral("Toggle Sidebar"), QStringLiteral("Toggle Row Details"),
                           QStringLiteral("Enter Full Screen")}));
    EXPECT_EQ(item(mainMenu, QStringLiteral("Quit Tavo"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(item(mainMenu, QStringLiteral("Settings\u2026"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    // A second frame (a torn-off tab) gets its own menu bar over the same actions.
    auto *second = new WindowController(delegate->environment(), delegate->interface(), TabType::home(), nullptr);
    // The second window is shown first so that it sits in the first frame, from which it is then
    // torn off.
    second->showWindow();
    WindowTabGroup *first = windowsOf(TabType::home()).first()->tabGroup();
    WindowTabGroup *torn = first->tearOff(second->existingWindow());
    ASSERT_NE(torn, first);
    for (WindowTabGroup *group : {first, torn}) {
        QMenuBar *bar = group->menuBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisibleTo(group));
        // The bar has to be drawn inside the frame and not handed to the desktop, or a torn-off
        // frame would show none of its own.
        EXPECT_FALSE(bar->isNativeMenuBar());
        const auto menus = bar->actions();
        ASSERT_EQ(menus.size(), 2);
        EXPECT_EQ(menus[0]->text(), QStringLiteral("Tavo"));
        EXPECT_EQ(menus[1]->text(), QStringLiteral("View"));
        // Compares the action itself and not its title, so a copy with the same text would fail.
        // With one shared action, its shortcut and enabled state are the same in every frame.
        EXPECT_TRUE(menus[0]->menu()->actions().contains(item(mainMenu, QStringLiteral("Quit Tavo"))));
        EXPECT_TRUE(menus[1]->menu()->actions().contains(item(mainMenu, QStringLiteral("Toggle Row Details"))));
    }
    // Validation enables every command; no symbols on this system look.
    for (const QString &title : {QStringLiteral("About Tavo"), QStringLiteral("Settings\u2026"),
                                 QStringLiteral("Check for Updates\u2026"), QStringLiteral("Toggle Row Details")}) {
        EXPECT_TRUE(item(mainMenu, title)->isEnabled()) << title.toStdString();
        EXPECT_TRUE(item(mainMenu, title)->icon().isNull()) << title.toStdString();
    }
}

TEST_F(MainMenuTest, WithoutAMainMenuOnlyTheQuitFallbackIsBuilt)
{
    // Stands for an application without a menu resource. Launch then builds a single menu that
    // holds just the quit command with its shortcut.
    configure = [](AppDelegate &d) { d.mainMenuResource = nullptr; };
    launch();
    QMenu *mainMenu = delegate->mainMenu();
    ASSERT_NE(mainMenu, nullptr);
    ASSERT_EQ(mainMenu->actions().size(), 1);
    QMenu *submenu = mainMenu->actions()[0]->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(titles(submenu), QStringList{QStringLiteral("Quit Tavo")});
    EXPECT_EQ(submenu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The bar in the frame follows the fallback too and shows one menu.
    EXPECT_EQ(windowsOf(TabType::home()).first()->tabGroup()->menuBar()->actions().size(), 1);
}

TEST_F(MainMenuTest, AGivenMainMenuIsKeptAsItIs)
{
    QMenu *given = nullptr;
    // The delegate receives the menu through the returned unique_ptr; the plain pointer is kept
    // only to check below that the very same menu is in use.
    configure = [&given](AppDelegate &d) {
        d.mainMenuResource = [&given] {
            auto menu = std::make_unique<QMenu>();
            menu->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Copy"));
            given = menu.get();
            return menu;
        };
    };
    launch();
    EXPECT_EQ(delegate->mainMenu(), given);
    EXPECT_EQ(titles(given), QStringList{QStringLiteral("Edit")}) << "no Quit menu added";
}

TEST_F(MainMenuTest, MenuSymbolsFollowExactTitlesThroughSubmenus)
{
    // The three titles that should match sit at different depths: directly in the root, one
    // submenu down and two down. This shows that the walk goes through all levels.
    QMenu root;
    QAction *updates = root.addAction(QStringLiteral("Check for Updates\u2026"));
    QMenu *nested = root.addMenu(QStringLiteral("Tavo"));
    QAction *settings = nested->addAction(QStringLiteral("Settings\u2026"));
    // Three dots are not the single ellipsis character, so this title must not match; the
    // lower-case one below must not either.
    QAction *threeDots = nested->addAction(QStringLiteral("Settings..."));
    QMenu *deeper = nested->addMenu(QStringLiteral("View"));
    QAction *details = deeper->addAction(QStringLiteral("Toggle Row Details"));
    QAction *lowerCase = deeper->addAction(QStringLiteral("toggle row details"));
    // An icon set beforehand on an item whose title is not in the table, to show that it is left
    // alone.
    const QIcon kept = SymbolImage::icon(QStringLiteral("gearshape.fill"), 16, Qt::red);
    QAction *other = deeper->addAction(kept, QStringLiteral("Toggle Sidebar"));

    // Called directly, because the launched menu carries no icons on this platform. The empty
    // table comes first, while the items have no icon yet.
    AppDelegate::applyMenuSymbols(&root, {});
    for (QAction *action : {updates, settings, details})
        EXPECT_TRUE(action->icon().isNull()) << "an empty table sets nothing";

    AppDelegate::applyMenuSymbols(&root, MainMenu::symbolTable());
    struct Case {
        QAction *action;
        bool hasSymbol;
    };
    for (const Case &c : {Case{updates, true}, Case{settings, true}, Case{details, true}, Case{threeDots, false},
                          Case{lowerCase, false}})
        EXPECT_EQ(!c.action->icon().isNull(), c.hasSymbol) << c.action->text().toStdString();
    // Equal cache keys mean the same icon, not just one that looks alike.
    EXPECT_EQ(other->icon().cacheKey(), kept.cacheKey()) << "items outside the table keep their images";
    // Three entries for the three titles matched above, so the table holds no title that this test
    // leaves out.
    EXPECT_EQ(MainMenu::symbolTable().size(), 3);
    for (const auto &[title, symbol] : MainMenu::symbolTable())
        EXPECT_TRUE(SymbolImage::exists(symbol)) << symbol.toStdString();
}

TEST_F(MainMenuTest, SidebarCommandsGoToTheKeyMainWindowOnly)
{
    launch();
    TitlebarTabsWindow *home = windowsOf(TabType::home()).first();
    ASSERT_TRUE(activate(home->tabGroup()));
    // Cleared after the activation, so that only what the command posts is counted.
    posted.clear();
    item(delegate->mainMenu(), QStringLiteral("Toggle Sidebar"))->trigger();
    ASSERT_EQ(postedNames().count(AppNotification::toggleLeftSidebar), 1);
    for (const auto &[name, info] : posted) {
        if (name == AppNotification::toggleLeftSidebar) {
            // The notification names the window it is meant for, which lets the other windows
            // ignore it.
            EXPECT_EQ(info.value(AppNotification::Key::object).value<QObject *>(), home);
        }
    }

    // The settings window is key: the sidebar command changes nothing.
    QWidget *settings = delegate->settingsWindowController().window();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(activate(settings));
    posted.clear();
    // Called on the delegate directly, as the menu item would do nothing different to show here;
    // the key window is what decides.
    delegate->toggleSidebar();
    EXPECT_FALSE(postedNames().contains(AppNotification::toggleLeftSidebar));

    // Row details go to whichever document area listens, with nothing attached.
    item(delegate->mainMenu(), QStringLiteral("Toggle Row Details"))->trigger();
    // The list was last cleared before the sidebar call, so this exact match also shows that the
    // call posted nothing at all.
    ASSERT_EQ(postedNames(), QList<QString>{AppNotification::toggleRightSidebar});
    // No window is named here, unlike for the left sidebar.
    EXPECT_TRUE(posted.first().second.isEmpty());
}

TEST_F(MainMenuTest, AboutOpensANewWindowEachTimeAndSettingsComesForward)
{
    launch();
    // Compared with a count taken beforehand, so windows open from elsewhere do not disturb the
    // result.
    const int before = aboutWindowCount();
    item(delegate->mainMenu(), QStringLiteral("About Tavo"))->trigger();
    item(delegate->mainMenu(), QStringLiteral("About Tavo"))->trigger();
    EXPECT_EQ(aboutWindowCount(), before + 2);

    QWidget *settings = delegate->settingsWindowController().window();
    ASSERT_NE(settings, nullptr);
    // Closing only hides the window. The pointer stays valid, and the command has to show the same
    // window again.
    settings->close();
    EXPECT_FALSE(settings->isVisible());
    item(delegate->mainMenu(), QStringLiteral("Settings\u2026"))->trigger();
    EXPECT_EQ(delegate->settingsWindowController().window(), settings) << "the one settings window is kept";
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(waitUntil([settings] { return QApplication::activeWindow() == settings; }));
}

TEST_F(MainMenuTest, CheckForUpdatesSaysThereIsNoUpdateFeed)
{
    launch();
    WindowTabGroup *group = windowsOf(TabType::home()).first()->tabGroup();
    ASSERT_TRUE(activate(group));
    item(delegate->mainMenu(), QStringLiteral("Check for Updates\u2026"))->trigger();
    // Still null right after the trigger, as the message opens from a later turn of the event
    // loop; hence the wait on the next line.
    EXPECT_EQ(delegate->updater().openMessage(), nullptr) << "the check runs after the action returns";
    ASSERT_TRUE(waitUntil([this] { return delegate->updater().openMessage() != nullptr; }));
    QMessageBox *box = delegate->updater().openMessage();
    EXPECT_EQ(box->parentWidget(), group);
    // Window modality blocks the frame the message belongs to and leaves other windows usable.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("no update feed")));
    // A second check while the message is open. Events are processed afterwards so that a deferred
    // second message would have its chance to appear.
    delegate->checkForUpdates();
    QApplication::processEvents();
    EXPECT_EQ(delegate->updater().openMessage(), box) << "one answer at a time";
    box->close();
    // Once the message is closed the updater no longer reports it, which is how it knows that none
    // is open.
    EXPECT_TRUE(waitUntil([this] { return delegate->updater().openMessage() == nullptr; }));
}

TEST_F(MainMenuTest, AnalyticsSessionIsRegisteredAfterLaunchAndIdentifiesARestoredUser)
{
    struct Case {
        const char *name;
        bool optedOut;
        bool signedIn;
    };
    // The cases run in turn on the same settings file, so the date stored by the first is still
    // there for the others. The last one has a signed-in user as well, to show that opting out
    // wins over the session.
    const Case cases[] = {{"anonymous", false, false}, {"signed in", false, true}, {"opted out", true, true}};
    QString firstSeen;
    for (const Case &c : cases) {
        closeEverything();
        // Launch assigns the new delegate over the old one, which would build the new one while
        // the old still lives. Resetting first keeps two delegates from working on the same
        // settings and store.
        delegate.reset();
        defaults->set(QStringLiteral("sendAnalytics"), !c.optedOut);
        // Has to come back as "dark" in the session properties below.
        defaults->set(QStringLiteral("appearance"), 2);
        // A session stored by an earlier run: the record in the settings, the tokens in the keyring.
        keychainBackend = std::make_shared<InMemoryKeychainBackend>();
        // The new keyring drops the tokens of the case before, and this drops its user record, so
        // each case starts signed out.
        defaults->remove(WorkOSAuthService::currentUserKey);
        if (c.signedIn) {
            WorkOSUser user;
            user.id = QStringLiteral("user_01");
            user.email = QStringLiteral("ada@example.com");
            user.emailVerified = true;
            defaults->set(WorkOSAuthService::currentUserKey, user.toJson());
            keychainBackend->write(KeychainHelper::service, WorkOSAuthService::accessTokenAccount, QStringLiteral("a"));
            keychainBackend->write(KeychainHelper::service, WorkOSAuthService::refreshTokenAccount, QStringLiteral("r"));
        }
        launch();
        // Registration waits for the event loop, so nothing is there until the events below are
        // processed.
        EXPECT_TRUE(delegate->analytics().sessionProperties().isEmpty()) << c.name << ": registered after launch returns";
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        const QString stored = defaults->stringValue(QStringLiteral("analytics_first_seen_date"));
        EXPECT_FALSE(stored.isEmpty()) << c.name;
        if (firstSeen.isEmpty())
            firstSeen = stored;
        // The date is written for an opted-out user too, but only on the first launch; later
        // launches keep it.
        EXPECT_EQ(stored, firstSeen) << c.name << ": recorded once";

        const QVariantMap properties = delegate->analytics().sessionProperties();
        bool identified = false;
        for (const auto &event : delegate->analytics().events())
            if (event.name == QStringLiteral("auth_session_identified")) {
                identified = true;
                EXPECT_EQ(event.properties.value(QStringLiteral("source")), QStringLiteral("session_restore"));
                EXPECT_TRUE(event.properties.contains(QStringLiteral("journey_version")));
            }
        if (c.optedOut) {
            // Opting out leaves the whole session unregistered, with no properties, no identifying
            // event and no user id.
            EXPECT_TRUE(properties.isEmpty()) << c.name;
            EXPECT_FALSE(identified) << c.name;
            EXPECT_TRUE(delegate->analytics().identifiedUserId().isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(properties.value(QStringLiteral("first_seen_date")), firstSeen) << c.name;
        const QString version = QCoreApplication::applicationVersion();
        // An empty application version, as in a test program that sets none, is reported as
        // "unknown".
        EXPECT_EQ(properties.value(QStringLiteral("app_install_version")),
                  version.isEmpty() ? QStringLiteral("unknown") : version);
        EXPECT_EQ(properties.value(QStringLiteral("appearance")), QStringLiteral("dark")) << c.name;
        EXPECT_EQ(properties.value(QStringLiteral("auth_state")),
                  c.signedIn ? QStringLiteral("authenticated") : QStringLiteral("anonymous")) << c.name;
        // An anonymous session is registered but identifies nobody; the event appears only for the
        // restored user.
        EXPECT_EQ(identified, c.signedIn) << c.name;
        if (c.signedIn) {
            EXPECT_EQ(delegate->analytics().identifiedUserId(), QStringLiteral("user_01"));
            const QVariantMap identity = delegate->analytics().identifiedUserProperties();
            EXPECT_EQ(identity.value(QStringLiteral("email_verified")), true);
            EXPECT_EQ(identity.value(QStringLiteral("auth_state")), QStringLiteral("authenticated"));
            EXPECT_FALSE(identity.contains(QStringLiteral("email"))) << "the address is not sent";
        }
    }
}

TEST_F(MainMenuTest, RendersTheFrameWithItsMenuBarInLightAndDark)
{
    launch();
    WindowTabGroup *group = windowsOf(TabType::home()).first()->tabGroup();
    group->resize(1000, 640);
    const QString folder = renderFolder();
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        delegate->appearance().setMode(mode);
        QMenu *applicationMenu = group->menuBar()->actions().first()->menu();
        // Opens the menu at the lower left corner of its title, as a click on the bar would.
        applicationMenu->popup(group->mapToGlobal(group->menuBar()->actionGeometry(group->menuBar()->actions().first()).bottomLeft()));
        // Lets the new appearance and the popup be laid out and painted before they are captured.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const QImage frame = group->grab().toImage();
        const QImage menu = applicationMenu->grab().toImage();
        applicationMenu->hide();
        ASSERT_FALSE(frame.isNull());
        ASSERT_FALSE(menu.isNull());
        const int barHeight = group->menuBar()->height();
        EXPECT_GT(barHeight, 10);
        // The bar follows the appearance: its background is dark exactly in dark mode.
        EXPECT_EQ(qGray(frame.pixel(frame.width() - 5, barHeight / 2)) < 110, mode == AppearanceMode::dark);

        // The frame with its application menu drawn open below the bar, as a person would see it.
        QImage picture = frame.copy();
        QPainter painter(&picture);
        // The popup is a window of its own and is missing from the frame's picture, so it is drawn
        // in at the place where it opened.
        painter.drawImage(group->menuBar()->actionGeometry(group->menuBar()->actions().first()).bottomLeft(), menu);
        // The painter has to finish with the image before it is saved.
        painter.end();
        const QString name = mode == AppearanceMode::dark ? QStringLiteral("menu-bar-dark") : QStringLiteral("menu-bar-light");
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        picture.save(QStringLiteral("/tmp/tavo-") + name + QStringLiteral(".png"));
    }
}

} // namespace
