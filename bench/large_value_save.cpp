// A one-character edit of a 40 MB value saved on PostgreSQL, MariaDB and SQLite, three ways: through
// the grid's save (the edit tracked on the open page, then the save and the page read after it; text
// and JSON, as the grid does not edit bytes), through the service's row update that the grid's save
// makes (the history's record of it included), and the driver's write alone on its thread. Beside it,
// in alternating rounds, the engine's own client runs the UPDATE of the same value from a file
// (psql -f, mariadb <, sqlite3 <). Each save is checked byte for byte on the server (md5), timed until
// it answers, measured for the process's peak memory above the open page and watched by a 10 ms
// timer on the main thread, both until the history has stored its entry too.
// Targets: each way within 2 times the client's time (median of the per-round ratios), a peak of at
// most 8 times the value's size, no stall of the main thread over 200 ms.
// Needs the servers of scripts/test-servers (source their env file). TAVO_BENCH_MB sets the value's
// size (40), TAVO_BENCH_ROUNDS the rounds (3), TAVO_BENCH_ENGINES a comma list (postgres,mariadb,sqlite).

#include "BenchEnvironment.h"
#include "support/AwaitTask.h"
#include "support/CellText.h"
#include "support/MainThreadHeartbeat.h"
#include "support/ServerConnections.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseDriverBox.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableModificationTracker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <functional>
#include <locale>
#include <string>
#include <vector>

namespace {

enum class Engine { postgres, mariadb, sqlite };
enum class Kind { text, json, bytes };

const char *engineName(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return "postgres";
    case Engine::mariadb: return "mariadb";
    case Engine::sqlite: return "sqlite";
    }
    return "";
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::text: return "text";
    case Kind::json: return "json";
    case Kind::bytes: return "bytes";
    }
    return "";
}

double statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) * 1024;
    return 0;
}

struct Measure {
    double seconds = 0;
    // Until the history stored the save's entry.
    double historySeconds = 0;
    double peakBytes = 0;
    qint64 stallMs = 0;
};

// The value as the test writes it: text of letters, quotes, a backslash now and then and some
// characters beyond ASCII; JSON as PostgreSQL's jsonb prints it back (one key, a string with escapes);
// bytes of every value.
QByteArray initialValue(Kind kind, qsizetype size)
{
    QByteArray value;
    value.reserve(size + 64);
    if (kind == Kind::bytes) {
        value.resize(size);
        QRandomGenerator generator(95);
        generator.fillRange(reinterpret_cast<quint32 *>(value.data()), size / 4);
        return value;
    }
    const QByteArray line = kind == Kind::text ? QByteArrayLiteral("It's a line of text, caf\xc3\xa9 na\xc3\xafve, and a path C:\\temp; ")
                                               : QByteArrayLiteral("a \\\"quoted\\\" word, a \\\\ and caf\xc3\xa9; ");
    if (kind == Kind::json)
        value += "{\"body\": \"";
    while (value.size() < size - 2)
        value += line;
    if (kind == Kind::json)
        value += "\"}";
    return value;
}

// The value with the byte in its middle set to letter (an ASCII letter stands there in every kind's text).
QByteArray editedValue(const QByteArray &value, char letter)
{
    QByteArray edited = value;
    qsizetype middle = value.size() / 2;
    while (!std::isalpha(edited.at(middle), std::locale::classic()))
        ++middle;
    edited[middle] = letter;
    return edited;
}

QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

struct Setup {
    Engine engine;
    Kind kind;
    QString table;
    QString sqlitePath;
    TestServers::Address server;
};

QString columnType(Engine engine, Kind kind)
{
    switch (engine) {
    case Engine::postgres: return kind == Kind::text ? "text" : kind == Kind::json ? "jsonb" : "bytea";
    case Engine::mariadb: return kind == Kind::text ? "LONGTEXT" : kind == Kind::json ? "JSON" : "LONGBLOB";
    case Engine::sqlite: return kind == Kind::bytes ? "BLOB" : "TEXT";
    }
    return {};
}

// The literal a person writes in the client's script.
QByteArray clientLiteral(Engine engine, Kind kind, const QByteArray &value)
{
    if (kind == Kind::bytes)
        return engine == Engine::postgres ? "'\\x" + value.toHex() + "'" : "X'" + value.toHex() + "'";
    QByteArray quoted = value;
    quoted.replace("'", "''");
    if (engine == Engine::mariadb)
        quoted.replace("\\", "\\\\");
    return "'" + quoted + "'";
}

