// Starts the program with a fresh home, 10 times under the offscreen platform and 10 times under
// Xvfb, and prints the median time from the start of the process to the first paint of its
// first window (target: under 100 ms), the part of it that passes before main (loading and
// relocating the libraries, their initialisers), the spread and the start-up steps of the median
// run (the "tavo.startup" log category). Beside it, when DB Browser for SQLite (sqlitebrowser) is
// installed, the same figure for it under Xvfb, in alternating starts: from its start to its main
// window being mapped (target: ours under a third of it).
// Both programs find a session bus, as on a desktop: without one, the accessibility bridge of
// either has D-Bus start a bus of its own (dbus-launch and a daemon) on every start. Both find an X
// server that stays up between starts, as on a desktop, where a window manager stays connected:
// with no client left, the server resets, and a start that connects meanwhile waits for the reset.
// TAVO_BENCH_ROUNDS overrides the number of runs; TAVO_BENCH_PROGRAM times another build of the program
// (an earlier one, copied with its lib/tavo folder beside its own), for figures before and after a change.

#include "ReadComparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double targetMilliseconds = 100;
constexpr double targetPeerShare = 1.0 / 3.0;

struct StartRun {
    double milliseconds = 0;
    double beforeMain = 0; // from the start of the process to the program's own clock
    QStringList steps;     // the program's own start-up log
};

// A home, configuration, data, cache and runtime folder of its own, nothing in them.
QProcessEnvironment freshHome(const QTemporaryDir &home, const QProcessEnvironment &base)
{
    QProcessEnvironment environment = base;
    const QString root = home.path();
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir(root).mkpath(QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    return environment;
}

// One start of the program, ended once its first frame is logged; nothing when it is not within 20 s.
std::optional<StartRun> startOnce(const QString &program, const QProcessEnvironment &platform)
{
    QTemporaryDir home;
    QProcessEnvironment environment = freshHome(home, platform);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavo.startup.debug=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The log comes on the error channel: waiting on the output channel would see it only at each
    // wait's end, 20 ms apart.
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList{});
    StartRun run;
    QByteArray pending;
    bool shown = false;
    while (!shown && timer.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("tavo.startup:"))) {
                run.steps.append(line.mid(14));
                if (line.contains(QLatin1String("first frame"))) {
                    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
                    // "first frame: at 61.2 ms": the program's time since its libraries were loaded.
                    static const QRegularExpression sinceLoad(QStringLiteral("at ([0-9.]+) ms"));
                    const QRegularExpressionMatch match = sinceLoad.match(line);
                    run.beforeMain = match.hasMatch() ? run.milliseconds - match.captured(1).toDouble() : -1;
                    shown = true;
                }
            }
        }
    }
    process.kill();
    process.waitForFinished(5000);
    if (!shown)
        return std::nullopt;
    return run;
}

// The time from the start of DB Browser for SQLite to its main window being mapped, under Xvfb.
std::optional<double> peerStartOnce(const QString &program, const QProcessEnvironment &platform)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(freshHome(home, platform));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList{});
    std::optional<double> shown;
    while (!shown && timer.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
        QProcess query;
        query.setProcessEnvironment(platform);
        query.start(QStringLiteral("xwininfo"), QStringList{QStringLiteral("-root"), QStringLiteral("-tree")});
        query.waitForFinished(5000);
        if (query.readAllStandardOutput().contains("DB Browser for SQLite"))
            shown = double(timer.nsecsElapsed()) / 1e6;
        else
            QThread::msleep(2);
    }
    process.kill();
    process.waitForFinished(5000);
    return shown;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the program (and the peer, alternating with it) and prints the figures of one platform.
