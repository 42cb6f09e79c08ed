#pragma once

#include "model/JsonCoding.h"
#include "model/notebook/ChartDataPoint.h"

#include <QList>
#include <QString>

#include <optional>

// The last plotted points of a chart block, kept in its cachedResultJSON.
struct CachedChartData {
    struct Point {
        QString x;
        double y = 0;
        QString series;
        bool operator==(const Point &) const = default;
    };

    QList<Point> points; // in plotting order
    // The line naming what the run left out; written only when there is one.
    std::optional<QString> note;

    bool operator==(const CachedChartData &) const = default;

    static CachedChartData fromDataPoints(const QList<ChartDataPoint> &dataPoints);
    // A new random id for every point, each time.
    QList<ChartDataPoint> dataPoints() const;

    json_coding::Json toJson() const;
    // None when a y is a NaN or an infinity, which JSON cannot hold.
    std::optional<QString> toJsonText() const;
    // Throws DecodingError.
    static CachedChartData fromJson(const json_coding::Json &json);
};

// The last figure of a single-value block.
struct CachedSingleValue {
    double value = 0;

    bool operator==(const CachedSingleValue &) const = default;

    json_coding::Json toJson() const;
    // None when the value is a NaN or an infinity.
    std::optional<QString> toJsonText() const;
    // Throws DecodingError.
    static CachedSingleValue fromJson(const json_coding::Json &json);
};
