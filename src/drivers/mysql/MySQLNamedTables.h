#pragma once

#include "drivers/sql/ReadStatementRule.h"

#include <QList>
#include <QString>

namespace mysql {

// The tables and views a MySQL statement names where it reads or writes one, in every reading the
// server may give it, each once: after FROM, JOIN, USING and the commas of a table list, the targets
// of INSERT, REPLACE, UPDATE, INTO and TABLE, what DESCRIBE, HANDLER and SHOW ... FROM or IN name.
// A keyword, a column, a variable, an alias or a called function is none. A statement of another
// kind (LOCK TABLES, CHECK TABLE, ...) gives every name of its code. A common table expression's
// name counts where a query reads it.
QList<sql::StatementName> tablesNamedIn(const QString &statement);

} // namespace mysql
