/*
 * Converts a query block's settings to and from a JSON object, with the connection fields handled
 * by the helpers shared with the single-value config. Both directions spell the remaining keys
 * themselves, so a renamed key must change in both.
 */
#include "model/notebook/QueryBlockConfig.h"

#include "model/notebook/BlockConfigCoding.h"

using namespace json_coding;

Json QueryBlockConfig::toJson() const
{
    Json json = Json::object();
    block_config_coding::writeConnection(json, connectionKeychainId, connectionName, databaseType, databaseName,
                                         schemaName);
    json["queryText"] = toStd(queryText);
    json["outputName"] = toStd(outputName);
    json["rowLimit"] = rowLimit;
    return json;
}

QueryBlockConfig QueryBlockConfig::fromJson(const Json &json)
{
    using namespace block_config_coding;
    requireObject(json, {});
    QueryBlockConfig config;
    readConnection(json, config.connectionKeychainId, config.connectionName, config.databaseType,
                   config.databaseName, config.schemaName);
    config.queryText = requiredString(json, QStringLiteral("queryText"));
    config.outputName = requiredString(json, QStringLiteral("outputName"));
    // A missing rowLimit throws instead of falling back to the member's default of 0.
    config.rowLimit = decodeInt64(requireKey(json, QStringLiteral("rowLimit"), {}), {QStringLiteral("rowLimit")});
    return config;
}
