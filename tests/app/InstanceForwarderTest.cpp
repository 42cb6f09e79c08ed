/*
 * Drives InstanceForwarder, through which a second start of the program hands its arguments over a
 * local socket to the copy already running. Several forwarders in one process play the copies;
 * what they share is the socket path in a temporary folder and the lock file that goes with it. A
 * start ends in one of three ways here: forwarded to a listener, listening itself, or alone
 * without a socket. The later tests put another account's folder or listener in the way and check
 * that no argument reaches it; the parts that need a second account run only as root.
 */
#include "app/InstanceForwarder.h"

#include "support/AppTestSupport.h"
#include "support/ScopedSetUp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Decoding gives an optional list, so a message that is not an array of strings comes back as
// nullopt and cannot be confused with an empty list of arguments.
TEST(InstanceForwarder, MessagesRoundTripAndRejectGarbage)
{
    const QStringList arguments{QStringLiteral("/tmp/a b.db"), QStringLiteral("tavo://auth?code=x")};
    EXPECT_EQ(InstanceForwarder::decode(InstanceForwarder::encode(arguments)), arguments);
    EXPECT_EQ(InstanceForwarder::decode("{\"a\":1}"), std::nullopt);
    // Well-formed JSON of the right outer shape is still refused when its elements are numbers
    // instead of strings.
    EXPECT_EQ(InstanceForwarder::decode("[1,2]"), std::nullopt);
    EXPECT_EQ(InstanceForwarder::decode("not json"), std::nullopt);
}

TEST(InstanceForwarder, SecondStartHandsItsArgumentsToTheRunningOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder running(path);
    InstanceForwarder second(path);
    EXPECT_FALSE(second.forwardToRunningInstance({QStringLiteral("x")}, 200)) << "nobody listens yet";
    ASSERT_TRUE(running.listen());
    QList<QStringList> received;
    QObject::connect(&running, &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    const QStringList arguments{QStringLiteral("/data/app.sqlite"), QStringLiteral("tavo://auth?code=c&state=s")};
    std::atomic<bool> forwarded = false;
    // The call blocks its thread until it has an outcome, so it runs beside this one, which has to
    // stay free to take the connection for the running copy.
    std::thread client([&] { forwarded = second.forwardToRunningInstance(arguments, 2000); });
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    client.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received.first(), arguments);
    // The mask keeps only the read and write bits of group and others, and none may be set:
    // another user must be unable to connect to the socket. The owner's bits are not part of the
    // check.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(InstanceForwarder, StaleSocketIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    // What a crashed instance leaves: a socket file nobody answers.
    QFile leftOver(path);
    // Opening for writing creates the file. A plain file is enough here: a bind to a name that
    // exists fails, whatever kind of file holds it, so listen() has to clear the path first.
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    InstanceForwarder next(path);
    EXPECT_TRUE(next.listen());
}

// Follows the lock through a whole handover: one copy listens, a second is refused and forwards
// instead, and once the first stops a third can take its place.
TEST(InstanceForwarder, OnlyTheCopyHoldingTheLockListens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder first(path);
    InstanceForwarder second(path);
    // Both started at the same moment and found nobody answering; the first took the lock.
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(second.listen()) << "the other copy's socket is not replaced";

    QList<QStringList> received;
    QObject::connect(&first, &InstanceForwarder::argumentsReceived,
                     [&](const QStringList &arguments) { received.append(arguments); });
    // The outcome is kept as an int so that it can start at -1, before the client thread has
    // stored a real one.
    std::atomic<int> outcome = -1;
    std::thread client([&] { outcome = int(second.start({QStringLiteral("/data/b.db")}, 5000)); });
    // The result is kept and checked only after the join: an ASSERT leaves the test at once, and
    // destroying a std::thread that is still joinable ends the program.
    const bool arrived = waitUntil([&] { return !received.isEmpty(); });
    client.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(outcome, int(InstanceForwarder::Start::forwarded));
    // The whole list is compared, so a start that delivered its arguments twice would fail here as
    // well.
    EXPECT_EQ(received, QList<QStringList>{QStringList{QStringLiteral("/data/b.db")}});
    EXPECT_FALSE(second.isListening());

    // A copy that stops listening leaves no socket, and the next start takes over.
    first.stopListening();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(InstanceForwarder(path).forwardToRunningInstance({QStringLiteral("x")}, 200));
    // The first two forwarders still exist at this point, so the third can listen only if neither
    // of them has kept the lock.
    InstanceForwarder third(path);
    EXPECT_EQ(third.start({}, 1000), InstanceForwarder::Start::listening);
}

