#include "drivers/postgres/PostgresTimestampTZ.h"

#include <QRegularExpression>

TimestampTZError::TimestampTZError(Kind kind, const QString &message)
    : DatabaseError(Code::operationFailed, describe(kind, message)), kind(kind)
{
}

QString TimestampTZError::describe(Kind kind, const QString &message)
{
    switch (kind) {
    case Kind::invalidFormat: return message;
    case Kind::invalidPostgreSQLFormat: return QStringLiteral("Invalid PostgreSQL timestamptz format");
    case Kind::invalidSQLServerFormat: return QStringLiteral("Invalid SQL Server datetimeoffset format");
    case Kind::timezoneConversionFailed: return QStringLiteral("Failed to convert timezone");
    }
    return message;
}

namespace postgres {

void requireTimestampTZText(const QString &text)
{
    // Only the shape is checked: the server reads the fields, so BC years, years past 9999 and
    // every fraction digit keep their value, and an impossible date gets the server's own words.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:-?infinity|[0-9]{4,}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]+)?"
        "(?:Z|[+-][0-9]{2}(?::?[0-9]{2}(?::?[0-9]{2})?)?)(?: BC)?)$"));
    if (!pattern.match(text).hasMatch())
        throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
}

} // namespace postgres
