/*
 * Makes a chart widget for a kind and passes points on to it, behind C functions that know the
 * view only as a QWidget. The kind handed over with the points must be the one the view was made
 * with, as it alone picks the unchecked static_cast.
 */
#include "ui/charts/qtcharts/ChartViews.h"

#include "ui/charts/qtcharts/AreaChartView.h"
#include "ui/charts/qtcharts/BarChartView.h"
#include "ui/charts/qtcharts/HorizontalBarChartView.h"
#include "ui/charts/qtcharts/LineChartView.h"
#include "ui/charts/qtcharts/PieChartView.h"
#include "ui/charts/qtcharts/ScatterAndHistogramChartViews.h"

extern "C" {

QWidget *tavo_chart_view_new(ChartKind kind, ChartType type)
{
    switch (kind) {
    case ChartKind::columns: return new BarChartView(type);
    case ChartKind::bars: return new HorizontalBarChartView(type);
    case ChartKind::line: return new LineChartView;
    case ChartKind::areas: return new AreaChartView(type);
    case ChartKind::histogram: return new HistogramChartView;
    case ChartKind::scatter: return new ScatterChartView;
    case ChartKind::pie: return new PieChartView;
    case ChartKind::pivot: return new PivotTablePlaceholderView;
    }
    // Reached only by a value outside the enumerators; the caller then gets null.
    return nullptr;
}

// The points are dereferenced for each kind but pivot, so the pointer must not be null for those.
void tavo_chart_view_set_points(QWidget *view, ChartKind kind, ChartType type, const QList<ChartDataPoint> *points)
{
    switch (kind) {
    case ChartKind::columns: {
        auto *bars = static_cast<BarChartView *>(view);
        bars->setChartType(type);
        bars->setPoints(*points);
        return;
    }
    case ChartKind::bars: {
        auto *bars = static_cast<HorizontalBarChartView *>(view);
        bars->setChartType(type);
        bars->setPoints(*points);
        return;
    }
    case ChartKind::areas: {
        auto *areas = static_cast<AreaChartView *>(view);
        areas->setChartType(type);
        areas->setPoints(*points);
        return;
    }
    case ChartKind::line:
    case ChartKind::histogram:
    case ChartKind::scatter: static_cast<CategoryChartView *>(view)->setPoints(*points); return;
    case ChartKind::pie: static_cast<PieChartView *>(view)->setPoints(*points); return;
    case ChartKind::pivot: return;
    }
}

// Counts the points the pie skipped because their value was zero, negative or not finite; a null
// view gives 0 as well.
qsizetype tavo_chart_view_left_out_slices(const QWidget *view)
{
    const auto *pie = qobject_cast<const PieChartView *>(view);
    return pie ? pie->leftOutCount() : 0;
}
}
