#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "model/QueryResult.h"

#include <functional>

class PostgresDatabaseTypes;

// The rows of libpq results as a result's cells, each as its column's type and form give it.
namespace postgres {

// What a result without rows gives: a statement's raw result has no columns then, a read keeps the
// columns it would have shown.
enum class EmptyResult { noColumns, keepColumns };

// The rows of a whole libpq result; a large one is decoded by a few threads. types: the database's
// own, by which columns are named.
QueryResult collectRows(const PgResult &result, const PostgresDatabaseTypes &types, EmptyResult empty = EmptyResult::noColumns);

// The rows run hands to its handler, decoded as they arrive; expectedRows: the most it can bring,
// 0 when not known.
// leftOut, where given, learns whether a column came in binary that reads only in text.
QueryResult streamRows(qint64 expectedRows, const PostgresDatabaseTypes &types, const std::function<void(const PgRowHandler &)> &run,
                       bool *leftOut = nullptr);

} // namespace postgres
