// 100,000 pasted lines by 10 columns, tab-separated and as JSON: parsing them onto the table's
// columns and recording them as new rows after a page of 300 stored rows. Target: under 1 s.

#include "services/tabledata/PastedRows.h"
#include "services/tabledata/TableModificationTracker.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Times the way from clipboard-like text to tracked rows: PastedRows::parse turns the text into
// rows for the named columns, and a TableModificationTracker records them behind a stored page.
// Both formats share pasteAndTrack and differ only in the text they hand it. Each pass starts with
// a new tracker, so rows from an earlier one cannot add to its count.
constexpr int lineCount = 100000;
constexpr int columnCount = 10;

QStringList columns()
{
    QStringList names;
    for (int c = 0; c < columnCount; ++c)
        names.append(QStringLiteral("column_%1").arg(c));
    return names;
}

QString tabSeparatedText()
{
    QString text;
    for (int row = 0; row < lineCount; ++row) {
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                text += QLatin1Char('\t');
            // In every seventh row the fourth field is the word NULL, so the input is not all
            // ordinary text.
            text += c == 3 && row % 7 == 0 ? QStringLiteral("NULL") : QStringLiteral("value %1.%2").arg(row).arg(c);
        }
        // The last line ends in a break too, and the row count checked later requires that this
        // adds no empty row.
        text += QLatin1Char('\n');
    }
    return text;
}

QString jsonText()
{
    const QStringList names = columns();
    QString text = QStringLiteral("[");
    for (int row = 0; row < lineCount; ++row) {
        text += row > 0 ? QStringLiteral(",{") : QStringLiteral("{");
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            text += QLatin1Char('"') + names[c] + QStringLiteral("\":");
            // Odd columns hold bare numbers and even ones quoted text: row 3 starts with "text 3"
            // and then 3.50.
            text += c % 2 ? QStringLiteral("%1.50").arg(row) : QStringLiteral("\"text %1\"").arg(row);
        }
        text += QLatin1Char('}');
    }
    return text + QLatin1Char(']');
}

QList<std::optional<DatabaseRecordID>> storedPage()
{
    QList<std::optional<DatabaseRecordID>> ids;
    for (int i = 0; i < 300; ++i)
        ids.append(DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(i + 1)});
    return ids;
}

void pasteAndTrack(benchmark::State &state, const QString &text)
{
    const QStringList names = columns();
    for (auto _ : state) {
        auto tracker = std::make_unique<TableModificationTracker>();
        tracker->setPage(storedPage());
        const QList<PastedRows::Row> rows = PastedRows::parse(text, names);
        // The page's row count is the index just past its last row, so the new rows start at 300.
        tracker->trackRowInserts(tracker->pageRowCount(), rows);
        // A parse that dropped or added lines would give a misleading time, so the run is marked
        // as failed instead.
        if (tracker->modifiedRowCount() != lineCount)
            state.SkipWithError("not every line became a new row");
        // Uses the result, so the compiler cannot drop the work as unneeded.
        benchmark::DoNotOptimize(tracker->newRows().size());
        // Dropping the pasted rows is not part of pasting them.
        state.PauseTiming();
        tracker.reset();
        state.ResumeTiming();
    }
}

void BM_PasteTabSeparated(benchmark::State &state)
{
    // The text is built as the argument, before the timed loop begins.
    pasteAndTrack(state, tabSeparatedText());
}

void BM_PasteJSON(benchmark::State &state)
{
    pasteAndTrack(state, jsonText());
}

} // namespace

// One pass per repetition is enough at this size; the five repetitions show the spread.
BENCHMARK(BM_PasteTabSeparated)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PasteJSON)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("Target: parsing and tracking 100,000 pasted lines by 10 columns under 1 s\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
