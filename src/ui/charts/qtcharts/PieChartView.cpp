/*
 * Draws a ring chart with one slice per point of positive, finite value, and a placeholder with a
 * symbol and a notice for pivot tables. The ring is built afresh for new points and for palette
 * changes, since its outline and legend colours are fixed when the chart is made. The placeholder
 * keeps its labels and only colours them again.
 */
#include "ui/charts/qtcharts/PieChartView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/charts/qtcharts/ChartSeriesPalette.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QChart>
#include <QEvent>
#include <QLabel>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>

#include <cmath>

PieChartView::PieChartView(QWidget *parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    rebuild();
}

void PieChartView::setPoints(const QList<ChartDataPoint> &points)
{
    m_points = points;
    rebuild();
}

void PieChartView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void PieChartView::rebuild()
{
    const bool dark = AppearanceService::isDarkFor(this);
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setLabelColor(SystemColors::color(SystemColor::secondaryLabel, dark));
    QFont caption;
    caption.setPixelSize(10);
    chart->legend()->setFont(caption);

    auto *ring = new QPieSeries;
    // Both sizes are shares of the plot area: a hole of 0.28 in a ring of 0.7 is 40% of the ring's
    // diameter.
    ring->setHoleSize(0.4 * 0.7);
    ring->setPieSize(0.7);
    m_categories.clear();
    m_leftOut = 0;
    // The gap between neighbours: each sector outlined in the background colour.
    const QPen gap(SystemColors::color(SystemColor::windowBackground, dark), 1.5);
    for (const ChartDataPoint &point : m_points) {
        // The negated comparison leaves out NaN along with zero and negative values; isfinite then
        // stops infinity.
        if (!(point.y > 0) || !std::isfinite(point.y)) {
            ++m_leftOut;
            continue;
        }
        QPieSlice *slice = ring->append(point.x, point.y);
        // The index counts the slices kept so far, so a skipped point uses up no colour: values 5,
        // 0 and 3 take colours 0 and 1. It must be read before the category is appended below.
        slice->setColor(chartSeriesColor(m_categories.size()));
        slice->setPen(gap);
        m_categories.append(point.x);
    }
    chart->addSeries(ring);
    chart->legend()->setVisible(!m_categories.isEmpty());

    // The view gives up the old chart in setChart, so it is deleted here.
    QChart *previous = this->chart();
    setChart(chart);
    delete previous;
}

PivotTablePlaceholderView::PivotTablePlaceholderView(QWidget *parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_notice(new QLabel(tr("Pivot table coming soon"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);
    layout->addStretch();
    QFont caption = m_notice->font();
    caption.setPixelSize(10);
    m_notice->setFont(caption);
    applyColours();
}

void PivotTablePlaceholderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void PivotTablePlaceholderView::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    // A pixmap does not follow the palette, so it is made again in the new colour.
    m_symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("tablecells"), 22,
                                            SystemColors::color(SystemColor::tertiaryLabel, dark), devicePixelRatioF()));
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, SystemColors::color(SystemColor::secondaryLabel, dark));
    // Set on the label alone, so it sends no further PaletteChange to this widget.
    m_notice->setPalette(palette);
}
