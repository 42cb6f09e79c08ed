#pragma once

#include "model/notebook/ChartType.h"
#include "ui/charts/qtcharts/CategoryChartView.h"

// The two area types. A single series is an accent fill under an accent line; several series
// are zero-filled and stacked here, one on the other, to 100% for the percent type.
class AreaChartView : public CategoryChartView {
    Q_OBJECT
public:
    explicit AreaChartView(ChartType chartType = ChartType::stackedArea, QWidget *parent = nullptr);

    void setChartType(ChartType chartType);
    ChartType chartType() const { return m_chartType; }

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
    std::pair<double, double> valueRange() const override { return stackedValueRange(points()); }
    bool percentAxis() const override { return m_chartType == ChartType::hundredPercentStackedArea; }

private:
    ChartType m_chartType;
};
