// The data grid over a million rows, offscreen, 1600 x 1000: (a) the first paint after
// updateData, (b) 2,000 painted frames of programmatic scrolling (one row, one page, random jumps,
// sideways), (c) resident memory growth over the run. 10,000 pending edits sit in the tracker.

#include "platform/NotificationCenter.h"
#include "model/QueryResult.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/DataGridController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr qint64 rowCount = 1000000;
constexpr int pendingEdits = 10000;

// Second field of statm, counted in pages, times the page size. Both counters start at 0, so where
// the file can't be opened the result is 0 MB and no error is raised.
double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Builds the rows in memory without a database. Each value depends on the row number alone, so
// every run measures the same content, and row r holds the text "user r" that the pending edits in
// main repeat.
QueryResult millionRows()
{
    const QList<QueryColumnInfo> columns{{"id", "integer", std::nullopt, 0},      {"name", "text", std::nullopt, 1},
                                         {"body", "text", std::nullopt, 2},       {"score", "double", std::nullopt, 3},
                                         {"created", "timestamp", std::nullopt, 4}, {"maybe", "integer", std::nullopt, 5},
                                         {"status", "status", std::nullopt, 6},   {"note", "varchar", std::nullopt, 7}};
    QueryResult result(columns);
    // One type index per column, pushed in column order, so types[c] belongs to column c in every
    // write below. A column added to the list needs its own write in the loop as well.
    std::vector<quint8> types;
    for (qsizetype c = 0; c < columns.size(); ++c)
        types.push_back(result.cellTypeIndex(c, QueryRowInfo::sharedType(columns[c].dataType)));
    const std::string longText(2048, 'x');
    const char *statuses[] = {"open", "closed", "pending"};
    // The callback gets a half-open stretch, first included and last not, and fills all eight
    // columns of each row in it. The name buffer is local to the call and reused from row to row.
    result.appendRowsInStretches(rowCount, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
        char name[32];
        for (qint64 r = first; r < last; ++r) {
            const qint64 row = r;
            writer.writeInteger(row, 0, DatabaseValue::Kind::Int, r + 1, types[0]);
            // The longest name, "user 999999", has 11 characters and fits the 32-byte buffer, so
            // the returned length is exactly what was written and can be passed on as the text's
            // size.
            const int length = std::snprintf(name, sizeof name, "user %lld", static_cast<long long>(r));
            writer.writeText(row, 1, DatabaseValue::Kind::String, name, size_t(length), types[1]);
            // Rows 0, 100, 200 and so on carry the 2,048-character text, 10,000 rows in all, so
            // long cells turn up among the short ones wherever the grid is scrolled.
            if (r % 100 == 0)
                writer.writeText(row, 2, DatabaseValue::Kind::String, longText.data(), longText.size(), types[2]);
            else
                writer.writeText(row, 2, DatabaseValue::Kind::String, "short", 5, types[2]);
            writer.writeDouble(row, 3, double(r) * 0.25, types[3]);
            writer.writeDate(row, 4, 700000000.0 + double(r), types[4]);
            // Every third row is null here, and the status below cycles with the same remainder:
            // row 3 has a null and "open", row 4 has the number 4 and "closed".
            if (r % 3 == 0)
                writer.writeNull(row, 5, types[5]);
            else
                writer.writeInteger(row, 5, DatabaseValue::Kind::Int, r % 1000, types[5]);
            const char *status = statuses[r % 3];
            writer.writeText(row, 6, DatabaseValue::Kind::String, status, std::strlen(status), types[6]);
            writer.writeText(row, 7, DatabaseValue::Kind::String, "n", 1, types[7]);
        }
    });
    result.totalCount = rowCount;
    return result;
}

// Takes names and types from the result's own columns, so the schema can't drift from the rows.
// The enum values are matched by column name and repeat the three statuses written by millionRows.
DatabaseSchemaResult schemaFor(const QueryResult &result)
{
    DatabaseSchemaResult schema;
    schema.tableName = "bench";
    for (const QueryColumnInfo &column : result.columns()) {
        DatabaseSchemaInfo info;
        info.columnName = column.name;
        info.dataType = column.dataType;
        if (column.name == "status")
            info.enumValues = QStringList{"open", "closed", "pending"};
        schema.columns.append(info);
    }
    return schema;
}

// Figures of one set of timings, in milliseconds. The mean serves the frame rate, the percentiles
// the limits.
struct Spread {
    double min, median, p99, max, mean;
};

