#pragma once

#include "drivers/sql/SQLCodeReading.h"
#include "model/DatabaseType.h"

#include <QString>

#include <optional>

// The one rule for text that must only read, whoever wrote it (the agent's tools, a notebook's
// query blocks): it is what each engine's read-only query lets through, told before a session is
// asked. SQL engines take one read statement (drivers/sql/ReadStatementRule.h), MongoDB one find or
// aggregate command; Convex queries are JavaScript that the deployment runs as a query.

// The lexical rules of a SQL engine; none for the others.
std::optional<sql::LexicalDialect> lexicalDialectOf(DatabaseType type);

// Why the text cannot run as a read on the engine, or nothing when it can.
std::optional<QString> readOnlyQueryRefusal(DatabaseType type, const QString &query);
