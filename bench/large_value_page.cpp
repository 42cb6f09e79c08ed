// A page whose middle row holds a 40 MB text (characters of one, two and four bytes in UTF-8), on
// SQLite, PostgreSQL and MariaDB: the driver reads the page on a thread of its own, as the
// connection's actor does, the grid takes it and paints it, and the cell's value is then read in
// full as an edit or Quick Look reads it. Beside it, in alternating rounds, the engine's own client
// (sqlite3, psql, mariadb) reads the same rows to /dev/null. Prints per engine the median of the
// per-round ratios (target: at most 2; beside it that of the page alone, before its value is read
// in full), the best and the spread, the longest stall of a 10 ms
// main-thread heartbeat over the program's side (target: under 200 ms), and both sides' peak memory.
// Then the grid copies the row as INSERT statements, timed with the same heartbeat.
// Needs scripts/test-servers for PostgreSQL and MariaDB (TAVO_TEST_* in the environment); an
// engine whose server is not set is left out and said so. TAVO_BENCH_ROUNDS sets the rounds (5).

#include "BenchServers.h"
#include "ReadComparison.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"
#include "support/MainThreadHeartbeat.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/GridCellPresentation.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Measures how long the program takes to read, show and hand out one very large cell, against the
// engine's own client reading the same table. For each engine a three-row table is created,
// program and client rounds alternate over it, the page is loaded once more for the copy as
// INSERT, and the table is dropped before the verdict is printed. The grid is used on the main
// thread only, which keeps processing events while a reader thread or the clipboard is awaited, so
// that the heartbeat can show real stalls. One failed engine fails the whole run, but the others
// are still measured.
const QString piece = QStringLiteral("tavo \u00e9 \U0001F600 ");
// One piece is 13 bytes in UTF-8: seven ASCII characters, two bytes for the accented letter and
// four for the emoji. 40,000,000 / 13 gives 3,076,923 pieces, or 39,999,999 bytes. In a QString a
// piece takes 10 units, as the emoji is a surrogate pair, so the whole value is 30,769,230 units
// long.
constexpr int pieceCount = 40 * 1000 * 1000 / 13;
constexpr double ratioTarget = 2.0;
constexpr qint64 stallTarget = 200;

