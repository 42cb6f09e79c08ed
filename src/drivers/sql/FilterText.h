#pragma once

#include "model/DatabaseType.h"
#include "model/DatabaseValue.h"
#include "model/RowFilter.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QString>

#include <functional>

namespace sql {

// What differs between the SQL engines in the filter statement.
struct FilterDialect {
    // How the engine reads a case-insensitive LIKE.
    enum class CaseInsensitiveLike {
        ilikeOperator, // col ILIKE pattern
        lowerBothSides, // LOWER(col) LIKE LOWER(pattern)
        unsupported, // the condition is left out
    };

    QString (*quoteName)(const QString &name);
    QString (*literal)(const QString &text);
    // The user's own LIKE pattern with anything the engine needs after it (an ESCAPE clause).
    QString (*likePattern)(const QString &pattern);
    // The operator of starts-with and ends-with ("LIKE" or "ILIKE"), whose typed text is matched
    // literally (like_pattern) in a literal of the engine's literal function.
    QString affixOperator;
    CaseInsensitiveLike caseInsensitiveLike;
    // Whose booleans a boolean column's values are written as (boolean_filter).
    DatabaseType engine;
};

// The filter as one SELECT statement; "" when no condition is usable. A condition without a field,
// or with a blank value unless it tests for NULL, is left out. source is the quoted table and
// what separates it from WHERE. columns are the table's as its schema gives them (none when not
// known): a comparison or IN list on one the engine reads as its boolean takes its values as that
// boolean, and throws DatabaseError (operationFailed) for a value that names none. Every other
// value is the engine's text literal.
QString filterText(const QList<FilterCondition> &conditions, const QString &source, const FilterDialect &dialect,
                   const QList<DatabaseSchemaInfo> &columns);

// One entry of a filter map as a condition on the quoted column: IS NULL for a null value, a flag
// as 1 or 0, a number as its shortest text, anything else as the engine's text literal of it.
QString equalityCondition(const QString &quotedColumn, const DatabaseValue &value,
                          const std::function<QString(const QString &text)> &literal);

} // namespace sql
