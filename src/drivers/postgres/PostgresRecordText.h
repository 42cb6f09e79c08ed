#pragma once

#include "drivers/postgres/PostgresValueText.h"

namespace postgres {

// A composite value's binary form (its field count, then each field's type, size and bytes) as
// record_out writes it: "(1,"a b",)", a NULL field left empty. False, writing nothing, unless
// the bytes are exactly one such value.
bool appendRecord(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets);

// One field's text as record_out writes it: double-quoted when empty or when it holds a quote, a
// backslash, a parenthesis, a comma or white space; inside the quotes each quote and backslash is
// doubled.
void appendRecordField(PgValueText &out, const PgValueText &field);

} // namespace postgres
