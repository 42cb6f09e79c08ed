/*
 * Turns the loosely typed arguments of a chart plan into string maps and checks the plan in two
 * stages. validateChartPlanShape needs only the plan itself; validateAgainstSchema also needs the
 * table's columns and relies on the shape check having passed first. Both return an error text
 * that names the offending columns where it can, or nullopt when the plan holds. Nothing here
 * keeps state, and unreadable input is dropped while parsing, so it surfaces later as an empty or
 * absent value.
 */
#include "services/agent/AgentChartPlan.h"

#include <algorithm>

namespace agent_chart {

StringMap parseStringMap(const QVariant &value)
{
    StringMap out;
    if (value.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariantMap members = value.toMap();
    // Members that are not strings are skipped without an error: {"field": "age", "value": 30}
    // yields only field.
    for (auto member = members.cbegin(); member != members.cend(); ++member)
        if (member->typeId() == QMetaType::QString)
            out.insert(member.key(), member->toString());
    return out;
}

std::optional<StringMap> parseFilterEntry(const QVariant &element)
{
    if (element.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    StringMap entry = parseStringMap(element);
    // An object without any text member counts as no filter. {"value": "30"} still passes, and
    // validateChartPlanShape then rejects it for its absent field.
    if (entry.isEmpty())
        return std::nullopt;
    return entry;
}

QList<StringMap> parseFilterList(const QVariant &value)
{
    QList<StringMap> out;
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &element : value.toList())
        if (std::optional<StringMap> entry = parseFilterEntry(element))
            out.append(*entry);
    return out;
}

QString qualifiedTableName(const std::optional<QString> &schemaName, const QString &tableName)
{
    return schemaName && !schemaName->isEmpty() ? *schemaName + QLatin1Char('.') + tableName : tableName;
}

bool isNumericSchemaColumn(const DatabaseSchemaInfo &column)
{
    // Matched anywhere in the lowercased type, so "int" also covers int4 and INT8.
    static const char *const numericWords[] = {"int",    "integer", "bigint", "smallint", "decimal", "numeric",
                                               "number", "double",  "float",  "real",     "money"};
    const QString dataType = column.dataType.toLower();
    const QString formatType = column.formatType.toLower();
    for (const char *word : numericWords)
        if (dataType.contains(QLatin1String(word)) || formatType.contains(QLatin1String(word)))
            return true;
    // The drivers write 0 where the catalog has no precision.
    return column.numericPrecision.value_or(0) > 0;
}

std::optional<QString> validateChartPlanShape(const QString &xColumn, const QStringList &yColumns,
                                              const StringMap &aggregations, const QList<StringMap> &filters)
{
    if (xColumn.isEmpty())
        return QStringLiteral("Error: x_axis_column is required.");
    if (yColumns.isEmpty())
        return QStringLiteral("Error: y_axis_columns must contain at least one column.");
    // Names compare case-sensitively: with y columns ["total"], an aggregation of "Total" is a
    // stray.
    QStringList strays;
    for (auto aggregation = aggregations.cbegin(); aggregation != aggregations.cend(); ++aggregation)
        if (!yColumns.contains(aggregation.key()))
            strays.append(aggregation.key());
    if (!strays.isEmpty()) {
        strays.sort();
        return QStringLiteral("Error: aggregations may only reference columns from y_axis_columns. Invalid keys: ")
            + strays.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    // value() gives an empty string for an absent key, so a filter without a field and one with an
    // empty field both fail here.
    for (const StringMap &filter : filters)
        if (filter.value(QStringLiteral("field")).isEmpty())
            return QStringLiteral("Error: Every chart filter must include a non-empty field name.");
    return std::nullopt;
}

std::optional<QString> validateAgainstSchema(const QString &qualifiedName, const QList<DatabaseSchemaInfo> &columns,
                                             const QString &xColumn, const QStringList &yColumns,
                                             const StringMap &aggregations, const QList<StringMap> &filters)
{
    QStringList valid;
    for (const DatabaseSchemaInfo &column : columns)
        valid.append(column.columnName);
    // Aggregation keys are not collected, since the shape check has already confined them to the y
    // columns.
    QStringList named{xColumn};
    named += yColumns;
    for (const StringMap &filter : filters)
        if (filter.contains(QStringLiteral("field")))
            named.append(filter.value(QStringLiteral("field")));
    QStringList missing;
    // Each unknown name is reported once: x "day" with y ["day", "total"] lists "day" a single
    // time.
    for (const QString &name : named)
        if (!valid.contains(name) && !missing.contains(name))
            missing.append(name);
    if (!missing.isEmpty()) {
        missing.sort();
        return QStringLiteral("Error: Invalid chart field plan for ") + qualifiedName
            + QStringLiteral(". These columns do not exist: ") + missing.join(QStringLiteral(", "))
            + QStringLiteral(".\nValid columns: ") + valid.join(QStringLiteral(", "))
            + QStringLiteral(".\nIf the requested metric lives in another table, inspect that table or create a query "
                             "block and chart its output instead of inventing a column.");
    }
    QStringList badMeasures;
    for (auto aggregation = aggregations.cbegin(); aggregation != aggregations.cend(); ++aggregation) {
        // Any other aggregation, such as a count, is accepted whatever the column's type.
        if (aggregation.value() != QLatin1String("sum") && aggregation.value() != QLatin1String("average"))
            continue;
        const auto column = std::find_if(columns.cbegin(), columns.cend(), [&](const DatabaseSchemaInfo &info) {
            return info.columnName == aggregation.key();
        });
        // Reached only when an aggregation names a column outside the y axis, that is, when the
        // shape check was not run before. It also keeps the next branch from dereferencing the end
        // iterator.
        if (column == columns.cend())
            badMeasures.append(aggregation.key());
        else if (!isNumericSchemaColumn(*column))
            badMeasures.append(aggregation.key() + QStringLiteral(" (") + column->dataType + QLatin1Char(')'));
    }
    if (!badMeasures.isEmpty())
        return QStringLiteral("Error: sum and average require numeric columns. Invalid measure columns: ")
            + badMeasures.join(QStringLiteral(", ")) + QLatin1Char('.');
    return std::nullopt;
}

} // namespace agent_chart