// Runs events until done holds.
void runEventsUntil(const std::function<bool()> &done)
{
    // There is no time limit: the caller must be sure that done comes true. The short sleep keeps
    // the wait from taking a whole core from the work being measured.
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// What sets one engine apart from another. connect is called only when the engine's turn comes,
// and makes a new driver that the caller owns.
struct Engine {
    const char *name;
    const char *client;
    std::function<std::unique_ptr<DatabaseDriver>()> connect;
    std::optional<QString> schema;
    DatabaseType type;
    QString clientProgram;
    QStringList clientArguments; // the statement follows them
    QProcessEnvironment clientEnvironment;
};

// One round's figures for both sides. The program's side fills all but clientSeconds, which the
// caller adds afterwards.
struct Round {
    double pageSeconds = 0; // the page shown, before its value is read in full
    double programSeconds = 0;
    double clientSeconds = 0;
    qint64 stallMs = 0;
    double peakBytes = 0;
};

// The program's side: the page read on a thread, the grid's update and paint, the value in full.
Round programRound(const Engine &engine, DatabaseDriver &driver, const QString &table, const DatabaseSchemaResult &schema,
                   DataGridController &grid, bool &exact)
{
    ReadMeter meter;
    Round round;
    // The meter starts before the reader thread and stops after the value is read in full, so
    // programSeconds and the peak cover the whole path from query to string.
    meter.start();
    MainThreadHeartbeat heartbeat;
    std::optional<QueryResult> page;
    bool read = false;
    std::thread reader([&] {
        // Skips no rows and takes up to 1,000, which covers all three, ordered by id as in the
        // client's statement.
        page = driver.findDocuments(table, engine.schema, {}, 0, 1000, QStringLiteral("id"), true);
        read = true;
    });
    QElapsedTimer shown;
    shown.start();
    runEventsUntil([&] { return read; });
    reader.join();
    grid.updateData(page, schema);
    // repaint draws at once, where update would only queue a paint; the events run after it take
    // in whatever the grid has queued. Both count towards the page's time.
    grid.containerView()->repaint();
    QApplication::processEvents();
    round.pageSeconds = double(shown.nsecsElapsed()) / 1e9;
    // Rows count from 0, so row 1 is the one with id 2, which holds the large text.
    const QString whole = grid.cells().displayValue(1, QStringLiteral("body"));
    const ReadMeasure measure = meter.stop();
    round.programSeconds = measure.seconds;
    round.peakBytes = measure.peakBytes;
    round.stallMs = heartbeat.longestGapMs();
    // Once false, exact stays false for all later rounds. The length is compared in QString units,
    // 10 x 3,076,923, together with the first and last piece; the middle is not compared.
    exact = exact && whole.size() == piece.size() * pieceCount && whole.startsWith(piece) && whole.endsWith(piece);
    // Takes the page out of the grid after the figures are read, so that the next round starts
    // from an empty grid.
    grid.updateData(std::nullopt, schema);
    return round;
}

// Seconds from starting the client to its end, so the process's start and its login are included.
// Returns -1 when it does not start, takes over two minutes or exits with an error.
double clientSeconds(const Engine &engine, const QString &statement)
{
    QProcess process;
    process.setProcessEnvironment(engine.clientEnvironment);
    // The rows go straight to the null device, so no time is spent passing 40 MB through a pipe to
    // this process.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(engine.clientProgram, engine.clientArguments + QStringList{statement});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "large_value_page: %s failed: %s\n", engine.client, process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Takes a copy because it sorts. Needs at least one value; with an even number it gives the mean
// of the middle two, so 1, 2, 4, 9 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Copy Rows As > INSERT Statement of the large row, with the heartbeat: how long until the
// clipboard holds the text and the longest stall meanwhile.
std::pair<double, qint64> copyAsInsert(DataGridController &grid)
{
    QAction *item = nullptr;
    // The menu is brought up to date first, and the entry is then found by its visible text, so
    // renaming either label makes this return -1 for both figures.
    grid.updateMenuItems();
    for (QAction *action : grid.contextMenu()->actions())
        if (action->menu() && action->text() == "Copy Rows As")
            for (QAction *format : action->menu()->actions())
                if (format->text() == "INSERT Statement")
                    item = format;
    if (!item)
        return {-1, -1};
    grid.tableView()->selectRowAlone(1);
    QApplication::processEvents();
    // Emptied so that the wait below cannot end at once on text left from before.
    QApplication::clipboard()->clear();
    MainThreadHeartbeat heartbeat;
    QElapsedTimer timer;
    timer.start();
    // The text may arrive after trigger returns, so events run until the clipboard holds it, and
    // the time covers both.
    item->trigger();
    runEventsUntil([] {
        const QMimeData *held = QApplication::clipboard()->mimeData();
        return held && held->hasText();
    });
    return {double(timer.nsecsElapsed()) / 1e9, heartbeat.longestGapMs()};
}

// Runs one engine from table to verdict. True needs the ratio and stall targets to hold and the
// value to read back right; the peak memory is printed but decides nothing.
bool runEngine(const Engine &engine, int rounds)
{
    std::unique_ptr<DatabaseDriver> driver = engine.connect();
    const QString table = benchObjectName(QStringLiteral("large_"));
    const QString text = engine.type == DatabaseType::postgres ? QStringLiteral("text") : QStringLiteral("LONGTEXT");
    // The emoji takes four bytes in UTF-8, which needs utf8mb4 whatever the server's default
    // character set is.
    const QString charset = engine.type == DatabaseType::mysql ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
    // The database builds the value itself, so the INSERT stays short. SQLite has no REPEAT:
    // printf with a precision on %c writes that many x characters, and replace turns each into a
    // piece. This works because the piece holds no x of its own.
    const QString repeat = engine.type == DatabaseType::sqlite
        ? QStringLiteral("replace(printf('%.*c', %2, 'x'), 'x', '%1')")
        : QStringLiteral("REPEAT('%1', %2)");
    driver->executeRawQuery(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, body %2%3, note %2%3)").arg(table, text, charset),
                            std::nullopt);
    // The inner arg calls fill in the piece and then the count before the outer one sets the
    // table's name and the finished expression. The large row stands between two short ones.
    driver->executeRawQuery(QStringLiteral("INSERT INTO %1 VALUES (1, 'short', 'a'), (2, %2, 'large'), (3, 'also short', 'b')")
                                .arg(table, repeat.arg(piece).arg(pieceCount)),
                            std::nullopt);
    const DatabaseSchemaResult schema = driver->fetchTableSchema(table, engine.schema);
    const QString statement = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table);

    // Declared before the grid that is given it, so it is destroyed after the grid.
    NotificationCenter notifications;
    DataGridController::Options options;
    options.databaseType = engine.type;
    DataGridController grid(std::nullopt, std::nullopt, table, QString(), DataGridController::Callbacks{}, nullptr, options,
                            notifications);
    grid.setupScrollView();
    grid.setupTableView();
    grid.containerView()->resize(1200, 800);
    grid.containerView()->show();
    QApplication::processEvents();

    std::vector<Round> measured;
    bool exact = true;
    // Program and client take turns, so a slow spell of the machine tends to fall on both sides of
    // a ratio rather than on one.
    for (int r = 0; r < rounds; ++r) {
        Round round = programRound(engine, *driver, table, schema, grid, exact);
        round.clientSeconds = clientSeconds(engine, statement);
        // Catches the -1 of a failed client and keeps zero from becoming a divisor below.
        if (round.clientSeconds <= 0)
            return false;
        measured.push_back(round);
    }
    std::vector<double> ratios, pageRatios, program, client;
    qint64 stall = 0;
    double peak = 0;
    for (const Round &round : measured) {
        ratios.push_back(round.programSeconds / round.clientSeconds);
        pageRatios.push_back(round.pageSeconds / round.clientSeconds);
        program.push_back(round.programSeconds);
        client.push_back(round.clientSeconds);
        // Times are judged by their median, but stall and peak keep the worst round, so a single
        // long stall misses the target.
        stall = std::max(stall, round.stallMs);
        peak = std::max(peak, round.peakBytes);
    }
    const double figure = median(ratios);
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    // The two best times may come from different rounds. With program times 1.2, 1.0, 1.5 and
    // client times 0.6, 0.8, 0.5 the ratios are 2.0, 1.25 and 3.0: their median is 2.0, which
    // still passes, and the ratio of the bests is 1.0 / 0.5 = 2.0.
    const double bestRatio = *std::min_element(program.begin(), program.end()) / *std::min_element(client.begin(), client.end());
    const double clientPeak = peerPeakBytes(engine.clientProgram, engine.clientArguments, statement, QStringLiteral("SELECT 1"),
                                            engine.clientEnvironment);

    // Each round left the grid empty, so the page is loaded again for the copy. This read may
    // block the main thread, as no heartbeat is running yet.
    std::optional<QueryResult> page = driver->findDocuments(table, engine.schema, {}, 0, 1000, QStringLiteral("id"), true);
    grid.updateData(page, schema);
    QApplication::processEvents();
    const auto [copySeconds, copyStall] = copyAsInsert(grid);
    driver->executeRawQuery(QStringLiteral("DROP TABLE %1").arg(table), std::nullopt);

    const bool ratioPass = figure <= ratioTarget;
    // copyStall is -1 when the menu entry was not found, which would pass a plain upper limit; the
    // check for zero or more turns that into a miss.
    const bool stallPass = stall < stallTarget && copyStall >= 0 && copyStall < stallTarget;
    std::printf("%s, a 40 MB text in a page of 3 rows, %d alternating rounds\n", engine.name, rounds);
    std::printf("  page and value in full: median %.3f s (best %.3f, spread %.3f - %.3f); %s: median %.3f s (best %.3f)\n",
                median(program), *std::min_element(program.begin(), program.end()),
                *std::min_element(program.begin(), program.end()), *std::max_element(program.begin(), program.end()),
                engine.client, median(client), *std::min_element(client.begin(), client.end()));
    std::printf("  median of the per-round ratios: %.2f (each round: %.2f - %.2f); ratio of the best rounds: %.2f;"
                " target: at most %.2f  %s\n",
                figure, *lowest, *highest, bestRatio, ratioTarget, ratioPass ? "PASS" : "FAIL");
    std::printf("  the page alone, before its value is read in full: median of the per-round ratios %.2f\n", median(pageRatios));
    std::printf("  longest main-thread stall: page %lld ms, Copy as INSERT %lld ms (built in %.3f s); target: under %lld ms  %s\n",
                static_cast<long long>(stall), static_cast<long long>(copyStall), copySeconds,
                static_cast<long long>(stallTarget), stallPass ? "PASS" : "FAIL");
    std::printf("  peak memory: program %.0f MB above its start", peak / 1e6);
    // A negative figure means there is none for the client, and its part of the line is left out.
    if (clientPeak >= 0)
        std::printf(", %s %.0f MB above a trivial statement", engine.client, clientPeak / 1e6);
    std::printf("\n  the value in full reads back whole: %s\n", exact ? "yes" : "NO");
    return ratioPass && stallPass && exact;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = envNumber("TAVO_BENCH_ROUNDS", 5);
    const auto env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir folder;
    // The driver and the sqlite3 client are given this same path, so the client reads the table
    // the driver wrote. The folder goes when main ends.
    const QString path = folder.filePath(QStringLiteral("large.db"));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_close(db);
    std::vector<Engine> engines;
    engines.push_back(Engine{"SQLite", "sqlite3",
                             [path] {
                                 auto driver = std::make_unique<SQLiteDriver>();
                                 driver->connect(path);
                                 return std::unique_ptr<DatabaseDriver>(std::move(driver));
                             },
                             std::nullopt, DatabaseType::sqlite, QStringLiteral("sqlite3"), QStringList{path}, env});
    // An engine left out for want of a server does not count as a failure.
    if (benchServerIsSet("large_value_page", "TAVO_TEST_PG")) {
        QProcessEnvironment psql = env;
        // psql takes the password from its environment, which keeps it out of the argument list.
        psql.insert(QStringLiteral("PGPASSWORD"), env.value("TAVO_TEST_PG_PASSWORD"));
        engines.push_back(Engine{"PostgreSQL", "psql",
                                 [] {
                                     auto driver = std::make_unique<PostgreSQLDriver>();
                                     driver->connect(postgresServerUrl());
                                     return std::unique_ptr<DatabaseDriver>(std::move(driver));
                                 },
                                 QStringLiteral("public"), DatabaseType::postgres, QStringLiteral("psql"),
                                 QStringList{"-X", "-q", "-A", "-t", "-h", env.value("TAVO_TEST_PG_HOST"), "-p",
                                             env.value("TAVO_TEST_PG_PORT"), "-U", env.value("TAVO_TEST_PG_USER"), "-d",
                                             env.value("TAVO_TEST_PG_DATABASE"), "-c"},
                                 psql});
    }
    if (benchServerIsSet("large_value_page", "TAVO_TEST_MYSQL")) {
        // A 40 MB row needs packets that large; a new session takes the setting.
        {
            // A session of its own, closed at the end of this block; the driver measured later
            // connects afresh. GREATEST raises the limit to 128 MiB but never lowers a higher one,
            // and the setting stays on the server after the run.
            MySQLDriver setup;
            setup.connect(mysqlServerBase() + env.value("TAVO_TEST_MYSQL_DATABASE"));
            setup.executeRawQuery(QStringLiteral("SET GLOBAL max_allowed_packet = GREATEST(@@global.max_allowed_packet, 134217728)"),
                                  std::nullopt);
        }
        QProcessEnvironment mariadb = env;
        mariadb.insert(QStringLiteral("MYSQL_PWD"), env.value("TAVO_TEST_MYSQL_PASSWORD"));
        engines.push_back(Engine{"MariaDB", "mariadb",
                                 [env] {
                                     auto driver = std::make_unique<MySQLDriver>();
                                     driver->connect(mysqlServerBase() + env.value("TAVO_TEST_MYSQL_DATABASE"));
                                     return std::unique_ptr<DatabaseDriver>(std::move(driver));
                                 },
                                 std::nullopt, DatabaseType::mysql, QStringLiteral("mariadb"),
                                 QStringList{"--no-defaults", "-B", "-N", "--max-allowed-packet=1G", "-h",
                                             env.value("TAVO_TEST_MYSQL_HOST"), "-P", env.value("TAVO_TEST_MYSQL_PORT"), "-u",
                                             env.value("TAVO_TEST_MYSQL_USER"), env.value("TAVO_TEST_MYSQL_DATABASE"), "-e"},
                                 mariadb});
    }
    bool pass = true;
    // runEngine stands before pass in the condition, so it runs for every engine even after one
    // has failed.
    for (const Engine &engine : engines)
        pass = runEngine(engine, rounds) && pass;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
