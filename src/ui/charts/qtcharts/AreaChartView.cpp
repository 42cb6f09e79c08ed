/*
 * Turns points into filled bands, one per series, each resting on the one before. addMarks runs
 * inside the base class's rebuild, which by then has set categories() and added both axes to the
 * chart. A change of type goes through rebuild too, since it can alter the axis as well as the
 * bands.
 */
#include "ui/charts/qtcharts/AreaChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"
#include "ui/kit/SystemColors.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>

AreaChartView::AreaChartView(ChartType chartType, QWidget *parent) : CategoryChartView(parent), m_chartType(chartType) { }

void AreaChartView::setChartType(ChartType chartType)
{
    if (chartType == m_chartType)
        return;
    m_chartType = chartType;
    rebuild();
}

void AreaChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    const QStringList names = orderedSeriesNames(points());
    const bool several = names.size() > 1;
    const QList<ChartDataPoint> plotted = !several ? points()
        : percentAxis()                            ? percentStackedPoints(points())
                                                   : zeroFilledPoints(points());
    const qsizetype count = categories().size();
    // The top of the stack so far in each category, carried from series to series. Values 2 and
    // then 3 give a first band from 0 to 2 and a second from 2 to 5.
    QList<double> base(count, 0);
    const auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };
    for (qsizetype s = 0; s < names.size(); ++s) {
        QList<double> values(count, 0);
        // Points that share a series and category are summed. Each x must be in categories(), as
        // indexOf gives -1 otherwise, which is no valid index.
        for (const ChartDataPoint &point : plotted)
            if (point.series == names.at(s))
                values[categories().indexOf(point.x)] += point.y;
        auto *lower = new QLineSeries;
        auto *upper = new QLineSeries;
        for (qsizetype i = 0; i < count; ++i) {
            lower->append(double(i), base.at(i));
            base[i] += values.at(i);
            upper->append(double(i), base.at(i));
        }
        auto *area = new QAreaSeries(upper, lower);
        // An area series does not own its boundary lines.
        upper->setParent(area);
        lower->setParent(area);
        area->setName(names.at(s));
        const QColor colour = several ? chartSeriesColor(s) : accentColor();
        area->setColor(several ? colour : SystemColors::withOpacity(colour, 0.3));
        area->setBorderColor(several ? colour : Qt::transparent);
        attach(area);
        if (!several) {
            auto *line = new QLineSeries;
            line->append(upper->points());
            line->setPen(QPen(colour, 2));
            attach(line);
            // The marker exists only once the line is in the chart, so this has to follow attach.
            chart->legend()->markers(line).first()->setVisible(false);
        }
    }
    chart->legend()->setVisible(several);
}
