#pragma once

#include "services/tabledata/TableModificationTracker.h"

#include <QStringList>

#include <optional>

// Rows pasted into a table tab, mapped onto the table's columns. A column without a usable
// value has no entry (the database gives it its default).
namespace PastedRows {

using Row = ColumnMap<CellText>;

// A JSON array of objects or one object, keys matched to columns exactly; nothing when the text is
// not JSON of that shape. Values keep their text: numbers their digits, nested values compact JSON;
// JSON null gives no entry.
std::optional<QList<Row>> parseJSON(const QString &text, const QStringList &columns);

// One row per non-empty line, fields by position; an empty field or NULL in any letter case gives
// no entry. Fields are not trimmed.
QList<Row> parseTabSeparated(const QString &text, const QStringList &columns);

// JSON first; text that gives no JSON rows is read as tab-separated lines.
QList<Row> parse(const QString &text, const QStringList &columns);

} // namespace PastedRows
