// Chart blocks, offscreen: (a) a chart fed by a 1,000,000-row query output (x text, 3 numbers)
// aggregated, built and thinned in one run; (b) 160 categories x 10 series at 900 x 500 as grouped
// columns: the first paint and a resize repaint; (c) the same points as a line: a resize repaint.

#include "model/notebook/NotebookBlock.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/BarChartView.h"
#include "ui/charts/LineChartView.h"

#include "Spread.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 outputRows = 1000000;
constexpr int distinctX = 2000;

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

void print(const char *what, const Spread &s, double target)
{
    std::printf("%s: median %.1f ms (min %.1f, p99 %.1f, max %.1f); target < %.0f ms\n", what, s.median, s.min, s.p99,
                s.max, target);
}

// Paints of a chart view of the points: the first build and paint, then resizes by 10 pixels.
template <typename View>
void paints(const QList<ChartDataPoint> &points, std::vector<double> *first, std::vector<double> *resized, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        View view;
        view.resize(900, 500);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setPoints(points);
        view.repaint();
        first->push_back(elapsedMs(timer));
        for (int step = 0; step < 10; ++step) {
            QElapsedTimer resize;
            resize.start();
            view.resize(step % 2 ? 900 : 910, 500);
            QApplication::processEvents();
            view.repaint();
            resized->push_back(elapsedMs(resize));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    {
        OutputHost host(bigOutput());
        NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
        ChartBlockConfig config;
        config.tableName = QStringLiteral("sales");
        config.sourceQueryBlockId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        config.fields = {{QStringLiteral("xAxis"), {QStringLiteral("region")}},
                         {QStringLiteral("yAxis"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}};
        block.setChartConfig(config);
        ChartBlockViewModel model(&block, &host);
        model.applySourceQueryResult(QUuid::fromString(*config.sourceQueryBlockId), config);
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer timer;
            timer.start();
            model.runChartQuery();
            runs.push_back(elapsedMs(timer));
        }
        std::printf("%lld rows, %d categories x 3 series -> %lld points (%s)\n", outputRows, distinctX,
                    qint64(model.chartData().size()), qPrintable(model.chartNote()));
        print("query output aggregated, built and thinned", spreadOf(runs), 300);
    }

    const QList<ChartDataPoint> points = groupedPoints();
    std::vector<double> columnFirst, columnResize, lineFirst, lineResize;
    paints<BarChartView>(points, &columnFirst, &columnResize, 5);
    paints<LineChartView>(points, &lineFirst, &lineResize, 5);
    print("grouped columns 160 x 10, first paint", spreadOf(columnFirst), 100);
    print("grouped columns 160 x 10, resize repaint", spreadOf(columnResize), 50);
    print("line 160 x 10, first paint", spreadOf(lineFirst), 100);
    print("line 160 x 10, resize repaint", spreadOf(lineResize), 20);
    return 0;
}
