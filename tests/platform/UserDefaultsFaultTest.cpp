/*
 * Makes saving settings fail, once through a folder without write permission and once through a
 * file-size limit, and checks that the earlier file survives. SetUp() saves good settings and
 * keeps their bytes in original, writeManySettings() attempts changes while the fault is active,
 * and expectOldFileIntact() compares the result once it is lifted.
 */
#include "platform/UserDefaults.h"
#include "support/FilePermissions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Settings written where they cannot be: the file already there keeps every byte, and a new
// reader sees the old values.
class UserDefaultsFault : public testing::Test {
protected:
    void SetUp() override
    {
        {
            UserDefaults defaults(path());
            defaults.set(QStringLiteral("appearance"), QStringLiteral("dark"));
            defaults.set(QStringLiteral("recentCount"), qint64(3));
        }
        original = content();
        ASSERT_FALSE(original.isEmpty());
    }

    QString folderPath() const { return folder.filePath(QStringLiteral("Tavo")); }
    QString path() const { return folderPath() + QStringLiteral("/settings.json"); }
    QByteArray content() const
    {
        QFile file(path());
        // A failed open gives an empty array, which SetUp() rejects, so two failed reads cannot
        // pass as a match.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeManySettings() const
    {
        UserDefaults defaults(path());
        EXPECT_EQ(defaults.stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
        defaults.set(QStringLiteral("appearance"), QStringLiteral("light"));
        defaults.set(QStringLiteral("notes"), QString(64 * 1024, u'x'));
        defaults.remove(QStringLiteral("recentCount"));
    }
    void expectOldFileIntact() const
    {
        EXPECT_EQ(content(), original);
        UserDefaults reread(path());
        EXPECT_EQ(reread.stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
        EXPECT_EQ(reread.integerValue(QStringLiteral("recentCount")), 3);
        // Hidden files are listed too, so a temporary file left by the failed save would be
        // noticed.
        EXPECT_EQ(QDir(folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
    }

    QTemporaryDir folder;
    QByteArray original;
};

TEST_F(UserDefaultsFault, ReadOnlyFolderKeepsTheOldFile)
{
    // Read and execute still let the old file be opened, but nothing can be created, renamed or
    // removed in the folder.
    ASSERT_TRUE(QFile::setPermissions(folderPath(), QFile::ReadOwner | QFile::ExeOwner));
    FilePermissions::runObeying([this] { writeManySettings(); });
    ASSERT_TRUE(QFile::setPermissions(folderPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    expectOldFileIntact();
}

TEST_F(UserDefaultsFault, FullDiskKeepsTheOldFile)
{
    // A file-size limit fails every write past a few bytes, as a full disk does.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default; when ignored, the write
    // returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Just the soft limit drops to 16 bytes; the hard limit stays, so the old value can be
    // restored without privileges.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    writeManySettings();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    expectOldFileIntact();
}

} // namespace
