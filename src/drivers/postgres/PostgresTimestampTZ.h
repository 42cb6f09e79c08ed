#pragma once

#include "model/DatabaseError.h"

#include <QDateTime>
#include <QString>

// The error of timestamp-with-time-zone parsing. A DatabaseError (operationFailed) whose
// message is the case's description, so row edits can pass it on as it is.
class TimestampTZError : public DatabaseError {
public:
    enum class Kind { invalidFormat, invalidPostgreSQLFormat, invalidSQLServerFormat, timezoneConversionFailed };
    explicit TimestampTZError(Kind kind, const QString &message = {});
    Kind kind;
    static QString describe(Kind kind, const QString &message);
};

namespace postgres {

// Reads "2023-03-10 14:05:09+0530" and its relatives (extended or whole-hour offsets, Z, a "T"
// separator, up to six fraction digits). Fails with invalidPostgreSQLFormat.
QDateTime parseTimestampTZ(const QString &text);
// The same instant as microseconds since 1970-01-01 UTC.
qint64 parseTimestampTZMicroseconds(const QString &text);

} // namespace postgres
