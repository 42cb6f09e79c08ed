/*
 * Checks which state the chart preview shows, which view it picks for a chart type, and what its
 * note and accessibility strings say. The fixture holds a block and a fake host; a view model is
 * made on both, and a preview or a block controller is made on that model. Tests change the model
 * or the block, let queued events run or wait for a state, and then read the preview. Two tests go
 * through a load, one from another block's output and one over a fake session, and the last saves
 * a picture of each state.
 */
#include "ui/notebook/chart/ChartBlockController.h"
#include "ui/charts/ChartPreviewView.h"

#include "services/notebook/FakeBlockHost.h"
#include "support/ChartFixture.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"

#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/qtcharts/BarChartView.h"
#include "ui/charts/ChartEmptyStateView.h"
#include "ui/charts/qtcharts/HorizontalBarChartView.h"
#include "ui/charts/qtcharts/LineChartView.h"
#include "ui/charts/qtcharts/PieChartView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using chart_fixture::point;

// Each test gets a new fixture. The view models take plain pointers to the host and the block,
// which as members outlive whatever a test body creates.
class ChartPreviewViewTest : public ::testing::Test {
protected:
    // The config is in the block before the model is made on it, so the model starts out
    // configured. The map goes from an axis key, such as "xAxis", to the columns on that axis.
    std::unique_ptr<ChartBlockViewModel> model(ChartType type, const QMap<QString, QStringList> &fields)
    {
        ChartBlockConfig config;
        config.tableName = QStringLiteral("orders");
        config.chartType = type;
        config.fields = fields;
        block.setChartConfig(config);
        return std::make_unique<ChartBlockViewModel>(&block, &host);
    }

    FakeBlockHost host;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
};

// Loading wins over an error and data; an error wins over data; no data shows the empty axes.
TEST_F(ChartPreviewViewTest, TheFirstStateThatAppliesIsShown)
{
    auto chart = model(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
    ChartPreviewView preview(chart.get());
    // No points have been set yet, so the empty state shows, with its axis labels taken from the
    // columns in the config.
    EXPECT_EQ(preview.state(), ChartPreviewView::State::empty);
    auto *empty = qobject_cast<ChartEmptyStateView *>(preview.emptyStateView());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->xLabelText(), QStringLiteral("month"));
    EXPECT_EQ(empty->yLabelText(), QStringLiteral("amount"));

    // Points, error and loading are all set at once and then taken away from the top: without
    // loading the error shows, without the error the chart does.
    chart->setChartData({point("Jan", 3)});
    chart->setChartError(QStringLiteral("relation \"orders\" does not exist"));
    chart->setIsLoadingChart(true);
    runQueuedEvents();
    EXPECT_EQ(preview.state(), ChartPreviewView::State::loading);
    chart->setIsLoadingChart(false);
    runQueuedEvents();
    EXPECT_EQ(preview.state(), ChartPreviewView::State::error);
    EXPECT_EQ(preview.errorText(), QStringLiteral("relation \"orders\" does not exist"));
    chart->setChartError(std::nullopt);
    runQueuedEvents();
    EXPECT_EQ(preview.state(), ChartPreviewView::State::chart);
    EXPECT_TRUE(qobject_cast<BarChartView *>(preview.chartView()));
}

TEST_F(ChartPreviewViewTest, EachTypeGetsItsViewAndTheChartIsBuiltOnlyForNewPoints)
{
    auto chart = model(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
    ChartPreviewView preview(chart.get());
    chart->setChartData({point("Jan", 3), point("Feb", 5)});
    runQueuedEvents();
    // Class names are compared as text because that asks for the exact class, where qobject_cast
    // would also accept a subclass. The last row is a column type on purpose: it leaves a
    // BarChartView in place for the checks after the loop.
    const struct {
        ChartType type;
        const char *className;
    } cases[] = {
        {ChartType::stackedBar, "HorizontalBarChartView"}, {ChartType::line, "LineChartView"},
        {ChartType::stackedArea, "AreaChartView"},         {ChartType::histogram, "HistogramChartView"},
        {ChartType::scatter, "ScatterChartView"},          {ChartType::pie, "PieChartView"},
        {ChartType::pivotTable, "PivotTablePlaceholderView"}, {ChartType::hundredPercentStackedColumn, "BarChartView"},
    };
    for (const auto &c : cases) {
        // A changed copy of the current config goes back in, so the axes stay and only the type
        // differs; the two points set above serve every type.
        ChartBlockConfig config = *chart->config();
        config.chartType = c.type;
        chart->setConfig(config);
        runQueuedEvents();
        // Fatal, because the next line reads through the pointer.
        ASSERT_TRUE(preview.chartView());
        EXPECT_STREQ(preview.chartView()->metaObject()->className(), c.className);
    }
    auto *bars = qobject_cast<BarChartView *>(preview.chartView());
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->chartType(), ChartType::hundredPercentStackedColumn);
    // The address of the chart is the evidence: if it stays the same, nothing was built again.
    QChart *built = bars->chart();
    chart->setChartError(std::nullopt); // a change that touches neither the points nor the type
    // Loading goes on and off before the queued events run, so the preview ends up where it was.
    chart->setIsLoadingChart(true);
    chart->setIsLoadingChart(false);
    runQueuedEvents();
    EXPECT_EQ(bars->chart(), built) << "the same points are not built again";
    chart->setChartData({point("Jan", 4)});
    runQueuedEvents();
    // The view is read again after the new points, so the test counts on it staying alive and only
    // its chart being replaced.
    EXPECT_NE(bars->chart(), built);
}

