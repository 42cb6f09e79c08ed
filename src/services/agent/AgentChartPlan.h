#pragma once

#include "model/SchemaTypes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The checks of a chart the agent plans: its shape, and its columns against the table's schema.
namespace agent_chart {

using StringMap = QMap<QString, QString>;

// The text entries of a JSON object; anything else reads as none.
StringMap parseStringMap(const QVariant &value);
// The objects of a JSON array with their text entries, leaving out those with none.
QList<StringMap> parseFilterList(const QVariant &value);
std::optional<StringMap> parseFilterEntry(const QVariant &element);

// "schema.table", or the table alone without a schema.
QString qualifiedTableName(const std::optional<QString> &schemaName, const QString &tableName);
// A type or format naming a number, or a column with a numeric precision above 0.
bool isNumericSchemaColumn(const DatabaseSchemaInfo &column);

// The error text of a malformed plan (no x column, no y column, an aggregation of a column not on
// the y axis, a filter without a field); none for a well-formed one.
std::optional<QString> validateChartPlanShape(const QString &xColumn, const QStringList &yColumns,
                                              const StringMap &aggregations, const QList<StringMap> &filters);
// The error text of a plan that names columns the table lacks or sums or averages a column that is
// not a number; none when the schema confirms it.
std::optional<QString> validateAgainstSchema(const QString &qualifiedName, const QList<DatabaseSchemaInfo> &columns,
                                             const QString &xColumn, const QStringList &yColumns,
                                             const StringMap &aggregations, const QList<StringMap> &filters);

} // namespace agent_chart
