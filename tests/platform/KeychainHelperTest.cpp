#include "platform/KeychainHelper.h"

#include "support/TestServers.h"

#include <gtest/gtest.h>

// glib uses "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <memory>

class KeychainHelperTest : public testing::Test {
protected:
    std::shared_ptr<InMemoryKeychainBackend> memory = std::make_shared<InMemoryKeychainBackend>();
    KeychainHelper keychain{memory};
};

TEST_F(KeychainHelperTest, StoresUpdatesAndDeletesPerAccount)
{
    const QString account = QStringLiteral("connection-password-1");
    EXPECT_FALSE(keychain.get(account).has_value());
    EXPECT_TRUE(keychain.remove(account)) << "deleting a missing item succeeds";

    EXPECT_TRUE(keychain.set(QStringLiteral("pä$$ wörd"), account));
    EXPECT_TRUE(keychain.set(QString(), QStringLiteral("other")));
    EXPECT_EQ(keychain.get(account), QStringLiteral("pä$$ wörd"));
    EXPECT_EQ(keychain.get(QStringLiteral("other")), QString()) << "an empty secret is still a secret";

    EXPECT_TRUE(keychain.set(QStringLiteral("new"), account));
    EXPECT_EQ(keychain.get(account), QStringLiteral("new"));
    EXPECT_EQ(memory->count(), 2);
    EXPECT_EQ(memory->read(QStringLiteral("Tavo"), account).secret(), QStringLiteral("new")) << "kept under service Tavo";

    EXPECT_TRUE(keychain.remove(account));
    EXPECT_FALSE(keychain.get(account).has_value());
    EXPECT_EQ(keychain.get(QStringLiteral("other")), QString());
}

TEST_F(KeychainHelperTest, FailuresAreReturnedAndChangeNothing)
{
    const QString account = QStringLiteral("ssh-password-2");
    ASSERT_TRUE(keychain.set(QStringLiteral("kept"), account));
    memory->setFailure(QStringLiteral("the keyring is locked"));

    const KeychainResult stored = keychain.set(QStringLiteral("lost"), account);
    EXPECT_FALSE(stored);
    EXPECT_EQ(stored.errorMessage, QStringLiteral("the keyring is locked"));
    const KeychainResult removed = keychain.remove(account);
    EXPECT_FALSE(removed);
    EXPECT_EQ(removed.errorMessage, QStringLiteral("the keyring is locked"));
    EXPECT_EQ(keychain.get(account), QStringLiteral("kept"));

    memory->setFailure({});
    EXPECT_TRUE(keychain.remove(account));
}

TEST_F(KeychainHelperTest, AFailedReadIsNotAMissingItem)
{
    const QString account = QStringLiteral("history-key");
    EXPECT_TRUE(keychain.read(account).isAbsent());
    ASSERT_TRUE(keychain.set(QStringLiteral("kept"), account));
    memory->failNextRead(QStringLiteral("the keyring is locked"));

    const KeychainReadResult failed = keychain.read(account);
    EXPECT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.errorMessage, QStringLiteral("the keyring is locked"));
    EXPECT_FALSE(failed.secret());
    const KeychainReadResult next = keychain.read(account);
    EXPECT_TRUE(next.isFound()) << "only one read fails";
    EXPECT_EQ(next.secret(), QStringLiteral("kept"));

    EXPECT_TRUE(keychain.exists(account));
    memory->failNextRead(QStringLiteral("the keyring is locked"));
    EXPECT_FALSE(keychain.exists(account)) << "an item that cannot be read is not there for the caller";
    EXPECT_FALSE(keychain.exists(QStringLiteral("never-stored")));
}

TEST_F(KeychainHelperTest, DefaultBackendIsTheSecretService)
{
    const KeychainHelper standard;
    EXPECT_NE(dynamic_cast<SecretServiceKeychainBackend *>(&standard.backend()), nullptr);
}

// The Secret Service checks run in a child copy of this program, so that each one meets only the
// bus it was given (GLib keeps one session bus connection per process).

TEST(DISABLED_SecretServiceChild, RoundTrip)
{
    const KeychainHelper keychain(std::make_shared<SecretServiceKeychainBackend>());
    const QString account = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString other = account + QStringLiteral("-other");

    const KeychainReadResult missing = keychain.read(account);
    EXPECT_TRUE(missing.isAbsent()) << missing.errorMessage.toStdString();
    const KeychainResult first = keychain.set(QStringLiteral("s3cret ünïcode"), account);
    ASSERT_TRUE(first) << first.errorMessage.toStdString();
    ASSERT_TRUE(keychain.set(QStringLiteral("other value"), other));
    EXPECT_EQ(keychain.get(account), QStringLiteral("s3cret ünïcode"));
    EXPECT_TRUE(keychain.read(account).isFound());

    ASSERT_TRUE(keychain.set(QStringLiteral("replaced"), account)) << "updates the item in place";
    EXPECT_EQ(keychain.get(account), QStringLiteral("replaced"));
    EXPECT_EQ(keychain.get(other), QStringLiteral("other value"));

    // Another service's item with the same account is a different item.
    SecretServiceKeychainBackend direct;
    ASSERT_TRUE(direct.write(QStringLiteral("NotTavo"), account, QStringLiteral("foreign")));
    EXPECT_EQ(keychain.get(account), QStringLiteral("replaced"));

    EXPECT_TRUE(keychain.remove(account));
    EXPECT_TRUE(keychain.read(account).isAbsent());
    EXPECT_TRUE(keychain.remove(account)) << "deleting a missing item succeeds";
    EXPECT_EQ(keychain.get(other), QStringLiteral("other value"));
    EXPECT_EQ(direct.read(QStringLiteral("NotTavo"), account).secret(), QStringLiteral("foreign"));
    EXPECT_TRUE(keychain.remove(other));
    EXPECT_TRUE(direct.remove(QStringLiteral("NotTavo"), account));
}

