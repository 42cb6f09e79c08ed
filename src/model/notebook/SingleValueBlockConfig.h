#pragma once

#include "model/JsonCoding.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartFilterCondition.h"

#include <QList>
#include <QString>

#include <optional>

// A single-value block's figure: one aggregated column of a table, or of a query block's
// output, with filters and a caption. Every key but the four optional ones is required.
struct SingleValueBlockConfig {
    QString connectionKeychainId;
    QString connectionName;
    QString databaseType; // a DatabaseType raw value
    QString databaseName;
    std::optional<QString> schemaName;
    QString tableName;
    std::optional<QString> column; // none until the user picks one
    AggregationFunction aggregation = AggregationFunction::count;
    QList<ChartFilterCondition> filters; // written as [] when empty
    std::optional<QString> label;
    std::optional<QString> sourceQueryBlockId; // a query block's id as UUID text

    bool operator==(const SingleValueBlockConfig &) const = default;

    json_coding::Json toJson() const;
    // Throws DecodingError.
    static SingleValueBlockConfig fromJson(const json_coding::Json &json);
};
