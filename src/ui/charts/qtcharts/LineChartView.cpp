#include "ui/charts/qtcharts/LineChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/ChartMarkGroups.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>

#include <algorithm>

namespace {

// Stroking antialiased 2-pixel lines is most of a dense chart's frame, so groups of series draw
// at once. A group takes this many segments at the least: its picture's fill and blend cost about
// as much.
constexpr std::size_t segmentsPerGroup = 256;

} // namespace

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
        m_lines.push_back({line, std::move(values), ChartDotStamps(colour, line->markerSize()), {}, {}});
    }
    chart->legend()->setVisible(several);
    for (const PaintedLine &line : m_lines)
        paintSeriesHere(chart, line.series);
}

// Series by series as the chart draws them: each segment a straight line under the pen, then a dot
// on each point (the marker size its radius) over the series' own line and under the next series.
void LineChartView::paintMarks(QPainter *painter)
{
    std::size_t segments = 0;
    for (PaintedLine &painted : m_lines) {
        painted.at.clear();
        if (!painted.series)
            continue;
        painted.pen = painted.series->pen();
        for (const QPointF &value : std::as_const(painted.values))
            painted.at.append(position(painted.series, value.x(), value.y()));
        segments += std::size_t(std::max<qsizetype>(0, painted.at.size() - 1));
    }
    ChartMarkGroups::paint(painter, marksClip(), m_lines.size(), segments, segmentsPerGroup,
                           [this](QPainter *groupPainter, std::size_t first, std::size_t last) {
                               paintLines(groupPainter, first, last);
                           });
}

void LineChartView::paintLines(QPainter *painter, size_t first, size_t last)
{
    for (size_t s = first; s < last; ++s) {
        PaintedLine &painted = m_lines[s];
        painter->setPen(painted.pen);
        for (qsizetype i = 1; i < painted.at.size(); ++i)
            painter->drawLine(painted.at.at(i - 1), painted.at.at(i));
        for (const QPointF &point : std::as_const(painted.at))
            painted.dots.draw(painter, point);
    }
}
