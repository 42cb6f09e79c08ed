#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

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