// A screen reader hears the drawn chart: its title and type by name, and its axes, series and
// values in order by description; a pie its slices, and the note counts what a pie leaves out.
TEST_F(ChartPreviewViewTest, TheDrawnChartTellsItsTitleTypeAxesAndValues)
{
    // The texts below contain formatted numbers such as 1.5 and 75.0%, which would follow the
    // machine's locale; the old default is put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto chart = model(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount", "refunds"}}});
    ChartPreviewView preview(chart.get());
    chart->setChartData({point("Jan", 3, "amount"), point("Jan", 1.5, "refunds"), point("Feb", 5, "amount")});
    runQueuedEvents();
    ASSERT_TRUE(preview.chartView());
    EXPECT_EQ(preview.chartView()->accessibleName(), QStringLiteral("Untitled Chart, grouped column chart"));
    EXPECT_EQ(preview.chartView()->accessibleDescription(),
              QStringLiteral("X-axis: month. Y-axis: amount, refunds. 2 series: amount, refunds. "
                             "3 points: Jan (amount): 3; Jan (refunds): 1.5; Feb (amount): 5."));
    // No queued events run between this and the check, so the title has to reach the view within
    // the call.
    block.setTitle(QStringLiteral("Refunds by month"));
    EXPECT_EQ(preview.chartView()->accessibleName(), QStringLiteral("Refunds by month, grouped column chart"))
        << "a new title is heard at once";

    QList<ChartDataPoint> many;
    // At 52 points the description gives only their number, where the three above were read out
    // one by one. These points are made without a series name, and the sentence about series is
    // gone as well.
    for (int i = 0; i < 52; ++i)
        many.append(point(QStringLiteral("d%1").arg(i), i));
    chart->setChartData(many);
    runQueuedEvents();
    EXPECT_EQ(preview.chartView()->accessibleDescription(), QStringLiteral("X-axis: month. Y-axis: amount, refunds. 52 points."));

    // The type and the new points are both set before the events run, so the preview is read only
    // once both are in.
    ChartBlockConfig pie = *chart->config();
    pie.chartType = ChartType::pie;
    chart->setConfig(pie);
    chart->setChartData({point("North", 30), point("South", 10), point("East", 0), point("West", -2)});
    runQueuedEvents();
    ASSERT_TRUE(qobject_cast<PieChartView *>(preview.chartView()));
    EXPECT_EQ(preview.chartView()->accessibleName(), QStringLiteral("Refunds by month, pie chart"));
    // Shares are taken from the positive values alone: 30 + 10 = 40 gives 75.0% and 25.0%. If
    // West's -2 counted, North would have 30 of 38, or 78.9%. East's 0 and West's -2 are the two
    // slices left out.
    EXPECT_TRUE(preview.chartView()->accessibleDescription().contains(
        QStringLiteral("2 slices: North: 30, 75.0%; South: 10, 25.0%. 2 slices without a positive value left out.")))
        << preview.chartView()->accessibleDescription().toStdString();
    EXPECT_EQ(preview.noteText(), QStringLiteral("2 slices without a positive value left out"));
    QLocale::setDefault(before);
}

TEST_F(ChartPreviewViewTest, TheNoteStandsUnderTheChart)
{
    auto chart = model(ChartType::groupedBar, {{"xAxis", {"region"}}, {"yAxis", {"amount"}}});
    const QUuid source = QUuid::createUuid();
    // Three rows: EU with 4, EU with the text "n/a", and a null region with 4. Only the text is
    // counted in the note as left out; the row without a region is not.
    QueryResult output(QList<QueryColumnInfo>{{"region", "text", std::nullopt, 0}, {"amount", "int4", std::nullopt, 1}});
    for (int i = 0; i < 3; ++i) {
        QueryRowCells cells;
        cells.insert("region", QueryRowInfo(DatabaseValue::makeString(i == 2 ? QString() : QStringLiteral("EU")), QString()));
        cells.insert("amount", QueryRowInfo(i == 1 ? DatabaseValue::makeString("n/a") : DatabaseValue::makeInt64(4), QString()));
        output.appendRow(cells);
    }
    // The output claims 800 rows but holds three, which makes the note say that it was cut.
    output.totalCount = 800;
    host.outputs[source] = output;
    ChartBlockConfig config = *chart->config();
    // The id is stored in upper case and without braces while the host files the output under the
    // QUuid itself, so finding it must not depend on how the id is spelled.
    config.sourceQueryBlockId = source.toString(QUuid::WithoutBraces).toUpper();
    config.setAggregation(AggregationFunction::none, "yAxis", "amount");
    block.setChartConfig(config);
    // Called once the output, its source id and the aggregation are all in place, as the load
    // works from them.
    chart->applyConfig();
    ChartPreviewView preview(chart.get());
    // The load does not finish within the call, so the test waits for the state.
    ASSERT_TRUE(waitUntil([&] { return preview.state() == ChartPreviewView::State::chart; }));
    EXPECT_EQ(preview.noteText(),
              QStringLiteral("The query output was cut at its cache limit \u00B7 1 value not a finite number left out"));
    EXPECT_TRUE(qobject_cast<HorizontalBarChartView *>(preview.chartView()));
}

