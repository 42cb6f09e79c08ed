#pragma once

#include "drivers/postgres/PostgresValueText.h"

namespace postgres {

// The geometric types' text forms as the server writes them (point, lseg, path, box, polygon,
// line, circle); false when the bytes are not one.
bool appendGeometry(PgValueText &out, quint32 typeOid, const char *data, int length);

} // namespace postgres
