/*
 * Builds one line series per series name, in name order, and plots each point at its category's
 * index.
 */
#include "ui/charts/LineChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/ChartSeriesPalette.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>

void LineChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    const QStringList names = orderedSeriesNames(points());
    const bool several = names.size() > 1;
    for (qsizetype s = 0; s < names.size(); ++s) {
        const QColor colour = several ? chartSeriesColor(s) : accentColor();
        auto *line = new QLineSeries;
        line->setName(names.at(s));
        line->setPen(QPen(colour, 2));
        // The line draws its own point symbols: one item per series, not one per point.
        line->setPointsVisible(true);
        line->setMarkerSize(5);
        line->setColor(colour);
        // A category without a point for this series adds no vertex, so the line runs straight
        // across it: points in categories 0 and 2 are joined directly.
        for (const ChartDataPoint &point : points())
            if (point.series == names.at(s))
                line->append(double(categories().indexOf(point.x)), point.y);
        // The chart takes ownership here, and attachAxis works only on a series that is already in
        // a chart.
        chart->addSeries(line);
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
    }
    chart->legend()->setVisible(several);
}
