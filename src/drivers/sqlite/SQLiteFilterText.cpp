// The filter bar's conditions as one SELECT statement of SQLiteDriver.
#include "drivers/sqlite/SQLiteDriver.h"

#include "drivers/sql/FilterText.h"
#include "drivers/sql/SQLQuoting.h"

// Hands the conditions, the quoted table name and the column list to the shared sql::filterText,
// with a dialect that tells it how to write names, literals and LIKE patterns for SQLite.
QString SQLiteDriver::filterQuery(const QList<FilterCondition> &conditions, const QString &table,
                                  const QList<DatabaseSchemaInfo> &columns)
{
    // Built on the first call and then reused, so nothing in it may depend on the arguments.
    static const sql::FilterDialect dialect{
        .quoteName = quoteColumnName,
        .literal = sql::quotedLiteral,
        .likePattern = sql::quotedLiteral,
        .affixOperator = QStringLiteral("LIKE"),
        .caseInsensitiveLike = sql::FilterDialect::CaseInsensitiveLike::lowerBothSides,
        .engine = DatabaseType::sqlite,
    };
    return sql::filterText(conditions, quoteColumnName(table) + QLatin1Char(' '), dialect, columns);
}
