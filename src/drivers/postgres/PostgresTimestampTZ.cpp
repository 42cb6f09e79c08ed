#include "drivers/postgres/PostgresTimestampTZ.h"

#include <QRegularExpression>
#include <QTimeZone>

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

qint64 parseTimestampTZMicroseconds(const QString &text)
{
    // Date, time and a required offset; PostgreSQL's own output form (whole-hour offsets, one to
    // six fraction digits) reads as well as the basic and extended offset forms.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?(Z|[+-]\\d{2}(?::?\\d{2})?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt(), second = match.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
    const QString fraction = match.captured(7);
    const qint64 micros = fraction.isEmpty() ? 0 : (fraction + QString(6 - fraction.size(), QLatin1Char('0'))).toLongLong();
    qint64 offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            throw TimestampTZError(TimestampTZError::Kind::invalidPostgreSQLFormat);
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const qint64 localSeconds = QDateTime(date, QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
    return (localSeconds - offsetSeconds) * 1000000 + micros;
}

QDateTime parseTimestampTZ(const QString &text)
{
    const qint64 micros = parseTimestampTZMicroseconds(text);
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
}

} // namespace postgres
