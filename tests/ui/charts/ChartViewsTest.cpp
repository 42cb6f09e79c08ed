/*
 * These tests feed small point lists to the chart views and check the Qt Charts series, colours,
 * labels and legends that come out, as well as the geometry of the empty chart. Many views also
 * pass through render(), which borrows the view for a temporary host, saves a picture and hands
 * the view back, so its chart can still be inspected afterwards. The tests that switch the
 * appearance create the service first and build new views after each switch. Expected values are
 * worked out by hand from the points.
 */
#include "ui/charts/qtcharts/AreaChartView.h"
#include "ui/charts/qtcharts/BarChartView.h"
#include "ui/charts/ChartEmptyStateView.h"
#include "ui/charts/qtcharts/LineChartView.h"
#include "ui/charts/qtcharts/PieChartView.h"
#include "ui/charts/qtcharts/ScatterAndHistogramChartViews.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarSet>
#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using chart_fixture::point;

// Revenue climbs in steps of 250 from 1000 to 3000, while cost cycles through 400, 490, 580 and
// 670. The two series alternate month by month.
QList<ChartDataPoint> twoSeries()
{
    QList<ChartDataPoint> points;
    const QStringList months{"January", "February", "March", "April", "May", "June", "July", "August", "September"};
    for (qsizetype i = 0; i < months.size(); ++i) {
        points.append(point(months.at(i), 1000 + 250 * double(i), "revenue"));
        points.append(point(months.at(i), 400 + 90 * double(i % 4), "cost"));
    }
    return points;
}

