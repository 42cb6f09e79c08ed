// The program's own run in child processes: how it ends, how simultaneous starts settle, and
// what a termination signal leaves behind.
#include "app/AppDelegate.h"
#include "app/ApplicationRun.h"
#include "app/InstanceForwarder.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowList.h"
#include "app/WindowTabGroup.h"
#include "services/ApplicationEnvironment.h"
#include "services/SSHTunnelService.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// Lines the child prints for the parent start with this.
const QString marker = QStringLiteral("@@ ");

// The marker lets the parent tell these lines from the test framework's own output. Output to a
// pipe is buffered in blocks, so without the flush a line could stay in the child while the parent
// waits for it.
void say(const QString &line)
{
    std::printf("%s%s\n", qPrintable(marker), qPrintable(line));
    std::fflush(stdout);
}

void pressCloseShortcut(WindowTabGroup *group)
{
    // The key goes to the focused widget, as a real one would, or to the frame if nothing has
    // focus. sendEvent delivers it before returning, so the shortcut's handling has begun by then.
    QWidget *target = group->focusWidget() ? group->focusWidget() : group;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(target, &press);
}

// Inside the child: reports the first window and every alert, and closes the window the way the
// parent asked once it is there.
class ShellWatcher : public QObject {
public:
    explicit ShellWatcher(QString closePath) : m_closePath(std::move(closePath))
    {
        // Polling by timer also works while a message box runs its own event loop, so alerts that
        // block the caller are still reported.
        connect(&m_timer, &QTimer::timeout, this, &ShellWatcher::look);
        m_timer.start(25);
    }

    // The windows of the launched application.
    void watch(WindowList &windows) { m_windows = &windows; }

private:
    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && !m_seen.contains(box)) {
                // The set remembers boxes by address, so a box that stays open over many ticks is
                // reported once.
                m_seen.insert(box);
                say(QStringLiteral("ALERT ") + box->informativeText());
            }
        // Alerts are reported even before watch() has been called; the window part has to wait for
        // the list.
        if (!m_windows)
            return;
        const auto windows = m_windows->windows();
        if (m_windowSeen || windows.isEmpty() || !windows.first()->isVisibleWindow())
            return;
        // Set before the close is scheduled, so the next ticks, 25 ms apart, do not schedule it
        // again.
        m_windowSeen = true;
        say(QStringLiteral("WINDOW"));
        // The frame may be destroyed during the delay; the guarded pointer is then null and the
        // close is skipped.
        QPointer<WindowTabGroup> group(windows.first()->tabGroup());
        group->activateWindow();
        // A turn later the frame is active, as it is under the user's hand.
        QTimer::singleShot(100, this, [this, group] {
            if (group)
                close(group);
        });
    }

    void close(WindowTabGroup *group)
    {
        if (m_closePath == u"frame") {
            group->close();
        } else if (m_closePath == u"shortcut") {
            pressCloseShortcut(group);
        } else if (m_closePath == u"tab-button") {
            // A second window tab, closed by its button: the program keeps running.
            group->addWindow(new TitlebarTabsWindow(*m_windows, new QWidget));
            // Tab 1 is the window just added. If it has no button, CLOSING is not said, and the
            // parent's wait for that line fails.
            auto *button = qobject_cast<QAbstractButton *>(group->strip()->tabButton(1, QTabBar::RightSide));
            if (!button)
                return say(QStringLiteral("NO TAB BUTTON"));
            button->click();
            QPointer<WindowTabGroup> frame(group);
            // CLOSING is said right after the click and STILL RUNNING only from this later turn.
            // If closing the second tab had ended the program, the parent would miss the latter.
            // The last window then closes by shortcut.
            QTimer::singleShot(100, this, [frame] {
                if (!frame)
                    return;
                say(QStringLiteral("STILL RUNNING"));
                pressCloseShortcut(frame);
            });
        } else {
            // Without a known way to close, the window stays open and the program runs until it is
            // ended from outside.
            return;
        }
        say(QStringLiteral("CLOSING"));
    }

    QString m_closePath;
    // Becomes null when the list is destroyed, so ticks during shutdown do not touch it.
    QPointer<WindowList> m_windows;
    QTimer m_timer;
    QSet<QMessageBox *> m_seen;
    bool m_windowSeen = false;
};

