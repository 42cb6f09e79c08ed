#pragma once

#include "ui/charts/qtcharts/CategoryChartView.h"
#include "ui/charts/qtcharts/ChartDotStamps.h"

#include <QLineSeries>
#include <QPen>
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
    // Each line with its values (x the category's index), the dots of its colour, and its pen and
    // where the values land in this frame.
    struct PaintedLine {
        QPointer<QLineSeries> series;
        QList<QPointF> values;
        ChartDotStamps dots;
        QPen pen;
        QList<QPointF> at;
    };
    // Draws the lines from first to last, in order, each with its dots over it.
    void paintLines(QPainter *painter, size_t first, size_t last);

    std::vector<PaintedLine> m_lines;
};
