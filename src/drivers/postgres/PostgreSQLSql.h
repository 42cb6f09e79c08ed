#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "model/DatabaseError.h"

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>

// Text helpers shared by the statements the PostgreSQL driver builds.

// Validates a table, column or index name and returns it double-quoted, qualified by the schema
// when one is given. Fails with a configurationError DatabaseError.
QString quoteIdentifier(const QString &name, const std::optional<QString> &schema = std::nullopt);
// The same checks with the column wording; returns the trimmed name in double quotes.
QString quoteColumnName(const QString &name);
// Any name in double quotes, inner double quotes doubled; no checks.
QString quotedName(const QString &name);
// A text literal in single quotes, inner single quotes doubled.
QString quotedLiteral(const QString &text);

// Cuts statement text at semicolons outside quotes, dollar quotes and comments; trims the
// pieces and drops the empty ones.
QStringList splitStatements(const QString &text);

// The column, " = $n" and the cast the column's type needs ("::jsonb", "::uuid", or the quoted
// type name for types created in the database).
QString parameterAssignment(const QString &columnName, int parameterNumber, quint32 typeOid,
                            const std::optional<QString> &typeName);
// Only the "$n::cast" part of parameterAssignment.
QString parameterPlaceholder(int parameterNumber, quint32 typeOid, const std::optional<QString> &typeName);

// The error of timestamp-with-time-zone parsing. A DatabaseError (operationFailed) whose
// message is the case's description, so row edits can pass it on as it is.
class TimestampTZError : public DatabaseError {
public:
    enum class Kind { invalidFormat, invalidPostgreSQLFormat, invalidSQLServerFormat, timezoneConversionFailed };
    explicit TimestampTZError(Kind kind, const QString &message = {});
    Kind kind;
    static QString describe(Kind kind, const QString &message);
};

// Reads "2023-03-10 14:05:09+0530" and its relatives (extended or whole-hour offsets, Z, a "T"
// separator, up to six fraction digits). Fails with invalidPostgreSQLFormat.
QDateTime parseTimestampTZ(const QString &text);
// The same instant as microseconds since 1970-01-01 UTC.
qint64 parseTimestampTZMicroseconds(const QString &text);

// A PostgreSQL time (of day, without zone) as microseconds since midnight.
class PostgresTimeOfDayValue {
public:
    static constexpr quint32 typeOid = 1083;
    static constexpr quint32 arrayTypeOid = 1183;

    PostgresTimeOfDayValue() = default;
    explicit PostgresTimeOfDayValue(qint64 microseconds) : m_microseconds(microseconds) { }

    qint64 microseconds() const { return m_microseconds; }
    // "12:34:56" or "12:34:56.789012".
    QString description() const;
    // Reads H:MM:SS or HH:MM:SS with an optional fraction of 1 to 6 digits, hours 0 to 23.
    static std::optional<PostgresTimeOfDayValue> fromText(const QString &text);

    // Coded form: one text, the description. fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    static PostgresTimeOfDayValue fromJson(const nlohmann::ordered_json &json);

    // The binary wire form: 8 bytes, big-endian.
    void appendWire(QByteArray &buffer) const;
    // Reads from data at offset (advanced past the value); fails unless the type is time and 8
    // bytes remain, consuming nothing then.
    static PostgresTimeOfDayValue readWire(const QByteArray &data, qsizetype &offset, quint32 typeOid);

    friend bool operator==(PostgresTimeOfDayValue a, PostgresTimeOfDayValue b)
    {
        return a.m_microseconds == b.m_microseconds;
    }

private:
    qint64 m_microseconds = 0;
};

inline size_t qHash(PostgresTimeOfDayValue value, size_t seed = 0) { return qHash(value.microseconds(), seed); }
