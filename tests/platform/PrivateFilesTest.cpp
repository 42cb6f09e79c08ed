/*
 * Checks the permission bits that stores and settings have on disk, both for files newly created
 * and for files found with wider access. Each test works in its own temporary folder under umask
 * 022, lets ObjectStore or UserDefaults act on a path from path(), then reads the outcome from the
 * file system with modeOf(). Private files must be 0600, and the folders made for them 0700.
 */
#include "platform/ObjectStore.h"
#include "platform/PrivateFiles.h"
#include "platform/UserDefaults.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The mode bits of a path, 0 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a regular
    // file's 0100644 becomes 0644.
    return int(info.st_mode & 07777);
}

// The usual umask of a desktop session, so a file created without care would be 0644.
class PrivateFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The umask belongs to the whole process, so the old one is kept for TearDown() to put
        // back.
        previousMask = ::umask(022);
    }
    void TearDown() override { ::umask(previousMask); }

    QString path(const QString &relative) const { return dir.filePath(relative); }
    void writeWide(const QString &file, const QByteArray &content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        // A umask can only take bits away at creation, so the mode is set explicitly to get
        // exactly 0644.
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    QTemporaryDir dir;
    mode_t previousMask = 0;
};

TEST_F(PrivateFilesTest, ANewStoreAndItsFoldersAreTheUsersAlone)
{
    const QString storePath = path(QStringLiteral("a/doc.tavo/default.store"));
    {
        // The modes are checked inside this scope, while the store is open, because the side files
        // need not outlive it.
        ObjectStore store(storePath, {});
        EXPECT_EQ(modeOf(storePath), 0600);
        EXPECT_EQ(modeOf(storePath + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(modeOf(storePath + QStringLiteral("-shm")), 0600);
    }
    EXPECT_EQ(modeOf(path(QStringLiteral("a"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("a/doc.tavo"))), 0700);
    EXPECT_EQ(modeOf(dir.path()), 0700) << "a folder that existed is left as it was";
}

TEST_F(PrivateFilesTest, AStoreFoundWiderIsTightened)
{
    const QString storePath = path(QStringLiteral("default.store"));
    { ObjectStore first(storePath, {}); }
    // Closing the first store may have removed the side files, so just those still present are
    // widened to 0644.
    for (const QString &file : {storePath, storePath + QStringLiteral("-wal"), storePath + QStringLiteral("-shm")})
        if (QFile::exists(file))
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ObjectStore second(storePath, {});
    EXPECT_EQ(modeOf(storePath), 0600);
    EXPECT_EQ(modeOf(storePath + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(storePath + QStringLiteral("-shm")), 0600);
}

TEST_F(PrivateFilesTest, SettingsAreWrittenPrivateAndTightenedWhenRead)
{
    const QString fresh = path(QStringLiteral("config/Tavo/settings.json"));
    UserDefaults defaults(fresh);
    // The mode is read while defaults is still alive, so set() must have written the file by the
    // time it returns.
    defaults.set(QStringLiteral("sendAnalytics"), false);
    EXPECT_EQ(modeOf(fresh), 0600);
    EXPECT_EQ(modeOf(path(QStringLiteral("config"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("config/Tavo"))), 0700);
    defaults.set(QStringLiteral("sendAnalytics"), true);
    EXPECT_EQ(modeOf(fresh), 0600) << "a rewrite keeps the mode";

    // A wider file is tightened when read, before anything is written; a bad one is kept aside privately.
    const QString wide = path(QStringLiteral("other/settings.json"));
    writeWide(wide, "{\"appearance\": 2}");
    // Nothing is set through this reader, so the change from 0644 to 0600 has to come from opening
    // and reading.
    UserDefaults reader(wide);
    EXPECT_EQ(reader.integerValue(QStringLiteral("appearance"), 0), 2);
    EXPECT_EQ(modeOf(wide), 0600);
    const QString broken = path(QStringLiteral("broken/settings.json"));
    writeWide(broken, "not json");
    UserDefaults brokenReader(broken);
    const QStringList aside = QDir(path(QStringLiteral("broken"))).entryList({QStringLiteral("settings.json.unreadable-*")});
    // A fatal check, because first() below must not be called on an empty list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(modeOf(path(QStringLiteral("broken/")) + aside.first()), 0600);
}

} // namespace