// The block's container clips the chart to rounded corners; letting go of the session keeps the
// view model, its points and the block's cache.
TEST_F(ChartPreviewViewTest, TheBlockControllerHostsThePreviewAndLetsTheSessionGo)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    ChartBlockConfig config;
    config.connectionKeychainId = connection->keychainId();
    config.databaseType = "postgres";
    config.tableName = "orders";
    config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
    // The fake's handle for one session, named by the connection's id and an empty string; the
    // isSessionOpen() checks below use the same pair.
    const auto control = host.control(connection->keychainId(), QString());
    // The second column is amount_sum although the config names amount and sets no aggregation,
    // and the chart state is still reached with it.
    QueryResult rows(QList<QueryColumnInfo>{{"month", "text", std::nullopt, 0}, {"amount_sum", "int8", std::nullopt, 1}});
    QueryRowCells cells;
    cells.insert("month", QueryRowInfo(DatabaseValue::makeString("Jan"), QString()));
    cells.insert("amount_sum", QueryRowInfo(DatabaseValue::makeInt64(9), QString()));
    rows.appendRow(cells);
    control->rawResults = {rows};
    // The fake's table also lists both columns with their types, amount being a number and month
    // text.
    for (const auto &[name, type] : {std::pair{"month", "text"}, std::pair{"amount", "int4"}}) {
        DatabaseSchemaInfo column;
        column.columnName = name;
        column.dataType = type;
        control->tableSchema.columns.append(column);
    }
    block.setChartConfig(config);
    // The controller points at the view model, so the model is declared first and destroyed last.
    ChartBlockViewModel chart(&block, &host);
    ChartBlockController controller(&chart);
    controller.resize(480, 300);
    controller.show();
    // Nothing is drawn from data until this load has run, so the answers of the fake session must
    // be in place before it.
    chart.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return controller.body()->state() == ChartPreviewView::State::chart; }));
    EXPECT_TRUE(host.isSessionOpen(connection->keychainId(), QString()));
    // The mask is read after the controller has its size and is shown. A widget without a mask
    // returns an empty region, which would pass the corner check but fail the one at (12, 12), so
    // the two together show that a mask is set and that only its corner is cut.
    const QRegion mask = controller.blockContainer()->mask();
    EXPECT_FALSE(mask.contains(QPoint(1, 1))) << "the corner is cut";
    EXPECT_TRUE(mask.contains(QPoint(12, 12)));
    // Copied before the session goes, to compare with what the block holds afterwards.
    const QString cache = block.cachedResultJSON();

    controller.releaseSession();
    EXPECT_FALSE(host.isSessionOpen(connection->keychainId(), QString()));
    EXPECT_EQ(chart.chartData().size(), 1);
    EXPECT_EQ(block.cachedResultJSON(), cache);
    EXPECT_EQ(chart.session(), nullptr);
}

TEST_F(ChartPreviewViewTest, RendersEachStateInBothAppearances)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (const bool dark : {false, true}) {
        // Set before the model and its widgets are made, so that they are built in the appearance
        // they are pictured in.
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto chart = model(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
        // Makes a new controller on the same model for each picture, so a picture depends on the
        // model's present state and not on the ones shown before. A failed save ends only this
        // lambda; the test goes on with the next state.
        const auto shoot = [&](const QString &name) {
            QWidget host;
            host.setAutoFillBackground(true);
            host.setPalette(SystemColors::palette(dark));
            host.resize(560, 320);
            // The controller is a child of the window and also a local. It is declared second and
            // so destroyed first, which takes it off the window's list of children; the other way
            // round it would be deleted twice.
            ChartBlockController controller(chart.get(), {}, &host);
            controller.resize(560, 320);
            host.show();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(host.grab().toImage().save(renderFolder() + QStringLiteral("/chart-preview-") + name + suffix
                                                   + QStringLiteral(".png")));
        };
        shoot(QStringLiteral("empty"));
        chart->setIsLoadingChart(true);
        shoot(QStringLiteral("loading"));
        // Loading has to end before the error can show, and the error has to be cleared before the
        // chart can.
        chart->setIsLoadingChart(false);
        chart->setChartError(QStringLiteral("Not connected to database"));
        shoot(QStringLiteral("error"));
        chart->setChartError(std::nullopt);
        QList<ChartDataPoint> points;
        // The size before each append picks the height, so the six months get 40, 53, 66, 79, 40
        // and 53.
        for (const char *month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun"})
            points.append(point(month, 40 + 13 * double(points.size() % 4)));
        chart->setChartData(points);
        shoot(QStringLiteral("chart"));
    }
}

} // namespace
