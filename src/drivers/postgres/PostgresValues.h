#pragma once

#include "drivers/postgres/PostgresWire.h"
#include "model/DatabaseValue.h"
#include "model/QueryResult.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// One cell of a result as libpq hands it out (binary format for every column).
struct PgCell {
    const char *data = nullptr; // nullptr for SQL NULL
    int length = 0;
    quint32 typeOid = 0;
    int format = 1; // 0 text, 1 binary
    const QString *columnName = nullptr;
    int columnIndex = 0;
};

// The cell as a QueryRowInfo: value, data type name and "binary" or "text". Fails with
// PgDecodingError when the bytes do not form a value of the type.
QueryRowInfo decodeCell(const PgCell &cell);

// A value as the statement parameter of a column of type columnType (0: unknown); none is NULL.
// Fails with the operationFailed DatabaseError of the text conversion.
std::optional<PgParam> bindValue(const DatabaseValue &value, const QString &columnName, quint32 columnType);

// Text read by the column's type; value must hold a QString.
std::optional<PgParam> bindValueFromText(const QVariant &value, const QString &columnName, quint32 columnType);

// Reads a date text in one of the usual forms, in the system's time zone.
QDateTime parseDateText(const QString &text);

// The items of a one-dimensional array literal ({a,b} or [a,b]), trimmed, empty pieces dropped.
QStringList parseArrayLiteral(const QString &text);

// A point in time as the binary timestamptz parameter.
PgParam timestampParameter(qint64 microsecondsSinceUnixEpoch);
