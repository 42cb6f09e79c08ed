/*
 * Launches the application delegate on a temporary directory, an in-memory keychain and a
 * recording status item host, then checks what the launch left behind. The fixture offers two ways
 * in: one helper returns as soon as applicationDidFinishLaunching does, the other also runs the
 * event loop until the menu bar controller exists. Tests of deferred work or of a failed launch
 * use the first. Settings and store lie in the same directory, so a second launch within a test
 * meets what the first one wrote.
 */
#include "app/MenuBarController.h"
#include "app/WindowController.h"
#include "services/CrashReporter.h"
#include "app/SandboxStoreMigrator.h"
#include "support/ScopedSetUp.h"
#include "support/ShellTestFixture.h"
#include "support/WaitUntil.h"
#include "app/WindowTabGroup.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "ui/kit/AppearanceService.h"
#include "services/ApplicationEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class Startup : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.json")));
    }
    void TearDown() override
    {
        // The base teardown runs while the delegate still exists, and the delegate goes after it.
        // The settings test keeps the same order with closeEverything() and then reset().
        ShellTest::TearDown();
        delegate.reset();
    }
    // Returns once the status item that follows the first window is up.
    void launch()
    {
        launchToTheFirstWindow();
        ASSERT_TRUE(waitUntil([this] { return delegate->menuBarController() != nullptr; })) << "no status item";
    }
    void launchToTheFirstWindow()
    {
        delegate = std::make_unique<AppDelegate>(*defaults, dir.filePath(QStringLiteral("doc.tavo/default.store")),
                                                 std::make_shared<InMemoryKeychainBackend>());
        auto host = std::make_unique<RecordingStatusItemHost>();
        // Taken before the move below, which leaves host empty. The tests read the recorded state
        // through this pointer.
        tray = host.get();
        delegate->applicationDidFinishLaunching(std::move(host));
    }

    // The windows of the launched application.
    QList<TitlebarTabsWindow *> windowsOf(const TabType &type) const
    {
        return ShellTest::windowsOf(delegate->interfaceState().windows, type);
    }

    // The order of these members matters: destruction runs backwards, so the delegate goes before
    // the settings it was given by reference, and the directory that holds the settings file goes
    // last.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    RecordingStatusItemHost *tray = nullptr;
};

TEST_F(Startup, AFreshHomeStartsToTheHomeWindowAndCreatesTheStore)
{
    const QString storePath = dir.filePath(QStringLiteral("doc.tavo/default.store"));
    // Without this check a store left from elsewhere would pass for one the launch created.
    ASSERT_FALSE(QFile::exists(storePath));
    launch();
    EXPECT_TRUE(QFile::exists(storePath));
    ObjectStore *store = delegate->sharedModelContainer();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->filePath(), storePath);
    EXPECT_EQ(delegate->environment().objectStore, store) << "the windows' environment holds the one store of the process";
    const auto homes = windowsOf(TabType::home());
    ASSERT_EQ(homes.size(), 1);
    EXPECT_TRUE(homes.first()->isActive());
    EXPECT_EQ(homes.first()->tabGroup()->windowTitle(), QStringLiteral("Home"));
    EXPECT_TRUE(tray->shown) << "\"showInMenuBar\" never written shows the item";
    EXPECT_EQ(tray->lastToolTip, QStringLiteral("Tavo"));
    EXPECT_TRUE(defaults->boolValue(QString::fromLatin1(SandboxStoreMigrator::storeFlag)));
    EXPECT_TRUE(defaults->boolValue(QString::fromLatin1(SandboxStoreMigrator::defaultsFlag)));
    ASSERT_NE(delegate->mainMenu(), nullptr);
    EXPECT_EQ(delegate->interfaceState().windows.mainMenu(), delegate->mainMenu());
}

