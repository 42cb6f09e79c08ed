/*
 * Reduces one column of a query result to a single figure, and prepares the filters and the schema
 * that go with such a figure. numericColumnValues yields the kind of list reduce takes, so cells
 * without a number are gone before the arithmetic starts. The functions share no state and work on
 * their arguments alone.
 */
#include "services/notebook/SingleValueComputation.h"

#include "services/notebook/ChartReads.h"

#include <QSet>

namespace single_value {

QList<double> numericColumnValues(const QueryResult &result, const QString &column)
{
    QList<double> values;
    const qsizetype index = result.storedColumnIndex(column);
    // An unknown column gives the same empty list as a column without numbers, which reduce turns
    // into 0 for sum and no figure for min.
    if (index < 0)
        return values;
    for (qint64 row = 0; row < result.rowCount(); ++row) {
        const std::optional<DatabaseValue> value = result.value(row, index);
        if (const std::optional<double> number = value ? value->doubleValue() : std::nullopt)
            values.append(*number);
    }
    return values;
}

std::optional<double> reduce(const QList<double> &values, AggregationFunction function)
{
    switch (function) {
    case AggregationFunction::sum: {
        double sum = 0;
        for (const double value : values)
            sum += value;
        return sum;
    }
    case AggregationFunction::count: return double(values.size());
    case AggregationFunction::countDistinct: return double(QSet<double>(values.begin(), values.end()).size());
    case AggregationFunction::average: {
        if (values.isEmpty())
            return std::nullopt;
        double sum = 0;
        for (const double value : values)
            sum += value;
        // Cells without a number don't weigh on the average: 10, an empty cell and 20 arrive as
        // two values and give 30 / 2 = 15.
        return sum / double(values.size());
    }
    case AggregationFunction::min:
    case AggregationFunction::max: {
        std::optional<double> extreme;
        for (const double value : values) {
            // Strict comparisons keep the first of equal values.
            if (!extreme || (function == AggregationFunction::min ? value < *extreme : value > *extreme))
                extreme = value;
        }
        return extreme;
    }
    // The first number, not the first row: a cell without a number followed by 7 and 9 gives 7.
    case AggregationFunction::none: return values.isEmpty() ? std::nullopt : std::optional<double>(values.first());
    }
    return std::nullopt;
}

QList<ChartFilterCondition> sentFilters(const QList<ChartFilterCondition> &filters,
                                        const std::optional<DatabaseSchemaResult> &tableSchema)
{
    QList<ChartFilterCondition> sent;
    if (!tableSchema)
        return sent;
    for (const ChartFilterCondition &filter : chart_reads::usableFilters(filters)) {
        for (const DatabaseSchemaInfo &column : tableSchema->columns) {
            if (column.columnName == filter.field) {
                sent.append(filter);
                // Stopping at the first match sends a filter once even if the schema lists the
                // column name twice.
                break;
            }
        }
    }
    return sent;
}

DatabaseSchemaResult outputSchema(const QueryResult &output, const QString &outputName)
{
    DatabaseSchemaResult schema;
    schema.tableName = outputName;
    for (const QueryColumnInfo &column : output.columns()) {
        DatabaseSchemaInfo info;
        info.columnName = column.name;
        info.dataType = column.dataType;
        // A column without its own format falls back to its data type.
        info.formatType = column.format.value_or(column.dataType);
        schema.columns.append(info);
    }
    schema.totalCount = schema.columns.size();
    return schema;
}

} // namespace single_value
