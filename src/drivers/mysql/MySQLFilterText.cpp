// The filter bar's conditions as one SELECT statement of MySQLDriver.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/sql/FilterText.h"
#include "model/LikePattern.h"
#include "model/notebook/ChartSQL.h"

QString MySQLDriver::unconnectedLiteral(const QString &text)
{
    // A backslash reads differently with and without NO_BACKSLASH_ESCAPES, and the session's
    // mode is not known here: the literal reads the same in every mode.
    return chart_sql::quoteLiteral(text, SQLDialect::mysql);
}

QString MySQLDriver::unconnectedLikePattern(const QString &pattern)
{
    // LIKE escapes with a backslash unless NO_BACKSLASH_ESCAPES is on: a pattern holding one
    // names its own escape character, so that the backslash matches itself in both modes.
    if (!pattern.contains(QLatin1Char('\\')))
        return unconnectedLiteral(pattern);
    QString escaped = pattern;
    escaped.replace(like_pattern::escape, QString(2, like_pattern::escape));
    return unconnectedLiteral(escaped) + like_pattern::escapeClause();
}

QString MySQLDriver::filterQuery(const QList<FilterCondition> &conditions, const QString &table,
                                 const QList<DatabaseSchemaInfo> &columns)
{
    static const sql::FilterDialect dialect{
        .quoteName = quoteIdentifier,
        .literal = unconnectedLiteral,
        .likePattern = unconnectedLikePattern,
        .affixOperator = QStringLiteral("LIKE"),
        .caseInsensitiveLike = sql::FilterDialect::CaseInsensitiveLike::unsupported,
        .engine = DatabaseType::mysql,
    };
    return sql::filterText(conditions, quoteIdentifier(table) + QLatin1Char(' '), dialect, columns);
}