// The views draw on their host's background, so the picture is taken over a window-coloured host.
QImage render(QWidget &view, const QString &name)
{
    QWidget host;
    host.setAutoFillBackground(true);
    host.setPalette(SystemColors::palette(AppearanceService::isDarkFor(&view)));
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the host its parent. The callers own their views, many
    // of them on the stack, so the view must get its former parent back before the host is
    // destroyed and deletes its children.
    QWidget *formerParent = view.parentWidget();
    layout->addWidget(&view);
    host.resize(600, 320);
    host.show();
    // Several rounds let layout and paint events that post further ones finish before the picture
    // is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage image = host.grab().toImage();
    view.setParent(formerParent);
    image.save(renderFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// Every chart type in light and dark: the pictures land in the render folder to be looked at.
TEST(ChartViews, RenderInBothAppearances)
{
    // The service is given the notification centre, so the centre is declared first and outlives
    // it.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        LineChartView line;
        line.setPoints(twoSeries());
        render(line, "chart-line" + suffix);
        EXPECT_TRUE(line.legendShown());
        ScatterChartView scatter;
        scatter.setPoints(twoSeries());
        render(scatter, "chart-scatter" + suffix);
        // The same two series bring up a legend in the line chart but none in the scatter chart.
        EXPECT_FALSE(scatter.legendShown());
        HistogramChartView histogram;
        histogram.setPoints({point("a", 3), point("b", 1), point("c", 5), point("a", 2)});
        render(histogram, "chart-histogram" + suffix);
        PieChartView pie;
        // East has the value 0 and gets no slice, which makes the left-out count 1.
        pie.setPoints({point("north", 5), point("south", 3), point("east", 0), point("west", 2)});
        const QImage picture = render(pie, "chart-pie" + suffix);
        EXPECT_EQ(pie.leftOutCount(), 1);
        PivotTablePlaceholderView pivot;
        render(pivot, "chart-pivot" + suffix);

        // The single-series line is drawn in the accent colour of the appearance.
        LineChartView single;
        single.setPoints({point("a", 1), point("b", 2)});
        render(single, "chart-line-single" + suffix);
        const auto lines = single.chart()->series();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(static_cast<QLineSeries *>(lines.first())->pen().color(),
                  SystemColors::color(SystemColor::controlAccent, dark));
        EXPECT_FALSE(single.legendShown());
    }
}

TEST(ChartViews, SeriesTakePaletteColoursByFirstAppearance)
{
    QList<ChartDataPoint> points;
    // The names run backwards from "Q" to "A", so the order of first appearance differs from the
    // alphabetical one.
    for (int s = 0; s < 17; ++s)
        points.append(point("x", 1, QString(QChar('A' + (16 - s)))));
    LineChartView line;
    line.setPoints(points);
    QList<QColor> colours;
    // The cast also accepts subclasses such as QSplineSeries, so the series type is checked as
    // well.
    for (QAbstractSeries *series : line.chart()->series())
        if (auto *path = qobject_cast<QLineSeries *>(series); path && series->type() == QAbstractSeries::SeriesTypeLine)
            colours.append(path->pen().color());
    ASSERT_EQ(colours.size(), 17);
    EXPECT_EQ(colours.at(0), chartSeriesPalette().at(0));
    EXPECT_EQ(colours.at(2), chartSeriesPalette().at(2));
    // The palette has 15 colours in use before it repeats: series 15 takes colour 0 again and
    // series 16 takes colour 1.
    EXPECT_EQ(colours.at(15), chartSeriesPalette().at(0));
    EXPECT_EQ(colours.at(16), chartSeriesPalette().at(1));
}

TEST(ChartViews, CategoryLabelsKeepTheStrideAndShorten)
{
    // Each case gives the points, the width of the view and the category labels that remain. In
    // the thinned case a stride of 3 keeps the positions 0, 3, 6 and 9. The long name has 20
    // characters and keeps its first 14, followed by an ellipsis.
    const struct {
        const char *name;
        QList<ChartDataPoint> points;
        int width;
        QStringList kept;
    } cases[] = {
        {"no points", {}, 600, {}},
        {"every label fits", {point("a", 1), point("b", 2)}, 600, {"a", "b"}},
        // 12 seven-character months on 300 pixels: stride 3.
        {"months thinned",
         [] {
             // Every name is cut or padded to seven characters, so all labels have the same length
             // and the stride follows from the count and the width.
             QList<ChartDataPoint> points;
             for (const char *m : {"January", "Febru..", "March..", "April..", "May....", "June...", "July...",
                                   "August.", "Septemb", "October", "Novembe", "Decembe"})
                 points.append(point(m, 1));
             return points;
         }(),
         300,
         {"January", "April..", "July...", "October"}},
        {"long names shorten", {point("a category of twenty", 1)}, 600, {QStringLiteral("a category of \u2026")}},
        // Two series laid out category by category: the first point of b sits at index 2.
        {"stride over the point index",
         {point("a", 1, "1"), point("a", 1, "2"), point("b", 1, "1"), point("b", 1, "2")},
         2 * 22 + 10,
         {"a", "b"}},
    };
    for (const auto &c : cases) {
        ScatterChartView view;
        // The width is set before the points arrive, and the view is never shown: the labels must
        // come from its size alone.
        view.resize(c.width, 200);
        view.setPoints(c.points);
        EXPECT_EQ(view.keptCategoryLabels(), c.kept) << c.name;
    }
}

TEST(ChartViews, ValueLabelsAreCompactInTheLocale)
{
    const QLocale english(QLocale::English);
    // The second argument selects percent: 0.25 becomes "25%", whereas plain numbers from a
    // thousand up are shortened with K or M.
    EXPECT_EQ(CategoryChartView::valueText(1200, false, english), "1.2K");
    EXPECT_EQ(CategoryChartView::valueText(3400000, false, english), "3.4M");
    EXPECT_EQ(CategoryChartView::valueText(0.25, true, english), "25%");
    EXPECT_EQ(CategoryChartView::valueText(12, false, english), "12");
    // The locale changes the decimal separator but not the suffix.
    EXPECT_EQ(CategoryChartView::valueText(1500, false, QLocale(QLocale::German)), "1,5K");
    // Ticks are multiples of the step and reach past the data when it ends between two of them.
    // With a step of 2, the range 0 to 9 ends at 10, and -3 to 7 is widened to -4 and 8.
    EXPECT_EQ(CategoryChartView::valueTicks(0, 9), (QList<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(CategoryChartView::valueTicks(-3, 7), (QList<double>{-4, -2, 0, 2, 4, 6, 8}));
    // All values equal: the axis still spans one step.
    const QList<double> flat = CategoryChartView::valueTicks(0, 0);
    ASSERT_GE(flat.size(), 2);
    EXPECT_EQ(flat.first(), 0);
    EXPECT_GE(flat.last(), 1);
}

TEST(ChartViews, PieLeavesOutNonPositiveSlices)
{
    PieChartView pie;
    QList<ChartDataPoint> points;
    // Sixteen points of value 1, except that number 3 is named "dup" and number 5 is -1. With the
    // two appended below there are 18 points; the negative one and the NaN are left out, so 16
    // slices remain.
    for (int i = 0; i < 16; ++i)
        points.append(point(i == 3 ? QStringLiteral("dup") : QString::number(i), i == 5 ? -1 : 1));
    points.append(point("dup", 2));
    points.append(point("nan", std::nan("")));
    pie.setPoints(points);
    EXPECT_EQ(pie.leftOutCount(), 2);
    // Points with the same name stay separate slices and are not added up.
    EXPECT_EQ(pie.sliceCategories().count("dup"), 2);
    auto *ring = static_cast<QPieSeries *>(pie.chart()->series().first());
    ASSERT_EQ(ring->count(), 16);
    // Slice 15 is the sixteenth, so it starts the palette over.
    EXPECT_EQ(ring->slices().at(15)->color(), chartSeriesPalette().at(0));
    EXPECT_TRUE(pie.chart()->legend()->isVisible());
    // Once its only point is left out the pie has no slices, and the legend goes as well.
    pie.setPoints({point("a", 0)});
    EXPECT_FALSE(pie.chart()->legend()->isVisible());
}

} // namespace

namespace {

// Copies the values of a bar set in category order, so that a whole set can be compared at once.
QList<qreal> setValues(QBarSet *set)
{
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(set->at(i));
    return values;
}

TEST(ChartViews, ColumnsGroupStackAndNormalise)
{
    // The value labels below are expected in English. The default locale is process-wide, so the
    // current one is kept here and put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English));
    // South has no point for February and must get a 0 there, so that both sets have one value per
    // category.
    const QList<ChartDataPoint> points{point("Jan", 30, "North"), point("Jan", 10, "South"), point("Feb", 5, "North")};
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    // January holds 30 and 10, together 40, so its shares are 0.75 and 0.25. February has North
    // alone, with a share of 1. The grouped axis ends at the tallest bar, 30, and the stacked one
    // at the tallest stack, 40.
    const struct {
        ChartType type;
        bool stacked;
        QList<qreal> north;
        QList<qreal> south;
        QStringList valueLabels;
    } cases[] = {
        {ChartType::groupedColumn, false, {30, 5}, {10, 0}, {"0", "10", "20", "30"}},
        {ChartType::stackedColumn, true, {30, 5}, {10, 0}, {"0", "10", "20", "30", "40"}},
        {ChartType::hundredPercentStackedColumn, true, {0.75, 1}, {0.25, 0}, {"0%", "25%", "50%", "75%", "100%"}},
    };
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &c : cases) {
            BarChartView view(c.type);
            view.setPoints(points);
            render(view, QStringLiteral("chart-%1%2").arg(rawValue(c.type), dark ? "-dark" : "-light"));
            // The common base class fits grouped and stacked bars alike; the cast in the next
            // check tells which of them was built.
            auto *bars = static_cast<QAbstractBarSeries *>(view.chart()->series().first());
            EXPECT_EQ(qobject_cast<QStackedBarSeries *>(bars) != nullptr, c.stacked);
            ASSERT_EQ(bars->count(), 2);
            EXPECT_EQ(setValues(bars->barSets().at(0)), c.north);
            EXPECT_EQ(setValues(bars->barSets().at(1)), c.south);
            EXPECT_EQ(bars->barSets().at(1)->color(), chartSeriesPalette().at(1));
            EXPECT_EQ(view.valueLabels(), c.valueLabels);
            EXPECT_TRUE(view.legendShown());
        }
    }
    // One series: accent colour, no legend, raw values even for the 100% type.
    BarChartView single(ChartType::hundredPercentStackedColumn);
    single.setPoints({point("a", 3), point("b", 1)});
    auto *bars = static_cast<QAbstractBarSeries *>(single.chart()->series().first());
    EXPECT_EQ(setValues(bars->barSets().first()), (QList<qreal>{3, 1}));
    // The loop above ended with the dark pass and the service is still alive, so the dark accent
    // colour is expected.
    EXPECT_EQ(bars->barSets().first()->color(), SystemColors::color(SystemColor::controlAccent, true));
    EXPECT_FALSE(single.legendShown());
    QLocale::setDefault(before);
}

} // namespace

