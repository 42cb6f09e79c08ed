/*
 * Starts the application delegate in a temporary home folder and checks the permission bits of the
 * store, the settings file and their folders. One test starts in an empty home; the other starts,
 * shuts down, widens the modes and starts again. Setup changes the umask and environment of the
 * whole process, so it has to run before launch(), and teardown puts the umask back.
 */
#include "support/ScopedSetUp.h"
#include "support/ShellTestFixture.h"
#include "support/WaitUntil.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. A missing file
// gives 0, which matches none of the expected modes.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return int(info.st_mode & 07777);
}

// A start with HOME pointing at a folder of the test and no XDG folders set, so the store
// and the settings land in their standard places below it.
class PrivateFilesStartup : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // Under this mask a file requested with 0666 gets 0644 and a folder requested with 0777
        // gets 0755, so ordinary creation would fail the checks.
        previousMask = ::umask(022);
        variables.push_back(std::make_unique<ScopedEnvironmentVariable>("HOME", QFile::encodeName(home.path())));
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            variables.push_back(std::make_unique<ScopedEnvironmentVariable>(name, std::nullopt));
    }
    void TearDown() override
    {
        // The delegate was built on a reference to the settings, so it goes first.
        delegate.reset();
        defaults.reset();
        ShellTest::TearDown();
        ::umask(previousMask);
    }
    void launch()
    {
        defaults = std::make_unique<UserDefaults>(UserDefaults::standardFilePath());
        delegate = std::make_unique<AppDelegate>(*defaults, QString(), std::make_shared<InMemoryKeychainBackend>());
        delegate->applicationDidFinishLaunching(std::make_unique<RecordingStatusItemHost>());
        // The settings are written once the first frame is out, with the status item.
        ASSERT_TRUE(waitUntil([this] { return delegate->menuBarController() != nullptr; }));
    }
    QString path(const QString &relative) const { return home.filePath(relative); }

    QTemporaryDir home;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
    mode_t previousMask = 0;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
};

const char *const storeFiles[] = {".local/share/doc.tavo/default.store", ".local/share/doc.tavo/default.store-wal",
                                  ".local/share/doc.tavo/default.store-shm", ".config/Tavo/settings.json"};
const char *const folders[] = {".local", ".local/share", ".local/share/doc.tavo", ".config", ".config/Tavo"};

TEST_F(PrivateFilesStartup, AFreshHomeGetsPrivateFilesAndFolders)
{
    launch();
    // Makes sure the settings path lies in the temporary home before modes are compared there.
    ASSERT_EQ(UserDefaults::standardFilePath(), path(".config/Tavo/settings.json"));
    for (const char *file : storeFiles)
        EXPECT_EQ(modeOf(path(file)), 0600) << file;
    for (const char *folder : folders)
        EXPECT_EQ(modeOf(path(folder)), 0700) << folder;
}

TEST_F(PrivateFilesStartup, WiderFilesAndOwnFoldersAreTightenedAtStart)
{
    launch();
    // The first run is shut down before the modes change, so the second has to open existing
    // files.
    delegate.reset();
    defaults.reset();
    const auto wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // SQLite can remove the -wal and -shm files when the last connection closes, so a missing file
    // is accepted here, though not after the second launch.
    for (const char *file : storeFiles)
        ASSERT_TRUE(!QFile::exists(path(file)) || QFile::setPermissions(path(file), wide)) << file;
    for (const char *folder : {".local/share/doc.tavo", ".config/Tavo"})
        ASSERT_TRUE(QFile::setPermissions(path(folder), wide | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));

    launch();
    for (const char *file : storeFiles)
        EXPECT_EQ(modeOf(path(file)), 0600) << file;
    EXPECT_EQ(modeOf(path(".local/share/doc.tavo")), 0700);
    EXPECT_EQ(modeOf(path(".config/Tavo")), 0700);
}

} // namespace