TEST(InstanceForwarder, AStartWaitsForALockHolderThatIsNotListeningYet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    InstanceForwarder starting(path);
    // Listening once and stopping leaves the lock file in place but unlocked. The open below has
    // no O_CREAT and depends on that file being there.
    ASSERT_TRUE(starting.listen());
    starting.stopListening();
    // Holds the lock as a copy does between taking it and listening.
    const int lock = ::open(QFile::encodeName(starting.lockPath()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // A flock belongs to the open file description, so this separate open shuts out the forwarder
    // in the same process just as another process would. LOCK_NB makes a lock that is still held
    // fail the test instead of hanging it.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    InstanceForwarder waiting(path);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(waiting.start({QStringLiteral("/a.db")}, 300), InstanceForwarder::Start::alone)
        << "it never answers: start without the socket rather than take it";
    // The start must use up its whole 300 ms, since the holder could begin to listen at any moment
    // until then. Giving up at the first refusal of the lock would come back sooner.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_FALSE(QFile::exists(path));
    ::close(lock);
    // Closing the only descriptor of that open file released the flock. The same forwarder can be
    // started again after it came back as alone.
    EXPECT_EQ(waiting.start({}, 300), InstanceForwarder::Start::listening) << "the lock went with its holder";
}

// The account another user of the machine runs as, in the tests that run as root.
constexpr uid_t otherAccount = 65534;

// A folder made in `parent` as another account would leave it: open to all, a link to a private
// folder, or another account's own (root only). Empty when this process cannot make it.
QString foreignFolder(const QString &parent, const QString &kind)
{
    // The kind doubles as the folder's name. Whatever is neither "open" nor "link" takes the last
    // branch, as "another's" does.
    const QString path = parent + QLatin1Char('/') + kind;
    if (kind == QLatin1String("open")) {
        QDir().mkdir(path);
        // The hex digits are Qt's permission groups: owner 7, user 7, group 5, others 5, which is
        // mode 0755. Others can list and enter the folder.
        QFile::setPermissions(path, QFile::Permissions(0x7755));
    } else if (kind == QLatin1String("link")) {
        // The target is private to this user, so the link itself is the only thing wrong with the
        // path.
        QDir().mkdir(parent + QStringLiteral("/target"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(parent + QStringLiteral("/target"), path);
    } else {
        if (geteuid() != 0)
            return {};
        // The mode is already private before the owner changes, so only the ownership is left to
        // object to.
        QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (::chown(QFile::encodeName(path).constData(), otherAccount, otherAccount) != 0)
            return {};
    }
    return path;
}

// Both directions are covered for each kind of folder: a start must not talk to a listener in it,
// and must not create a socket or a lock file there either.
TEST(InstanceForwarder, NoSocketOutsideAFolderOfThisUsersOwn)
{
    for (const QString &kind : {QStringLiteral("open"), QStringLiteral("link"), QStringLiteral("another's")}) {
        QTemporaryDir parent;
        const QString folder = foreignFolder(parent.path(), kind);
        if (folder.isEmpty())
            continue;
        const QString path = folder + QStringLiteral("/tavo.sock");
        // A copy of another account that listens there takes nothing.
        QLocalServer listener;
        ASSERT_TRUE(listener.listen(path)) << kind.toStdString();
        InstanceForwarder start(path);
        EXPECT_FALSE(start.forwardToRunningInstance({QStringLiteral("tavo://auth?code=SECRET")}, 300)) << kind.toStdString();
        EXPECT_EQ(start.start({QStringLiteral("tavo://auth?code=SECRET")}, 300), InstanceForwarder::Start::alone)
            << kind.toStdString();
        // Not even a connection may have reached the listener, which is stricter than checking
        // that it read no bytes.
        EXPECT_FALSE(listener.waitForNewConnection(100)) << kind.toStdString();
        EXPECT_FALSE(start.isListening()) << kind.toStdString();
        // Closing the server removes its socket file, so a file found at the path afterwards could
        // only come from the listen() below.
        listener.close();
        EXPECT_FALSE(start.listen()) << kind.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << kind.toStdString();
        EXPECT_FALSE(QFile::exists(start.lockPath())) << kind.toStdString();
    }
}

TEST(InstanceForwarder, TheDefaultSocketLivesOnlyInAPrivateRuntimeFolder)
{
    QTemporaryDir temporary;
    // Qt's own fallback, "<tmp>/runtime-<user>", made first by another account where this test may.
    const ScopedEnvironmentVariable tmp("TMPDIR", temporary.path().toUtf8());
    const QString user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    QDir().mkdir(temporary.filePath(QStringLiteral("runtime-") + user), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // As root the fallback folder is given away, which leaves no private folder at all. For an
    // ordinary user it stays their own, so the loop below can check less.
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(temporary.filePath(QStringLiteral("runtime-") + user)).constData(), otherAccount,
                          otherAccount), 0);
    }
    for (const QString &kind : {QStringLiteral("open"), QStringLiteral("link"), QStringLiteral("another's")}) {
        QTemporaryDir parent;
        const QString folder = foreignFolder(parent.path(), kind);
        if (folder.isEmpty())
            continue;
        const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", folder.toUtf8());
        const QString path = InstanceForwarder::defaultSocketPath();
        EXPECT_FALSE(path.startsWith(folder)) << kind.toStdString() << ": " << path.toStdString();
        EXPECT_NE(path, QDir::tempPath() + QStringLiteral("/tavo.sock"));
        if (geteuid() == 0) {
            // Both the runtime folder and the fallback belong to others or are open here, and the
            // answer is an empty path, not some third place.
            EXPECT_EQ(path, QString()) << kind.toStdString();
        }
        InstanceForwarder start;
        // Only forwarding is ruled out: with a usable fallback folder the start may listen there,
        // and without one it runs alone.
        EXPECT_NE(start.start({QStringLiteral("/data/a.db")}, 300), InstanceForwarder::Start::forwarded);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tavo.sock"))) << kind.toStdString();
    }
    QTemporaryDir own;
    const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", own.path().toUtf8());
    // QTemporaryDir creates its folder for the owner alone, so this one qualifies as a runtime
    // folder.
    EXPECT_EQ(InstanceForwarder::defaultSocketPath(), own.filePath(QStringLiteral("tavo.sock")));
}

// A listener of another account on the socket's path in this user's own folder (bound here, then
// listening in a child that became that account): the start writes nothing to it.
TEST(InstanceForwarder, AListenerOfAnotherAccountIsHandedNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another account";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavo.sock"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    // The address is zeroed and the length check is strict, so the copied name always has a
    // terminating zero after it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Bound while still root, because the other account could not create a file in this private
    // folder.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group has to change before the user, since setuid gives up the right to do it. Calling
    // listen() last matters too: on Linux the credentials a client sees for its peer are those
    // recorded at listen().
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        if (::setgid(otherAccount) != 0 || ::setuid(otherAccount) != 0 || ::listen(listening, 4) != 0)
            ::_exit(2);
        const char ready = 'r';
        (void)!::write(report[1], &ready, 1);
        pollfd waiting{listening, POLLIN, 0};
        int received = 0;
        if (::poll(&waiting, 1, 5000) == 1) {
            const int peer = ::accept(listening, nullptr, nullptr);
            char buffer[256];
            pollfd reading{peer, POLLIN, 0};
            // Reads until the peer closes, an error comes, or a second passes in silence, so bytes
            // that arrive in pieces are all counted.
            while (::poll(&reading, 1, 1000) == 1) {
                const ssize_t got = ::read(peer, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                received += int(got);
            }
            (void)!::send(peer, "ok\n", 3, MSG_NOSIGNAL);
        }
        (void)!::write(report[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(listening);
    ::close(report[1]);
    // The parent has closed its own copy of the write end, so a child that exits early gives an
    // end of file here and the read returns 0 instead of blocking.
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1) << "the child could not listen as another account";
    InstanceForwarder start(path);
    EXPECT_EQ(start.start({QStringLiteral("tavo://auth?code=SECRETCODE123&state=abc")}, 2000),
              InstanceForwarder::Start::alone);
    // Starts at -1 so that a failed read cannot pass for the expected count of zero.
    int received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(received, 0) << "bytes the other account's listener read";
    EXPECT_FALSE(start.isListening());
}

} // namespace
