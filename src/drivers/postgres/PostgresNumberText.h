#pragma once

#include "drivers/postgres/PostgresValueText.h"

// The texts of floats, numerics and money. Floats are written as the server writes them;
// numerics without trailing fraction zeros and money without sign and grouping, the cell forms of
// this driver. The integers are written by appendInteger.
namespace postgres {

// float4out and float8out at the server's default extra_float_digits.
void appendFloatText(PgValueText &out, float value);
void appendFloatText(PgValueText &out, double value);
// False when the bytes are not a numeric's binary form.
bool appendNumeric(PgValueText &out, const char *data, int length);
// 8 bytes counting cents; false for another length.
bool appendMoney(PgValueText &out, const char *data, int length);

// NaN, Infinity or -Infinity: the numeric values that are no number, as the server writes them.
bool isNumericWord(std::string_view text);

} // namespace postgres