// The configuration and the host are taken by value because the coroutine goes on after the
// caller's variables are gone.
QCoro::Task<void> startTunnelAndSay(SSHTunnelService *service, SSHConfiguration configuration, QString host, int port)
{
    // The caller drops the task, so a failure has to be reported from here. The parent then reads
    // "FAILED ..." where it expects a port, which converts to 0 and fails its check.
    try {
        auto started = service->startTunnel(configuration, std::nullopt,
                                            qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"), host, port);
        const SSHTunnelEndpoint endpoint = co_await std::move(started);
        say(QStringLiteral("TUNNEL %1").arg(endpoint.localPort));
    } catch (const std::exception &failure) {
        say(QStringLiteral("TUNNEL FAILED ") + QString::fromUtf8(failure.what()));
    }
}

// The child's program run; only started by the tests below.
TEST(DISABLED_ShellProcess, Run)
{
    const QString socket = qEnvironmentVariable("TAVO_CHILD_SOCKET");
    say(QStringLiteral("SOCKET ") + (socket.isEmpty() ? InstanceForwarder::defaultSocketPath() : socket));
    ShellWatcher watcher(qEnvironmentVariable("TAVO_CHILD_CLOSE"));
    // Held in a variable because the tunnel setting below replaces it with a version that also
    // starts a tunnel.
    std::function<void(AppDelegate &)> afterLaunch = [&watcher](AppDelegate &delegate) {
        watcher.watch(delegate.interfaceState().windows);
    };
    if (qEnvironmentVariableIsSet("TAVO_CHILD_TUNNEL")) {
        TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        afterLaunch = [&watcher, ssh, pg](AppDelegate &delegate) {
            watcher.watch(delegate.interfaceState().windows);
            SSHConfiguration configuration;
            configuration.host = ssh.host;
            configuration.port = ssh.port;
            configuration.username = ssh.user;
            configuration.authMethod = SSHAuthMethod::privateKey;
            configuration.privateKeyPath = qEnvironmentVariable("TAVO_TEST_SSH_KEY");
            // The service the program's connections use, so its own shutdown has to stop the tunnel.
            static QTemporaryDir wrapperFolder;
            // The folder is static, so the wrapper stays on disk after this callback returns,
            // while the tunnel is still starting.
            delegate.environment().tunnelService->setSshExecutable(TestServers::writeSshWrapper(wrapperFolder.path()));
            startTunnelAndSay(delegate.environment().tunnelService, configuration, pg.host, pg.port);
        };
    }
    // Copies started together wait at the line until the parent lets them all go at once.
    if (qEnvironmentVariableIsSet("TAVO_CHILD_WAIT_FOR_GO")) {
        // After READY the child blocks in fgets until the parent writes a line. A closed input
        // gives null and is recorded as a failure.
        say(QStringLiteral("READY"));
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            ADD_FAILURE() << "no go from the parent";
    }
    // Arguments are separated by newlines, so paths may contain spaces. Empty parts are skipped,
    // so an unset variable gives an empty list rather than one empty argument.
    const QStringList arguments = qEnvironmentVariable("TAVO_CHILD_ARGUMENTS").split(u'\n', Qt::SkipEmptyParts);
    // Returns when the program has ended, so an EXIT line proves that the run came back here
    // instead of being cut off.
    const int status = runApplication(arguments, QDir::currentPath(), socket, afterLaunch);
    say(QStringLiteral("EXIT %1").arg(status));
    EXPECT_EQ(status, 0);
}

// The parent's handle on one child run.
class ShellProcess {
public:
    explicit ShellProcess(const QHash<QString, QString> &settings)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without the agent's socket, ssh cannot fall back on keys of the person running the
        // tests.
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        for (auto it = settings.begin(); it != settings.end(); ++it)
            environment.insert(it.key(), it.value());
        m_process.setProcessEnvironment(environment);
        // Standard error goes straight to the parent's own, while standard output is kept for the
        // marked lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same test program, limited to the disabled test. start() does not
        // wait, so several children can come up side by side.
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=DISABLED_ShellProcess.Run")});
    }
    ~ShellProcess()
    {
        // Asked to end first, so a child left running by a failed check still stops its tunnels.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    qint64 pid() const { return m_process.processId(); }
    // Lets a child waiting at the line go.
    void go()
    {
        // The write is only queued; the wait pushes it into the pipe, since no event loop may be
        // running here.
        m_process.write("go\n");
        m_process.waitForBytesWritten(5000);
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // The rest of the first line the child said that starts with `prefix`, waiting for it.
    std::optional<QString> waitForLine(const QString &prefix, int timeoutMs = 30000)
    {
        // Lines are kept once read, so one that arrived during an earlier wait is still found.
        // Output is searched before the deadline and the process state are looked at, so a child
        // that has just ended can still be heard. With the prefix "TUNNEL ", the line "TUNNEL
        // 40123" gives "40123".
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readLines();
            for (const QString &line : std::as_const(m_lines))
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()).trimmed();
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            // Waits at most 100 ms at a time, or less when the deadline is nearer, and then looks
            // again.
            m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        }
    }
    // True when the child ended by itself within the time, with exit status 0 from its run.
    bool endsCleanly(int timeoutMs = 30000)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return false;
        readLines();
        // The exit code alone is not enough: a skipped test also ends with 0, but without the EXIT
        // 0 line.
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0
               && m_lines.contains(QStringLiteral("EXIT 0"));
    }
    QStringList lines()
    {
        readLines();
        return m_lines;
    }

