#pragma once

#include "drivers/postgres/PostgresValueText.h"

// The text of arrays as array_out writes them, each element read as a value of its type.
namespace postgres {

// The two ways arrays are written: {1,2} for arrays, "1 2" for int2vector and oidvector.
enum class ArrayNotation { braces, vector };

// PostgreSQL's binary array (dimensions, has-nulls flag, element type, then a size and lower
// bound per dimension and the elements) as array_out writes it: "{{1,2},{3,4}}", "{1,NULL}",
// "[0:1]={1,2}", "{}". False, writing nothing, unless the bytes are exactly one such array.
bool appendArray(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets, ArrayNotation notation);

// The white space the server's array and composite readers skip, which their writers quote.
inline bool isArraySpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace postgres
