/*
 * Checks how start-up ends on a store that cannot be used: exit status 1 and a message that names
 * the cause. The fixture's tests fill a store, damage or lock it, and run the application in a
 * death test child through startWithStore. The last test starts the built program as separate
 * processes, each with its own home, and gathers the failures of all batches before it reports
 * them.
 */
#include "app/AppDelegate.h"
#include "app/ApplicationRun.h"
#include "app/StoreOpening.h"
#include "model/Connection.h"
#include "platform/ObjectStore.h"
#include "support/FilePermissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// An unreadable file and an empty one both give an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first, so the bytes replace the old content
// rather than overwrite its start. A short write counts as failure. The file is closed on return,
// before anyone else opens it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs in the child process of a death test: the program's start on this store, to its exit status.
void startWithStore(const QString &path)
{
    // Has to come before the run, on the thread that then calls runApplication.
    FilePermissions::obeyOnThisThread();
    // std::exit turns the returned status into the exit code of the child, which ExitedWithCode
    // compares. Returning from here instead would make the death test fail, as its statement must
    // end the process.
    std::exit(runApplication({}, QDir::currentPath(), {}, {},
                             std::make_unique<StoreOpening>(path, AppDelegate::storeModels())));
}

// A store that holds a few saved connections, closed again.
class StoreFaultStartup : public testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child starts the test binary anew and runs the test again up to its
        // EXPECT_EXIT, so SetUp runs in the child as well. It does not inherit a fork of a process
        // that may already have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ObjectStore store(path(), AppDelegate::storeModels());
        // Enough records to take the file past the size that the truncation test asks for.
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
    // size and resize work on the file by its name, so the QFile is never opened and holds no
    // handle on the store when the start runs.
    QFile file(path());
    // With more than 8192 bytes, over 4096 are left after halving. The SQLite header at the start
    // survives, so the file still looks like a database but lacks its later pages; a file of 40960
    // bytes would keep 20480.
    ASSERT_GT(file.size(), 8192);
    ASSERT_TRUE(file.resize(file.size() / 2));
    const QByteArray damaged = fileBytes(path());

    EXPECT_EXIT(startWithStore(path()), testing::ExitedWithCode(1), "Could not create ModelContainer: .*default.store");
    EXPECT_EQ(fileBytes(path()), damaged);
}

TEST_F(StoreFaultStartup, AFileThatIsNoDatabaseEndsStartUpAndStaysAsItWas)
{
    // The bytes lack the header that each SQLite file begins with, so the message expected below
    // is SQLite's own text for such a file, not one about missing pages.
    const QByteArray noDatabase(4096, 'x');
    ASSERT_TRUE(writeFile(path(), noDatabase));
    EXPECT_EXIT(startWithStore(path()), testing::ExitedWithCode(1),
                "Could not create ModelContainer: .*file is not a database");
    EXPECT_EQ(fileBytes(path()), noDatabase);
}

TEST_F(StoreFaultStartup, ReadOnlyFolderEndsStartUpAndKeepsTheStore)
{
    const QByteArray kept = fileBytes(path());
    // Read and execute without write: files in the folder can still be found and read, but none
    // can be created, neither a new store nor a journal beside the old one.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EXIT(startWithStore(path()), testing::ExitedWithCode(1), "Could not create ModelContainer: .*default.store");

    // A store that does not exist yet cannot be made there either.
    EXPECT_EXIT(startWithStore(folder.filePath(QStringLiteral("new.store"))), testing::ExitedWithCode(1),
                "Could not create ModelContainer: .*new.store");
    // Without write permission QTemporaryDir could not remove the folder's entries. EXPECT_EXIT
    // does not leave the test on failure, so this line is reached even when a start ended
    // differently.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(fileBytes(path()), kept);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("new.store"))));
}

// The program itself, as a person starts it on a store that is no database: its own home and folders,
// no display. Its threads still run as it ends, so a start that ends less cleanly than a quit
// crashes now and then: many starts, a few at a time.
TEST(ProgramOnABrokenStore, EveryStartEndsWithTheFailureStatusAndTheMessage)
{
    // Found relative to the test binary, so the test does not depend on the working directory.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tavo"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    constexpr int starts = 50;
    // Must divide starts evenly, as each batch is always filled: 50 and 10 give five batches,
    // beginning at 0, 10, 20, 30 and 40.
    constexpr int atOnce = 10;
    const QByteArray noDatabase(4096, 'x');
    QTemporaryDir homes;
    ASSERT_TRUE(homes.isValid());
    QStringList failures;
    for (int first = 0; first < starts; first += atOnce) {
        std::vector<std::unique_ptr<QProcess>> batch;
        QStringList stores;
        for (int start = first; start < first + atOnce; ++start) {
            const QString home = homes.filePath(QString::number(start));
            for (const char *folder : {"config", "data/doc.tavo", "cache", "runtime"})
                ASSERT_TRUE(QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder)));
            // The XDG rules want the runtime folder open to its owner alone, and Qt warns about
            // other permissions.
            ASSERT_TRUE(QFile::setPermissions(home + QStringLiteral("/runtime"),
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            // Lies below the XDG_DATA_HOME set for the same process, so each start has a store of
            // its own.
            stores.append(home + QStringLiteral("/data/doc.tavo/default.store"));
            ASSERT_TRUE(writeFile(stores.last(), noDatabase));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            // Merged, so the message is found whether it went to standard output or standard
            // error.
            process->setProcessChannelMode(QProcess::MergedChannels);
            // Returns without waiting for the program to end, so the whole batch runs side by side
            // before the loop below waits for the first.
            process->start(program, {});
            batch.push_back(std::move(process));
        }
        for (int i = 0; i < atOnce; ++i) {
            QProcess &process = *batch[size_t(i)];
            const bool finished = process.waitForFinished(30000);
            const QString output = QString::fromLocal8Bit(process.readAll());
            // The exit code means something only after a normal exit, so crashes are ruled out
            // first. A process still running after 30 seconds is recorded too, and is killed when
            // the batch is destroyed.
            if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 1
                || !output.contains(QStringLiteral("Could not create ModelContainer: "))
                || !output.contains(QStringLiteral("file is not a database")))
                failures.append(QStringLiteral("start %1 (%2, status %3):\n%4")
                                    .arg(first + i)
                                    .arg(!finished ? QStringLiteral("still running")
                                         : process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                       : QStringLiteral("exited"))
                                    .arg(process.exitCode())
                                    .arg(output));
            // Checked apart from the exit, so one start can add two entries.
            if (fileBytes(stores[i]) != noDatabase)
                failures.append(QStringLiteral("start %1 wrote to the store").arg(first + i));
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << starts << " starts:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

} // namespace