private:
    void readLines()
    {
        // Output arrives in pieces that may end in the middle of a line. "@@ WIN" stays in the
        // buffer until "DOW" and a newline follow, and then "WINDOW" is stored.
        m_output += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_output.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_output.left(end));
            m_output.remove(0, end + 1);
            if (line.startsWith(marker))
                m_lines.append(line.mid(marker.size()));
        }
    }

    QProcess m_process;
    QByteArray m_output;
    QStringList m_lines;
};

TEST(ShellProcess, ClosingTheLastWindowEndsTheProgramWhicheverWayItCloses)
{
    for (const QString &path : {QStringLiteral("frame"), QStringLiteral("shortcut"), QStringLiteral("tab-button")}) {
        SCOPED_TRACE(path.toStdString());
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("tavo.sock"));
        // A socket in a folder of its own keeps the child apart from other running copies.
        ShellProcess child({{QStringLiteral("TAVO_CHILD_SOCKET"), socket}, {QStringLiteral("TAVO_CHILD_CLOSE"), path}});
        ASSERT_TRUE(child.waitForLine(QStringLiteral("CLOSING"))) << child.lines().join(u'\n').toStdString();
        EXPECT_TRUE(child.endsCleanly()) << child.lines().join(u'\n').toStdString();
        if (path == u"tab-button") {
            EXPECT_TRUE(child.lines().contains(QStringLiteral("STILL RUNNING")))
                << "a window closed by its tab's button while another is open does not end the program";
        }
        // Nothing is left that a later start could hand its files to.
        EXPECT_FALSE(QFile::exists(socket));
        EXPECT_FALSE(InstanceForwarder(socket).forwardToRunningInstance({QStringLiteral("x")}, 300));
    }
}

QString writeSQLiteFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // The text has 15 characters and the header ends with a zero byte, which makes 16. The length
    // is given because the array would otherwise stop at the zero.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("SQLite format 3\0", 16));
    return path;
}

