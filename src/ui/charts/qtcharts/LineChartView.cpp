#include "ui/charts/qtcharts/LineChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>

void LineChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    const QStringList names = orderedSeriesNames(points());
    const bool several = names.size() > 1;
    m_lines.clear();
    for (qsizetype s = 0; s < names.size(); ++s) {
        const QColor colour = several ? chartSeriesColor(s) : accentColor();
        auto *line = new QLineSeries;
        line->setName(names.at(s));
        line->setPen(QPen(colour, 2));
        line->setPointsVisible(true);
        line->setMarkerSize(5);
        line->setColor(colour);
        // The values stay here, not in the hidden series: the chart would lay out its own line
        // for them again on every resize.
        QList<QPointF> values;
        for (const ChartDataPoint &point : points())
            if (point.series == names.at(s))
                values.append({double(categories().indexOf(point.x)), point.y});
        chart->addSeries(line);
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
        m_lines.push_back({line, std::move(values), ChartDotStamps(colour, line->markerSize())});
    }
    chart->legend()->setVisible(several);
    for (const PaintedLine &line : m_lines)
        paintSeriesHere(chart, line.series);
}

// Series by series as the chart draws them: each segment a straight line under the pen, then a dot
// on each point (the marker size its radius) over the series' own line and under the next series.
void LineChartView::paintMarks(QPainter *painter)
{
    painter->setClipRect(marksClip());
    QList<QPointF> at;
    for (PaintedLine &painted : m_lines) {
        QLineSeries *line = painted.series;
        if (!line)
            continue;
        at.clear();
        for (const QPointF &value : std::as_const(painted.values))
            at.append(position(line, value.x(), value.y()));
        const QPen pen = line->pen();
        painter->setPen(pen);
        for (qsizetype i = 1; i < at.size(); ++i)
            painter->drawLine(at.at(i - 1), at.at(i));
        for (const QPointF &point : std::as_const(at))
            painted.dots.draw(painter, point);
    }
}