TEST_F(Startup, TheStatusItemComesAfterTheFirstWindow)
{
    launchToTheFirstWindow();
    ASSERT_EQ(windowsOf(TabType::home()).size(), 1);
    // The launch call has returned and the test has not yet run the event loop itself, so whatever
    // is absent here is work the launch put off.
    EXPECT_EQ(delegate->menuBarController(), nullptr) << "the status item was on the way to the first frame";
    EXPECT_FALSE(tray->shown);
    // Settings writes and the new store's sync wait for the disk: they follow the first frame. The
    // window's frame is saved at once, and written with the rest.
    const QString firstSeen = QStringLiteral("analytics_first_seen_date");
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(SandboxStoreMigrator::storeFlag)));
    EXPECT_FALSE(defaults->contains(firstSeen));
    // The frame is already in the settings object although the next check finds no file: a value
    // that is set stays in memory until a later write.
    EXPECT_TRUE(defaults->contains(WindowController::frameAutosaveName));
    EXPECT_FALSE(QFile::exists(defaults->filePath())) << "a settings write was on the way to the first frame";
    const QString storeMark = ObjectStore::placementMarkPath(dir.filePath(QStringLiteral("doc.tavo/default.store")));
    // The mark stands beside a new store that is not yet synced. It may outlast the status item,
    // so its removal gets its own wait further down.
    EXPECT_TRUE(QFile::exists(storeMark)) << "the new store was synced on the way to the first frame";
    ASSERT_TRUE(waitUntil([this] { return tray->shown; }));
    EXPECT_TRUE(defaults->boolValue(QString::fromLatin1(SandboxStoreMigrator::storeFlag)));
    EXPECT_TRUE(defaults->boolValue(QString::fromLatin1(SandboxStoreMigrator::defaultsFlag)));
    EXPECT_FALSE(defaults->stringValue(firstSeen).isEmpty());
    // A second settings object on the same path reads what reached the disk, not what the first
    // one holds in memory.
    const UserDefaults written(defaults->filePath());
    EXPECT_TRUE(written.contains(WindowController::frameAutosaveName));
    EXPECT_FALSE(written.stringValue(firstSeen).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(storeMark); })) << "the new store is never written out";
    EXPECT_EQ(tray->lastToolTip, QStringLiteral("Tavo"));
    ASSERT_NE(delegate->menuBarController(), nullptr);
}

TEST_F(Startup, SettingsGateAnalyticsCrashReportsAndAppearance)
{
    // A case writes its settings before a launch, and the three flags are the state expected after
    // it. Analytics are opted out by a stored boolean false but not by the text "false".
    // Appearance 2 gives dark, while 7 ends up like nothing stored.
    struct Case {
        const char *name;
        std::function<void(UserDefaults &)> write;
        bool optOut;
        bool crashReporter;
        bool dark;
    };
    const Case cases[] = {
        {"nothing stored", [](UserDefaults &) {}, false, true, false},
        {"analytics off", [](UserDefaults &d) { d.set(QStringLiteral("sendAnalytics"), false); }, true, true, false},
        {"analytics as text", [](UserDefaults &d) { d.set(QStringLiteral("sendAnalytics"), QStringLiteral("false")); },
         false, true, false},
        {"crash reports off", [](UserDefaults &d) { d.set(QStringLiteral("reportCrashes"), false); }, false, false, false},
        {"crash reports on", [](UserDefaults &d) { d.set(QStringLiteral("reportCrashes"), true); }, false, true, false},
        {"dark", [](UserDefaults &d) { d.set(QStringLiteral("appearance"), 2); }, false, true, true},
        {"unknown appearance", [](UserDefaults &d) { d.set(QStringLiteral("appearance"), 7); }, false, true, false},
    };
    for (const Case &c : cases) {
        // Windows close before their delegate goes, and the three keys are removed so that no case
        // inherits the one before. The settings object and the store file carry over through all
        // seven launches.
        closeEverything();
        delegate.reset();
        for (const QString &key : {QStringLiteral("sendAnalytics"), QStringLiteral("reportCrashes"), QStringLiteral("appearance")})
            defaults->remove(key);
        c.write(*defaults);
        launch();
        EXPECT_EQ(delegate->analytics().isOptedOut(), c.optOut) << c.name;
        EXPECT_EQ(delegate->environment().crashReporter->isStarted(), c.crashReporter) << c.name;
        EXPECT_EQ(delegate->appearance().isDark(), c.dark) << c.name;
    }
    // Looks at the delegate of the last case, whose crash reporter was started.
    EXPECT_FALSE(delegate->environment().crashReporter->options().sendDefaultPersonalData);
}

TEST_F(Startup, SandboxedProcessesSkipTheMigration)
{
    {
        // The variable is set only within this block. The migrator is called directly, without a
        // launch, and the missing flag afterwards shows that it recorded no migration.
        const ScopedEnvironmentVariable sandboxed("APP_SANDBOX_CONTAINER_ID", QByteArray("x"));
        SandboxStoreMigrator::migrateIfNeeded(*defaults);
    }
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(SandboxStoreMigrator::storeFlag)));
}

// The start-up ends on it (its exit is tested with the store's other faults).
TEST_F(Startup, AStoreThatCannotBeOpenedStopsTheLaunchBeforeAnyWindow)
{
    const QString path = dir.filePath(QStringLiteral("doc.tavo/default.store"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists but holds nothing except 4096 times 'x', so the launch has to fail on
    // opening it instead of creating a new store.
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        launchToTheFirstWindow();
        ADD_FAILURE() << "the launch went on without its store";
    } catch (const ModelContainerError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not create ModelContainer: ")))
            << error.message().toStdString();
    }
    // This relies on the error coming out of applicationDidFinishLaunching: by then the delegate
    // is assigned and can still be asked for its windows.
    EXPECT_TRUE(delegate->interfaceState().windows.windows().isEmpty());
}

} // namespace
