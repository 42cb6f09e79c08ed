#pragma once

#include "drivers/postgres/PostgresPipeline.h"

#include <QString>

#include <chrono>

namespace postgres {

// The agent's read may call the functions the rule allows of pg_catalog and information_schema
// and those the server marks STABLE or IMMUTABLE; any other may act beyond the read's transaction
// (end sessions, write files), which the read-only transaction does not stop. Such a function is
// reached by name and also through the operators the statement uses, casts between the types it
// meets, domain checks, aggregates' support functions, attribute notation (x.f is f(x)), the
// views and row-security policies of what it reads at any depth, and the relations the system's
// *_to_xml functions read. The check is one statement, which can travel with others: its answer
// names the first such function and its route, or holds no row.
PgPipeline::Statement volatileFunctionCheck(const QString &statement, std::chrono::seconds limit);
// Throws the DatabaseError of the function the check's answer names, if any.
void refuseVolatileFunctions(const PgResult &found);

} // namespace postgres
