/*
 * Decides what a chart run will read, without touching the database. The configuration check comes
 * first, and the plan is then built on the assumption that it passed. The plan sorts slot columns
 * into dimensions and value fields, resolves an aggregation for each value field, and picks the
 * kind of read from the result. The schema decides which filters survive and which columns count
 * as numeric.
 */
#include "services/notebook/ChartRunPlan.h"

#include "services/notebook/ChartBlockError.h"
#include "services/notebook/ChartReads.h"

#include <algorithm>

namespace chart_run {

namespace {

const QString xAxisKey = QStringLiteral("xAxis");
const QString yAxisKey = QStringLiteral("yAxis");
const QString valuesKey = QStringLiteral("values");

bool isValueSlot(const QString &key)
{
    return key == yAxisKey || key == valuesKey;
}

// Without a schema no column is known, so each filter fails this test.
bool isSchemaColumn(const QString &name, const std::optional<DatabaseSchemaResult> &schema)
{
    return schema && DatabaseSchemaInfo::column(name, schema->columns) != nullptr;
}

} // namespace

std::optional<QString> configurationProblem(const std::optional<ChartBlockConfig> &config)
{
    const QString noAxes = ChartBlockError(ChartBlockError::Code::noAxesConfigured).description();
    if (!config)
        return noAxes;
    // Checked before the y-axis, so a configuration lacking both asks for the X-axis first.
    if (config->fields.value(xAxisKey).isEmpty())
        return QStringLiteral("Select an X-axis to render chart");
    if (config->chartType != ChartType::histogram && config->fields.value(yAxisKey).isEmpty())
        return noAxes;
    return std::nullopt;
}

AggregationFunction defaultAggregation(const ChartBlockConfig &config, const QString &column,
                                       const std::optional<DatabaseSchemaResult> &schema)
{
    if (config.chartType == ChartType::pie)
        return AggregationFunction::count;
    // A missing schema or unknown column falls back to count, which does not need numeric values.
    const DatabaseSchemaInfo *info = schema ? DatabaseSchemaInfo::column(column, schema->columns) : nullptr;
    return info && isNumericColumnType(info->dataType) ? AggregationFunction::sum : AggregationFunction::count;
}

AggregationFunction effectiveAggregation(const ChartBlockConfig &config, const QString &slotKey, const QString &column,
                                         const std::optional<DatabaseSchemaResult> &schema)
{
    // The choice is stored per slot and then per column, so one column can be aggregated
    // differently in two slots. A stored none is returned as chosen and does not trigger the
    // default.
    const auto slot = config.fieldAggregations.constFind(slotKey);
    if (slot != config.fieldAggregations.constEnd()) {
        const auto chosen = slot->constFind(column);
        if (chosen != slot->constEnd())
            return *chosen;
    }
    return defaultAggregation(config, column, schema);
}

QStringList slotColumns(const ChartBlockConfig &config, const ChartFieldDefinition &slot)
{
    const QStringList columns = config.fields.value(slot.key);
    // Surplus columns in a single-column slot stay in the configuration but are not read.
    if (slot.cardinality == ChartFieldDefinition::Cardinality::single && columns.size() > 1)
        return {columns.first()};
    return columns;
}

ChartRunPlan plan(const ChartBlockConfig &config, const std::optional<DatabaseSchemaResult> &schema)
{
    ChartRunPlan plan;
    // value(0) gives an empty name on an empty list instead of failing.
    plan.xColumn = config.fields.value(xAxisKey).value(0);
    // A row limit of 500 becomes 200, and a negative one becomes 0.
    plan.rowCap = std::clamp<qint64>(config.rowLimit, 0, ChartRunPlan::maximumRowCap);
    for (const ChartFilterCondition &filter : chart_reads::usableFilters(config.filters))
        if (isSchemaColumn(filter.field, schema))
            plan.filters.append(filter);
    // Covers both reasons for dropping: of four filters, one without a value and one on an unknown
    // column give 2.
    plan.filtersLeftOut = config.filters.size() - plan.filters.size();

    for (const ChartFieldDefinition &slot : fieldDefinitions(config.chartType)) {
        const QStringList columns = slotColumns(config, slot);
        if (!isValueSlot(slot.key)) {
            plan.dimensionColumns.append(columns);
            continue;
        }
        for (const QString &column : columns)
            plan.valueFields.append({column, effectiveAggregation(config, slot.key, column, schema)});
    }

    // Tested first, so a histogram is counted whatever aggregation its value fields carry.
    // Otherwise one aggregated field is enough to make the whole read aggregated, and raw remains
    // when all fields use none or there are no fields.
    if (config.chartType == ChartType::histogram)
        plan.read = ChartRunPlan::Read::histogram;
    else if (std::any_of(plan.valueFields.cbegin(), plan.valueFields.cend(),
                         [](const AggregatedField &field) { return field.function != AggregationFunction::none; }))
        plan.read = ChartRunPlan::Read::aggregated;
    else
        plan.read = ChartRunPlan::Read::raw;
    return plan;
}

} // namespace chart_run
