#pragma once

#include "ui/charts/CategoryChartView.h"

// One straight line with point symbols per series; a single series in the accent colour, several
// in the series palette with a legend.
class LineChartView : public CategoryChartView {
    Q_OBJECT
public:
    using CategoryChartView::CategoryChartView;

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
};
