/*
 * Reads and writes the JSON pieces that several block configurations have in common: the
 * connection, the filters and an aggregation name. Readers throw on bad input and pass along the
 * path of the value being read, so that an error names its place in the document. The connection
 * helpers work on the top-level object, while the filter and aggregation readers take their path
 * from the caller.
 */
#include "model/notebook/BlockConfigCoding.h"

using namespace json_coding;

namespace block_config_coding {

void writeConnection(Json &json, const QString &keychainId, const QString &connectionName,
                     const QString &databaseType, const QString &databaseName,
                     const std::optional<QString> &schemaName)
{
    json["connectionKeychainId"] = toStd(keychainId);
    json["connectionName"] = toStd(connectionName);
    json["databaseType"] = toStd(databaseType);
    json["databaseName"] = toStd(databaseName);
    // The key is left out when there is no schema, and readConnection takes a missing key as none.
    if (schemaName)
        json["schemaName"] = toStd(*schemaName);
}

void readConnection(const Json &json, QString &keychainId, QString &connectionName, QString &databaseType,
                    QString &databaseName, std::optional<QString> &schemaName)
{
    // The outputs are assigned one by one, so a throw on a later key leaves the earlier ones
    // already changed.
    keychainId = requiredString(json, QStringLiteral("connectionKeychainId"));
    connectionName = requiredString(json, QStringLiteral("connectionName"));
    databaseType = requiredString(json, QStringLiteral("databaseType"));
    databaseName = requiredString(json, QStringLiteral("databaseName"));
    schemaName = decodeOptionalString(json, QStringLiteral("schemaName"), {});
}

QString requiredString(const Json &json, const QString &key)
{
    return decodeString(requireKey(json, key, {}), {key});
}

Json writeFilters(const QList<ChartFilterCondition> &filters)
{
    Json array = Json::array();
    for (const ChartFilterCondition &filter : filters)
        array.push_back(filter.toJson());
    return array;
}

QList<ChartFilterCondition> readFilters(const Json &json, const QStringList &path)
{
    if (!json.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), json, path);
    QList<ChartFilterCondition> filters;
    // The second filter under "filters" gets the path "filters", "Index 1". One bad filter fails
    // the whole list.
    for (size_t i = 0; i < json.size(); ++i)
        filters.append(ChartFilterCondition::fromJson(json[i], appended(path, QStringLiteral("Index %1").arg(i))));
    return filters;
}

AggregationFunction readAggregation(const Json &json, const QStringList &path)
{
    const QString text = decodeString(json, path);
    const auto function = fromRawValue<AggregationFunction>(text);
    // Unknown text is an error and does not fall back to no aggregation: "average" is accepted,
    // "avg" throws.
    if (!function)
        throwDataCorrupted(
            QStringLiteral("Cannot initialize AggregationFunction from invalid String value %1").arg(text), path);
    return *function;
}

} // namespace block_config_coding