namespace {

TEST(ChartViews, AreasStackOnTheZeroFilledSeries)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    // South lacks February: it gets a zero there, so its area closes.
    const QList<ChartDataPoint> points{point("Jan", 3, "North"), point("Jan", 1, "South"), point("Feb", 2, "North"),
                                       point("Mar", 1, "North"), point("Mar", 3, "South")};
    // The upper line of an area holds the running sum, not the series' own values. South lies on
    // North: 3 + 1 = 4 in January, 2 + 0 = 2 in February and 1 + 3 = 4 in March. In the 100% type
    // the last series closes every stack at 1.
    const struct {
        ChartType type;
        QList<QPointF> southTop;
    } cases[] = {
        {ChartType::stackedArea, {{0, 4}, {1, 2}, {2, 4}}},
        {ChartType::hundredPercentStackedArea, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &c : cases) {
            AreaChartView view(c.type);
            view.setPoints(points);
            render(view, QStringLiteral("chart-%1%2").arg(rawValue(c.type), dark ? "-dark" : "-light"));
            const auto series = view.chart()->series();
            ASSERT_EQ(series.size(), 2);
            // Series keep the order of first appearance, so North is at 0 and South, stacked on
            // it, at 1.
            auto *south = static_cast<QAreaSeries *>(series.at(1));
            EXPECT_EQ(south->upperSeries()->points(), c.southTop);
            EXPECT_EQ(south->color(), chartSeriesPalette().at(1));
        }
    }
    AreaChartView single;
    single.setPoints({point("a", 2), point("b", 4)});
    render(single, "chart-area-single");
    ASSERT_EQ(single.chart()->series().size(), 2); // the fill and the line over it
    EXPECT_FALSE(single.legendShown());
}

} // namespace

