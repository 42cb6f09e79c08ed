#pragma once

#include "drivers/mongodb/ExtendedJSON.h"

#include <QString>

#include <chrono>
#include <optional>

// A read-only query on MongoDB: one find or one aggregation, written as the command document
// ({"find": "orders", "filter": {...}, "sort": {...}, "limit": 10} or
// {"aggregate": "orders", "pipeline": [...]}) in Extended JSON. Anything else is refused, and so
// is a pipeline that holds a $out or $merge stage at any depth, since those write.
struct MongoDBReadOnlyQuery {
    enum class Kind { find, aggregate };

    Kind kind = Kind::find;
    QString collection;
    BsonDocument filter = makeBsonDocument();   // find only
    BsonDocument pipeline = makeBsonDocument(); // aggregate only, as an array document
    BsonDocument options = makeBsonDocument();  // the command's other fields, as the client's options
    std::optional<qint64> maxTimeMS;            // the statement's own limit on the server, 0 for none

    // The maxTimeMS the read goes out with: the caller's limit, or the statement's own where that
    // is lower (its 0, no limit, never lifts the caller's); without a caller's limit, its own.
    std::optional<qint64> serverTimeLimit(std::optional<std::chrono::milliseconds> callerLimit) const;

    // Throws DatabaseError (operationFailed) with the reason for any other text.
    static MongoDBReadOnlyQuery parse(const QString &text);
};