TEST(DISABLED_SecretServiceChild, Unavailable)
{
    const KeychainHelper keychain(std::make_shared<SecretServiceKeychainBackend>());
    const KeychainResult stored = keychain.set(QStringLiteral("value"), QStringLiteral("account"));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(stored.errorMessage.contains(QStringLiteral("Secret Service is not available")))
        << stored.errorMessage.toStdString();
    EXPECT_FALSE(keychain.get(QStringLiteral("account")).has_value());
    // No answer from a Secret Service is a failed read, not a missing item.
    const KeychainReadResult read = keychain.read(QStringLiteral("account"));
    EXPECT_TRUE(read.isFailure());
    EXPECT_TRUE(read.errorMessage.contains(QStringLiteral("Secret Service is not available")))
        << read.errorMessage.toStdString();
    const KeychainResult removed = keychain.remove(QStringLiteral("account"));
    EXPECT_FALSE(removed);
    EXPECT_FALSE(removed.errorMessage.isEmpty());
}

TEST(DISABLED_SecretServiceChild, LockedKeyring)
{
    const KeychainHelper keychain(std::make_shared<SecretServiceKeychainBackend>());
    const QString account = QStringLiteral("locked-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(keychain.set(QStringLiteral("kept"), account));

    // Lock every collection; with no prompter on the bus nothing can unlock them again.
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    GList *collections = secret_service_get_collections(service);
    const gint locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
    ASSERT_GT(locked, 0) << (error ? error->message : "");

    const KeychainReadResult read = keychain.read(account);
    EXPECT_TRUE(read.isFailure()) << "a locked item is not a missing one";
    EXPECT_FALSE(read.errorMessage.isEmpty());
    g_object_unref(service);
}

namespace {

struct ChildRun {
    bool passed = false;
    QString output;
};

ChildRun runChild(const char *test, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DISABLED_SecretServiceChild.") + QString::fromLatin1(test)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
    }
    ChildRun run;
    run.output = QString::fromUtf8(child.readAll());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

// A private session bus and GNOME Keyring, both ended with the test.
class PrivateKeyring {
public:
    ~PrivateKeyring()
    {
        stop(keyring);
        stop(bus);
    }

    // Empty when everything started; otherwise why not.
    QString start()
    {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder");
        for (const char *sub : {"run", "home", "data", "config", "cache"}) {
            if (!QDir().mkpath(folder.filePath(QString::fromLatin1(sub))))
                return QStringLiteral("could not create %1").arg(QString::fromLatin1(sub));
        }
        QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("could not write the bus configuration");
        // No service folders: nothing is started on demand, only what this test starts.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();

        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(5000))
            return QStringLiteral("dbus-daemon did not start: ") + bus.errorString();
        QDeadlineTimer deadline(10000);
        QString lastAnswer;
        while (!bus.canReadLine() && !deadline.hasExpired() && bus.state() == QProcess::Running)
            bus.waitForReadyRead(200);
        address = QString::fromUtf8(bus.readLine()).trimmed();
        if (address.isEmpty())
            return QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(bus.readAllStandardError());

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
        environment.remove(QStringLiteral("DISPLAY"));

        keyring.setProcessEnvironment(environment);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyring.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start: ") + keyring.errorString();
        // --unlock reads the login keyring's password from standard input.
        keyring.write("test-login-password");
        keyring.waitForBytesWritten(5000); // no event loop runs here to flush it
        keyring.closeWriteChannel();

        while (!deadline.hasExpired()) {
            if (keyring.state() != QProcess::Running)
                return QStringLiteral("gnome-keyring-daemon ended: ") + QString::fromUtf8(keyring.readAllStandardError());
            QProcess ask;
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
            if (!ask.waitForStarted(2000))
                return QStringLiteral("dbus-send did not start: ") + ask.errorString();
            ask.waitForFinished(5000);
            lastAnswer = QString::fromUtf8(ask.readAllStandardOutput() + ask.readAllStandardError());
            if (lastAnswer.contains(QStringLiteral("boolean true")))
                return {};
            QThread::msleep(100);
        }
        return QStringLiteral("the Secret Service did not appear on the private bus (%1; %2)")
            .arg(lastAnswer.trimmed(), QString::fromUtf8(keyring.readAllStandardError()).trimmed());
    }

    QProcessEnvironment environment;

private:
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir folder;
    QProcess bus;
    QProcess keyring;
    QString address;
};

} // namespace

TEST(SecretServiceKeychainBackend, StoresInARealSecretService)
{
    PrivateKeyring keyring;
    const QString failure = keyring.start();
    if (!failure.isEmpty()) {
        if (TestServers::runningUnderCI())
            FAIL() << "Secret Service for the test did not start: " << failure.toStdString();
        GTEST_SKIP() << "Secret Service for the test did not start: " << failure.toStdString();
    }
    const ChildRun run = runChild("RoundTrip", keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(SecretServiceKeychainBackend, ALockedKeyringIsAFailedRead)
{
    PrivateKeyring keyring;
    const QString failure = keyring.start();
    if (!failure.isEmpty()) {
        if (TestServers::runningUnderCI())
            FAIL() << "Secret Service for the test did not start: " << failure.toStdString();
        GTEST_SKIP() << "Secret Service for the test did not start: " << failure.toStdString();
    }
    const ChildRun run = runChild("LockedKeyring", keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(SecretServiceKeychainBackend, FailsClearlyWithoutASecretService)
{
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
    environment.remove(QStringLiteral("DISPLAY"));
    const ChildRun run = runChild("Unavailable", environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
