/*
 * Draws horizontal bars with Qt Charts next to a column of category names painted by hand. A
 * change of points, type or appearance runs rebuild, which derives the labels, makes a new chart
 * with its axes and bar sets, and swaps it in. From then on the chart's plotAreaChanged signal
 * drives fitBarsToPlot, which repaints the names and resets the bar width. The column reads the
 * plot's place back through plotSpan, so names and bars stay in line.
 */
#include "ui/charts/qtcharts/HorizontalBarChartView.h"

#include "platform/Graphemes.h"
#include "services/notebook/ChartSeries.h"
#include "ui/charts/qtcharts/CategoryChartView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"
#include "ui/kit/SystemColors.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

QFont captionFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

QFont labelFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

} // namespace

// The category names, painted right-aligned in rows that share the plot's height.
class HorizontalBarChartView::LabelColumn : public QWidget {
public:
    explicit LabelColumn(HorizontalBarChartView *owner) : QWidget(owner), m_owner(owner) { }


protected:
    void paintEvent(QPaintEvent *) override
    {
        const QStringList &labels = m_owner->m_labels;
        if (labels.isEmpty())
            return;
        QPainter painter(this);
        painter.setFont(labelFont());
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
        // The rows share the plot's height; before the plot is laid out, the column's less the
        // value labels' room.
        const auto [plotTop, plotBottom] = m_owner->plotSpan();
        const double top = plotBottom > plotTop ? plotTop : 0;
        const double bottom = plotBottom > plotTop ? plotBottom : height() - 20;
        // The labels run top to bottom, the reverse of the axis. With the plot from 10 to 130 and
        // three labels, each row is 40 high and the second spans 50 to 90.
        const double row = (bottom - top) / double(labels.size());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QRectF band(0, top + row * double(i), width(), row);
            painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, labels.at(i));
        }
    }

private:
    HorizontalBarChartView *m_owner;
};

HorizontalBarChartView::HorizontalBarChartView(ChartType chartType, QWidget *parent)
    : QWidget(parent), m_chartType(chartType), m_labelColumn(new LabelColumn(this)), m_chartView(new QChartView(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_labelColumn);
    layout->addWidget(m_chartView, 1);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFrameShape(QFrame::NoFrame);
    m_chartView->setStyleSheet(QStringLiteral("background: transparent"));
    // Needs both children in place, as it sizes the column and sets the chart.
    rebuild();
}

HorizontalBarChartView::~HorizontalBarChartView() = default;

// Defined here because LabelColumn must be complete for its pointer to convert to QWidget.
QWidget *HorizontalBarChartView::labelColumn() const
{
    return m_labelColumn;
}

void HorizontalBarChartView::setPoints(const QList<ChartDataPoint> &points)
{
    m_points = points;
    rebuild();
}

void HorizontalBarChartView::setChartType(ChartType chartType)
{
    if (chartType == m_chartType)
        return;
    m_chartType = chartType;
    rebuild();
}

int HorizontalBarChartView::labelColumnWidth(const QList<ChartDataPoint> &points)
{
    const QStringList categories = orderedCategories(points);
    if (categories.isEmpty())
        return 68;
    qsizetype longest = 0;
    for (const QString &category : categories)
        longest = std::max(longest, graphemeCount(category));
    // The count comes from the full names, not the shortened labels: 5 gives a width of 47, and 16
    // or more give 124.
    return int(std::min<qsizetype>(longest, 16) * 7 + 12);
}

double HorizontalBarChartView::barThickness(const QList<ChartDataPoint> &points, ChartType chartType)
{
    const qsizetype series = orderedSeriesNames(points).size();
    // Only the grouped type thins its bars, since stacked series share one bar.
    return chartType == ChartType::groupedBar && series >= 3 ? 8 : 20;
}

bool HorizontalBarChartView::legendShown() const
{
    return m_chartView->chart() && m_chartView->chart()->legend()->isVisible();
}

bool HorizontalBarChartView::stacks() const
{
    return m_chartType == ChartType::stackedBar || m_chartType == ChartType::hundredPercentStackedBar;
}

QList<ChartDataPoint> HorizontalBarChartView::plottedPoints() const
{
    if (m_chartType == ChartType::hundredPercentStackedBar && orderedSeriesNames(m_points).size() >= 2)
        return percentStackedPoints(m_points);
    return m_points;
}

void HorizontalBarChartView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Skips palette changes that leave the appearance as it was last built, sparing a full
    // rebuild.
    if (event->type() == QEvent::PaletteChange && int(AppearanceService::isDarkFor(this)) != m_builtDark)
        rebuild();
}