QString quoted(Engine engine, const QString &name)
{
    return engine == Engine::mariadb ? u'`' + name + u'`' : u'"' + name + u'"';
}

// The client's UPDATE of the value, from a file; its time, the process's start included.
double runClient(const Setup &setup, const QByteArray &value, const QString &folder)
{
    const QString script = folder + QStringLiteral("/update.sql");
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("UPDATE " + quoted(setup.engine, setup.table).toUtf8() + " SET v = " + clientLiteral(setup.engine, setup.kind, value)
                   + " WHERE id = 1;\n");
    }
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList arguments;
    QString program;
    switch (setup.engine) {
    case Engine::postgres:
        program = QStringLiteral("psql");
        env.insert(QStringLiteral("PGPASSWORD"), setup.server.password);
        arguments = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", setup.server.host, "-p", QString::number(setup.server.port), "-U",
                     setup.server.user, "-d", setup.server.database, "-f", script};
        break;
    case Engine::mariadb:
        program = QStringLiteral("mariadb");
        arguments = {"--max-allowed-packet=1G", "-h", setup.server.host, "-P", QString::number(setup.server.port), "-u",
                     setup.server.user, "-p" + setup.server.password, setup.server.database};
        client.setStandardInputFile(script);
        break;
    case Engine::sqlite:
        program = QStringLiteral("sqlite3");
        arguments = {setup.sqlitePath};
        client.setStandardInputFile(script);
        break;
    }
    client.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    client.start(program, arguments);
    client.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (client.exitCode() != 0)
        std::fprintf(stderr, "large_value_save: %s failed: %s\n", qPrintable(program), client.readAllStandardError().constData());
    return seconds;
}

// The stored value's md5, as the server computes it (SQLite's: of the bytes its file holds).
QByteArray storedMd5(const Setup &setup, ServerInstance &server)
{
    if (setup.engine == Engine::sqlite) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(setup.sqlitePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = "SELECT v FROM " + quoted(setup.engine, setup.table).toUtf8() + " WHERE id = 1";
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        QByteArray bytes;
        if (sqlite3_step(statement) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return md5Hex(bytes);
    }
    const QString expression = setup.engine == Engine::postgres && setup.kind == Kind::json ? "md5(v::text)" : "md5(v)";
    const QList<QueryResult> results =
        server.query(QStringLiteral("SELECT %1 AS m FROM %2 WHERE id = 1").arg(expression, quoted(setup.engine, setup.table)));
    return results.isEmpty() ? QByteArray() : cellText(results.first(), 0, "m").toLatin1();
}

// The entries the query history has stored, read from its store's file.
int historyEntries(const QString &storePath)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM \"QueryHistoryEntry\"", -1, &statement, nullptr);
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Waits until the history's work after an entry (its trimming reads the stored entries) is done: the
// resident size holds still for half a second.
void settle()
{
    double last = statusBytes("VmRSS:");
    QElapsedTimer still, overall;
    still.start();
    overall.start();
    while (still.elapsed() < 500 && overall.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
        const double now = statusBytes("VmRSS:");
        if (std::abs(now - last) > 1048576)
            still.restart();
        last = now;
    }
}

// The save's time is until it answers; the memory and the main thread are watched until the
// history has stored its entry too, which is work the save brings.
// How the program saves: through the grid (the tracked edit, its save and the page read after it),
// the row's write alone through the service, as the grid's save makes it (the history's record of
// it included), or the driver's write alone on the driver's thread.
enum class Path { grid, write, driver };

const char *pathName(Path path)
{
    switch (path) {
    case Path::grid: return "grid";
    case Path::write: return "write";
    case Path::driver: return "driver";
    }
    return "";
}

