/*
 * Stores a chart block's settings as JSON, reads them back and tells whether enough columns are
 * chosen to draw the chart. Columns are kept in lists under slot names such as "xAxis", and
 * aggregations under a slot and then a column. The connection, filters and aggregation names go
 * through the coding helpers shared with other blocks. Reading accepts two forms of the column
 * choice, a "fields" object or a single column per axis, while writing produces only the first.
 */
#include "model/notebook/ChartBlockConfig.h"

#include "model/notebook/BlockConfigCoding.h"

using namespace json_coding;

bool ChartBlockConfig::isReadyToRender() const
{
    // A pivot table is never ready by this test, whatever its fields hold. A slot that is absent
    // gives an empty list, so it counts the same as a slot with no columns.
    if (chartType == ChartType::pivotTable || fields.value(QStringLiteral("xAxis")).isEmpty())
        return false;
    // A histogram needs only the X column; the other chart types need a Y column too.
    return chartType == ChartType::histogram || !fields.value(QStringLiteral("yAxis")).isEmpty();
}

void ChartBlockConfig::setAggregation(AggregationFunction aggregation, const QString &slotKey, const QString &column)
{
    // The slot's map is created on first use. Setting sum and then max for the same column leaves
    // max.
    fieldAggregations[slotKey].insert(column, aggregation);
}

Json ChartBlockConfig::toJson() const
{
    Json json = Json::object();
    block_config_coding::writeConnection(json, connectionKeychainId, connectionName, databaseType, databaseName,
                                         schemaName);
    json["tableName"] = toStd(tableName);
    // Written even when no column is chosen, so that fromJson finds "fields" and does not turn to
    // the single-column keys.
    Json fieldsJson = Json::object();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        Json columns = Json::array();
        for (const QString &column : it.value())
            columns.push_back(toStd(column));
        fieldsJson[toStd(it.key())] = columns;
    }
    json["fields"] = fieldsJson;
    Json aggregations = Json::object();
    // Nested by slot and then column, for example "yAxis" holding "price" with the value "sum".
    for (auto slot = fieldAggregations.cbegin(); slot != fieldAggregations.cend(); ++slot) {
        Json columns = Json::object();
        for (auto it = slot.value().cbegin(); it != slot.value().cend(); ++it)
            columns[toStd(it.key())] = toStd(rawValue(it.value()));
        aggregations[toStd(slot.key())] = columns;
    }
    json["fieldAggregations"] = aggregations;
    json["chartType"] = toStd(rawValue(chartType));
    json["rowLimit"] = rowLimit;
    json["filters"] = block_config_coding::writeFilters(filters);
    if (sourceQueryBlockId)
        json["sourceQueryBlockId"] = toStd(*sourceQueryBlockId);
    return json;
}

namespace {

// Present and not null.
const Json *valueOf(const Json &object, const char *key)
{
    // Treating null like a missing key lets the caller keep its default in both cases. The pointer
    // refers into the object passed in, so it is valid only while that object lives unchanged.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

ChartBlockConfig ChartBlockConfig::fromJson(const Json &json)
{
    using namespace block_config_coding;
    requireObject(json, {});
    // Starts from the member defaults, which stay for each optional key that is absent. As this is
    // a local object, a throw further down leaves no half-read configuration behind.
    ChartBlockConfig config;
    readConnection(json, config.connectionKeychainId, config.connectionName, config.databaseType,
                   config.databaseName, config.schemaName);
    config.tableName = requiredString(json, QStringLiteral("tableName"));
    if (const Json *chartType = valueOf(json, "chartType")) {
        const QString text = decodeString(*chartType, {QStringLiteral("chartType")});
        const auto type = fromRawValue<ChartType>(text);
        // Only a missing or null type keeps the default; text that names no chart type throws.
        if (!type)
            throwDataCorrupted(QStringLiteral("Cannot initialize ChartType from invalid String value %1").arg(text),
                               {QStringLiteral("chartType")});
        config.chartType = *type;
    }
    if (const Json *rowLimit = valueOf(json, "rowLimit"))
        config.rowLimit = decodeInt64(*rowLimit, {QStringLiteral("rowLimit")});
    if (const Json *filters = valueOf(json, "filters"))
        config.filters = readFilters(*filters, {QStringLiteral("filters")});
    if (const Json *aggregations = valueOf(json, "fieldAggregations")) {
        const QStringList path{QStringLiteral("fieldAggregations")};
        for (const auto &[slot, columns] : requireObject(*aggregations, path).items()) {
            const QStringList slotPath = appended(path, toQString(slot));
            // The slot's entry is made inside this loop, so a slot with an empty object leaves no
            // entry in fieldAggregations. A bad function name is reported with its slot and column
            // in the path.
            for (const auto &[column, function] : requireObject(columns, slotPath).items())
                config.fieldAggregations[toQString(slot)].insert(
                    toQString(column), readAggregation(function, appended(slotPath, toQString(column))));
        }
    }
    config.sourceQueryBlockId = decodeOptionalString(json, QStringLiteral("sourceQueryBlockId"), {});
    // A "fields" object that is present but empty still counts, and the single-column keys are
    // then ignored. A null one leads to the else branch.
    if (const Json *fields = valueOf(json, "fields")) {
        const QStringList path{QStringLiteral("fields")};
        for (const auto &[slot, columns] : requireObject(*fields, path).items()) {
            const QStringList slotPath = appended(path, toQString(slot));
            if (!columns.is_array())
                throwTypeMismatch(QStringLiteral("Array<Any>"), columns, slotPath);
            QStringList names;
            // The path ends at the slot, so an error here does not tell which column of the list
            // was wrong. The order of the names is kept.
            for (const Json &column : columns)
                names.append(decodeString(column, slotPath));
            config.fields.insert(toQString(slot), names);
        }
    } else {
        // Older configurations kept one X and one Y column; the next write drops these keys.
        if (const auto x = decodeOptionalString(json, QStringLiteral("xAxisColumn"), {}))
            config.fields.insert(QStringLiteral("xAxis"), {*x});
        // Read independently of X, so a configuration with just one of the two keys still fills
        // that axis.
        if (const auto y = decodeOptionalString(json, QStringLiteral("yAxisColumn"), {}))
            config.fields.insert(QStringLiteral("yAxis"), {*y});
    }
    return config;
}
