#pragma once

#include "model/SchemaTypes.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ConvexAggregation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one chart run reads, worked out from the configuration and the table's columns alone.
struct ChartRunPlan {
    // How the rows are asked for: counted per x in the database, grouped and aggregated, or raw.
    enum class Read { histogram, aggregated, raw };

    static constexpr qint64 maximumRowCap = 200;

    QString xColumn;
    // The smaller of the row limit and maximumRowCap.
    qint64 rowCap = maximumRowCap;
    // The filters that pass the filter test, in order, and how many did not.
    QList<ChartFilterCondition> filters;
    qsizetype filtersLeftOut = 0;
    // The columns of the slots other than "yAxis" and "values", in the type's slot order.
    QStringList dimensionColumns;
    // The columns of "yAxis" and "values" with their effective aggregation.
    QList<AggregatedField> valueFields;
    Read read = Read::raw;

    bool operator==(const ChartRunPlan &) const = default;
};

namespace chart_run {

// The text a run stops with before reading anything, or none when the axes are set: no
// configuration, no x column, or no y column on a type other than histogram.
std::optional<QString> configurationProblem(const std::optional<ChartBlockConfig> &config);

// The aggregation a column gets in an aggregatable slot when none was chosen: count on a pie,
// sum for a numeric column, count otherwise.
AggregationFunction defaultAggregation(const ChartBlockConfig &config, const QString &column,
                                       const std::optional<DatabaseSchemaResult> &schema);
// The column's stored aggregation in the slot, else its default.
AggregationFunction effectiveAggregation(const ChartBlockConfig &config, const QString &slotKey, const QString &column,
                                         const std::optional<DatabaseSchemaResult> &schema);

// The columns the run reads from a slot: a single-column slot only its first, as the editor shows.
QStringList slotColumns(const ChartBlockConfig &config, const ChartFieldDefinition &slot);

// The plan of a run whose configuration passed configurationProblem. A filter passes when it has
// a field, a value unless it tests for null, and its field is a column of the schema (with no
// schema none passes).
ChartRunPlan plan(const ChartBlockConfig &config, const std::optional<DatabaseSchemaResult> &schema);

} // namespace chart_run
