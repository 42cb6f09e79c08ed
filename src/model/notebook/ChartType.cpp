/*
 * Gives each chart type its label and the slots its configuration offers. The slot keys are the
 * ones under which ChartBlockConfig stores its columns, so they are part of the saved data, while
 * the labels are only shown.
 */
#include "model/notebook/ChartType.h"

QString displayName(ChartType type)
{
    switch (type) {
    // These labels are separate from the raw values: this type is stored as "bar".
    case ChartType::groupedColumn: return QStringLiteral("Grouped column");
    case ChartType::stackedColumn: return QStringLiteral("Stacked column");
    case ChartType::hundredPercentStackedColumn: return QStringLiteral("100% Stacked column");
    case ChartType::groupedBar: return QStringLiteral("Grouped bar");
    case ChartType::stackedBar: return QStringLiteral("Stacked bar");
    case ChartType::hundredPercentStackedBar: return QStringLiteral("100% Stacked bar");
    case ChartType::line: return QStringLiteral("Line");
    case ChartType::stackedArea: return QStringLiteral("Stacked area");
    case ChartType::hundredPercentStackedArea: return QStringLiteral("100% Stacked area");
    case ChartType::histogram: return QStringLiteral("Histogram");
    case ChartType::scatter: return QStringLiteral("Scatter");
    case ChartType::pie: return QStringLiteral("Pie");
    case ChartType::pivotTable: return QStringLiteral("Pivot table");
    }
    return {};
}

QList<ChartFieldDefinition> fieldDefinitions(ChartType type)
{
    using C = ChartFieldDefinition::Cardinality;
    constexpr auto all = ChartFieldDefinition::ColumnFilter::all;
    // Shared by the types that label the slot X-axis; it takes one column.
    const ChartFieldDefinition xAxis{QStringLiteral("xAxis"), QStringLiteral("X-axis"), C::single, all};
    switch (type) {
    case ChartType::histogram:
        return {xAxis};
    case ChartType::scatter:
        return {xAxis, {QStringLiteral("yAxis"), QStringLiteral("Y-axis"), C::single, all}};
    // Pie renames the slots but keeps the xAxis and yAxis keys, so columns stored under them still
    // match when the type changes from line to pie.
    case ChartType::pie:
        return {{QStringLiteral("xAxis"), QStringLiteral("Label"), C::single, all},
                {QStringLiteral("yAxis"), QStringLiteral("Size"), C::single, all}};
    // The pivot table shares no key with the other types, so columns chosen for an axis do not
    // fill its slots.
    case ChartType::pivotTable:
        return {{QStringLiteral("rows"), QStringLiteral("Rows"), C::multiple, all},
                {QStringLiteral("columns"), QStringLiteral("Columns"), C::multiple, all},
                {QStringLiteral("values"), QStringLiteral("Values"), C::multiple, all}};
    case ChartType::groupedColumn:
    case ChartType::stackedColumn:
    case ChartType::hundredPercentStackedColumn:
    case ChartType::groupedBar:
    case ChartType::stackedBar:
    case ChartType::hundredPercentStackedBar:
    case ChartType::line:
    case ChartType::stackedArea:
    case ChartType::hundredPercentStackedArea:
        break;
    }
    // Unlike scatter and pie, these types take several y columns.
    return {xAxis, {QStringLiteral("yAxis"), QStringLiteral("Y-axis"), C::multiple, all}};
}
