#pragma once

#include "model/DatabaseError.h"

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

// Holds when text is a timestamp with time zone the server is to read as it is: a date (a year of
// four digits or more, BC after the rest), a time with any fraction and an offset (Z, +05, +0530,
// +05:30, +05:30:15), with a space or "T" between, or infinity or -infinity. Fails with
// invalidPostgreSQLFormat otherwise, also for a text without an offset, whose instant would hang
// on the session's time zone.
void requireTimestampTZText(const QString &text);

} // namespace postgres
