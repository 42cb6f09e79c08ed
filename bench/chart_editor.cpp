// The chart editor, offscreen, over a table of 1,000 columns with 10 chosen value columns and 10
// filters: (a) a configuration change (an aggregation chosen) and (b) a schema change (the table's
// columns read again), each as its coalesced rebuild of the sections plus the next paint.

#include "services/notebook/FakeBlockHost.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartConfigController.h"
#include "ui/charts/ChartConfigPanel.h"

#include "PaintCounter.h"
#include "Spread.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

// The chosen columns have to exist in this schema: the value columns reach column_10 and the
// filters column_63 (index 9 times 7), so the count must stay at 64 or more.
constexpr int columnCount = 1000;
constexpr int valueColumns = 10;
constexpr int filterCount = 10;
constexpr int rounds = 5;
constexpr int stepsPerRound = 20;
// Compared with the lowest of the round medians, so one slow step or one slow round does not fail
// the run.
constexpr double targetMs = 16;

// Names and types depend on the index alone, so the columns chosen in wideConfig are found again
// in each generation; only the positions move, column_0 from 0 in generation 0 to 3 in generation
// 3.
DatabaseSchemaResult wideSchema(int generation)
{
    DatabaseSchemaResult schema;
    schema.tableName = QStringLiteral("wide");
    for (int index = 0; index < columnCount; ++index) {
        DatabaseSchemaInfo info;
        info.columnName = QStringLiteral("column_%1").arg(index);
        // The types cycle by index: column_0 is text, column_1 numeric, column_2 timestamp,
        // column_3 text again. The x axis therefore gets a text column and the value columns a mix
        // of all three.
        info.dataType = index % 3 == 0 ? QStringLiteral("text") : index % 3 == 1 ? QStringLiteral("numeric") : QStringLiteral("timestamp");
        // A new read gives equal columns in a new value.
        info.ordinalPosition = index + generation;
        schema.columns.append(info);
    }
    return schema;
}

ChartBlockConfig wideConfig()
{
    ChartBlockConfig config;
    config.connectionKeychainId = QStringLiteral("bench");
    config.connectionName = QStringLiteral("Bench");
    config.databaseType = QStringLiteral("postgres");
    config.tableName = QStringLiteral("wide");
    config.fields[QStringLiteral("xAxis")] = {QStringLiteral("column_0")};
    // Starts at 1 because column_0 is already the x axis.
    for (int index = 1; index <= valueColumns; ++index)
        config.fields[QStringLiteral("yAxis")].append(QStringLiteral("column_%1").arg(index));
    for (int index = 0; index < filterCount; ++index) {
        ChartFilterCondition filter;
        // Gives column_0, column_7 and so on up to column_63, so the first two filters fall on
        // columns that are also drawn.
        filter.field = QStringLiteral("column_%1").arg(index * 7);
        filter.value = QStringLiteral("v%1").arg(index);
        config.filters.append(filter);
    }
    return config;
}

// One change, the passes it queues and the paint of the fields panel that follows, in
// milliseconds.
template <typename Change>
double timeStep(PaintCounter &fieldsPaints, Change change)
{
    QElapsedTimer timer;
    timer.start();
    // Read before the change, so a paint that happens inside change() itself also ends the wait.
    const int before = fieldsPaints.count;
    change();
    // A change queues its work, so events are run until the panel has painted once more. The
    // one-second limit keeps a change that paints nothing from hanging the run; its step then
    // counts as about 1000 ms, far over the target.
    while (fieldsPaints.count == before && timer.elapsed() < 1000)
        QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

void print(const char *what, const RoundTimings &timings)
{
    // Hides the constant of the same name within this function: here it is the spread of the round
    // medians, whose minimum is both the headline figure and the lower end of the printed range.
    const Spread rounds = timings.rounds();
    const Spread all = timings.all();
    std::printf("%s: %.2f ms, the best round's median (round medians %.2f..%.2f; steps median %.2f, p99 %.2f, "
                "max %.2f); target < %.0f ms\n",
                what, rounds.min, rounds.min, rounds.max, all.median, all.p99, all.max, targetMs);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    FakeBlockHost host;
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    block.setChartConfig(wideConfig());
    ChartBlockViewModel model(&block, &host);
    int generation = 0;
    model.setSchemaResult(wideSchema(generation));
    ChartConfigController editor(&model, {}, nullptr, nullptr);
    editor.resize(1200, 600);
    editor.show();
    // The field rows' panel: both changes build its rows again.
    PaintCounter fieldsPaints(editor.panel()->fieldRows().front()->parentWidget());
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();

    // Indexed by step % 2, so step 0 sets max, step 1 min, and each configuration step differs
    // from the one before. The counter runs on across rounds.
    const AggregationFunction choices[] = {AggregationFunction::max, AggregationFunction::min};
    RoundTimings configChanges;
    RoundTimings schemaChanges;
    int step = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> configTimes;
        std::vector<double> schemaTimes;
        for (int i = 0; i < stepsPerRound; ++i, ++step) {
            configTimes.push_back(timeStep(fieldsPaints, [&] {
                ChartBlockConfig config = *model.config();
                config.setAggregation(choices[step % 2], QStringLiteral("yAxis"), QStringLiteral("column_1"));
                model.setConfig(config);
            }));
            // The generation is raised before the schema is built, so the first timed schema is
            // generation 1 and none repeats the one set at the start.
            schemaTimes.push_back(timeStep(fieldsPaints, [&] { model.setSchemaResult(wideSchema(++generation)); }));
        }
        configChanges.addRound(configTimes);
        schemaChanges.addRound(schemaTimes);
    }
    std::printf("%d columns, %d value columns, %d filters, %d rounds of %d steps\n", columnCount, valueColumns, filterCount,
                rounds, stepsPerRound);
    print("configuration change, rebuild and paint", configChanges);
    print("schema change, rebuild and paint", schemaChanges);
    const bool met = configChanges.rounds().min < targetMs && schemaChanges.rounds().min < targetMs;
    return met ? 0 : 1;
}