// Sorts its own copy, so the caller's order stays as it was. The list must hold at least one
// value.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    // The index is rounded down, with no interpolation. For 2,000 frames p99 is index 1979 (0.99 x
    // 1999 = 1979.01); for five runs the median is index 2, the third value.
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1)))]; };
    return {values.front(), at(0.5), at(0.99), values.back(), sum / double(values.size())};
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since Qt picks its platform plugin there. A value
    // already in the environment wins, so the bench can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QueryResult rows = millionRows();
    const DatabaseSchemaResult schema = schemaFor(rows);
    TableModificationTracker tracker;
    // One edit on every hundredth row: the last, i = 9999, falls on row 999,900, still inside the
    // million. Raising pendingEdits alone would put edits past the last row.
    for (int i = 0; i < pendingEdits; ++i)
        tracker.trackCellModification(i * 100, "name", QStringLiteral("edited %1").arg(i),
                                      QStringLiteral("user %1").arg(i * 100), "text");
    // Read once the rows and the edits exist, so the growth covers the grids, their painting and
    // the scrolling, not the test data.
    const double residentBefore = residentMB();

    // (a) first paint after updateData, five fresh grids.
    std::vector<double> firstPaint;
    NotificationCenter notifications;
    std::unique_ptr<DataGridController> coordinator;
    for (int run = 0; run < 5; ++run) {
        DataGridController::Options options;
        options.modificationTracker = &tracker;
        options.showPaddingRows = true;
        // The new grid is constructed before the assignment destroys the previous one, so two
        // exist for a moment. The fifth stays alive and is the one scrolled below.
        coordinator =
            std::make_unique<DataGridController>(std::nullopt, std::nullopt, "bench", QString(),
                                               DataGridController::Callbacks{}, nullptr, options, notifications);
        coordinator->setupScrollView();
        coordinator->setupTableView();
        coordinator->containerView()->resize(1600, 1000);
        coordinator->containerView()->show();
        // Handles the events of showing the widget before the clock starts, so they don't count
        // towards the first paint.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        coordinator->updateData(rows, schema);
        // repaint() paints at once, whereas update() would only queue it and the clock would stop
        // too early.
        coordinator->containerView()->repaint();
        firstPaint.push_back(double(timer.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }

    // (b) 2,000 frames of scrolling.
    CustomTableView *table = coordinator->tableView();
    QScrollBar *vertical = table->verticalScrollBar();
    QScrollBar *horizontal = table->horizontalScrollBar();
    // The fixed seed gives the same jumps on every run, so results can be compared.
    QRandomGenerator random(42);
    std::vector<double> frames;
    frames.reserve(2000);
    const int page = table->viewport()->height();
    for (int frame = 0; frame < 2000; ++frame) {
        QElapsedTimer timer;
        timer.start();
        // Each round of eight frames has three steps of a row down, two of a page, one jump, one
        // sideways and one row back up; 2,000 frames make 250 rounds.
        switch (frame % 8) {
        case 0:
        case 1:
        case 2: vertical->setValue(vertical->value() + CustomTableView::standardRowHeight); break;
        case 3:
        case 4: vertical->setValue(vertical->value() + page); break;
        // The upper bound of bounded() is excluded, so the + 1 lets a jump reach the very bottom.
        case 5: vertical->setValue(int(random.bounded(vertical->maximum() + 1))); break;
        // Goes back to the left edge when the next step would pass the end: with a maximum of 300
        // the values run 120, 240, 0.
        case 6: horizontal->setValue(horizontal->value() + 120 > horizontal->maximum() ? 0 : horizontal->value() + 120); break;
        case 7: vertical->setValue(vertical->value() - CustomTableView::standardRowHeight); break;
        }
        table->viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Read while the last grid still exists, so what it holds counts as growth.
    const double residentAfter = residentMB();

    const Spread a = spreadOf(firstPaint);
    const Spread b = spreadOf(frames);
    std::printf("data_grid: %lld rows x 8 columns, %d pending edits, 1600 x 1000 offscreen\n",
                static_cast<long long>(rowCount), pendingEdits);
    std::printf("(a) first paint after updateData: median %.1f ms (min %.1f, max %.1f over 5 runs); target < 100 ms\n",
                a.median, a.min, a.max);
    std::printf("(b) 2000 frames: %.0f fps mean; frame median %.2f ms, p99 %.2f ms, max %.2f ms; target 60 fps, p99 < 12 ms\n",
                1000.0 / b.mean, b.median, b.p99, b.max);
    std::printf("(c) resident memory growth over the run: %.1f MB; target < 64 MB\n", residentAfter - residentBefore);
    // The mean must stay at or under about 16.7 ms for 60 frames a second. The exit status repeats
    // the verdict for scripts.
    const bool pass = a.median < 100 && b.p99 < 12 && 1000.0 / b.mean >= 60 && residentAfter - residentBefore < 64;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    coordinator.reset();
    return pass ? 0 : 1;
}
