/*
 * Checks the horizontal bar chart both as numbers and as drawn widgets: label column width, bar
 * thickness, series colours, stacking, legend, axis labels and category order. The tests feed
 * points through setPoints() and then inspect the Qt Charts objects inside the view, which
 * barsOf() digs out. Sizes that depend on layout are read after showAt() has shown the widget and
 * let events run. The rendering test writes images to a folder for looking at and asserts that
 * they were saved, without comparing pixels.
 */
#include "ui/charts/qtcharts/HorizontalBarChartView.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLegend>

#include <gtest/gtest.h>

namespace {

using chart_fixture::point;

// Each region with one value per named series.
QList<ChartDataPoint> regions(const QStringList &series)
{
    // Values differ by region and by series, so a swapped index shows up: North in the first
    // series is 10, and West in the third is 10 + 15 + 6 = 31.
    QList<ChartDataPoint> points;
    const QStringList names{"North", "South", "East", "West"};
    for (qsizetype r = 0; r < names.size(); ++r)
        for (qsizetype s = 0; s < series.size(); ++s)
            points.append(point(names.at(r), 10 + 5 * double(r) + 3 * double(s), series.at(s)));
    return points;
}

QAbstractBarSeries *barsOf(const HorizontalBarChartView &view)
{
    // The cast is unchecked and relies on the chart's first series being a bar series. A chart
    // with no series gives null, which callers assert against before use.
    const auto series = view.chartView()->chart()->series();
    return series.isEmpty() ? nullptr : static_cast<QAbstractBarSeries *>(series.first());
}

void showAt(HorizontalBarChartView &view, int width, int height)
{
    view.resize(width, height);
    view.show();
    // Showing and laying out a chart can post further events, so a single pass may leave the plot
    // area at an old size.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST(HorizontalBarChartView, LabelColumnWidthAndBarThickness)
{
    EXPECT_EQ(HorizontalBarChartView::labelColumnWidth({}), 68);
    // Forty characters count as 16, so the width is 16 * 7 + 12 = 124, while "abc" gives 3 * 7 +
    // 12 = 33. The 68 for an empty list is therefore not a lower bound.
    EXPECT_EQ(HorizontalBarChartView::labelColumnWidth({point(QString(40, 'a'), 1)}), 124);
    EXPECT_EQ(HorizontalBarChartView::labelColumnWidth({point("abc", 1)}), 33);
    // The accent is a combining mark, so the string has four code units but three visible
    // characters. Counting code units would give 4 * 7 + 12 = 40.
    EXPECT_EQ(HorizontalBarChartView::labelColumnWidth({point(QStringLiteral("ab\u0301c"), 1)}), 33)
        << "characters as seen, not code units";

    // Thickness depends on how many bars share a band. Stacked kinds draw one bar per category and
    // keep 20 with three series, while grouped bars drop to 8 once three stand side by side.
    const struct {
        QStringList series;
        ChartType type;
        double thickness;
    } cases[] = {
        {{""}, ChartType::groupedBar, 20},
        {{"a", "b"}, ChartType::groupedBar, 20},
        {{"a", "b", "c"}, ChartType::groupedBar, 8},
        {{"a", "b", "c"}, ChartType::stackedBar, 20},
        {{"a", "b", "c"}, ChartType::hundredPercentStackedBar, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.type).toStdString() + " " + std::to_string(c.series.size()));
        EXPECT_EQ(HorizontalBarChartView::barThickness(regions(c.series), c.type), c.thickness);
        // Drawn: the bars of a band together are the thickness times the bars side by side.
        HorizontalBarChartView view(c.type);
        view.setPoints(regions(c.series));
        showAt(view, 600, 320);
        QAbstractBarSeries *bars = barsOf(view);
        ASSERT_TRUE(bars);
        // The four regions split the plot height evenly into four bands.
        const double band = view.chartView()->chart()->plotArea().height() / 4;
        const bool sideBySide = c.type == ChartType::groupedBar && c.series.size() > 1;
        // Qt gives barWidth() as a share of the band for the whole group, so a grouped chart
        // divides by its series count: three bars of 8 take up 24 of the band together.
        EXPECT_NEAR(bars->barWidth() * band / (sideBySide ? double(c.series.size()) : 1.0), c.thickness, 0.5);
    }
}

TEST(HorizontalBarChartView, SeriesColoursStackingLegendAndValueAxis)
{
    // The appearance service is built on the notification centre, so the centre is declared first
    // and destroyed last.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    // An empty valueLabels means the axis labels are not compared for that case.
    const struct {
        const char *name;
        QList<ChartDataPoint> points;
        ChartType type;
        bool stacked;
        bool legend;
        QStringList valueLabels;
    } cases[] = {
        {"one series", regions({""}), ChartType::stackedBar, false, false, {}},
        {"grouped", regions({"a", "b"}), ChartType::groupedBar, false, true, {}},
        {"stacked", regions({"a", "b", "c"}), ChartType::stackedBar, true, true, {}},
        {"percent", regions({"a", "b"}), ChartType::hundredPercentStackedBar, true, true,
         {"0%", "25%", "50%", "75%", "100%"}},
        {"percent with one series keeps its values", {point("a", 3), point("b", 1)}, ChartType::hundredPercentStackedBar,
         false, false, {"0%", "25%", "50%", "75%", "100%"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HorizontalBarChartView view(c.type);
        view.setPoints(c.points);
        QAbstractBarSeries *bars = barsOf(view);
        ASSERT_TRUE(bars);
        EXPECT_EQ(bars->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar, c.stacked);
        EXPECT_EQ(view.legendShown(), c.legend);
        if (!c.valueLabels.isEmpty()) {
            EXPECT_EQ(view.valueLabels(), c.valueLabels);
        }
        const auto sets = bars->barSets();
        if (sets.size() == 1) {
            // A lone series takes the accent colour instead of the first palette entry. The false
            // asks for the light variant, which matches the mode set above.
            EXPECT_EQ(sets.first()->color(), SystemColors::color(SystemColor::controlAccent, false));
            if (c.type == ChartType::hundredPercentStackedBar) {
                // The raw values 3 and 1 survive, giving 4. Normalised shares would not add up to
                // that.
                EXPECT_EQ(sets.first()->at(0) + sets.first()->at(1), 4) << "one series is not normalised";
            }
        } else {
            for (qsizetype s = 0; s < sets.size(); ++s)
                EXPECT_EQ(sets.at(s)->color(), chartSeriesPalette().at(s));
        }
        if (c.type == ChartType::hundredPercentStackedBar && sets.size() > 1) {
            double total = 0;
            // Index 0 is the same category in each set. For West the values are 25 and 28, so the
            // shares 25/53 and 28/53 add up to 1.
            for (QBarSet *set : sets)
                total += set->at(0);
            EXPECT_NEAR(total, 1.0, 1e-9) << "a category's fractions fill the axis";
        }
    }
}

TEST(HorizontalBarChartView, CategoriesStandTopToBottomShortened)
{
    HorizontalBarChartView view;
    // The first name has exactly 16 characters and stays whole. The second has 17 and is cut to 14
    // characters plus an ellipsis.
    view.setPoints({point("sixteen chars ok", 1), point("seventeen chars!!", 2), point("b", 3)});
    EXPECT_EQ(view.categoryLabels(), (QStringList{"sixteen chars ok", QStringLiteral("seventeen char\u2026"), "b"}));
    EXPECT_EQ(view.labelColumn()->width(), 16 * 7 + 12);
    // The first category's bar is the top one: the axis counts from the bottom.
    auto *categoryAxis = qobject_cast<QBarCategoryAxis *>(view.chartView()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(categoryAxis);
    // The axis keeps the full names, because two long names could become equal once shortened and
    // a category axis needs distinct ones. It is hidden, and the shortened text is read from the
    // view's labels instead.
    EXPECT_EQ(categoryAxis->categories(), (QStringList{"b", "seventeen chars!!", "sixteen chars ok"}));
    EXPECT_FALSE(categoryAxis->isVisible());
    EXPECT_EQ(barsOf(view)->barSets().first()->at(0), 3) << "the bottom band holds the last category";

    // Emptying a view that already had data must also reset what was derived from it, so the
    // column returns to 68 rather than staying at 124.
    view.setPoints({});
    EXPECT_TRUE(view.categoryLabels().isEmpty());
    EXPECT_EQ(view.labelColumn()->width(), 68);
    EXPECT_FALSE(view.legendShown());
}

TEST(HorizontalBarChartView, RendersInBothAppearances)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const auto &[type, name] : {std::pair{ChartType::groupedBar, "grouped"}, std::pair{ChartType::stackedBar, "stacked"},
                                         std::pair{ChartType::hundredPercentStackedBar, "percent"}}) {
            // A fresh host per picture starts after the mode has been set. It owns the view as its
            // Qt parent, so the raw pointer needs no delete.
            QWidget host;
            host.setAutoFillBackground(true);
            host.setPalette(SystemColors::palette(dark));
            host.resize(600, 320);
            auto *view = new HorizontalBarChartView(type, &host);
            view->setPoints(regions({"2023", "2024", "2025"}));
            view->resize(600, 320);
            host.show();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const QImage image = host.grab().toImage();
            // The name joins kind and appearance, for example chart-hbar-grouped-dark.png, so the
            // six pictures do not overwrite one another.
            ASSERT_TRUE(image.save(renderFolder() + QStringLiteral("/chart-hbar-") + name + suffix + QStringLiteral(".png")));
        }
        HorizontalBarChartView single;
        single.setPoints({point("Completed orders this quarter", 1200), point("Open", 300), point("Refunded", 45)});
        showAt(single, 600, 200);
        ASSERT_TRUE(single.grab().toImage().save(renderFolder() + QStringLiteral("/chart-hbar-single") + suffix + QStringLiteral(".png")));
        // The accent colour is compared for the current mode, which shows that a view built after
        // the switch picks up the dark variant too.
        EXPECT_EQ(barsOf(single)->barSets().first()->color(), SystemColors::color(SystemColor::controlAccent, dark));
    }
}

} // namespace
