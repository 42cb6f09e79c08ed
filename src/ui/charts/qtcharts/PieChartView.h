#pragma once

#include "model/notebook/ChartDataPoint.h"

#include <QChartView>
#include <QList>
#include <QStringList>
#include <QWidget>

// A ring of sectors, one per point with a positive value, in palette order, legend below. Points
// with no positive value are left out and counted.
class PieChartView : public QChartView {
    Q_OBJECT
public:
    explicit PieChartView(QWidget *parent = nullptr);

    void setPoints(const QList<ChartDataPoint> &points);
    // The categories drawn, one per sector, and how many points had no positive value.
    QStringList sliceCategories() const { return m_categories; }
    qsizetype leftOutCount() const { return m_leftOut; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    QList<ChartDataPoint> m_points;
    QStringList m_categories;
    qsizetype m_leftOut = 0;
};

// Stands in for the pivot table, which has no drawing yet.
class PivotTablePlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PivotTablePlaceholderView(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    class QLabel *m_symbol;
    class QLabel *m_notice;
};
