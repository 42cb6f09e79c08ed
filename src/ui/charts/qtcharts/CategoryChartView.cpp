/*
 * Holds the points and builds a complete new Qt chart when the points, the colour scheme or the
 * label stride change. rebuild sets the categories, makes both axes, hands them to the subclass's
 * addMarks, then swaps the chart in and deletes the old one. Subclasses steer it through
 * percentAxis, valueRange and addMarks, and can draw marks themselves in paintMarks. A series
 * pointer kept from one build is dead after the next.
 */
#include "ui/charts/qtcharts/CategoryChartView.h"

#include "services/notebook/ChartSeries.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont captionFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

} // namespace

// No chart is built here: a virtual call from a base constructor would not reach the subclass's
// addMarks.
CategoryChartView::CategoryChartView(QWidget *parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
}

void CategoryChartView::setPoints(const QList<ChartDataPoint> &points)
{
    m_points = points;
    rebuild();
}

bool CategoryChartView::legendShown() const
{
    return chart() && chart()->legend()->isVisible();
}

bool CategoryChartView::isDark() const
{
    return AppearanceService::isDarkFor(this);
}

QColor CategoryChartView::accentColor() const
{
    return SystemColors::color(SystemColor::controlAccent, isDark());
}

std::pair<double, double> CategoryChartView::valueRange() const
{
    return plainValueRange(m_points);
}

// Both ends start at zero, so the baseline is in the range: 5 and 8 give 0 to 8, -3 and -1 give -3
// to 0.
std::pair<double, double> CategoryChartView::plainValueRange(const QList<ChartDataPoint> &points)
{
    double low = 0, high = 0;
    for (const ChartDataPoint &point : points) {
        low = std::min(low, point.y);
        high = std::max(high, point.y);
    }
    return {low, high};
}

// Sums each category with positive and negative values apart: 3, -2 and 4 give -2 to 7. No points
// give 0 to 0, which valueTicks widens.
std::pair<double, double> CategoryChartView::stackedValueRange(const QList<ChartDataPoint> &points)
{
    QHash<QString, double> highs, lows;
    for (const ChartDataPoint &point : points)
        (point.y < 0 ? lows : highs)[point.x] += point.y;
    double low = 0, high = 0;
    for (const double value : std::as_const(highs))
        high = std::max(high, value);
    for (const double value : std::as_const(lows))
        low = std::min(low, value);
    return {low, high};
}

// Takes the first round step that is at least the range divided by wanted. For 0 to 87 and wanted
// 4, rough is 21.75 and magnitude 10, so factor 2.5 gives a step of 25 and ticks 0, 25, 50, 75 and
// 100.
QList<double> CategoryChartView::valueTicks(double low, double high, int wanted)
{
    // A range of no length would have no usable logarithm below, so it is made 1 long.
    if (!(high > low))
        high = low + 1;
    const double rough = (high - low) / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    QList<double> ticks;
    // Starts at or below low and goes on until high is covered; 0.999 instead of a whole step
    // keeps rounding from adding one tick more. A sum that misses zero by rounding becomes a plain
    // 0 for its label.
    for (double tick = std::floor(low / step) * step; tick < high + step * 0.999; tick += step)
        ticks.append(std::abs(tick) < step * 1e-9 ? 0 : tick);
    return ticks;
}

