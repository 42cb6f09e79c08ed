#include "ui/charts/qtcharts/LineChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace {

// Stroking antialiased 2-pixel lines is most of a dense chart's frame, so groups of series draw
// at once, each further group into a picture of its own blended over the frame in turn. A group
// takes this many segments at the least: its picture's fill and blend cost about as much.
constexpr qsizetype segmentsPerGroup = 256;
constexpr qsizetype mostGroups = 4;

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
// A later group's picture holds its lines' colour and coverage as they would land, so blending it
// over the earlier groups' lines gives the picture of drawing them there.
void LineChartView::paintMarks(QPainter *painter)
{
    const QRectF clip = marksClip();
    painter->setClipRect(clip);
    qsizetype segments = 0;
    for (PaintedLine &painted : m_lines) {
        painted.at.clear();
        if (!painted.series)
            continue;
        painted.pen = painted.series->pen();
        for (const QPointF &value : std::as_const(painted.values))
            painted.at.append(position(painted.series, value.x(), value.y()));
        segments += std::max<qsizetype>(0, painted.at.size() - 1);
    }
    const QTransform device = painter->deviceTransform();
    const qsizetype groups = ChartDotStamps::movesByWholePixels(device)
        ? std::max<qsizetype>(1, std::min({segments / segmentsPerGroup, qsizetype(m_lines.size()), mostGroups,
                                           qsizetype(QThread::idealThreadCount())}))
        : 1;
    const auto firstOf = [&](qsizetype group) { return size_t(group) * m_lines.size() / size_t(groups); };
    if (groups == 1) {
        paintLines(painter, 0, m_lines.size());
        return;
    }
    const QRect area = device.mapRect(clip).toAlignedRect();
    std::vector<QImage> pictures(size_t(groups - 1));
    std::vector<qsizetype> later(size_t(groups - 1));
    std::iota(later.begin(), later.end(), 1);
    const QPainter::RenderHints hints = painter->renderHints();
    QFuture<void> drawn = QtConcurrent::map(later, [&](qsizetype group) {
        QImage &picture = pictures[size_t(group - 1)];
        picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter groupPainter(&picture);
        groupPainter.setRenderHints(hints);
        groupPainter.setTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
        groupPainter.setClipRect(clip);
        paintLines(&groupPainter, firstOf(group), firstOf(group + 1));
    });
    paintLines(painter, 0, firstOf(1));
    drawn.waitForFinished();
    const QPointF origin = device.inverted().map(QPointF(area.topLeft()));
    for (const QImage &picture : std::as_const(pictures))
        painter->drawImage(origin, picture);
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
