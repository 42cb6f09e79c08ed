#pragma once

#include "drivers/postgres/PostgresWire.h"

#include <QString>

#include <chrono>

namespace postgres {

// The agent's read may call the functions the rule allows of pg_catalog and information_schema
// and those the server marks STABLE or IMMUTABLE; any other may act beyond the read's transaction
// (end sessions, write files), which the read-only transaction does not stop. Throws DatabaseError
// naming the first such function the statement reaches.
void refuseVolatileFunctions(PgConnection &connection, const QString &statement, std::chrono::seconds limit);

} // namespace postgres
