// Runs scripts of single-row INSERTs (5,000, 50,000 and 200,000 by default) through a query tab's Run,
// the tab offscreen over a real connection, on PostgreSQL, MariaDB and SQLite; beside it, in
// alternating rounds, the engine's own client on the same text: psql -f, mariadb < and sqlite3 <.
// The tab's time runs from Run to the results shown (every statement's result in the row, the table
// holding every row). A 10 ms timer on the main thread beats all along; its longest gap is the
// window's worst stall. The process's peak memory is read above the tab open and idle before the text
// was set (/proc/self/clear_refs resets the peak before each run); what the editor holds for the text
// alone, once it has coloured it, is printed beside it. The run starts then, and the stall watch goes on
// after the results show until the run's last work is done.
// Targets: the tab takes at most 1.5 times the client's time (median of the per-round ratios), the
// main thread never stalls over 200 ms, the peak stays under 500 MB above the idle program.
// Needs the servers of scripts/test-servers (source their env file) and psql, mariadb and sqlite3. The
// SQLite file lies in /dev/shm where there is one, so that both sides' commits wait on memory, not a disk.
// TAVO_BENCH_COUNTS ("5000,50000,200000"), TAVO_BENCH_ENGINES ("postgres,mysql,sqlite") and
// TAVO_BENCH_ROUNDS (3) override the defaults. TAVO_BENCH_HISTORY=off runs the tab without the query
// history's record of each run, to tell the run's own stall from the history's.

#include "BenchEnvironment.h"
#include "BenchServers.h"
#include "support/AwaitTask.h"
#include "support/MainThreadHeartbeat.h"
#include "support/TestApplicationEnvironment.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/sqleditor/ResultsPillTabBar.h"
#include "ui/sqleditor/SQLEditorView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadEditorResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

constexpr double timeTarget = 1.5;
constexpr double stallTarget = 200;
constexpr double memoryTarget = 500;