TEST(ShellProcess, StartsAtTheSameMomentEndWithOneCopyHoldingEveryFile)
{
    constexpr int copies = 4;
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("tavo.sock"));
    // Held by pointer because a QProcess, and so a ShellProcess, can be neither copied nor moved.
    std::vector<std::unique_ptr<ShellProcess>> children;
    QStringList names;
    for (int i = 1; i <= copies; ++i) {
        names << QStringLiteral("copy%1.db").arg(i);
        children.push_back(std::make_unique<ShellProcess>(QHash<QString, QString>{
            {QStringLiteral("TAVO_CHILD_SOCKET"), socket},
            {QStringLiteral("TAVO_CHILD_WAIT_FOR_GO"), QStringLiteral("1")},
            {QStringLiteral("TAVO_CHILD_ARGUMENTS"), writeSQLiteFile(dir, names.last())}}));
    }
    for (const auto &child : children)
        ASSERT_TRUE(child->waitForLine(QStringLiteral("READY"))) << child->lines().join(u'\n').toStdString();
    // Released in a loop of their own, after all are ready, so the time each needs to start up
    // does not spread the launches apart.
    for (const auto &child : children)
        child->go();
    const auto running = [&] {
        return int(std::count_if(children.begin(), children.end(), [](const auto &c) { return c->isRunning(); }));
    };
    // The wait also accepts none running, so if all copies ended, the next check fails at once
    // instead of after a minute.
    ASSERT_TRUE(waitUntil([&] { return running() <= 1; }, 60000)) << running() << " copies still run";
    ASSERT_EQ(running(), 1);
    ShellProcess *survivor = nullptr;
    for (const auto &child : children) {
        if (child->isRunning()) {
            survivor = child.get();
            continue;
        }
        // The copies that lost the race must end normally with status 0, not as failed starts.
        EXPECT_TRUE(child->endsCleanly());
        EXPECT_FALSE(child->lines().contains(QStringLiteral("WINDOW"))) << "a forwarded start opens no window";
    }
    // The survivor asks about every copy's file, its own among them.
    for (const QString &name : std::as_const(names))
        EXPECT_TRUE(survivor->waitForLine(QStringLiteral("ALERT ") + name + QStringLiteral(" is not in your Tavo")))
            << name.toStdString() << "\n" << survivor->lines().join(u'\n').toStdString();
    EXPECT_TRUE(survivor->isRunning()) << "the copy that holds every file stays";
    ::kill(pid_t(survivor->pid()), SIGTERM);
    EXPECT_TRUE(survivor->endsCleanly());
    EXPECT_FALSE(QFile::exists(socket));
}

bool portAccepts(int port)
{
    QTcpSocket socket;
    // Connecting proves only that something listens on the local port; no data goes through.
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(1000);
}

// Live ssh processes whose parent is the given process.
QList<qint64> sshChildren(qint64 parent)
{
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open; it is then simply skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name stands in parentheses and may itself contain spaces or parentheses, so the last
        // closing one marks its end.
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name come the state and the parent's id: "4321 (ssh) S 4300 ..." gives S and
        // 4300. State Z is a process that has ended but has not been collected, so it does not
        // count as live.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == "ssh" && fields.size() > 1 && fields[0] != "Z"
            && fields[1].toLongLong() == parent)
            found.append(pid);
    }
    return found;
}

bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // An ended process keeps its entry until its parent collects it, so state Z counts as gone
    // too.
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

TEST(ShellProcess, TerminationSignalsEndTheProgramAsQuitDoes)
{
    // The child reads the addresses itself.
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    Q_UNUSED(ssh);
    Q_UNUSED(pg);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("tavo.sock"));
        ShellProcess child({{QStringLiteral("TAVO_CHILD_SOCKET"), socket}, {QStringLiteral("TAVO_CHILD_TUNNEL"), "1"}});
        ASSERT_TRUE(child.waitForLine(QStringLiteral("WINDOW"))) << child.lines().join(u'\n').toStdString();
        // A missing line and a failure text both convert to 0, so the next check covers either.
        const int port = child.waitForLine(QStringLiteral("TUNNEL ")).value_or(QString()).toInt();
        ASSERT_GT(port, 0);
        EXPECT_TRUE(portAccepts(port)) << "a live tunnel";
        // Collected while the program runs: once it has ended, surviving ssh processes get another
        // parent and could no longer be found through its id.
        const QList<qint64> tunnels = sshChildren(child.pid());
        ASSERT_FALSE(tunnels.isEmpty());
        ASSERT_TRUE(QFile::exists(socket));

        ::kill(pid_t(child.pid()), signalNumber);
        // A signal left to its default action would be reported as a crash exit, so this passes
        // only if the program catches it and returns from its run.
        EXPECT_TRUE(child.endsCleanly()) << child.lines().join(u'\n').toStdString();
        // The processes get up to three seconds, since they may end slightly after the program
        // itself.
        for (const qint64 pid : tunnels)
            EXPECT_TRUE(waitUntil([pid] { return !isAlive(pid); }, 3000)) << "ssh " << pid << " outlived the program";
        EXPECT_FALSE(portAccepts(port));
        EXPECT_FALSE(QFile::exists(socket));
    }
}

} // namespace