QString CategoryChartView::valueText(double value, bool percent, const QLocale &locale)
{
    if (percent)
        return locale.toString(value * 100, 'g', 3) + locale.percent();
    const struct {
        double scale;
        const char *suffix;
    } units[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    // Largest unit first, so the first match is the one wanted: 1500000 gives 1.5M and 1234 gives
    // 1.23K with an English locale, while 999 falls through.
    for (const auto &unit : units)
        if (std::abs(value) >= unit.scale)
            return locale.toString(value / unit.scale, 'g', 3) + QLatin1String(unit.suffix);
    return locale.toString(value, 'g', 4);
}

// Hiding a series hides its legend markers too, so they are shown again afterwards. The series
// must already be in the chart to have any.
void CategoryChartView::paintSeriesHere(QChart *chart, QAbstractSeries *series)
{
    series->setVisible(false);
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(true);
}

QRectF CategoryChartView::marksClip() const
{
    // Half a pixel more where the plot area's edges fall between pixels, never past them.
    const QRectF area = chart()->plotArea();
    const qreal left = area.x() - std::floor(area.x());
    const qreal top = area.y() - std::floor(area.y());
    const qreal right = (area.width() + 0.5) - std::floor(area.width() + 0.5);
    const qreal bottom = (area.height() + 0.5) - std::floor(area.height() + 0.5);
    return area.adjusted(-left, -top, std::max(left, right), std::max(top, bottom));
}

// Maps through the view's current chart, so it serves painting; during addMarks the new chart is
// not yet set.
QPointF CategoryChartView::position(QAbstractSeries *series, qreal x, qreal y) const
{
    return chart()->mapToPosition(QPointF(x, y), series);
}

void CategoryChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    if (!chart())
        return;
    painter->save();
    paintMarks(painter);
    painter->restore();
}

void CategoryChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The chart lays itself out again; only a new label stride needs another build.
    if (xAxisLabelStride(m_points, double(width())) != m_builtStride)
        rebuild();
}

void CategoryChartView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && int(isDark()) != m_builtDark)
        rebuild();
}

void CategoryChartView::rebuild()
{
    m_builtDark = int(isDark());
    const bool dark = isDark();
    m_categories = orderedCategories(m_points);

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setVisible(false);
    chart->legend()->setLabelColor(SystemColors::color(SystemColor::secondaryLabel, dark));
    chart->legend()->setFont(captionFont());

    const QColor labelColour = SystemColors::color(SystemColor::secondaryLabel, dark);
    auto *xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    xAxis->setLabelsFont(captionFont());
    xAxis->setLabelsColor(labelColour);
    // Leaves half a slot on both sides: five categories span -0.5 to 4.5. The minimum of 1 gives
    // an empty chart -0.5 to 0.5 rather than a range of no width.
    xAxis->setRange(-0.5, std::max<qsizetype>(1, m_categories.size()) - 0.5);
    // Labels where a category's first point falls on the stride.
    m_keptLabels.clear();
    const qsizetype stride = xAxisLabelStride(m_points, double(width()));
    m_builtStride = stride;
    QSet<QString> seen;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const QString &x = m_points.at(i).x;
        if (seen.contains(x))
            continue;
        seen.insert(x);
        // i counts points, not categories. With stride 3 and points a, a, b, c the first ones fall
        // at 0, 2 and 3, so a and c get labels and b gets none.
        if (i % stride == 0) {
            const QString label = shortenedCategoryLabel(x);
            // The axis keys its labels by text: a repeated shortened text gets an invisible twin.
            QString key = label;
            while (xAxis->categoriesLabels().contains(key))
                key += QChar(0x200B);
            xAxis->append(key, double(m_categories.indexOf(x)));
            m_keptLabels.append(label);
        }
    }

    auto *yAxis = new QCategoryAxis;
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    yAxis->setLabelsFont(captionFont());
    yAxis->setLabelsColor(labelColour);
    yAxis->setLineVisible(false);
    yAxis->setGridLineColor(SystemColors::color(SystemColor::separator, dark));
    const bool percent = percentAxis();
    const auto [low, high] = percent ? std::pair{0.0, 1.0} : valueRange();
    const QList<double> ticks = percent ? QList<double>{0, 0.25, 0.5, 0.75, 1} : valueTicks(low, high);
    m_valueLabels.clear();
    const QLocale locale;
    for (const double tick : ticks) {
        const QString text = valueText(tick, percent, locale);
        yAxis->append(text, tick);
        m_valueLabels.append(text);
    }
    yAxis->setRange(ticks.first(), ticks.last());

    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Both axes have to be in the chart by now, as a series can attach only to axes of its own
    // chart.
    addMarks(chart, xAxis, yAxis);

    // setChart leaves the old chart to the caller. Deleting it after the swap keeps the view from
    // pointing at a destroyed chart.
    QChart *previous = this->chart();
    setChart(chart);
    delete previous;
}
