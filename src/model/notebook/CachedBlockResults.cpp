/*
 * Converts the last results of chart and single-value blocks between their live form, a cache
 * struct and JSON text. Chart points enter through fromDataPoints, go out as text through
 * toJsonText, and come back through fromJson and dataPoints. Reading is strict: one bad point
 * fails the whole cache instead of leaving a gap in the plot.
 */
#include "model/notebook/CachedBlockResults.h"

#include "model/notebook/ConfigJSON.h"

using namespace json_coding;

CachedChartData CachedChartData::fromDataPoints(const QList<ChartDataPoint> &dataPoints)
{
    CachedChartData data;
    data.points.reserve(dataPoints.size());
    // The ids of the points are dropped, and note stays unset for the caller to fill in.
    for (const ChartDataPoint &point : dataPoints)
        data.points.append({point.x, point.y, point.series});
    return data;
}

QList<ChartDataPoint> CachedChartData::dataPoints() const
{
    QList<ChartDataPoint> result;
    result.reserve(points.size());
    // Because the ids are new, points from two calls cannot be matched by id, only by position or
    // content.
    for (const Point &point : points)
        result.append({QUuid::createUuid(), point.x, point.y, point.series});
    return result;
}

Json CachedChartData::toJson() const
{
    Json array = Json::array();
    for (const Point &point : points)
        array.push_back({{"x", toStd(point.x)}, {"y", point.y}, {"series", toStd(point.series)}});
    Json json{{"points", array}};
    if (note)
        json["note"] = toStd(*note);
    return json;
}

std::optional<QString> CachedChartData::toJsonText() const
{
    return config_json::write(toJson());
}

CachedChartData CachedChartData::fromJson(const Json &json)
{
    const QStringList path{QStringLiteral("points")};
    const Json &array = requireKey(json, QStringLiteral("points"), {});
    if (!array.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), array, path);
    CachedChartData data;
    for (size_t i = 0; i < array.size(); ++i) {
        // The path goes down with the data: a bad y in the third point is reported at "points",
        // "Index 2", "y".
        const QStringList at = appended(path, QStringLiteral("Index %1").arg(i));
        const Json &point = requireObject(array[i], at);
        data.points.append({decodeString(requireKey(point, QStringLiteral("x"), at), appended(at, QStringLiteral("x"))),
                            decodeDouble(requireKey(point, QStringLiteral("y"), at), appended(at, QStringLiteral("y"))),
                            decodeString(requireKey(point, QStringLiteral("series"), at),
                                         appended(at, QStringLiteral("series")))});
    }
    // The note is optional because toJson leaves the key out when there is none.
    data.note = decodeOptionalString(json, QStringLiteral("note"), {});
    return data;
}

Json CachedSingleValue::toJson() const
{
    // The inner pair starts with a string, so the JSON library builds an object from this list,
    // not an array.
    return {{"value", value}};
}

std::optional<QString> CachedSingleValue::toJsonText() const
{
    return config_json::write(toJson());
}

CachedSingleValue CachedSingleValue::fromJson(const Json &json)
{
    return {decodeDouble(requireKey(json, QStringLiteral("value"), {}), {QStringLiteral("value")})};
}
