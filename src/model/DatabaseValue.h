#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QTypeInfo>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

class DatabaseValue;

// Arrays keep their order; objects are unordered (keys unique), kept sorted for a stable walk.
using DatabaseValueArray = QList<DatabaseValue>;
using DatabaseValueObject = QMap<QString, DatabaseValue>;

// One cell value of any database engine. Immutable; cheap to copy (texts and bytes are
// implicitly shared, arrays and objects are shared boxes).
class DatabaseValue {
public:
    // Case order is fixed: it is the index used by hashing and the coded form.
    enum class Kind {
        Null, Bool, Int, Int64, Double, String, Date, Data, Uuid, DecimalString, ObjectID, Array, Object
    };

    // Payload wrappers that tell apart cases sharing a C++ type.
    struct Null { };
    struct Int { qint64 value; };
    struct Int64 { qint64 value; };
    // Seconds relative to 2001-01-01 00:00:00 UTC.
    struct Date { double secondsSinceReferenceDate; };
    struct DecimalString { QString text; };
    struct ObjectID { QString text; };
    struct ArrayBox { std::shared_ptr<const DatabaseValueArray> items; };
    struct ObjectBox { std::shared_ptr<const DatabaseValueObject> members; };
    // A String read from bytes that are not UTF-8: the text shows each stray byte as U+FFFD, the
    // bytes are what goes back. Out of line, so the usual String stays one QString.
    struct TextOfBytes {
        QString text;
        QByteArray bytes;
    };
    struct TextOfBytesBox { std::shared_ptr<const TextOfBytes> payload; };

    // The cases in their order, then the form of a String kept with its bytes.
    using Storage = std::variant<Null, bool, Int, Int64, double, QString, Date, QByteArray, QUuid,
                                 DecimalString, ObjectID, ArrayBox, ObjectBox, TextOfBytesBox>;

    // Seconds between 1970-01-01 and 2001-01-01 (UTC).
    static constexpr double referenceDateOffset = 978307200.0;

    DatabaseValue() = default; // null

    // One constructor per case.
    static DatabaseValue makeNull() { return {}; }
    static DatabaseValue makeBool(bool value) { return DatabaseValue(Storage(value)); }
    static DatabaseValue makeInt(qint64 value) { return DatabaseValue(Storage(Int{value})); }
    static DatabaseValue makeInt64(qint64 value) { return DatabaseValue(Storage(Int64{value})); }
    static DatabaseValue makeDouble(double value) { return DatabaseValue(Storage(value)); }
    static DatabaseValue makeString(const QString &value) { return DatabaseValue(Storage(value)); }
    // A String of bytes meant as UTF-8; when they are not, the value keeps them (nonUtf8Bytes).
    static DatabaseValue makeStringOfBytes(QByteArrayView bytes);
    static DatabaseValue makeDate(double secondsSinceReferenceDate) { return DatabaseValue(Storage(Date{secondsSinceReferenceDate})); }
    static DatabaseValue makeDate(const QDateTime &instant);
    static DatabaseValue makeData(const QByteArray &value) { return DatabaseValue(Storage(value)); }
    static DatabaseValue makeUuid(const QUuid &value) { return DatabaseValue(Storage(value)); }
    static DatabaseValue makeDecimalString(const QString &value) { return DatabaseValue(Storage(DecimalString{value})); }
    static DatabaseValue makeObjectID(const QString &value) { return DatabaseValue(Storage(ObjectID{value})); }
    static DatabaseValue makeArray(DatabaseValueArray elements);
    static DatabaseValue makeObject(DatabaseValueObject members);

    explicit DatabaseValue(Storage storage) : m_storage(std::move(storage)) { }

    Kind kind() const
    {
        return m_storage.index() == textOfBytesIndex ? Kind::String : Kind(m_storage.index());
    }
    int caseIndex() const { return int(kind()); }
    bool isNull() const { return kind() == Kind::Null; }
    const Storage &storage() const { return m_storage; }

    // Payload readers; each gives its type's empty value when the case differs.
    bool toBool() const;
    qint64 toInteger() const;              // Int and Int64
    double toDouble() const;               // Double only (see doubleValue for a numeric reading)
    const QString &text() const;           // String, DecimalString, ObjectID
    // The bytes of a String read from bytes that are not UTF-8; nothing for any other value.
    std::optional<QByteArray> nonUtf8Bytes() const;
    double dateSeconds() const;            // Date: seconds since 2001-01-01 UTC
    QDateTime toDateTime() const;          // Date, in UTC
    QByteArray toData() const;
    QUuid toUuid() const;
    const DatabaseValueArray &toArray() const;
    const DatabaseValueObject &toObject() const;

    // Plain text form: "NULL", "true", 42, 42.0, texts unquoted, dates "2024-03-01 14:05:09 +0000",
    // bytes in Base64, "[a, NULL, 3]", "{a: 1, b: x}" (entries sorted).
    QString description() const;
    // String, DecimalString and ObjectID texts, and the upper-case canonical text of a UUID.
    std::optional<QString> stringValue() const;
    // Numbers, and texts that are exactly one C-locale floating-point literal.
    std::optional<double> doubleValue() const;
    // The value as a loosely typed value; null gives an invalid QVariant.
    QVariant anyValue() const;

    // The ladder of loosely typed kinds; an invalid QVariant and a JSON null give null.
    // Unsupported kinds, unsigned integers above INT64_MAX and lists or maps with such a
    // member give nothing.
    static std::optional<DatabaseValue> fromAny(const QVariant &value);

    // Keyed coded form: {"int":{"_0":42}}, {"null":{}}. fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    static DatabaseValue fromJson(const nlohmann::ordered_json &json);

    // Same case and equal payload; doubles by IEEE (NaN unequal to itself, 0.0 == -0.0);
    // texts by Unicode canonical equivalence, a String kept with its bytes by those bytes.
    friend bool operator==(const DatabaseValue &a, const DatabaseValue &b);
    friend bool operator!=(const DatabaseValue &a, const DatabaseValue &b) { return !(a == b); }

    size_t hash(size_t seed = 0) const;

    // The canonical UUID text: 36 characters, upper case.
    static QString uuidText(const QUuid &uuid);

private:
    static constexpr size_t textOfBytesIndex = std::variant_size_v<Storage> - 1;

    Storage m_storage;
};

// Values move by memory copy in Qt containers (their members do not point into themselves).
Q_DECLARE_TYPEINFO(DatabaseValue, Q_RELOCATABLE_TYPE);
template <>
class QTypeInfo<std::optional<DatabaseValue>> : public QTypeInfoMerger<std::optional<DatabaseValue>, DatabaseValue> { };

inline size_t qHash(const DatabaseValue &value, size_t seed = 0) { return value.hash(seed); }

// Whether a cell's value is NULL. The SQL servers' drivers keep NULL as no value, SQLite's and the
// document engines' as the null case: every reader that tells NULL apart asks this.
inline bool isNullValue(const std::optional<DatabaseValue> &value)
{
    return !value || value->isNull();
}

template <>
struct std::hash<DatabaseValue> {
    size_t operator()(const DatabaseValue &value) const noexcept { return value.hash(); }
};

Q_DECLARE_METATYPE(DatabaseValue)
