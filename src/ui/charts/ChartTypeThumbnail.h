#pragma once

#include "model/notebook/ChartType.h"

#include <QSizeF>
#include <QWidget>

class QPainter;

// A fixed sketch of the chart type in shades of the accent colour, placed at fractions of the
// size so one routine serves the picker's mini icon and its tiles. compact drops the line's
// dots and thins it. Draws y-up from the bottom-left corner of the painter's origin.
void drawChartTypeThumbnail(QPainter &painter, ChartType type, QSizeF size, bool compact, bool dark);

// The 14 x 12 thumbnail inside the picker button.
class ChartTypeMiniIcon : public QWidget {
public:
    explicit ChartTypeMiniIcon(ChartType type, QWidget *parent = nullptr);
    ChartType chartType() const { return m_chartType; }
    void setChartType(ChartType type);
    QSize sizeHint() const override { return {14, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartType m_chartType;
};

// The 60 x 32 thumbnail of a picker tile.
class ChartTypeTileDrawingView : public QWidget {
public:
    explicit ChartTypeTileDrawingView(ChartType type, QWidget *parent = nullptr);
    ChartType chartType() const { return m_chartType; }
    QSize sizeHint() const override { return {60, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartType m_chartType;
};
