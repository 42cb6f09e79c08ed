#pragma once

#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The seven texts the grid copies rows as. Every format reads the rows by index and the columns
// in the result's order; a cell without a value or holding null is NULL.
namespace RowExportFormats {

struct Selection {
    const QueryResult *result = nullptr;
    QList<int> rows;       // ascending, inside the result
    QStringList columns;   // result order
};

QString exportText(const QueryResult &result, int row, const QString &column);
QString htmlEscaped(const QString &text);
QString csvEscaped(const QString &text);

QString plainText(const Selection &selection);
// Pretty-printed with sorted keys, values as JSON strings of their text, null for NULL.
QString json(const Selection &selection);
QString html(const Selection &selection);
QString markdown(const Selection &selection);
QString csv(const Selection &selection, bool withHeader);
// One statement per row, for the given engine's quoting; none gives the engine-neutral form
// (double-quoted identifiers, every value a quoted text). SQLite's numbers, which its cells show
// as text, go as numbers, so each value keeps its storage class whatever the column's affinity;
// its texts of bytes that are not UTF-8 go as those bytes. With the table's schema, the
// statements leave its generated columns to the engine, and keep the values of a column
// PostgreSQL always numbers itself (OVERRIDING SYSTEM VALUE).
QString insertStatements(Selection selection, const QString &tableName, std::optional<DatabaseType> engine,
                         const std::optional<DatabaseSchemaResult> &schema = std::nullopt);
QString sqlLiteral(const std::optional<DatabaseValue> &value, std::optional<DatabaseType> engine);
QString quotedIdentifier(const QString &name, std::optional<DatabaseType> engine);

} // namespace RowExportFormats
