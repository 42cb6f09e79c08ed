#include "ui/charts/LineChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/kit/ChartSeriesPalette.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>

void LineChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    const QStringList names = orderedSeriesNames(points());
    const bool several = names.size() > 1;
    for (qsizetype s = 0; s < names.size(); ++s) {
        const QColor colour = several ? chartSeriesColor(s) : accentColor();
        auto *line = new QLineSeries;
        auto *symbols = new QScatterSeries;
        line->setName(names.at(s));
        line->setPen(QPen(colour, 2));
        symbols->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        symbols->setMarkerSize(5);
        symbols->setColor(colour);
        symbols->setBorderColor(colour);
        for (const ChartDataPoint &point : points())
            if (point.series == names.at(s)) {
                const QPointF at(double(categories().indexOf(point.x)), point.y);
                line->append(at);
                symbols->append(at);
            }
        for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(line), static_cast<QAbstractSeries *>(symbols)}) {
            chart->addSeries(series);
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
        }
        chart->legend()->markers(symbols).first()->setVisible(false);
    }
    chart->legend()->setVisible(several);
}
