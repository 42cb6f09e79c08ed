// Reads 200,000 rows by 8 columns from a SQLite file in a temporary folder through the driver's
// page read and, in the same run, through a plain sqlite3 loop over the same statement that only
// touches each value. Prints, side by side, both times, their ratio (target: at most 1.25) and
// their peak and held memory per cell.
// TAVO_BENCH_ROWS overrides the row count (e.g. a small one under callgrind), TAVO_BENCH_ROUNDS
// the number of alternating rounds (9); the median of the per-round ratios is judged, the ratio of
// the best rounds printed beside it.

#include "ReadComparison.h"
#include "drivers/sqlite/SQLiteDriver.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int columnCount = 8;

void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite_read: %s\n", message ? message : "failed");
        std::exit(1);
    }
}

// Kept out of line so that callgrind reports each side as one function.
[[gnu::noinline]] ReadMeasure plainLoopRead(ReadMeter &meter, sqlite3 *db, const QByteArray &statement)
{
    meter.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &stmt, nullptr);
    long long touched = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: touched += (long long)sqlite3_column_double(stmt, c); break;
            case SQLITE_TEXT: touched += sqlite3_column_bytes(stmt, c) + sqlite3_column_text(stmt, c)[0]; break;
            case SQLITE_BLOB: touched += sqlite3_column_bytes(stmt, c); break;
            default: break;
            }
        }
    }
    benchmark::DoNotOptimize(touched);
    const ReadMeasure measure = meter.stop();
    sqlite3_finalize(stmt);
    return measure;
}

[[gnu::noinline]] ReadMeasure driverRead(ReadMeter &meter, SQLiteDriver &driver, int rowCount)
{
    meter.start();
    QueryResult result = driver.findDocuments("rows_read", std::nullopt, {}, 0, rowCount, std::nullopt, true);
    const ReadMeasure measure = meter.stop();
    if (result.totalCount != rowCount)
        std::fprintf(stderr, "sqlite_read: expected %d rows, got %lld\n", rowCount, (long long)result.totalCount);
    benchmark::DoNotOptimize(result);
    return measure;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rowCount = envNumber("TAVO_BENCH_ROWS", 200000);
    const int rounds = readRounds();
    QTemporaryDir folder;
    const QString path = folder.filePath("bench.db");
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    exec(db, "CREATE TABLE rows_read (id INTEGER PRIMARY KEY, big INTEGER, label TEXT, amount REAL, at TEXT, "
             "flag INTEGER, ref TEXT, data BLOB)");
    const QByteArray fill = QStringLiteral(
        "INSERT INTO rows_read WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
        "SELECT n, n * 1000003, 'label ' || n, n * 1.25, datetime('now', '-' || n || ' seconds'), n % 2, "
        "lower(hex(randomblob(16))), randomblob(16) FROM g")
                                .arg(rowCount)
                                .toUtf8();
    exec(db, fill.constData());
    sqlite3_close(db);

    SQLiteDriver driver;
    driver.connect(path);
    sqlite3 *plain = nullptr;
    // Opened as the driver opens its files (no mutex), so both sides do the same library work.
    sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const QByteArray statement = QStringLiteral("SELECT * FROM \"rows_read\" LIMIT %1 OFFSET 0").arg(rowCount).toUtf8();
    const ReadRounds result = alternateRounds(
        rounds, [&](ReadMeter &meter) { return driverRead(meter, driver, rowCount); },
        [&](ReadMeter &meter) { return plainLoopRead(meter, plain, statement); });
    sqlite3_close(plain);

    return printReadComparison("sqlite_read", "plain sqlite3 loop", rowCount, columnCount, result, 1.25, 0) ? 0 : 1;
}
