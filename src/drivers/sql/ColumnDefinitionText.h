#pragma once

#include "model/SchemaTypes.h"

#include <QString>

#include <optional>

// Parts of a column definition the MySQL and SQLite schema changes write alike.
namespace sql {

// A default made only of blanks other than line breaks is no default; the text itself is used untrimmed.
bool hasDefault(const std::optional<QString> &value);

// The column's full type text (formatType), or its data type when that is empty.
QString columnTypeText(const DatabaseSchemaInfo &column);

} // namespace sql
