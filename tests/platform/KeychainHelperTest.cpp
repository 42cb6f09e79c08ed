/*
 * Tests storing secrets by account, first over an in-memory backend whose failures can be switched
 * on, then over a real Secret Service. A read has three outcomes, found, absent and failed, and
 * much of the code makes sure that a failure is not taken for a missing item. The Secret Service
 * tests come in pairs: a disabled test holds the checks, and an enabled one prepares a D-Bus
 * environment and runs it in a child process.
 */
#include "platform/KeychainHelper.h"

#include "support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <memory>

class KeychainHelperTest : public testing::Test {
protected:
    // The test and the helper share this backend, so a test can inject failures or look at the
    // stored items beneath the helper. It has to stay declared before keychain, which is built
    // from it.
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
    // An optional without a value does not equal QString(), so this passes only if the item is
    // there.
    EXPECT_EQ(keychain.get(QStringLiteral("other")), QString()) << "an empty secret is still a secret";

    EXPECT_TRUE(keychain.set(QStringLiteral("new"), account));
    EXPECT_EQ(keychain.get(account), QStringLiteral("new"));
    // Two accounts and three stores leave two items: the second store for the account replaced the
    // first.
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
    // This failure hits stores and removals but not reads, which is why the kept value can still
    // be read below while it is in force.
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
    // Affects a single read, unlike setReadFailure(), which the next test uses and has to lift by
    // hand.
    memory->failNextRead(QStringLiteral("the keyring is locked"));

    const KeychainReadResult failed = keychain.read(account);
    EXPECT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.errorMessage, QStringLiteral("the keyring is locked"));
    EXPECT_FALSE(failed.secret());
    const KeychainReadResult next = keychain.read(account);
    EXPECT_TRUE(next.isFound()) << "only one read fails";
    EXPECT_EQ(next.secret(), QStringLiteral("kept"));

    EXPECT_TRUE(keychain.exists(account));
    // Armed again because the earlier failure was used up by the read above.
    memory->failNextRead(QStringLiteral("the keyring is locked"));
    EXPECT_FALSE(keychain.exists(account)) << "an item that cannot be read is not there for the caller";
    EXPECT_FALSE(keychain.exists(QStringLiteral("never-stored")));
}

TEST_F(KeychainHelperTest, ReadOrCreateMakesAnItemOnlyWhenThereIsNone)
{
    const QString account = QStringLiteral("made-on-first-use");
    // One row is a starting state, the failures to inject and the outcome. In stored and
    // storedAfter, nullopt means no item at all, which differs from an item holding an empty text.
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QString readFailure;
        QString writeFailure;
        KeychainReadResult::Status status;
        QString value; // or the failure's message
        std::optional<QString> storedAfter;
    } cases[] = {
        {"no item", std::nullopt, {}, {}, KeychainReadResult::Status::found, "made", QString("made")},
        {"an empty item", QString(), {}, {}, KeychainReadResult::Status::found, "made", QString("made")},
        {"an item", QString("kept"), {}, {}, KeychainReadResult::Status::found, "kept", QString("kept")},
        {"a failed read", QString("kept"), "locked", {}, KeychainReadResult::Status::failed, "locked", QString("kept")},
        {"a refused store", std::nullopt, {}, "read-only", KeychainReadResult::Status::failed,
         "Could not store a new item: read-only", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend for each row, so that no item or failure carries over.
        const auto backend = std::make_shared<InMemoryKeychainBackend>();
        if (c.stored) {
            ASSERT_TRUE(backend->write(KeychainHelper::service, account, *c.stored));
        }
        // The failures are set after the starting item is written, since a write failure set
        // earlier would refuse that write too.
        backend->setReadFailure(c.readFailure);
        backend->setFailure(c.writeFailure);
        const KeychainHelper helper(backend);
        QThread *madeOn = nullptr;
        QFuture<KeychainReadResult> reading = helper.readOrCreateAsync(account, [&madeOn] {
            madeOn = QThread::currentThread();
            return QStringLiteral("made");
        });
        // The lambda writes madeOn from another thread through a reference to this local, so the
        // work must have ended before madeOn is read or goes out of scope.
        reading.waitForFinished();
        const KeychainReadResult result = reading.result();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.isFailure() ? result.errorMessage : result.value, c.value);
        // An empty item counts as none here and is replaced, although get() reports it as a stored
        // secret. A failed read makes nothing: in that row the value "kept" must survive, not be
        // overwritten by "made".
        const bool makes = !c.stored || c.stored->isEmpty();
        EXPECT_EQ(madeOn != nullptr, makes);
        if (madeOn) {
            EXPECT_NE(madeOn, QThread::currentThread()) << "made on the keychain's own thread";
        }
        // Without lifting the read failure, the direct read below would fail as well and could not
        // show what is stored.
        backend->setReadFailure({});
        EXPECT_EQ(backend->read(KeychainHelper::service, account).secret(), c.storedAfter);
    }
}

