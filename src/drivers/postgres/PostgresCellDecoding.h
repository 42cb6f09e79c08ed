#pragma once

#include "drivers/postgres/PostgresValueText.h"
#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseValue.h"
#include "model/QueryResult.h"

class PostgresDatabaseTypes;

// One cell of a result as libpq hands it out, in the form its whole result came in.
struct PgCell {
    const char *data = nullptr; // nullptr for SQL NULL
    int length = 0;
    quint32 typeOid = 0;
    int format = 1; // 0 text, 1 binary
    const QString *columnName = nullptr;
    int columnIndex = 0;
    PgLocalOffsets *localOffsets = nullptr; // none: asked of the system for each cell
    // The database's types, by which a composite's fields are read; none: its text is kept.
    const PostgresDatabaseTypes *databaseTypes = nullptr;
};

// The type parts of a result column's cells: its values' (type name, "binary" or "text") and
// NULL's (the same name, no format).
struct PgCellTypes {
    quint8 value = 0;
    quint8 nil = 0;
};

namespace postgres {

// types: the names of the types the database made, as the catalog gives them (none: their OIDs).
PgCellTypes postgresCellTypes(QueryResult &result, qsizetype column, quint32 typeOid, int format,
                              const PostgresDatabaseTypes *types = nullptr);

// Writes the cell's value into the result at (row, column); NULL gives a cell without a value.
// Fails with PgDecodingError, writing nothing, when the bytes do not form a value of the type.
void decodeCell(const PgCell &cell, QueryCellWriter &writer, qint64 row, qsizetype column, PgCellTypes types);

} // namespace postgres