// False when a start failed or a target was missed.
bool measure(const char *label, const QString &program, const QProcessEnvironment &platform, int runs,
             const QString &peer)
{
    std::vector<StartRun> starts;
    std::vector<double> peerTimes;
    for (int i = 0; i < runs; ++i) {
        if (const std::optional<StartRun> run = startOnce(program, platform))
            starts.push_back(*run);
        if (!peer.isEmpty())
            if (const std::optional<double> peerTime = peerStartOnce(peer, platform))
                peerTimes.push_back(*peerTime);
    }
    if (starts.size() != size_t(runs)) {
        std::printf("%s: %zu of %d starts showed no first frame within 20 s\n", label, size_t(runs) - starts.size(), runs);
        return false;
    }
    std::vector<double> times, beforeMain;
    for (const StartRun &run : starts) {
        times.push_back(run.milliseconds);
        beforeMain.push_back(run.beforeMain);
    }
    const double middle = median(times);
    const auto [lowest, highest] = std::minmax_element(times.begin(), times.end());
    const auto [beforeLowest, beforeHighest] = std::minmax_element(beforeMain.begin(), beforeMain.end());
    bool pass = middle < targetMilliseconds;
    std::printf("%s: %d starts, fresh home each\n", label, runs);
    std::printf("  to the first frame: median %.1f ms (spread %.1f - %.1f ms); target: under %.0f ms  %s\n", middle,
                *lowest, *highest, targetMilliseconds, pass ? "PASS" : "FAIL");
    std::printf("  of it before main (exec, loading and relocating the libraries, their initialisers): median %.1f ms "
                "(spread %.1f - %.1f ms)\n",
                median(beforeMain), *beforeLowest, *beforeHighest);
    const auto closest = std::min_element(starts.begin(), starts.end(), [middle](const StartRun &a, const StartRun &b) {
        return std::abs(a.milliseconds - middle) < std::abs(b.milliseconds - middle);
    });
    std::printf("  steps of the median start (own time, and time since the program was loaded):\n");
    for (const QString &step : closest->steps)
        std::printf("    %s\n", qPrintable(step));
    if (!peer.isEmpty()) {
        if (peerTimes.empty())
            std::printf("  DB Browser for SQLite: no window within 20 s\n");
        else {
            const double peerMiddle = median(peerTimes);
            const bool peerPass = middle < peerMiddle * targetPeerShare;
            pass = pass && peerPass;
            std::printf("  DB Browser for SQLite, to its window mapped: median %.1f ms over %zu starts; ours is %.2f of it;"
                        " target: under %.2f  %s\n",
                        peerMiddle, peerTimes.size(), middle / peerMiddle, targetPeerShare, peerPass ? "PASS" : "FAIL");
        }
    }
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = envNumber("TAVO_BENCH_ROUNDS", 10);
    const QString program = qEnvironmentVariable("TAVO_BENCH_PROGRAM", QStringLiteral(TAVO_PROGRAM));
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();

    // A session bus of this run's own, for every start.
    QProcess bus;
    bus.setStandardErrorFile(QProcess::nullDevice());
    bus.start(QStringLiteral("dbus-daemon"), QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                         QStringLiteral("--print-address")});
    if (!bus.waitForReadyRead(10000)) {
        std::printf("cold_start: dbus-daemon did not start\n");
        return 1;
    }
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.readLine().trimmed()));
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("sqlitebrowser"));
    if (peer.isEmpty())
        std::printf("DB Browser for SQLite (sqlitebrowser) is not installed: no figure beside ours\n");

    QProcessEnvironment offscreen = base;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bool passed = measure("cold_start offscreen", program, offscreen, runs, {});

    // An X server of this run's own, on a display number no other is using.
    int display = 420 + int(QCoreApplication::applicationPid() % 500);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
        ++display;
    QProcess xvfb;
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral(":%1").arg(display), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1920x1080x24")});
    xvfb.waitForStarted(10000);
    // Connected until the end, as a desktop's window manager is: the server never resets between starts.
    const QByteArray displayName = QStringLiteral(":%1").arg(display).toLatin1();
    xcb_connection_t *desktopClient = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (xvfb.state() == QProcess::Running && waited.elapsed() < 10000) {
        desktopClient = xcb_connect(displayName.constData(), nullptr);
        if (!xcb_connection_has_error(desktopClient))
            break;
        xcb_disconnect(desktopClient);
        desktopClient = nullptr;
        QThread::msleep(20);
    }
    if (!desktopClient) {
        std::printf("cold_start xvfb: Xvfb did not start\n");
        return 1;
    }
    QProcessEnvironment x11 = base;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    passed = measure("cold_start xvfb", program, x11, runs, peer) && passed;
    xcb_disconnect(desktopClient);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    bus.terminate();
    bus.waitForFinished(5000);
    std::printf("%s\n", passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}
