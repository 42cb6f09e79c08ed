// The filter bar's conditions as one SELECT statement of PostgreSQLDriver.
#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/sql/FilterText.h"

using postgres::quotedLiteral;
using postgres::quotedName;

QString PostgreSQLDriver::buildFilterQuery(const QList<FilterCondition> &conditions, const QString &table,
                                           const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns)
{
    static const sql::FilterDialect dialect{
        .quoteName = [](const QString &name) { return quotedName(name); },
        .literal = quotedLiteral,
        .likePattern = quotedLiteral,
        .affixOperator = QStringLiteral("ILIKE"),
        .caseInsensitiveLike = sql::FilterDialect::CaseInsensitiveLike::ilikeOperator,
        .engine = DatabaseType::postgres,
    };
    // The schema-qualified name runs into WHERE without a space; the server reads both alike.
    const QString source = schema ? quotedName(*schema) + QLatin1Char('.') + quotedName(table) : quotedName(table) + QLatin1Char(' ');
    return sql::filterText(conditions, source, dialect, columns);
}
