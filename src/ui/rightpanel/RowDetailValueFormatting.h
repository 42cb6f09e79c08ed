#pragma once

#include "model/DatabaseValue.h"
#include "model/QueryRowInfo.h"
#include "ui/kit/CellPlaceholder.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <optional>

// The texts of the row detail panel: a cell as the user reads it, as the user edits it (its stored
// form, so that an edit never starts from the locale's rounding or grouping), the edited text
// turned back into a value of the cell's kind, and the row as JSON.
namespace RowDetailValueFormatting {

// What an edited field holds and how its text is read back.
enum class FieldKind { text, integer, floating, decimal, boolean, date, uuid, objectID, binary };

// The cell's own kind; a cell without a value, NULL or read as text takes its column's type:
// columnType where the table's schema gives one, else the type the cell was read with.
FieldKind fieldKind(const QueryRowInfo &cell, const std::optional<QString> &columnType = std::nullopt);
FieldKind fieldKindForType(const QString &dataType);
inline bool isEditable(FieldKind kind) { return kind != FieldKind::binary; }

// What a shown cell without a text of its own stands for (a NULL, an empty text), which its shown
// text ("NULL", "(empty)") cannot tell from a value that reads the same; none for any other cell.
std::optional<CellPlaceholder> placeholderOf(const QueryRowInfo &cell);

// The text shown while viewing: numbers and dates in the locale and time zone given.
QString displayText(const QueryRowInfo &cell, const QLocale &locale = QLocale(),
                    const QTimeZone &zone = QTimeZone::systemTimeZone());

// The starting state of an edited field.
struct EditedField {
    QString text;
    bool isNull = false;
    friend bool operator==(const EditedField &, const EditedField &) = default;
};
// Numbers with a full stop and no grouping (doubles in the shortest text that reads back the
// same), decimals with their digits, dates in ISO 8601 UTC with their fraction.
EditedField storedForm(const QueryRowInfo &cell);
QString storedText(const DatabaseValue &value);

// An edited field read as its kind: the value to write, or why it cannot be written.
struct ParsedValue {
    std::optional<DatabaseValue> value;
    QString refusal;
};
ParsedValue parseEditedValue(const QString &columnName, const EditedField &field, FieldKind kind);

// ISO 8601 date or date and time (UTC unless an offset is given), as seconds since 2001-01-01.
std::optional<double> parseISODate(const QString &text);

// Pretty-printed; none when it holds a number JSON cannot write (NaN, infinity). Keys keep their
// order: callers insert them sorted.
std::optional<QString> prettyJson(const nlohmann::ordered_json &json);

} // namespace RowDetailValueFormatting
