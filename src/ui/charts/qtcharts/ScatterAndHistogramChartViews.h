#pragma once

#include "ui/charts/qtcharts/CategoryChartView.h"

// Single-colour charts over the category frame: they ignore the series and show no legend.

// A point per data point in its category's band.
class ScatterChartView : public CategoryChartView {
    Q_OBJECT
public:
    using CategoryChartView::CategoryChartView;

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
};

// A bar per category; points of one category stack in it. No binning of its own.
class HistogramChartView : public CategoryChartView {
    Q_OBJECT
public:
    using CategoryChartView::CategoryChartView;

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
    std::pair<double, double> valueRange() const override;
};
