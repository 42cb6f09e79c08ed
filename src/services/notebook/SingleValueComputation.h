#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartFilterCondition.h"

#include <QList>
#include <QString>

#include <optional>

// The widget-free arithmetic of a single-value block: which cells count as numbers, how a query
// output's column is reduced to one figure, and which filters go to the database.
namespace single_value {

// The numbers of a column of a result, in row order; cells that hold no number are skipped.
QList<double> numericColumnValues(const QueryResult &result, const QString &column);

// sum and count of nothing are 0; the other reductions of nothing give no figure. count and
// countDistinct count numbers, not rows.
std::optional<double> reduce(const QList<double> &values, AggregationFunction function);

// The filters worth sending: a field the table schema knows and, unless it tests for null, a
// value. Without a table schema none is sent.
QList<ChartFilterCondition> sentFilters(const QList<ChartFilterCondition> &filters,
                                        const std::optional<DatabaseSchemaResult> &tableSchema);

// A schema built from a query output's columns, named after the output.
DatabaseSchemaResult outputSchema(const QueryResult &output, const QString &outputName);

} // namespace single_value
