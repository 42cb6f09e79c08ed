#pragma once

#include "model/JsonCoding.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartFilterCondition.h"
#include "model/notebook/ChartType.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Everything a chart block draws from: the data source, the columns of each slot with their
// aggregations, the filters, the chart type and the row limit. Kept as JSON in configJSON.
struct ChartBlockConfig {
    using ChartType = ::ChartType;
    static constexpr qint64 defaultRowLimit = 500;

    QString connectionKeychainId;
    QString connectionName;
    QString databaseType; // a DatabaseType raw value
    QString databaseName;
    std::optional<QString> schemaName;
    QString tableName; // required even when the data comes from a query block
    QMap<QString, QStringList> fields; // slot key -> column names
    QMap<QString, QMap<QString, AggregationFunction>> fieldAggregations; // slot key -> column -> function
    ChartType chartType = ChartType::groupedColumn;
    qint64 rowLimit = defaultRowLimit;
    QList<ChartFilterCondition> filters;
    std::optional<QString> sourceQueryBlockId; // a query block's id as UUID text

    bool operator==(const ChartBlockConfig &) const = default;

    // Complete enough to run: not a pivot table, an x column, and a y column unless a histogram.
    bool isReadyToRender() const;

    // Sets the column's aggregation in the slot, replacing an earlier one.
    void setAggregation(AggregationFunction aggregation, const QString &slotKey, const QString &column);

    // Writes every key but the two optional ones when they hold none; never the legacy
    // "xAxisColumn" / "yAxisColumn", which are read only when "fields" is missing or null.
    json_coding::Json toJson() const;
    // Throws DecodingError.
    static ChartBlockConfig fromJson(const json_coding::Json &json);
};
