#pragma once

#include <QString>

#include <optional>

class PgResult;

// Reads one cell of a catalog result.
namespace postgres {

// The cell's text; "" for NULL.
QString textAt(const PgResult &result, int row, int column);
// The cell's text; none for NULL.
std::optional<QString> optionalTextAt(const PgResult &result, int row, int column);
// A binary int2, int4, oid or int8 cell; 0 for NULL. Fails with PgDecodingError on any other width.
qint64 integerAt(const PgResult &result, int row, int column);
// A binary bool cell; false for NULL.
bool boolAt(const PgResult &result, int row, int column);

} // namespace postgres
