// Chart blocks, offscreen: (a) a chart fed by a 1,000,000-row query output (x text, 3 numbers)
// aggregated, built and thinned in one run, beside a plain loop reading every cell of the output
// once; (b) 160 categories x 10 series at 900 x 500 as grouped columns: the first frame and a
// resize frame; (c) the same points as a line: the same frames; both beside the plain painting
// loop. Five alternating rounds; the best round is the figure.

#include "model/notebook/NotebookBlock.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/qtcharts/BarChartView.h"
#include "ui/charts/qtcharts/LineChartView.h"

#include "PaintCounter.h"
#include "PlainLoop.h"
#include "Spread.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 outputRows = 1000000;
constexpr int distinctX = 2000;
constexpr int rounds = 5;

// A notebook that only hands out one query output.
class OutputHost : public QObject, public NotebookBlockHost {
public:
    explicit OutputHost(QueryResult output) : m_output(std::move(output)) { }
    QObject *hostObject() override { return this; }
    AnalyticsService *blockAnalytics() const override { return nullptr; }
    QList<std::shared_ptr<Connection>> blockConnections() const override { return {}; }
    bool isViewingPublished() const override { return false; }
    void saveBlock(NotebookBlock &) override { }
    void saveCachedResult(NotebookBlock &) override { }
    void queryResultDidChange(const QUuid &, const QueryResult &) override { }
    std::optional<QueryResult> sourceQueryResult(const QUuid &) const override { return m_output; }
    QCoro::Task<BlockSessionLease> openBlockSession(std::shared_ptr<Connection>, QString) override { co_return {}; }
    QCoro::Task<QueryBlockViewModel *> runSourceQuery(QUuid) override { co_return nullptr; }

private:
    QueryResult m_output;
};

QueryResult bigOutput()
{
    QList<QueryColumnInfo> columns{{QStringLiteral("region"), QStringLiteral("text"), std::nullopt, 0},
                                   {QStringLiteral("a"), QStringLiteral("float8"), std::nullopt, 1},
                                   {QStringLiteral("b"), QStringLiteral("float8"), std::nullopt, 2},
                                   {QStringLiteral("c"), QStringLiteral("float8"), std::nullopt, 3}};
    QueryResult result(columns);
    QStringList names;
    for (int i = 0; i < distinctX; ++i)
        names.append(QStringLiteral("region %1").arg(i));
    for (qint64 row = 0; row < outputRows; ++row) {
        QueryRowCells cells;
        cells.insert(QStringLiteral("region"), QueryRowInfo(DatabaseValue::makeString(names.at(int(row % distinctX))), QString()));
        cells.insert(QStringLiteral("a"), QueryRowInfo(DatabaseValue::makeDouble(double(row % 97)), QString()));
        cells.insert(QStringLiteral("b"), QueryRowInfo(DatabaseValue::makeDouble(double(row % 13) * 0.5), QString()));
        cells.insert(QStringLiteral("c"), QueryRowInfo(DatabaseValue::makeInt64(row % 7), QString()));
        result.appendRow(cells);
    }
    result.totalCount = outputRows;
    return result;
}

QList<ChartDataPoint> groupedPoints()
{
    QList<ChartDataPoint> points;
    for (int c = 0; c < 160; ++c)
        for (int s = 0; s < 10; ++s)
            points.append({QUuid::createUuid(), QStringLiteral("category %1").arg(c), double((c * 37 + s * 11) % 100),
                           QStringLiteral("series %1").arg(s)});
    return points;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The plain loop beside the aggregation: every cell of the output read once and summed.
double plainReadMs(const QueryResult &output)
{
    QElapsedTimer timer;
    timer.start();
    double sum = 0;
    qint64 texts = 0;
    for (qint64 row = 0; row < output.rowCount(); ++row)
        for (qsizetype column = 0; column < output.storedColumnCount(); ++column)
            if (const std::optional<DatabaseValue> value = output.value(row, column))
                value->kind() == DatabaseValue::Kind::String ? void(texts += value->text().size())
                                                             : void(sum += value->doubleValue().value_or(0));
    const double elapsed = elapsedMs(timer);
    if (sum < 0 || texts < 0)
        std::printf("impossible\n");
    return elapsed;
}

// What the event loop does for the next frame: the queued layout, then one paint of what became
// dirty. (A repaint() of the view on top would paint its see-through viewport a second time.)
void paintFrame()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Frames of a chart view of the points: the first build and paint, then resizes by 10 pixels.
// Each frame must paint the chart exactly once.
template <typename View>
bool paints(const QList<ChartDataPoint> &points, std::vector<double> *first, std::vector<double> *resized)
{
    View view;
    view.resize(900, 500);
    view.show();
    paintFrame();
    PaintCounter painted(view.viewport());
    QElapsedTimer timer;
    timer.start();
    view.setPoints(points);
    paintFrame();
    first->push_back(elapsedMs(timer));
    bool onePaintEach = painted.count == 1;
    for (int step = 0; step < 10; ++step) {
        const int before = painted.count;
        QElapsedTimer resize;
        resize.start();
        view.resize(step % 2 ? 900 : 910, 500);
        paintFrame();
        resized->push_back(elapsedMs(resize));
        onePaintEach = onePaintEach && painted.count == before + 1;
    }
    return onePaintEach;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QueryResult output = bigOutput();
    OutputHost host(output);
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    ChartBlockConfig config;
    config.tableName = QStringLiteral("sales");
    config.sourceQueryBlockId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    config.fields = {{QStringLiteral("xAxis"), {QStringLiteral("region")}},
                     {QStringLiteral("yAxis"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}};
    block.setChartConfig(config);
    ChartBlockViewModel model(&block, &host);
    model.applySourceQueryResult(QUuid::fromString(*config.sourceQueryBlockId), config);

    const QList<ChartDataPoint> points = groupedPoints();
    FrameRounds aggregated, columnFirst, columnResize, lineFirst, lineResize;
    bool onePaintEach = true;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            model.runChartQuery();
            runs.push_back(elapsedMs(timer));
        }
        aggregated.add(spreadOf(runs).median, plainReadMs(output));
        std::vector<double> first, resized;
        onePaintEach = paints<BarChartView>(points, &first, &resized) && onePaintEach;
        const double plain = plainLoopMedian({900, 500});
        columnFirst.add(spreadOf(first).median, plain);
        columnResize.add(spreadOf(resized).median, plain);
        first.clear();
        resized.clear();
        onePaintEach = paints<LineChartView>(points, &first, &resized) && onePaintEach;
        lineFirst.add(spreadOf(first).median, plain);
        lineResize.add(spreadOf(resized).median, plain);
    }
    std::printf("chart_blocks: %lld rows, %d categories x 3 series -> %lld points (%s); %d alternating rounds, load "
                "average %.1f\n",
                outputRows, distinctX, qint64(model.chartData().size()), qPrintable(model.chartNote()), rounds,
                loadAverage());
    bool pass = aggregated.report("1,000,000 rows aggregated, built and thinned", 150, "the plain read");
    pass = columnFirst.report("grouped columns 160 x 10, first paint", 100) && pass;
    pass = columnResize.report("grouped columns 160 x 10, resize repaint", 16) && pass;
    pass = lineFirst.report("line 160 x 10, first paint", 100) && pass;
    pass = lineResize.report("line 160 x 10, resize repaint", 16) && pass;
    if (!onePaintEach)
        std::printf("a frame painted the chart more or less than once\n");
    pass = pass && onePaintEach;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
