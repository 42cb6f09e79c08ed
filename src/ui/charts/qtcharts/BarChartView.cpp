/*
 * Makes column charts in two stages. addMarks gives Qt Charts a bar series with its sets, axes and
 * legend but hides the series, and paintMarks draws the bars from that same series on repaint. The
 * class of series chosen in the first stage decides the layout in the second. The order of the
 * series names fixes colour, place and stacking order alike.
 */
#include "ui/charts/qtcharts/BarChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/ChartMarkGroups.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QPainter>
#include <QStackedBarSeries>

#include <algorithm>
#include <vector>

namespace {

// Filling antialiased bars is most of a dense column chart's frame, so groups of sets draw at
// once; a group takes this many bars at the least.
constexpr std::size_t barsPerGroup = 256;

} // namespace

BarChartView::BarChartView(ChartType chartType, QWidget *parent) : CategoryChartView(parent), m_chartType(chartType) { }

void BarChartView::setChartType(ChartType chartType)
{
    if (chartType == m_chartType)
        return;
    m_chartType = chartType;
    rebuild();
}

bool BarChartView::stacks() const
{
    return m_chartType == ChartType::stackedColumn || m_chartType == ChartType::hundredPercentStackedColumn;
}

QList<ChartDataPoint> BarChartView::plottedPoints() const
{
    if (m_chartType == ChartType::hundredPercentStackedColumn && orderedSeriesNames(points()).size() >= 2)
        return percentStackedPoints(points());
    return points();
}

// A stack needs room for its sum, not for its largest value: 3 and 4 in one category need 7.
std::pair<double, double> BarChartView::valueRange() const
{
    return stacks() ? stackedValueRange(points()) : CategoryChartView::valueRange();
}

void BarChartView::addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis)
{
    const QList<ChartDataPoint> plotted = plottedPoints();
    const QStringList names = orderedSeriesNames(points());
    const bool several = names.size() > 1;
    // A single series gets a plain QBarSeries even for a stacked type. paintMarks tests the class,
    // not the chart type, and so draws it from zero across the full bar width.
    QAbstractBarSeries *bars = several && stacks() ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                                   : static_cast<QAbstractBarSeries *>(new QBarSeries);
    bars->setBarWidth(0.8);
    for (qsizetype s = 0; s < names.size(); ++s) {
        auto *set = new QBarSet(names.at(s));
        const QColor colour = several ? chartSeriesColor(s) : accentColor();
        set->setColor(colour);
        set->setBorderColor(colour);
        // A category without a point for this series keeps its 0, so that the later values stay
        // lined up with their categories.
        QList<qreal> values(categories().size(), 0);
        for (const ChartDataPoint &point : plotted)
            if (point.series == names.at(s))
                values[categories().indexOf(point.x)] += point.y;
        set->append(values);
        bars->append(set);
    }
    chart->addSeries(bars);
    bars->attachAxis(xAxis);
    bars->attachAxis(yAxis);
    chart->legend()->setVisible(several);
    paintSeriesHere(chart, bars);
    m_bars = bars;
}

// Each bar where the chart's own layout puts it, side by side or stacked from zero, drawn with its
// set's pen and brush in set order.
void BarChartView::paintMarks(QPainter *painter)
{
    // The QPointer is null before the first build and once its series is destroyed.
    if (!m_bars)
        return;
    const QList<QBarSet *> sets = m_bars->barSets();
    const qreal setCount = qreal(sets.size());
    const qreal width = m_bars->barWidth();
    const bool stacked = qobject_cast<QStackedBarSeries *>(m_bars) != nullptr;
    // Positive and negative values stack apart, both away from zero: 2, -1 and 3 give bars from 0
    // to 2, 0 to -1 and 2 to 5.
    QList<qreal> above(categories().size(), 0), below(categories().size(), 0);
    // Read here, on the view's thread, for groups that paint on others.
    struct SetBars {
        QPen pen;
        QBrush brush;
        QList<QRectF> rects;
    };
    std::vector<SetBars> bars(size_t(sets.size()));
    std::size_t barCount = 0;
    for (qsizetype s = 0; s < sets.size(); ++s) {
        const QBarSet *set = sets.at(s);
        SetBars &setBars = bars[size_t(s)];
        setBars.pen = set->pen();
        setBars.brush = set->brush();
        // The second bound keeps c inside above and below, which hold one entry per category.
        for (qsizetype c = 0; c < set->count() && c < categories().size(); ++c) {
            const qreal value = set->at(c);
            // A category is centred on its index in a slot one wide. At width 0.8, category 3
            // spans 2.6 to 3.4; of two sets side by side, the first takes 2.6 to 3.0 and the
            // second 3.0 to 3.4.
            const qreal x = qreal(c) - width / 2;
            QRectF bar;
            if (stacked) {
                qreal &base = value < 0 ? below[c] : above[c];
                bar = QRectF(position(m_bars, x, base + value), position(m_bars, x + width, base));
                base += value;
            } else {
                bar = QRectF(position(m_bars, x + qreal(s) / setCount * width, value),
                             position(m_bars, x + qreal(s + 1) / setCount * width, 0));
            }
            // A negative value ends below its base on screen, so its corners come swapped and the
            // height is negative until normalized.
            setBars.rects.append(bar.normalized());
        }
        barCount += size_t(setBars.rects.size());
    }
    // The callback holds bars by reference, so the groups must be finished before this function
    // returns.
    ChartMarkGroups::paint(painter, chart()->plotArea(), bars.size(), barCount, barsPerGroup,
                           [&](QPainter *groupPainter, std::size_t first, std::size_t last) {
                               for (std::size_t s = first; s < last; ++s) {
                                   groupPainter->setPen(bars[s].pen);
                                   groupPainter->setBrush(bars[s].brush);
                                   groupPainter->drawRects(bars[s].rects.constData(), int(bars[s].rects.size()));
                               }
                           });
}