Measure programSave(Path path, const Setup &setup, ServerInstance &server, TableDataController *data, const QByteArray &value,
                    const QString &storePath)
{
    std::optional<QString> failure;
    const auto measured = [&](const std::function<void()> &save, bool recorded = true) {
        settle();
        const int entries = historyEntries(storePath);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double baseline = statusBytes("VmRSS:");
        const MainThreadHeartbeat beat;
        QElapsedTimer timer;
        timer.start();
        save();
        Measure measure;
        measure.seconds = double(timer.nsecsElapsed()) / 1e9;
        if (recorded && !waitUntil([&] { return historyEntries(storePath) > entries; }, 60000))
            std::fprintf(stderr, "large_value_save: the history stored no entry of the save\n");
        measure.historySeconds = double(timer.nsecsElapsed()) / 1e9;
        measure.stallMs = beat.longestGapMs();
        measure.peakBytes = statusBytes("VmHWM:") - baseline;
        return measure;
    };
    if (path == Path::driver) {
        DatabaseValueMap changes;
        changes.insert(QStringLiteral("v"), setup.kind == Kind::bytes ? DatabaseValue::makeData(value)
                                                                     : DatabaseValue::makeString(QString::fromUtf8(value)));
        const std::optional<QString> schema = data->tab()->databaseSchema();
        const Measure measure = measured([&] {
            QFuture<void> writing = server.database()->activeDriverBox()->run([&](DatabaseDriver &driver) {
                driver.updateDocument(setup.table, schema, DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)}, changes);
            });
            waitUntil([&] { return writing.isFinished(); }, 60000);
        }, false);
        return measure;
    }
    if (path == Path::write) {
        RecordValues changes;
        changes.insert(QStringLiteral("v"), setup.kind == Kind::bytes ? QVariant(value) : QVariant(QString::fromUtf8(value)));
        return measured([&] {
            failure = failureOf(server.database()->updateRecord(setup.table, data->tab()->databaseSchema(),
                                                                 DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)}, changes));
        });
    }
    const std::optional<QueryResult> page = ServerInstance::loadedPage(*data);
    const QString text = QString::fromUtf8(value);
    const QString shown = page ? cellText(*page, 0, "v") : QString();
    data->modificationTracker()->trackCellModification(0, QStringLiteral("v"), text, shown, columnType(setup.engine, setup.kind));
    const Measure measure = measured([&] {
        awaitTask(data->saveModifications());
        waitUntil([&] { return !data->isLoading(); }, 60000);
    });
    if (data->currentError())
        failure = *data->currentError();
    if (failure && !failure->isEmpty())
        std::fprintf(stderr, "large_value_save: the save failed: %s\n", qPrintable(failure->left(300)));
    return measure;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the rounds of one engine and kind; true when every target holds.
