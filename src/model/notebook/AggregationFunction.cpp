/*
 * Supplies the labels and SQL text of the aggregation functions and decides which of them a column
 * is offered. The choice rests on the column's type name, tested by substring, and for the
 * remaining types on the chart type. SQL is built from a column name that is quoted first for the
 * database's dialect.
 */
#include "model/notebook/AggregationFunction.h"

#include "model/notebook/ChartSQL.h"

QString displayName(AggregationFunction function)
{
    // With no default case, a compiler that checks enum switches can point out a new function that
    // has no label yet.
    switch (function) {
    case AggregationFunction::sum: return QStringLiteral("Sum");
    case AggregationFunction::average: return QStringLiteral("Average");
    case AggregationFunction::count: return QStringLiteral("Count");
    case AggregationFunction::countDistinct: return QStringLiteral("Count distinct");
    case AggregationFunction::min: return QStringLiteral("Min");
    case AggregationFunction::max: return QStringLiteral("Max");
    case AggregationFunction::none: return QStringLiteral("No aggregation");
    }
    return {};
}

QString sqlExpression(AggregationFunction function, const QString &column, DatabaseType databaseType)
{
    // This has to come before the quoting, which would turn the star into the name of a column.
    // Only count treats it specially; for the other functions "*" is quoted like a name.
    if (function == AggregationFunction::count && column == u"*")
        return QStringLiteral("COUNT(*)");
    const QString quoted = chart_sql::quoteIdentifier(column, chart_sql::dialectFor(databaseType));
    switch (function) {
    case AggregationFunction::sum: return QStringLiteral("SUM(") + quoted + QLatin1Char(')');
    case AggregationFunction::average: return QStringLiteral("AVG(") + quoted + QLatin1Char(')');
    case AggregationFunction::count: return QStringLiteral("COUNT(") + quoted + QLatin1Char(')');
    case AggregationFunction::countDistinct: return QStringLiteral("COUNT(DISTINCT ") + quoted + QLatin1Char(')');
    case AggregationFunction::min: return QStringLiteral("MIN(") + quoted + QLatin1Char(')');
    case AggregationFunction::max: return QStringLiteral("MAX(") + quoted + QLatin1Char(')');
    // No aggregation leaves the switch and yields the bare quoted column.
    case AggregationFunction::none: break;
    }
    return quoted;
}

QList<AggregationFunction> availableAggregations(const QString &dataType, ChartType chartType)
{
    using A = AggregationFunction;
    // The numeric test goes first, so a type name that matches both tests gets the numeric list.
    if (isNumericColumnType(dataType))
        return {A::sum, A::average, A::count, A::countDistinct, A::min, A::max, A::none};
    if (isDateColumnType(dataType))
        return {A::count, A::countDistinct, A::min, A::max, A::none};
    // Reached only for types that are neither numeric nor date, so a pie chart over a numeric
    // column still offers average, min and max.
    if (chartType == ChartType::pie)
        return {A::sum, A::count, A::countDistinct, A::none};
    return {A::count, A::countDistinct, A::none};
}

bool isNumericColumnType(const QString &dataType)
{
    const QString name = dataType.toLower();
    for (const char *word : {"int", "float", "double", "decimal", "numeric", "real", "number", "serial", "money"})
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

bool isDateColumnType(const QString &dataType)
{
    const QString name = dataType.toLower();
    // "TIMESTAMP" is lower-cased and matches through "time", and "datetime" matches either word.
    return name.contains(u"date") || name.contains(u"time");
}
