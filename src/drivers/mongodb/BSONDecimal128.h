#pragma once

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

#include <cstddef>
#include <cstdint>
#include <exception>

// An unsigned 128-bit integer: bits 127-64 in high, 63-0 in low.
struct UInt128 {
    quint64 high = 0;
    quint64 low = 0;

    // Divides in place by 1,000,000,000 and returns the remainder.
    quint32 divideByBillion();

    friend bool operator==(const UInt128 &a, const UInt128 &b) { return a.high == b.high && a.low == b.low; }
    friend bool operator!=(const UInt128 &a, const UInt128 &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const;
};

// Errors of BSON handling; the description is the message itself.
class BSONErrorProtocol : public std::exception {
public:
    explicit BSONErrorProtocol(QString message);
    const QString &message() const { return m_message; }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

struct BSONError {
    struct InvalidArgumentError : BSONErrorProtocol {
        using BSONErrorProtocol::BSONErrorProtocol;
    };
    struct InternalError : BSONErrorProtocol {
        using BSONErrorProtocol::BSONErrorProtocol;
    };
    struct LogicError : BSONErrorProtocol {
        using BSONErrorProtocol::BSONErrorProtocol;
    };
    struct InvalidDecimal128String : BSONErrorProtocol {
        using BSONErrorProtocol::BSONErrorProtocol;
    };
};

// An IEEE 754-2008 decimal128 value in its binary integer decimal encoding, as BSON stores it.
// Equality is of bit patterns: 1.0 and 1.00 differ, so do 0 and -0.
struct BSONDecimal128 {
    static constexpr int exponentBias = 6176;
    static constexpr int maxExponent = 6111;
    static constexpr int minExponent = -6176;
    static constexpr int maxDigits = 34;

    UInt128 value;

    BSONDecimal128() = default;
    explicit BSONDecimal128(UInt128 bits) : value(bits) { }

    // Reads decimal-128 text without rounding; throws BSONError::InvalidArgumentError.
    static UInt128 parse(const QString &text);
    QString description() const;

    friend bool operator==(const BSONDecimal128 &a, const BSONDecimal128 &b) { return a.value == b.value; }
    friend bool operator!=(const BSONDecimal128 &a, const BSONDecimal128 &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const { return value.hash(seed); }
};

// The text of a decimal-128 value as libbson holds it.
QString decimal128Description(const bson_decimal128_t &value);

// Keeps bits from..to of word in place (bit 0 is the most significant) and clears the others.
quint64 extractBits(int from, int to, quint64 word);

inline size_t qHash(const BSONDecimal128 &value, size_t seed = 0) { return value.hash(seed); }
