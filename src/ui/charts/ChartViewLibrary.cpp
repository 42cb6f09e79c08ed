/*
 * Gives the chart view functions and the explicit load one shared LazyLibrary to go through.
 */
#include "ui/charts/ChartViewLibrary.h"

#include "platform/LazyLibrary.h"
#include "ui/charts/qtcharts/ChartViews.h"

namespace {

LazyLibrary &chartLibrary()
{
    // Built at the first call rather than at program start, and only once even when threads race;
    // everything below must use this same instance.
    static LazyLibrary library(LazyLibrary::ownLibraryPath(TAVO_CHART_VIEWS_FILE));
    return library;
}

} // namespace

std::optional<std::string> loadChartViewLibrary()
{
    return chartLibrary().load();
}

TAVO_LAZY_FUNCTION(chartLibrary(), QWidget *, tavo_chart_view_new, (ChartKind kind, ChartType type), (kind, type))
TAVO_LAZY_FUNCTION(chartLibrary(), void, tavo_chart_view_set_points,
                   (QWidget * view, ChartKind kind, ChartType type, const QList<ChartDataPoint> *points),
                   (view, kind, type, points))
TAVO_LAZY_FUNCTION(chartLibrary(), qsizetype, tavo_chart_view_left_out_slices, (const QWidget *view), (view))
