/*
 * Builds chart points, table schemas, filters and block configurations from a few arguments,
 * leaving the other fields at their defaults. Points get random ids, so tests compare them through
 * triples, which drop the id.
 */
#pragma once

#include "model/SchemaTypes.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ChartFilterCondition.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <tuple>
#include <utility>

// The pieces chart tests build their cases from.
namespace chart_fixture {

// Two calls with equal arguments give points with different ids.
inline ChartDataPoint point(const QString &x, double y, const QString &series = {})
{
    return ChartDataPoint{QUuid::createUuid(), x, y, series};
}

// A point as (x, y, series), so lists of points compare without their ids.
using Triple = std::tuple<QString, double, QString>;

// Keeps the order and duplicates of the points, so the comparison checks both.
inline QList<Triple> triples(const QList<ChartDataPoint> &points)
{
    QList<Triple> list;
    for (const ChartDataPoint &p : points)
        list.append({p.x, p.y, p.series});
    return list;
}

// The table's schema: (name, data type) per column.
inline DatabaseSchemaResult schemaOf(const QList<std::pair<QString, QString>> &columns,
                                     const QString &table = QStringLiteral("orders"))
{
    DatabaseSchemaResult schema;
    schema.tableName = table;
    for (const auto &[name, type] : columns) {
        DatabaseSchemaInfo info;
        info.columnName = name;
        info.dataType = type;
        schema.columns.append(info);
    }
    // Set from the finished list, so the count agrees with the columns.
    schema.totalCount = schema.columns.size();
    return schema;
}

// The value stays empty for operators that need none.
inline ChartFilterCondition filterOn(const QString &field, ChartFilterOperator filterOperator, const QString &value = {})
{
    ChartFilterCondition filter;
    filter.field = field;
    filter.filterOperator = filterOperator;
    filter.value = value;
    return filter;
}

// An empty map gives a configuration with a chart type and no chosen fields.
inline ChartBlockConfig configOf(ChartType type, const QMap<QString, QStringList> &fields = {})
{
    ChartBlockConfig config;
    config.chartType = type;
    config.fields = fields;
    return config;
}

} // namespace chart_fixture
