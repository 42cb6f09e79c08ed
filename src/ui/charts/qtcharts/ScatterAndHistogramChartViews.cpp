#include "ui/charts/qtcharts/ScatterAndHistogramChartViews.h"

#include "ui/kit/SystemColors.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QScatterSeries>
#include <QStackedBarSeries>

#include <algorithm>

void ScatterChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    auto *marks = new QScatterSeries;
    marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    marks->setMarkerSize(6);
    marks->setColor(accentColor());
    marks->setBorderColor(accentColor());
    for (const ChartDataPoint &point : points())
        marks->append(double(categories().indexOf(point.x)), point.y);
    chart->addSeries(marks);
    marks->attachAxis(xAxis);
    marks->attachAxis(yAxis);
}

void HistogramChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    // One bar set per layer of the stack: the n-th point of a category stands on its n-1 before.
    auto *bars = new QStackedBarSeries;
    bars->setBarWidth(0.8);
    QList<qsizetype> depth(categories().size(), 0);
    QList<QBarSet *> layers;
    const QColor fill = SystemColors::withOpacity(accentColor(), 0.8);
    for (const ChartDataPoint &point : points()) {
        const qsizetype category = categories().indexOf(point.x);
        const qsizetype layer = depth[category]++;
        if (layer == layers.size()) {
            auto *set = new QBarSet(QString());
            set->setColor(fill);
            set->setBorderColor(fill);
            for (qsizetype i = 0; i < categories().size(); ++i)
                set->append(0);
            layers.append(set);
        }
        layers[layer]->replace(category, point.y);
    }
    bars->append(layers);
    chart->addSeries(bars);
    bars->attachAxis(xAxis);
    bars->attachAxis(yAxis);
}

std::pair<double, double> HistogramChartView::valueRange() const
{
    return stackedValueRange(points());
}