void HorizontalBarChartView::rebuild()
{
    const bool dark = AppearanceService::isDarkFor(this);
    m_builtDark = int(dark);
    m_categories = orderedCategories(m_points);
    m_labels.clear();
    for (const QString &category : std::as_const(m_categories))
        m_labels.append(shortenedCategoryLabel(category));
    m_labelColumn->setFixedWidth(labelColumnWidth(m_points));

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setFont(captionFont());
    chart->legend()->setLabelColor(SystemColors::color(SystemColor::secondaryLabel, dark));

    // The category axis places the bands and is never shown. It counts from the bottom, so the
    // categories go in last first and the first one stands on top.
    QStringList bottomUp(m_categories.crbegin(), m_categories.crend());
    auto *categoryAxis = new QBarCategoryAxis;
    // Without points the axis still gets one blank category, matching the single band
    // fitBarsToPlot then assumes.
    categoryAxis->append(bottomUp.isEmpty() ? QStringList{QString()} : bottomUp);
    categoryAxis->setVisible(false);

    const bool percent = m_chartType == ChartType::hundredPercentStackedBar;
    const QList<ChartDataPoint> plotted = plottedPoints();
    const auto [low, high] = percent ? std::pair{0.0, 1.0}
        : stacks()                   ? CategoryChartView::stackedValueRange(plotted)
                                     : CategoryChartView::plainValueRange(plotted);
    const QList<double> ticks = percent ? QList<double>{0, 0.25, 0.5, 0.75, 1} : CategoryChartView::valueTicks(low, high);
    auto *valueAxis = new QCategoryAxis;
    valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    valueAxis->setLabelsFont(captionFont());
    valueAxis->setLabelsColor(SystemColors::color(SystemColor::secondaryLabel, dark));
    valueAxis->setLineVisible(false);
    valueAxis->setGridLineColor(SystemColors::color(SystemColor::separator, dark));
    m_valueLabels.clear();
    const QLocale locale;
    for (const double tick : ticks) {
        const QString label = CategoryChartView::valueText(tick, percent, locale);
        // QCategoryAxis ignores an entry whose label repeats or whose value is not above the last,
        // so the ticks must rise and their labels differ.
        valueAxis->append(label, tick);
        m_valueLabels.append(label);
    }
    valueAxis->setRange(ticks.first(), ticks.last());

    const QStringList names = orderedSeriesNames(m_points);
    const bool several = names.size() > 1;
    // A lone series of a stacked type uses the plain class, as a stack of one looks the same.
    m_bars = several && stacks() ? static_cast<QAbstractBarSeries *>(new QHorizontalStackedBarSeries)
                                 : static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries);
    for (qsizetype s = 0; s < names.size(); ++s) {
        auto *set = new QBarSet(names.at(s));
        const QColor colour = several ? chartSeriesColor(s)
                                      : SystemColors::color(SystemColor::controlAccent, dark);
        set->setColor(colour);
        set->setBorderColor(colour);
        // One slot per category in bottom-up order, 0 where the series has no point. Points of the
        // same series and category add up: 2 and 3 give a bar of 5. With categories A, B and C, a
        // point for A goes to slot 2. The x of a plotted point must be among the categories, since
        // indexOf gives -1 otherwise.
        QList<qreal> values(m_categories.size(), 0);
        for (const ChartDataPoint &point : plotted)
            if (point.series == names.at(s))
                values[bottomUp.indexOf(point.x)] += point.y;
        set->append(values);
        m_bars->append(set);
    }
    // Axes and series must belong to the chart before attachAxis can join them.
    chart->addAxis(valueAxis, Qt::AlignBottom);
    chart->addAxis(categoryAxis, Qt::AlignLeft);
    chart->addSeries(m_bars);
    m_bars->attachAxis(valueAxis);
    m_bars->attachAxis(categoryAxis);
    chart->legend()->setVisible(several);
    connect(chart, &QChart::plotAreaChanged, this, &HorizontalBarChartView::fitBarsToPlot);

    // setChart releases the old chart to the caller, so it is deleted here, once the new one has
    // taken its place and m_bars points to the new series.
    QChart *previous = m_chartView->chart();
    m_chartView->setChart(chart);
    delete previous;
    fitBarsToPlot();
}

std::pair<double, double> HorizontalBarChartView::plotSpan() const
{
    QChart *chart = m_chartView->chart();
    if (!chart)
        return {0, 0};
    const QRectF plot = chart->plotArea();
    // Goes from the scene to the chart view, up to this widget and down into the column, because
    // the column and the chart view are siblings that meet only in this parent.
    const auto inColumn = [this](const QPointF &scenePoint) {
        return m_labelColumn->mapFrom(this, m_chartView->mapTo(this, m_chartView->mapFromScene(scenePoint)));
    };
    return {inColumn(plot.topLeft()).y(), inColumn(plot.bottomLeft()).y()};
}

void HorizontalBarChartView::fitBarsToPlot()
{
    QChart *chart = m_chartView->chart();
    if (!chart || !m_bars)
        return;
    const QRectF plot = chart->plotArea();
    // Comes before the early return below, since the names have to follow the plot even when it
    // has no height.
    m_labelColumn->update();
    const qsizetype bands = std::max<qsizetype>(1, m_categories.size());
    const double band = plot.height() / double(bands);
    // A plot not laid out yet can have no height, and the division below needs a positive band.
    if (band <= 0)
        return;
    // The series' width is the share of a band its bars fill together.
    const bool sideBySide = !stacks() && m_bars->count() > 1;
    const double together = barThickness(m_points, m_chartType) * (sideBySide ? double(m_bars->count()) : 1.0);
    // A plot 300 high with five categories has bands of 60, so three grouped bars of 8 take 24 /
    // 60 = 0.4. When the bands shrink to 20, the cap holds the group at 18 and each bar at 6,
    // which keeps a gap between categories.
    m_bars->setBarWidth(std::min(0.9, together / band));
}
