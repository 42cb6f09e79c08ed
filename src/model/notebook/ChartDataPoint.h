#pragma once

#include <QString>
#include <QUuid>

// One plotted point of a chart block.
struct ChartDataPoint {
    QUuid id = QUuid::createUuid();
    QString x;
    double y = 0;
    QString series;
};
