/*
 * Reads single cells of a result as text, integer or bool. Each reader asks about NULL before it
 * touches the cell's bytes or length.
 */
#include "drivers/postgres/PostgresResultCells.h"

#include "drivers/postgres/PostgresWire.h"

namespace postgres {

QString textAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return {};
    return result.text(row, column);
}

std::optional<QString> optionalTextAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return std::nullopt;
    return result.text(row, column);
}

qint64 integerAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return 0;
    const char *data = result.value(row, column);
    switch (result.length(row, column)) {
    case 2: return PgWire::readInt16(data);
    // int4 and oid have the same width, so column type 26 decides the sign: four FF bytes are
    // 4294967295 as an oid and -1 as an int4.
    case 4: return result.columnType(column) == 26 ? qint64(quint32(PgWire::readInt32(data))) : PgWire::readInt32(data);
    case 8: return PgWire::readInt64(data);
    default:
        throw PgDecodingError(PgDecodingError::Code::failure, QStringLiteral("integer"), result.columnName(column), column,
                              result.columnType(column));
    }
}

bool boolAt(const PgResult &result, int row, int column)
{
    // Unlike integerAt, this raises no error for a wrong width; it reads as false.
    return !result.isNull(row, column) && result.length(row, column) == 1 && result.value(row, column)[0] == 1;
}

} // namespace postgres
