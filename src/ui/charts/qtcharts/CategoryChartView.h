#pragma once

#include "model/notebook/ChartDataPoint.h"

#include <QChartView>
#include <QList>
#include <QStringList>

class QAbstractSeries;
class QCategoryAxis;
class QChart;

// The frame the column, line, scatter and histogram charts share: categories along the bottom, labelled
// only where the label stride keeps them, and a value axis of our own ticks on the left with grid
// lines and compact numbers in the current locale. The chart is built again only when the
// points, the appearance or, through the width, the label stride change.
class CategoryChartView : public QChartView {
    Q_OBJECT
public:
    explicit CategoryChartView(QWidget *parent = nullptr);

    void setPoints(const QList<ChartDataPoint> &points);
    const QList<ChartDataPoint> &points() const { return m_points; }

    // What the last build drew, for tests and for the note under the chart.
    QStringList keptCategoryLabels() const { return m_keptLabels; }
    QStringList valueLabels() const { return m_valueLabels; }
    bool legendShown() const;

    // The lowest and highest value, zero included.
    static std::pair<double, double> plainValueRange(const QList<ChartDataPoint> &points);
    // The range of stacks: each category's positive and negative values summed apart.
    static std::pair<double, double> stackedValueRange(const QList<ChartDataPoint> &points);
    // Nice round ticks from the lowest to the highest value (zero included).
    static QList<double> valueTicks(double low, double high, int wanted = 5);
    // 1.2K, 3.4M in the locale; a percentage for fractions of one when percent is set.
    static QString valueText(double value, bool percent, const QLocale &locale);

protected:
    // Adds the marks for the points, on x = the index of the point's category.
    virtual void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) = 0;
    // The range the value axis must cover.
    virtual std::pair<double, double> valueRange() const;
    // A fixed 0 to 1 value axis labelled in percent.
    virtual bool percentAxis() const { return false; }
    bool isDark() const;
    QColor accentColor() const;
    const QStringList &categories() const { return m_categories; }

    // Marks the view paints itself, in the chart's coordinates over the grid lines: with thousands
    // of marks the chart's own items (one per bar, a shape stroked per line) cost more than the
    // marks. The series of such marks stay in the chart for the legend and the axes.
    virtual void paintMarks(QPainter *painter) { Q_UNUSED(painter) }
    // Leaves a series' marks to paintMarks: hidden from the chart's drawing, its legend entries shown.
    static void paintSeriesHere(QChart *chart, QAbstractSeries *series);
    // The plot area widened by what keeps marks on its edges whole, as the chart clips its lines.
    QRectF marksClip() const;
    // Where a value lands in the view, for the x of a category's index and a y on the value axis.
    QPointF position(QAbstractSeries *series, qreal x, qreal y) const;

    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

    void rebuild();

private:
    QList<ChartDataPoint> m_points;
    QStringList m_categories;
    QStringList m_keptLabels;
    QStringList m_valueLabels;
    qsizetype m_builtStride = 0;
    int m_builtDark = -1;
};
