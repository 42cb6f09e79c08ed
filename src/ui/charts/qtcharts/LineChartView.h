#pragma once

#include "ui/charts/qtcharts/CategoryChartView.h"
#include "ui/charts/qtcharts/ChartDotStamps.h"

#include <QLineSeries>
#include <QPointer>

#include <vector>

// One straight line with point symbols per series; a single series in the accent colour, several
// in the series palette with a legend.
class LineChartView : public CategoryChartView {
    Q_OBJECT
public:
    using CategoryChartView::CategoryChartView;

protected:
    void addMarks(QChart *chart, QCategoryAxis *xAxis, QCategoryAxis *yAxis) override;
    void paintMarks(QPainter *painter) override;

private:
    // Each line with its values (x the category's index) and the dots of its colour.
    struct PaintedLine {
        QPointer<QLineSeries> series;
        QList<QPointF> values;
        ChartDotStamps dots;
    };
    std::vector<PaintedLine> m_lines;
};
