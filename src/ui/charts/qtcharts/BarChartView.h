#pragma once

#include "model/notebook/ChartType.h"
#include "ui/charts/qtcharts/CategoryChartView.h"

#include <QAbstractBarSeries>
#include <QPointer>

// The three column types: one accent-coloured column per category for a single series; several
// series side by side (grouped) or end to end (stacked, or stacked to 100% on a fixed 0 to 1 axis).
class BarChartView : public CategoryChartView {
    Q_OBJECT
public:
    explicit BarChartView(ChartType chartType = ChartType::groupedColumn, QWidget *parent = nullptr);

    void setChartType(ChartType chartType);
    ChartType chartType() const { return m_chartType; }

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
    void paintMarks(QPainter *painter) override;
    std::pair<double, double> valueRange() const override;
    bool percentAxis() const override { return m_chartType == ChartType::hundredPercentStackedColumn; }

private:
    bool stacks() const;
    QList<ChartDataPoint> plottedPoints() const;

    ChartType m_chartType;
    QPointer<QAbstractBarSeries> m_bars;
};