namespace {

TEST(ChartEmptyState, GridAndLabelsFollowTheSize)
{
    // The lines are 28 apart, counted from the left and bottom edges of the plot, which spans 52
    // to 388 across and 12 to 248 down. Verticals run from 52 + 28 = 80 to 360; the next would
    // fall on the right edge at 388 and is left out. Horizontals run from 248 - 28 = 220 up to 24,
    // as the next would lie above the plot.
    const QList<QLineF> lines = ChartEmptyStateView::gridLines(QSizeF(400, 300), 52, 28);
    QList<qreal> verticals, horizontals;
    // A line whose two ends share their x is vertical; the others are filed by their y.
    for (const QLineF &line : lines)
        (line.x1() == line.x2() ? verticals.append(line.x1()) : horizontals.append(line.y1()));
    EXPECT_EQ(verticals.size(), 11);
    EXPECT_EQ(verticals.first(), 80);
    EXPECT_EQ(verticals.last(), 360);
    EXPECT_EQ(horizontals.size(), 8);
    EXPECT_EQ(horizontals.first(), 220);
    EXPECT_EQ(horizontals.last(), 24);
    EXPECT_EQ(ChartEmptyStateView::plotRect(QSizeF(400, 300), 52), QRectF(QPointF(52, 12), QPointF(388, 248)));
    // A left margin of 52 already exceeds the width of 40, so there is no plot area and no line.
    EXPECT_TRUE(ChartEmptyStateView::gridLines(QSizeF(40, 40), 52, 28).isEmpty());

    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        ChartEmptyStateView withColumns(QStringLiteral("created_at"), QStringLiteral("revenue"));
        withColumns.resize(400, 300);
        // The y label is centred in the left margin, half of 52, and at half the height. The x
        // label sits midway between the plot's edges: (52 + 388) / 2 = 220. Both are read before
        // render(), which puts the view into a host of another size.
        EXPECT_EQ(withColumns.yLabelCentre(), QPointF(26, 150));
        EXPECT_EQ(withColumns.xLabelCentre(), QPointF(220, 276));
        render(withColumns, dark ? "chart-empty-dark" : "chart-empty-light");
        // Without a column name the axis label says that there is none and is not left blank.
        ChartEmptyStateView without(std::nullopt, std::nullopt);
        EXPECT_EQ(without.xLabelText(), "No X-axis");
        EXPECT_EQ(without.yLabelText(), "No Y-axis");
        render(without, dark ? "chart-empty-none-dark" : "chart-empty-none-light");
    }
}

} // namespace
