#pragma once

#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ChartType.h"

#include <QList>

class QWidget;

// The C interface of libtavo_charts, our own library of the chart views and the program's only
// user of Qt Charts. The program opens it the first time it shows a chart (ChartViewLibrary.h):
// Qt Charts, with the OpenGL libraries it links, would cost every start its loading.

// The chart views, one per family of chart types.
enum class ChartKind { columns, bars, line, areas, histogram, scatter, pie, pivot };

extern "C" {

// A view for the charts of the family (a BarChartView, PieChartView and so on); its owner deletes it.
QWidget *tavo_chart_view_new(ChartKind kind, ChartType type);
// Draws the points as a chart of the type on a view of the type's family.
void tavo_chart_view_set_points(QWidget *view, ChartKind kind, ChartType type, const QList<ChartDataPoint> *points);
// How many slices a pie view left out for want of room; 0 for every other view.
qsizetype tavo_chart_view_left_out_slices(const QWidget *view);
}
