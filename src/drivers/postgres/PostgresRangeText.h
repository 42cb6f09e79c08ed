#pragma once

#include "drivers/postgres/PostgresValueText.h"

#include <optional>

// The texts of ranges and multiranges, in the server's own notation ("[1,10)", "(,5)", "empty",
// "{[1,3),[5,7)}"), each bound read as a value of its type.
namespace postgres {

// The bound type of a built-in range type; none for other types.
std::optional<quint32> rangeBoundType(quint32 rangeOid);
// The range type of a built-in multirange type; none for other types.
std::optional<quint32> multirangeRangeType(quint32 multirangeOid);

// False when the bytes are not one such value.
bool appendRange(PgValueText &out, quint32 boundType, const char *data, int length, PgLocalOffsets *offsets);
bool appendMultirange(PgValueText &out, quint32 rangeType, const char *data, int length, PgLocalOffsets *offsets);

} // namespace postgres