QString variable(const char *name)
{
    return qEnvironmentVariable(name);
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Makes the peak resident memory start again from what is resident now.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One engine as the tab and the client reach it.
struct Engine {
    QString name;
    DatabaseType type;
    QString url;         // the tab's connection
    QString password;    // kept in the keychain
    QString client;      // the client program
    QStringList clientArguments;
    bool scriptAsFile;   // psql -f; the others read standard input
    QProcessEnvironment clientEnvironment;
    QString table;
    // Runs one statement through the client, outside the timings (emptying the table, counting it).
    std::function<QString(const QString &)> admin;
};

QString runClient(const Engine &engine, const QStringList &extra, const QString &inputFile)
{
    QProcess client;
    client.setProcessEnvironment(engine.clientEnvironment);
    if (!inputFile.isEmpty())
        client.setStandardInputFile(inputFile);
    client.start(engine.client, engine.clientArguments + extra);
    client.waitForFinished(-1);
    if (client.exitCode() != 0)
        std::fprintf(stderr, "editor_script: %s failed: %s\n", qPrintable(engine.client),
                     client.readAllStandardError().constData());
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

QString writeScript(const QString &folder, const QString &table, int count)
{
    QString text;
    text.reserve(qsizetype(count) * 64);
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("INSERT INTO %1 (id, label, amount) VALUES (%2, 'label %2', %3);\n").arg(table).arg(i).arg(i * 1.25);
    const QString path = folder + QStringLiteral("/script-%1.sql").arg(count);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return path;
}

struct EditorRun {
    double seconds = 0;
    double worstStallMs = 0;
    double stallAtSeconds = 0; // where the worst stall ended, from Run
    double peakAboveIdleMb = 0;
    double textHeldMb = 0; // the editor holding the script, before the run
    double textSetSeconds = 0;
    bool complete = false;
};

// A query tab opened and idle, the script set as its text and run with its Run, until every result
// shows in its row.
EditorRun runInEditor(TestApplicationEnvironment &app, ConnectionInstance *instance, const QString &script, int count)
{
    EditorRun outcome;
    ViewEnvironment environment;
    environment.instance = instance;
    environment.application = &instance->environment();
    auto view = std::make_unique<SQLEditorView>(environment);
    view->resize(1100, 760);
    view->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    resetPeakMemory();
    const double idle = statusMegabytes("VmRSS");

    QElapsedTimer clock;
    clock.start();
    view->setSqlQuery(script);
    QApplication::processEvents();
    outcome.textSetSeconds = double(clock.nsecsElapsed()) / 1e9;
    // The editor colours the text in the background; the run starts once its memory stays put.
    QElapsedTimer still;
    still.start();
    double held = statusMegabytes("VmRSS");
    while (still.elapsed() < 1000 && clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const double now = statusMegabytes("VmRSS");
        if (now > held + 1) {
            held = now;
            still.restart();
        }
    }
    outcome.textHeldMb = statusMegabytes("VmRSS") - idle;

    std::optional<MainThreadHeartbeat> heartbeat(std::in_place);
    clock.restart();
    view->runQuery();
    const auto shown = [&] {
        if (view->viewState().kind == SQLEditorViewState::Kind::error)
            return true;
        const auto *bar = view->resultContent() ? view->resultContent()->findChild<ResultsPillTabBar *>() : nullptr;
        return bar && bar->isVisible() && bar->count() == count;
    };
    // The loop sleeps between events, as the program's own does: the heartbeat wakes it every 10 ms.
    while (!shown() && clock.elapsed() < 900000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    outcome.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The stall watch goes on while the run's last work (the history, the progress's end) is done.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 600 || view->isExecuting())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    outcome.worstStallMs = double(heartbeat->longestGapMs());
    outcome.stallAtSeconds = double(heartbeat->longestGapEndedAtMs()) / 1e3;
    heartbeat.reset();
    outcome.peakAboveIdleMb = statusMegabytes("VmHWM") - idle;
    outcome.complete = view->viewState().kind == SQLEditorViewState::Kind::loaded
                       && view->viewState().results.size() == count;
    if (view->viewState().kind == SQLEditorViewState::Kind::error)
        std::fprintf(stderr, "editor_script: the run failed: %s\n", qPrintable(view->viewState().message));
    view.reset();
    QApplication::processEvents();
    Q_UNUSED(app)
    return outcome;
}

double runClientScript(const Engine &engine, const QString &scriptPath)
{
    QElapsedTimer clock;
    clock.start();
    if (engine.scriptAsFile)
        runClient(engine, {QStringLiteral("-f"), scriptPath}, {});
    else
        runClient(engine, {}, scriptPath);
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each engine: its client's arguments and a scratch place (a table on the servers, a file for SQLite).
std::optional<Engine> makeEngine(const QString &name, const QString &folder)
{
    Engine engine;
    engine.name = name;
    engine.table = benchObjectName(QStringLiteral("bench_script_"));
    engine.clientEnvironment = QProcessEnvironment::systemEnvironment();
    if (name == QLatin1String("postgres")) {
        if (!benchServerIsSet("editor_script", "TAVO_TEST_PG"))
            return std::nullopt;
        engine.type = DatabaseType::postgres;
        engine.url = QStringLiteral("postgresql://%1@%2:%3/%4")
                         .arg(variable("TAVO_TEST_PG_USER"), variable("TAVO_TEST_PG_HOST"), variable("TAVO_TEST_PG_PORT"),
                              variable("TAVO_TEST_PG_DATABASE"));
        engine.password = variable("TAVO_TEST_PG_PASSWORD");
        engine.client = QStringLiteral("psql");
        engine.clientArguments = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                  QStringLiteral("-h"), variable("TAVO_TEST_PG_HOST"), QStringLiteral("-p"),
                                  variable("TAVO_TEST_PG_PORT"), QStringLiteral("-U"), variable("TAVO_TEST_PG_USER"),
                                  QStringLiteral("-d"), variable("TAVO_TEST_PG_DATABASE")};
        engine.clientEnvironment.insert(QStringLiteral("PGPASSWORD"), engine.password);
        engine.scriptAsFile = true;
        engine.admin = [engine](const QString &statement) {
            return runClient(engine, {QStringLiteral("-At"), QStringLiteral("-c"), statement}, {});
        };
    } else if (name == QLatin1String("mysql")) {
        if (!benchServerIsSet("editor_script", "TAVO_TEST_MYSQL"))
            return std::nullopt;
        engine.type = DatabaseType::mysql;
        const QString database = variable("TAVO_TEST_MYSQL_DATABASE");
        engine.url = QStringLiteral("mysql://%1@%2:%3/%4")
                         .arg(variable("TAVO_TEST_MYSQL_USER"), variable("TAVO_TEST_MYSQL_HOST"),
                              variable("TAVO_TEST_MYSQL_PORT"), database);
        engine.password = variable("TAVO_TEST_MYSQL_PASSWORD");
        engine.client = QStringLiteral("mariadb");
        engine.clientArguments = {QStringLiteral("--host=") + variable("TAVO_TEST_MYSQL_HOST"),
                                  QStringLiteral("--port=") + variable("TAVO_TEST_MYSQL_PORT"),
                                  QStringLiteral("--user=") + variable("TAVO_TEST_MYSQL_USER"), database};
        engine.clientEnvironment.insert(QStringLiteral("MYSQL_PWD"), engine.password);
        engine.scriptAsFile = false;
        engine.admin = [engine](const QString &statement) {
            return runClient(engine, {QStringLiteral("-N"), QStringLiteral("-e"), statement}, {});
        };
    } else if (name == QLatin1String("sqlite")) {
        engine.type = DatabaseType::sqlite;
        const QString file = folder + QStringLiteral("/") + engine.table + QStringLiteral(".sqlite");
        engine.url = QStringLiteral("sqlite://") + file;
        engine.client = QStringLiteral("sqlite3");
        engine.clientArguments = {file};
        engine.scriptAsFile = false;
        engine.admin = [engine](const QString &statement) { return runClient(engine, {statement}, {}); };
    } else {
        std::fprintf(stderr, "editor_script: no engine %s\n", qPrintable(name));
        return std::nullopt;
    }
    return engine;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    loadEditorResources();
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 3);
    QList<int> counts;
    for (const QString &count : qEnvironmentVariable("TAVO_BENCH_COUNTS", QStringLiteral("5000,50000,200000")).split(u','))
        counts.append(count.toInt());
    const QStringList engines = qEnvironmentVariable("TAVO_BENCH_ENGINES", QStringLiteral("postgres,mysql,sqlite")).split(u',');
    QTemporaryDir folder;
    QTemporaryDir memoryFolder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/tavo-bench-XXXXXX")
                                                                          : QDir::tempPath() + QStringLiteral("/tavo-bench-XXXXXX"));
    const bool recordsHistory = qEnvironmentVariable("TAVO_BENCH_HISTORY") != QLatin1String("off");
    bool pass = true;
    std::printf("editor_script: a script of single-row INSERTs through the query tab's Run beside the engine's client, "
                "%d alternating rounds%s\n",
                rounds, recordsHistory ? "" : ", the query history left out");
    for (const QString &name : engines) {
        std::optional<Engine> engine = makeEngine(name, memoryFolder.path());
        if (!engine)
            return 1;
        engine->admin(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, label varchar(40), amount numeric(12,2))")
                          .arg(engine->table));
        TestApplicationEnvironment app;
        auto record = std::make_shared<Connection>(engine->type, engine->url, QStringLiteral("bench"), ConnectionColor::blue);
        if (!engine->password.isEmpty())
            record->setPassword(app.keychain, engine->password);
        ConnectionInstance *instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        awaitTask(instance->connect());
        if (!recordsHistory)
            instance->databaseService()->setQueryHistoryService(nullptr);
        for (int count : counts) {
            const QString scriptPath = writeScript(folder.path(), engine->table, count);
            QFile scriptFile(scriptPath);
            scriptFile.open(QIODevice::ReadOnly);
            const QString script = QString::fromUtf8(scriptFile.readAll());
            std::vector<double> ratios, editorTimes, clientTimes, stalls, memory, textSets, texts;
            bool complete = true;
            const auto emptied = [&] { engine->admin(QStringLiteral("DELETE FROM %1").arg(engine->table)); };
            const auto rowsHeld = [&] { return engine->admin(QStringLiteral("SELECT count(*) FROM %1").arg(engine->table)).toInt(); };
            for (int round = 0; round < rounds; ++round) {
                // Alternating which side goes first, so that neither always meets a warmer server.
                double editorSeconds = 0, clientSeconds = 0;
                for (int side = 0; side < 2; ++side) {
                    emptied();
                    if ((side == 0) == (round % 2 == 0)) {
                        const EditorRun run = runInEditor(app, instance, script, count);
                        editorSeconds = run.seconds;
                        stalls.push_back(run.worstStallMs);
                        memory.push_back(run.peakAboveIdleMb);
                        textSets.push_back(run.textSetSeconds);
                        complete = complete && run.complete && rowsHeld() == count;
                        texts.push_back(run.textHeldMb);
                        std::printf("  %-8s %7d  round %d  tab %7.2f s  stall %6.0f ms at %.2f s  peak +%5.0f MB "
                                    "(the text set in %.2f s, held in +%.0f MB)\n",
                                    qPrintable(engine->name), count, round + 1, run.seconds, run.worstStallMs,
                                    run.stallAtSeconds, run.peakAboveIdleMb, run.textSetSeconds, run.textHeldMb);
                    } else {
                        clientSeconds = runClientScript(*engine, scriptPath);
                        complete = complete && rowsHeld() == count;
                        std::printf("  %-8s %7d  round %d  %s %7.2f s\n", qPrintable(engine->name), count, round + 1,
                                    qPrintable(engine->client), clientSeconds);
                    }
                    std::fflush(stdout);
                }
                editorTimes.push_back(editorSeconds);
                clientTimes.push_back(clientSeconds);
                ratios.push_back(editorSeconds / clientSeconds);
            }
            const double ratio = median(ratios);
            const double best = *std::min_element(editorTimes.begin(), editorTimes.end())
                                / *std::min_element(clientTimes.begin(), clientTimes.end());
            const double stall = *std::max_element(stalls.begin(), stalls.end());
            const double peak = *std::max_element(memory.begin(), memory.end());
            const bool ok = complete && ratio <= timeTarget && stall <= stallTarget && peak <= memoryTarget;
            pass = pass && ok;
            std::printf("%-8s %7d statements: tab %.2f s, %s %.2f s (medians); ratio median %.2f (best %.2f, spread %.2f-%.2f, "
                        "target %.1f); worst stall %.0f ms (target %.0f); peak +%.0f MB (target %.0f; the editor holding the text "
                        "+%.0f MB of it); text set %.2f s; %s  %s\n",
                        qPrintable(engine->name), count, median(editorTimes), qPrintable(engine->client), median(clientTimes),
                        ratio, best, *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()), timeTarget, stall, stallTarget, peak, memoryTarget,
                        median(texts), median(textSets), complete ? "every row kept" : "ROWS OR RESULTS MISSING", ok ? "PASS" : "MISS");
            std::fflush(stdout);
        }
        engine->admin(QStringLiteral("DROP TABLE %1").arg(engine->table));
        awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }
    return pass ? 0 : 1;
}
