/*
 * Converts a single-value block's settings to and from a JSON object, sharing the connection and
 * filter helpers of block_config_coding. Required keys are always written, since reading throws
 * without them, while unset optional ones are left out.
 */
#include "model/notebook/SingleValueBlockConfig.h"

#include "model/notebook/BlockConfigCoding.h"

using namespace json_coding;

Json SingleValueBlockConfig::toJson() const
{
    Json json = Json::object();
    block_config_coding::writeConnection(json, connectionKeychainId, connectionName, databaseType, databaseName,
                                         schemaName);
    json["tableName"] = toStd(tableName);
    // An unset column gives no key at all, not a null. A column set to an empty string is still
    // written, so the two states stay distinct in the JSON.
    if (column)
        json["column"] = toStd(*column);
    json["aggregation"] = toStd(rawValue(aggregation));
    // Written even for an empty list, because fromJson requires the key.
    json["filters"] = block_config_coding::writeFilters(filters);
    if (label)
        json["label"] = toStd(*label);
    if (sourceQueryBlockId)
        json["sourceQueryBlockId"] = toStd(*sourceQueryBlockId);
    return json;
}

SingleValueBlockConfig SingleValueBlockConfig::fromJson(const Json &json)
{
    using namespace block_config_coding;
    requireObject(json, {});
    SingleValueBlockConfig config;
    readConnection(json, config.connectionKeychainId, config.connectionName, config.databaseType,
                   config.databaseName, config.schemaName);
    config.tableName = requiredString(json, QStringLiteral("tableName"));
    config.column = decodeOptionalString(json, QStringLiteral("column"), {});
    // The member's default, count, is no fallback here: a missing aggregation key throws.
    config.aggregation =
        readAggregation(requireKey(json, QStringLiteral("aggregation"), {}), {QStringLiteral("aggregation")});
    config.filters = readFilters(requireKey(json, QStringLiteral("filters"), {}), {QStringLiteral("filters")});
    config.label = decodeOptionalString(json, QStringLiteral("label"), {});
    config.sourceQueryBlockId = decodeOptionalString(json, QStringLiteral("sourceQueryBlockId"), {});
    return config;
}
