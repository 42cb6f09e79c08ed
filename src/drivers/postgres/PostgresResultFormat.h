#pragma once

#include "drivers/postgres/PostgresWire.h"

#include <QString>

#include <vector>

namespace postgres {

// Whether this driver reads the type's binary form as the server's text or as its own cell form.
// Types without a binary form (aclitem), types whose binary form it does not read (bit, pg_lsn,
// tsvector) and every type a database created (an extension's, an enum, a domain's array) are
// read in text; so are the reg* types, whose binary form is a number where the text is a name.
bool readsBinaryForm(quint32 typeOid);

// Binary where every column reads in binary, else text: libpq asks one form for a whole result,
// and a type without a binary form fails the statement.
PgResultFormat resultFormatFor(const std::vector<quint32> &columnTypes);

} // namespace postgres

