#pragma once

#include "drivers/postgres/PostgresValueText.h"

namespace postgres {

// A composite value's binary form (its field count, then each field's type, size and bytes) as
// record_out writes it: "(1,"a b",)", a NULL field left empty. False, writing nothing, unless
// the bytes are exactly one such value.
bool appendRecord(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets);

} // namespace postgres
