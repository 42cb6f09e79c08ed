#pragma once

#include "model/JsonCoding.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartFilterCondition.h"

#include <QList>
#include <QString>

#include <optional>

// The pieces the chart, query and single-value configurations code alike.
namespace block_config_coding {

// The four connection strings and the optional schema name.
void writeConnection(json_coding::Json &json, const QString &keychainId, const QString &connectionName,
                     const QString &databaseType, const QString &databaseName,
                     const std::optional<QString> &schemaName);
void readConnection(const json_coding::Json &json, QString &keychainId, QString &connectionName,
                    QString &databaseType, QString &databaseName, std::optional<QString> &schemaName);

// A string under key of a top-level object; missing, null or not a string throws.
QString requiredString(const json_coding::Json &json, const QString &key);

json_coding::Json writeFilters(const QList<ChartFilterCondition> &filters);
QList<ChartFilterCondition> readFilters(const json_coding::Json &json, const QStringList &path);
AggregationFunction readAggregation(const json_coding::Json &json, const QStringList &path);

} // namespace block_config_coding
