#pragma once

#include "model/DatabaseDriver.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The ways a read reaches a driver's session: the grid's filter of a table, the filter's count, a
// person's read-only query and the agent's read. Each runs the statement and gives the number of
// rows it read (the count, for the count).
struct ReadPath {
    const char *path;
    std::function<qint64()> read;
};

inline std::vector<ReadPath> readPaths(DatabaseDriver &driver, const QString &table, const std::optional<QString> &schema,
                                       const QString &statement)
{
    const DatabaseValueMap filter{{QStringLiteral("rawQuery"), DatabaseValue::makeString(statement)}};
    return {
        {"grid filter", [=, &driver] { return driver.findDocuments(table, schema, filter, 0, 100, std::nullopt, true).rowCount(); }},
        {"its count", [=, &driver] { return driver.countDocuments(table, schema, filter); }},
        {"person's read", [=, &driver] { return driver.executeReadOnlyQuery(statement, schema).rowCount(); }},
        {"agent's read", [=, &driver] {
             return driver
                 .executeReadOnlyQuery(statement, schema,
                                       {.maxRows = 100, .timeLimit = std::chrono::seconds(30), .author = ReadOnlyQueryAuthor::agent})
                 .rowCount();
         }},
    };
}
