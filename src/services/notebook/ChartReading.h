#pragma once

#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ChartType.h"

#include <QList>
#include <QString>

// What a screen reader hears of a drawn chart: a name (its title and type) and a description of
// what it shows: the axes, the series, how many points, and the points themselves when there are
// few. A pie tells its slices and their shares instead.
struct ChartReading {
    static constexpr qsizetype pointsReadOut = 12;

    QString name;
    QString description;
};

ChartReading chartReading(const QString &title, ChartType type, const ChartBlockConfig *config,
                          const QList<ChartDataPoint> &points);