TEST_F(KeychainHelperTest, DefaultBackendIsTheSecretService)
{
    const KeychainHelper standard;
    // The cast gives null for any other kind of backend.
    EXPECT_NE(dynamic_cast<SecretServiceKeychainBackend *>(&standard.backend()), nullptr);
}

// GoogleTest leaves out tests with the DISABLED_ prefix in a normal run. This one is started by
// name in a child process, because it needs a session bus of its own.
TEST(DISABLED_SecretServiceChild, RoundTrip)
{
    const KeychainHelper keychain(std::make_shared<SecretServiceKeychainBackend>());
    // A fresh UUID in the account name means the first read cannot meet an item from elsewhere.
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
    // Written straight through a backend, since the helper itself uses its own service name.
    // Removing the helper's item later must leave this one alone.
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

// Expects an environment whose session bus address leads nowhere, as
// FailsClearlyWithoutASecretService sets up. Storing, reading and removing must each fail with a
// message, and get(), which has no room for one, gives no value.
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
    // The item must exist before the lock; otherwise the failed read below could not be told from
    // a correct answer about a missing item.
    ASSERT_TRUE(keychain.set(QStringLiteral("kept"), account));

    // With no prompter on the bus nothing can unlock them again.
    const QString locking = lockEveryKeyringCollection();
    // An empty text means that the locking worked; otherwise it says what went wrong.
    ASSERT_TRUE(locking.isEmpty()) << locking.toStdString();

    const KeychainReadResult read = keychain.read(account);
    EXPECT_TRUE(read.isFailure()) << "a locked item is not a missing one";
    EXPECT_FALSE(read.errorMessage.isEmpty());
}

namespace {

// Takes the bare name of a test in the disabled suite above and adds the suite, so a renamed test
// must be renamed in the calls too.
ChildRun runChild(const char *test, const QProcessEnvironment &environment)
{
    return runChildTest(QStringLiteral("DISABLED_SecretServiceChild.") + QString::fromLatin1(test), environment);
}

} // namespace

TEST(SecretServiceKeychainBackend, StoresInARealSecretService)
{
    PrivateKeyring keyring;
    TAVO_START_PRIVATE_KEYRING(keyring);
    // The child gets the private keyring's environment, so its items go there. The keyring is a
    // local and outlives the child's run, and the child's output becomes the failure message.
    const ChildRun run = runChild("RoundTrip", keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(SecretServiceKeychainBackend, ALockedKeyringIsAFailedRead)
{
    PrivateKeyring keyring;
    TAVO_START_PRIVATE_KEYRING(keyring);
    const ChildRun run = runChild("LockedKeyring", keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(SecretServiceKeychainBackend, FailsClearlyWithoutASecretService)
{
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing creates a socket at this path in the new temporary folder, so a connection to the
    // bus fails.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
    // D-Bus can also find a session bus through the X display, so that way is closed as well.
    environment.remove(QStringLiteral("DISPLAY"));
    const ChildRun run = runChild("Unavailable", environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
