#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <optional>

// A query block's statement, the connection it runs on and the name its output is offered
// under to chart and single-value blocks. Every key but schemaName is required.
struct QueryBlockConfig {
    QString connectionKeychainId;
    QString connectionName;
    QString databaseType; // a DatabaseType raw value
    QString databaseName;
    std::optional<QString> schemaName;
    QString queryText;
    QString outputName;
    qint64 rowLimit = 0;

    bool operator==(const QueryBlockConfig &) const = default;

    json_coding::Json toJson() const;
    // Throws DecodingError.
    static QueryBlockConfig fromJson(const json_coding::Json &json);
};
