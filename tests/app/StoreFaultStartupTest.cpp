#include "app/AppDelegate.h"
#include "model/Connection.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "support/FilePermissions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs in the child process of a death test: the start-up asks for the store.
void startWithStore(const QString &path)
{
    FilePermissions::obeyOnThisThread();
    UserDefaults defaults(path + QStringLiteral(".json"));
    AppDelegate delegate(defaults, path);
    delegate.sharedModelContainer();
}

// A store that holds a few saved connections, closed again.
class StoreFaultStartup : public testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ObjectStore store(path(), AppDelegate::storeModels());
        for (int i = 0; i < 40; ++i) {
            Connection connection(DatabaseType::postgres, QStringLiteral("postgresql://u@h/db%1").arg(i),
                                  QStringLiteral("Connection %1").arg(i), ConnectionColor::blue);
            store.save(Connection::storeModelName, connection.toStoreRecord());
        }
    }
    QString path() const { return folder.filePath(QStringLiteral("default.store")); }

    QTemporaryDir folder;
};

TEST_F(StoreFaultStartup, TruncatedStoreEndsStartUpAndStaysAsItWas)
{
    QFile file(path());
    ASSERT_GT(file.size(), 8192);
    ASSERT_TRUE(file.resize(file.size() / 2));
    const QByteArray damaged = fileBytes(path());

    EXPECT_EXIT(startWithStore(path()), testing::ExitedWithCode(1), "Could not create ModelContainer: .*default.store");
    EXPECT_EQ(fileBytes(path()), damaged);
}

TEST_F(StoreFaultStartup, ReadOnlyFolderEndsStartUpAndKeepsTheStore)
{
    const QByteArray kept = fileBytes(path());
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EXIT(startWithStore(path()), testing::ExitedWithCode(1), "Could not create ModelContainer: .*default.store");

    // A store that does not exist yet cannot be made there either.
    EXPECT_EXIT(startWithStore(folder.filePath(QStringLiteral("new.store"))), testing::ExitedWithCode(1),
                "Could not create ModelContainer: .*new.store");
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(fileBytes(path()), kept);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("new.store"))));
}

} // namespace
