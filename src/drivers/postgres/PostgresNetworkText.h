#pragma once

#include "drivers/postgres/PostgresValueText.h"

// The texts of network addresses as the server writes them.
namespace postgres {

// inet and cidr: "192.168.0.1/24", "::1"; false when the bytes are not one.
bool appendInet(PgValueText &out, const char *data, int length);
// macaddr and macaddr8, six or eight bytes: "08:00:2b:01:02:03".
void appendMacAddress(PgValueText &out, const char *data, int length);

} // namespace postgres
