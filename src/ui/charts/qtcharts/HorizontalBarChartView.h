#pragma once

#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ChartType.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractBarSeries;
class QChartView;

// The three horizontal bar types. The categories stand in a column of their own left of the plot,
// shortened and right-aligned, one row per bar band, top to bottom in order of first appearance;
// the chart's own category axis is hidden. Values run along the bottom with our ticks (percent for
// the 100% type, on a fixed 0 to 1 axis). One series is drawn in the accent colour; several take
// the palette, side by side (grouped) or end to end (stacked). Bars keep a fixed thickness: 20
// points, or 8 when three or more series stand side by side.
class HorizontalBarChartView : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalBarChartView(ChartType chartType = ChartType::groupedBar, QWidget *parent = nullptr);
    ~HorizontalBarChartView() override;

    void setPoints(const QList<ChartDataPoint> &points);
    const QList<ChartDataPoint> &points() const { return m_points; }
    void setChartType(ChartType chartType);
    ChartType chartType() const { return m_chartType; }

    // min(longest category, 16) x 7 + 12 points; 68 without categories.
    static int labelColumnWidth(const QList<ChartDataPoint> &points);
    // The thickness of one bar in points.
    static double barThickness(const QList<ChartDataPoint> &points, ChartType chartType);

    // What the last build drew, for tests.
    QStringList categoryLabels() const { return m_labels; }
    QStringList valueLabels() const { return m_valueLabels; }
    bool legendShown() const;
    QChartView *chartView() const { return m_chartView; }
    QWidget *labelColumn() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    class LabelColumn;

    bool stacks() const;
    QList<ChartDataPoint> plottedPoints() const;
    void rebuild();
    // The plot's top and bottom in the label column.
    std::pair<double, double> plotSpan() const;
    // Keeps the bars at their thickness as the plot's height changes.
    void fitBarsToPlot();

    ChartType m_chartType;
    QList<ChartDataPoint> m_points;
    QStringList m_categories;
    QStringList m_labels;
    QStringList m_valueLabels;
    LabelColumn *m_labelColumn;
    QChartView *m_chartView;
    QAbstractBarSeries *m_bars = nullptr;
    int m_builtDark = -1;
};
