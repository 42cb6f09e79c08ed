#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseValue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class PostgresDatabaseTypes;

namespace postgres {

// A value as the statement parameter of a column of type columnType (0: unknown); none is NULL.
// An empty text is NULL unless it is a value of the type, by what types read of it from the
// catalog (none: by the OID alone). Fails with the operationFailed DatabaseError of the text
// conversion.
std::optional<PgParam> bindValue(const DatabaseValue &value, const QString &columnName, quint32 columnType,
                                 const PostgresDatabaseTypes *types = nullptr);

// The refusal of a text holding a NUL character as the value of the column: libpq would cut the
// text there, and PostgreSQL text holds none.
DatabaseError nulInText(const QString &columnName);

// Text read by the column's type; value must hold a QString. A text holding a NUL character fails
// with nulInText.
std::optional<PgParam> bindValueFromText(const QVariant &value, const QString &columnName, quint32 columnType,
                                         const PostgresDatabaseTypes *types = nullptr);

// Reads a date text in one of the usual forms, in the system's time zone.
QDateTime parseDateText(const QString &text);

// The items of a one-dimensional array literal ({a,b} or [a,b]), trimmed, empty pieces dropped.
QStringList parseArrayLiteral(const QString &text);

// A one-dimensional binary array of elements already in their binary forms.
PgParam arrayParam(quint32 arrayOid, quint32 elementOid, const QList<QByteArray> &elements);

// A point in time as the binary timestamptz parameter.
PgParam timestampParameter(qint64 microsecondsSinceUnixEpoch);

// The column, " = $n" and the cast the column's type needs ("::jsonb", "::uuid", or the quoted
// type name for types created in the database).
QString parameterAssignment(const QString &columnName, int parameterNumber, quint32 typeOid,
                            const std::optional<QString> &typeName);
// Only the "$n::cast" part of parameterAssignment.
QString parameterPlaceholder(int parameterNumber, quint32 typeOid, const std::optional<QString> &typeName);

} // namespace postgres