bool benchOne(TestApplicationEnvironment &app, Engine engine, Kind kind, qsizetype size, int rounds)
{
    Setup setup{engine, kind, QStringLiteral("large_value_%1").arg(TestServers::uniqueSuffix()), {}, {}};
    QTemporaryDir folder;
    std::shared_ptr<Connection> record;
    std::optional<QString> schema;
    if (engine == Engine::sqlite) {
        setup.sqlitePath = folder.filePath(QStringLiteral("bench.db"));
        sqlite3 *db = nullptr;
        sqlite3_open(setup.sqlitePath.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        record = makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + setup.sqlitePath);
    } else {
        const std::optional<TestServers::Address> found = TestServers::find(engine == Engine::postgres ? "TAVO_TEST_PG" : "TAVO_TEST_MYSQL");
        if (!found) {
            std::fprintf(stderr, "large_value_save: the %s test server is not set; run scripts/test-servers start\n", engineName(engine));
            return false;
        }
        setup.server = *found;
        record = serverConnection(app.keychain, engine == Engine::postgres ? DatabaseType::postgres : DatabaseType::mysql, setup.server);
        if (engine == Engine::postgres)
            schema = QStringLiteral("public");
    }
    if (engine == Engine::mariadb) {
        // The value travels in one packet each way.
        ServerInstance admin(app, serverConnection(app.keychain, DatabaseType::mysql, setup.server));
        admin.connect();
        admin.sql(QStringLiteral("SET GLOBAL max_allowed_packet = 1073741824"));
    }
    ServerInstance server(app, record);
    if (const QString failure = server.connect(); !failure.isEmpty()) {
        std::fprintf(stderr, "large_value_save: %s: %s\n", engineName(engine), qPrintable(failure));
        return false;
    }
    const QString table = quoted(engine, setup.table);
    server.sql(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v %2)").arg(table, columnType(engine, kind)));
    server.dropAtEnd(QStringLiteral("DROP TABLE ") + table);
    const QByteArray original = initialValue(kind, size);
    runClient(setup, original, folder.path());
    // The client's UPDATE needs the row to be there.
    server.sql(QStringLiteral("INSERT INTO %1 (id) VALUES (1)").arg(table));
    runClient(setup, original, folder.path());
    TableDataController *data = server.openLoadedTab(setup.table, schema, QStringLiteral("id"), 1);
    if (!data)
        return false;
    // The grid does not edit bytes.
    const QList<Path> paths = kind == Kind::bytes ? QList<Path>{Path::write, Path::driver} : QList<Path>{Path::grid, Path::write, Path::driver};
    struct Side {
        std::vector<double> ratios, seconds;
        double peak = 0;
        qint64 stall = 0;
    };
    std::map<Path, Side> sides;
    std::vector<double> clientSeconds;
    bool exact = true;
    char letter = 'A';
    for (int round = 0; round < rounds; ++round) {
        std::vector<Measure> measures;
        for (const Path path : paths) {
            const QByteArray saved = editedValue(original, letter++);
            measures.push_back(programSave(path, setup, server, data, saved, app.folder.filePath(QStringLiteral("default.store"))));
            const bool same = storedMd5(setup, server) == md5Hex(saved);
            exact = exact && same;
            const Measure &m = measures.back();
            std::printf("    round %d %-6s: %.3f s (history stored at %.3f s), peak %.0f MB, stall %lld ms, md5 %s\n", round + 1,
                        pathName(path), m.seconds, m.historySeconds, m.peakBytes / 1048576,
                        (long long)m.stallMs, same ? "same" : "DIFFERENT");
            data->discardChanges();
        }
        const QByteArray byClient = editedValue(original, char('a' + round % 26));
        const double client = runClient(setup, byClient, folder.path());
        exact = exact && storedMd5(setup, server) == md5Hex(byClient);
        std::printf("    round %d client: %.3f s\n", round + 1, client);
        std::fflush(stdout);
        clientSeconds.push_back(client);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            Side &side = sides[paths[i]];
            side.ratios.push_back(measures[size_t(i)].seconds / client);
            side.seconds.push_back(measures[size_t(i)].seconds);
            side.peak = std::max(side.peak, measures[size_t(i)].peakBytes);
            side.stall = std::max(side.stall, measures[size_t(i)].stallMs);
        }
    }
    bool pass = exact;
    for (const Path path : paths) {
        const Side &side = sides[path];
        const double ratio = median(side.ratios);
        const double best = *std::min_element(side.seconds.begin(), side.seconds.end())
            / *std::min_element(clientSeconds.begin(), clientSeconds.end());
        const double peakTimes = side.peak / double(size);
        const bool held = ratio <= 2.0 && peakTimes <= 8.0 && side.stall <= 200;
        pass = pass && held;
        std::printf("  %-8s %-5s %-6s %.3f s (median), client %.3f s; ratio median %.2f, best %.2f, spread %.2f-%.2f (target 2.0); "
                    "peak %.1fx the value (target 8); stall %lld ms (target 200); md5 %s: %s\n",
                    engineName(engine), kindName(kind), pathName(path), median(side.seconds),
                    median(clientSeconds), ratio, best, *std::min_element(side.ratios.begin(), side.ratios.end()),
                    *std::max_element(side.ratios.begin(), side.ratios.end()), peakTimes, (long long)side.stall,
                    exact ? "exact" : "DIFFERENT", held && exact ? "PASS" : "MISS");
    }
    std::fflush(stdout);
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tavo.store.info=false\ntavo.analytics.*=false"));
    const qsizetype size = qsizetype(envNumber("TAVO_BENCH_MB", 40)) * 1024 * 1024;
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 3);
    const QStringList engines =
        qEnvironmentVariable("TAVO_BENCH_ENGINES", QStringLiteral("postgres,mariadb,sqlite")).split(u',', Qt::SkipEmptyParts);
    std::printf("large_value_save: a one-character edit of a %lld MB value, %d alternating rounds beside the client\n",
                (long long)(size / 1048576), rounds);
    bool pass = true;
    for (const Engine engine : {Engine::postgres, Engine::mariadb, Engine::sqlite}) {
        if (!engines.contains(QLatin1String(engineName(engine))))
            continue;
        for (const Kind kind : {Kind::text, Kind::json, Kind::bytes}) {
            TestApplicationEnvironment app;
            pass = benchOne(app, engine, kind, size, rounds) && pass;
        }
    }
    std::printf("large_value_save: %s\n", pass ? "PASS" : "MISS");
    return pass ? 0 : 1;
}
